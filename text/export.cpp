#include "text/export.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "dbf/packed_date.hpp"
#include "runtime/rt.hpp"

namespace udf::text {
namespace {

constexpr std::size_t kDatesInRecord = 3 * kDateBytes;

// A line with its dates left out: they are written over the dots.
constexpr char kLine[kLineBytes + 1] = "\"........\",\"........\",\"........\"\r\n";

// "D1","D2","D3" CR LF, from the dates' numbers.
char* line(uint32_t d1, uint32_t d2, uint32_t d3, char* out) noexcept {
  std::memcpy(out, kLine, kLineBytes);
  dbf::packed_to_text(d1, out + 1);
  dbf::packed_to_text(d2, out + 12);
  dbf::packed_to_text(d3, out + 23);
  return out + kLineBytes;
}

char* line(const unsigned char* d1, const unsigned char* d2, const unsigned char* d3,
           char* out) noexcept {
  using dbf::packed_number;
  return line(packed_number(d1), packed_number(d2), packed_number(d3), out);
}

// The number of the three bytes at p, read with the byte after them (which
// must exist) in one load: the hot path of the decoding.
uint32_t packed_with_spare(const unsigned char* p) noexcept {
  uint32_t x = 0;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap32(x);
  return x >> 8;
}

// The export's input block and text, for `records` records at a time.
struct Buffers {
  std::unique_ptr<unsigned char[]> block;
  std::unique_ptr<char[]> text;
  std::size_t records = 0;
};

// Buffers for up to kBlockRecords records, or fewer where memory is short: a
// long-running 32-bit host may hold no 4.6 MiB in one piece. None when not
// even one record's fit.
Buffers buffers_for(uint32_t records) noexcept {
  for (std::size_t n = std::clamp<std::size_t>(records, 1, kBlockRecords); n > 0; n /= 2) {
    Buffers b{std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[n * kRecordBytes]),
              std::unique_ptr<char[]>(new (std::nothrow) char[n * kLineBytes]), n};
    if (b.block && b.text) return b;
  }
  return {};
}

}  // namespace

char* render_lines(const unsigned char* data, std::size_t available, std::size_t records,
                   DateBuffer& buffer, char* out) noexcept {
  // Records whose nine date bytes all exist decode straight from the data.
  const std::size_t whole =
      available < kDatesInRecord
          ? 0
          : std::min(records, (available - kDatesInRecord) / kRecordBytes + 1);
  std::size_t k = 0;
  // All but the last of them have the next record after them: loads of four.
  for (; k + 1 < whole; ++k) {
    const unsigned char* r = data + k * kRecordBytes;
    out = line(packed_with_spare(r), packed_with_spare(r + kDateBytes),
               packed_with_spare(r + 2 * kDateBytes), out);
  }
  for (; k < whole; ++k) {
    const unsigned char* r = data + k * kRecordBytes;
    out = line(r, r + kDateBytes, r + 2 * kDateBytes, out);
  }
  if (whole > 0) {
    std::memcpy(buffer.data(), data + (whole - 1) * kRecordBytes + 2 * kDateBytes, kDateBytes);
  }
  // The record the data ends in: each read replaces only the bytes it gets.
  if (k < records && k * kRecordBytes < available) {
    unsigned char dates[kDatesInRecord];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::size_t at = k * kRecordBytes + c * kDateBytes;
      const std::size_t got = at < available ? std::min(kDateBytes, available - at) : 0;
      std::memcpy(buffer.data(), data + at, got);
      std::memcpy(dates + c * kDateBytes, buffer.data(), kDateBytes);
    }
    out = line(dates, dates + kDateBytes, dates + 2 * kDateBytes, out);
    ++k;
  }
  // Past the end every read gets nothing: each line repeats the buffer.
  if (k < records) {
    const char* first = out;
    out = line(buffer.data(), buffer.data(), buffer.data(), out);
    for (++k; k < records; ++k) {
      std::memcpy(out, first, kLineBytes);
      out += kLineBytes;
    }
  }
  return out;
}

ExportOutcome export_dates(const char* input, const char* output, uint32_t records) noexcept {
  ExportOutcome outcome;
  const udf::rt::File in(FOpen(input, RT_FO_SHARED));
  if (!in.ok()) {
    outcome.error = FError();
    return outcome;
  }
  outcome.input_opened = true;

  const Buffers buffers = buffers_for(records);
  if (buffers.records == 0) return outcome;
  unsigned char* const block = buffers.block.get();
  char* const text = buffers.text.get();

  const udf::rt::File out(FCreate(output, 0));
  if (!out.ok()) {
    outcome.error = FError();
    return outcome;
  }
  outcome.output_created = true;

  DateBuffer buffer{};
  int64_t at = kFirstDateOffset;
  bool at_end = false;
  for (uint32_t done = 0; done < records;) {
    const std::size_t n = std::min<std::size_t>(buffers.records, records - done);
    const std::size_t wanted = n * kRecordBytes;
    std::size_t available = 0;
    if (!at_end) {
      available = rt_read_at(in.get(), block, static_cast<uint32_t>(wanted), at);
      at_end = available < wanted;
    }
    const char* end = render_lines(block, available, n, buffer, text);
    const auto length = static_cast<uint32_t>(end - text);
    const uint32_t written = FWrite(out.get(), text, length);
    if (written != length) {
      outcome.lines += written / kLineBytes;
      outcome.error = FError();
      return outcome;
    }
    outcome.lines += static_cast<uint32_t>(n);
    done += static_cast<uint32_t>(n);
    at += static_cast<int64_t>(wanted);
  }
  return outcome;
}

}  // namespace udf::text
