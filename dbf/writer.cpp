#include "dbf/writer.hpp"

#include <algorithm>
#include <array>

#include "dbf/dbv.hpp"
#include "dbf/layout.hpp"

namespace dbf {
namespace {

constexpr std::array<DialectRow, 4> kRows{{
    {WriteDialect::Dbase3, "dbase3", 0x03, 0x83, "CNDLM", memo::Format::Dbase3},
    {WriteDialect::Dbase4, "dbase4", 0x03, 0x8B, "CNFDLM", memo::Format::Dbase4},
    {WriteDialect::FoxPro, "foxpro", 0x03, 0xF5, "CNFDLMGP", memo::Format::FoxPro},
    {WriteDialect::VisualFoxPro, "vfp", 0x30, 0x30, "CNFDLMGPIBYT", memo::Format::FoxPro},
}};

constexpr uint32_t kDbtBlock = 512;
constexpr std::size_t kMemoHeader = 512;
constexpr std::size_t kDbvStart = 16;  // no block at offset 0: no pointer is zero
constexpr uint8_t kDbase4Head[] = {0xFF, 0xFF, 0x08, 0x00};
constexpr uint8_t kDbase4End = 0x1F;  // after the counted text, for readers that look for it

void put_le(std::string& s, std::size_t at, uint32_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_be(std::string& s, std::size_t at, uint32_t v, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    s[at + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
  }
}

bool is_memo_type(char t) { return t == 'M' || t == 'G' || t == 'P'; }

}  // namespace

bool StringFileSink::write_at(uint64_t offset, std::string_view bytes) {
  if (offset + bytes.size() > text.size()) text.resize(offset + bytes.size());
  std::copy(bytes.begin(), bytes.end(), text.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

const DialectRow& dialect_row(WriteDialect d) noexcept {
  return kRows[static_cast<std::size_t>(d)];
}

std::optional<WriteDialect> dialect_named(std::string_view word) noexcept {
  for (const auto& r : kRows) {
    if (r.word == word) return r.dialect;
  }
  return std::nullopt;
}

std::vector<std::string> dialect_words() {
  std::vector<std::string> words;
  words.reserve(kRows.size());
  for (const auto& r : kRows) words.emplace_back(r.word);
  return words;
}

std::optional<WriteDialect> dialect_of(uint8_t version) noexcept {
  switch (version) {
    case 0x03:
    case 0x83:
      return WriteDialect::Dbase3;
    case 0x8B:
      return WriteDialect::Dbase4;
    case 0xF5:
      return WriteDialect::FoxPro;
    case 0x30:
    case 0x31:
    case 0x32:
      return WriteDialect::VisualFoxPro;
    default:
      return std::nullopt;
  }
}

uint8_t version_for(WriteDialect d, std::span<const Field> fields) noexcept {
  const bool memo = std::any_of(fields.begin(), fields.end(),
                                [](const Field& f) { return is_memo_type(f.type); });
  return memo ? dialect_row(d).with_memo : dialect_row(d).plain;
}

void lay_out(Layout& l) {
  std::erase_if(l.fields, [](const Field& f) { return f.is_null_flags(); });
  const bool vfp = is_visual_foxpro(l.version);
  uint32_t offset = 1;
  int32_t bits = 0;
  for (auto& f : l.fields) {
    f.offset = offset;
    offset += f.width;
    f.level7 = false;
    f.null_bit = f.length_bit = -1;
    if (!vfp) f.flags = 0;
    if (vfp && (f.flags & field_flags::kNullable) != 0) f.null_bit = bits++;
  }
  if (bits > 0) {
    Field nulls;
    nulls.name = "_NullFlags";
    nulls.type = kNullFlagsType;
    nulls.width = static_cast<uint32_t>((bits + 7) / 8);
    nulls.offset = offset;
    nulls.flags = field_flags::kSystem;
    offset += nulls.width;
    for (auto& f : l.fields)
      f.null_bit += f.null_bit >= 0 ? static_cast<int32_t>(8 * nulls.offset) : 0;
    l.fields.push_back(nulls);
  }
  l.record_size = offset;
}

std::string header_for(const Layout& l) {
  const bool vfp = is_visual_foxpro(l.version);
  const std::size_t size = header_size_for(l.fields.size()) + (vfp ? kBacklinkBytes : 0);
  std::string out(size, '\0');
  out[header_at::kVersion] = static_cast<char>(l.version);
  out[header_at::kYear] = static_cast<char>(l.updated.year >= 1900 ? l.updated.year - 1900 : 0);
  out[header_at::kMonth] = static_cast<char>(l.updated.month);
  out[header_at::kDay] = static_cast<char>(l.updated.day);
  put_le(out, header_at::kHeaderSize, static_cast<uint32_t>(size), 2);
  put_le(out, header_at::kRecordSize, l.record_size, 2);
  out[header_at::kLanguageDriver] = static_cast<char>(l.language_driver);
  for (std::size_t i = 0; i < l.fields.size(); ++i) {
    const std::size_t at = kFixedHeaderSize + i * kDescriptorSize;
    const Field& f = l.fields[i];
    std::copy_n(f.name.data(), std::min(f.name.size(), kMaxNameLength),
                out.begin() + static_cast<std::ptrdiff_t>(at));
    out[at + descriptor_at::kType] = f.type;
    // Visual FoxPro keeps each field's offset in the descriptor.
    if (vfp) put_le(out, at + 12, f.offset, 4);
    out[at + descriptor_at::kWidth] = static_cast<char>(f.width);
    out[at + descriptor_at::kDecimals] = static_cast<char>(f.decimals);
    out[at + descriptor_at::kFlags] = static_cast<char>(vfp ? f.flags : 0);
  }
  out[header_size_for(l.fields.size()) - 1] = static_cast<char>(kTerminator);
  return out;
}

void restamp(std::string& header, Date today) {
  if (header.size() < kFixedHeaderSize) return;
  header[header_at::kYear] = static_cast<char>(today.year >= 1900 ? today.year - 1900 : 0);
  header[header_at::kMonth] = static_cast<char>(today.month);
  header[header_at::kDay] = static_cast<char>(today.day);
  header[kProductionIndexAt] = 0;
}

TableWriter::TableWriter(FileSink& out, std::string header)
    : out_(out), header_(std::move(header)) {
  if (header_.size() >= kFixedHeaderSize) put_le(header_, header_at::kRecords, 0, 4);
  ok_ = out_.write(header_);
}

bool TableWriter::add(std::span<const uint8_t> record) {
  ok_ = ok_ && out_.write({reinterpret_cast<const char*>(record.data()), record.size()});
  if (ok_) ++records_;
  return ok_;
}

bool TableWriter::finish() {
  const char eof = static_cast<char>(kEndOfFile);
  ok_ = ok_ && out_.write({&eof, 1});
  if (header_.size() >= kFixedHeaderSize) put_le(header_, header_at::kRecords, records_, 4);
  return ok_ && out_.write_at(0, header_);
}

MemoWriter::MemoWriter(FileSink& out, memo::Format format, uint32_t block_size)
    : out_(out),
      format_(format),
      block_size_(format == memo::Format::FoxPro ? block_size : kDbtBlock),
      next_(static_cast<uint32_t>((kMemoHeader + block_size_ - 1) / block_size_)) {
  // A header that names no free block past itself until finish().
  std::string head(std::size_t{next_} * block_size_, '\0');
  if (format_ == memo::Format::Dbase3) head[16] = 0x03;
  ok_ = out_.write(head);
}

uint32_t MemoWriter::add(std::string_view memo, bool binary) {
  std::string block;
  if (format_ == memo::Format::Dbase3) {
    block.assign(memo);
    block += "\x1A\x1A";
  } else if (format_ == memo::Format::Dbase4) {
    block.assign(reinterpret_cast<const char*>(kDbase4Head), sizeof kDbase4Head);
    block.resize(8);
    put_le(block, 4, static_cast<uint32_t>(memo.size() + 8), 4);
    block.append(memo);
    block += static_cast<char>(kDbase4End);
  } else {
    block.assign(8, '\0');
    put_be(block, 0, binary ? 2 : 1, 4);
    put_be(block, 4, static_cast<uint32_t>(memo.size()), 4);
    block.append(memo);
  }
  const uint64_t blocks = (block.size() + block_size_ - 1) / block_size_;
  if (!ok_ || next_ + blocks > UINT32_MAX) return 0;
  block.resize(blocks * block_size_, '\0');
  ok_ = out_.write(block);
  const uint32_t at = next_;
  next_ += static_cast<uint32_t>(blocks);
  return ok_ ? at : 0;
}

bool MemoWriter::finish() {
  std::string head(8, '\0');
  if (format_ == memo::Format::FoxPro) {
    put_be(head, 0, next_, 4);
    put_be(head, 6, block_size_, 2);
    return ok_ && out_.write_at(0, head);
  }
  put_le(head, 0, next_, 4);
  if (format_ == memo::Format::Dbase4) {
    std::string size(2, '\0');
    put_le(size, 0, block_size_, 2);
    ok_ = ok_ && out_.write_at(20, size);
  }
  return ok_ && out_.write_at(0, head.substr(0, 4));
}

DbvWriter::DbvWriter(Sink& out) : out_(out), size_(kDbvStart) {
  ok_ = out_.write(std::string(kDbvStart, '\0'));
}

int32_t DbvWriter::add(std::string_view memo) {
  const int64_t at = size_;
  if (!ok_ || at + int64_t{dbv::kHeadBytes} + static_cast<int64_t>(memo.size()) > INT32_MAX) {
    return -1;
  }
  std::string head(dbv::kHeadBytes, '\0');
  put_le(head, 0, static_cast<uint32_t>(memo.size()), 4);
  ok_ = out_.write(head) && out_.write(memo);
  size_ += static_cast<int64_t>(dbv::kHeadBytes + memo.size());
  return ok_ ? static_cast<int32_t>(at) : -1;
}

}  // namespace dbf
