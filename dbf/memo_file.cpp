#include "dbf/memo_file.hpp"

#include <algorithm>
#include <filesystem>

#include "dbf/ascii_case.hpp"
#include "dbf/field_types.hpp"
#include "dbf/layout.hpp"

namespace dbf::memo {
namespace {

constexpr uint32_t kDefaultBlockSize = 512;
constexpr std::size_t kDbase4BlockSizeAt = 20;  // 16 bits, little-endian
constexpr std::size_t kFoxBlockSizeAt = 6;      // 16 bits, big-endian
constexpr std::size_t kBlockHeadBytes = 8;      // dBASE IV and FoxPro alike
constexpr uint8_t kDbase4Mark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr uint32_t kFoxText = 1;
// Many small memos per read; a longer memo is read on its own.
constexpr std::size_t kWindowBytes = std::size_t{64} * 1024;

uint32_t big_endian(const uint8_t* b, std::size_t n) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | b[i];
  return v;
}
uint32_t little_endian(const uint8_t* b, std::size_t n) {
  uint32_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = v << 8 | b[i];
  return v;
}

}  // namespace

Format format_of(std::string_view file_name, uint8_t version) {
  const std::string name = ascii_upper(file_name);
  if (name.ends_with(kFptExtension)) return Format::FoxPro;
  // Only dBASE III's own version keeps it from the dBASE IV layout.
  return version == kDbase3Memo ? Format::Dbase3 : Format::Dbase4;
}

bool is_memo_field(const Field& field) noexcept {
  const FieldType t = field_type(field);
  return t == FieldType::Memo || t == FieldType::BinaryMemo;
}

std::string_view status_text(Status s) noexcept {
  switch (s) {
    case Status::BadPointer:
      return "the field holds no block number";
    case Status::PastEnd:
      return "the block is past the end of the memo file";
    case Status::LengthPastEnd:
      return "the memo runs past the end of the memo file";
    case Status::ReadFailed:
      return "the memo file could not be read";
    case Status::NoFile:
      return "no memo file is beside the table";
    default:
      return "";
  }
}

Status block_number(std::span<const uint8_t> field_bytes, uint32_t& block) noexcept {
  block = 0;
  if (field_bytes.size() == 4) {
    block = little_endian(field_bytes.data(), 4);
    return block == 0 ? Status::None : Status::Text;
  }
  uint64_t n = 0;
  bool digits = false;
  bool ended = false;  // blanks or NULs after the digits: nothing may follow
  for (const uint8_t b : field_bytes) {
    if (b >= '0' && b <= '9') {
      n = n * 10 + (b - '0');
      if (ended || n > UINT32_MAX) return Status::BadPointer;
      digits = true;
    } else if (b == ' ' || b == 0) {
      ended = digits;
    } else {
      return Status::BadPointer;
    }
  }
  block = static_cast<uint32_t>(n);
  return block == 0 ? Status::None : Status::Text;
}

MemoFile::MemoFile(Source& source, uint64_t size, Format format)
    : source_(source), size_(size), format_(format) {
  uint8_t head[kDbase4BlockSizeAt + 2] = {};
  if (format == Format::Dbase3 || source_.read_at(0, head, sizeof head) < int64_t{sizeof head}) {
    return;
  }
  const uint32_t given = format == Format::FoxPro ? big_endian(head + kFoxBlockSizeAt, 2)
                                                  : little_endian(head + kDbase4BlockSizeAt, 2);
  // Neither writer means 0; both families read it as the usual size.
  if (given != 0) block_size_ = given;
}

Status MemoFile::read_field(std::span<const uint8_t> field_bytes, char type, std::string& out) {
  out.clear();
  uint32_t block = 0;
  const Status s = block_number(field_bytes, block);
  return s == Status::Text ? read(block, type, out) : s;
}

Status MemoFile::read(uint32_t block, char type, std::string& out) {
  out.clear();
  const uint64_t at = uint64_t{block} * block_size_;
  if (at >= size_) return Status::PastEnd;
  // G and P fields hold pictures and objects, whatever their blocks say.
  const Status kind = type == 'M' ? Status::Text : Status::Binary;
  if (format_ == Format::Dbase3) {
    const Status s = read_to_eof_mark(at, out);
    return s == Status::Text ? kind : s;
  }
  const std::optional<std::string_view> got = bytes_at(at, kBlockHeadBytes);
  if (!got) return Status::ReadFailed;
  // A copy: the window moves as the memo is read.
  uint8_t head[kBlockHeadBytes] = {};
  std::copy(got->begin(), got->end(), head);
  const bool whole_head = got->size() == kBlockHeadBytes;
  if (format_ == Format::FoxPro) {
    if (!whole_head) return Status::LengthPastEnd;
    const Status s = read_counted(at + kBlockHeadBytes, big_endian(head + 4, 4), out);
    if (s != Status::Text) return s;
    return big_endian(head, 4) == kFoxText ? kind : Status::Binary;
  }
  if (!std::equal(head, head + 4, kDbase4Mark)) {
    // A dBASE III block in a table marked as dBASE IV: read as dBASE III does.
    const Status s = read_to_eof_mark(at, out);
    return s == Status::Text ? kind : s;
  }
  const uint32_t length = little_endian(head + 4, 4);
  if (!whole_head || length < kBlockHeadBytes) return Status::LengthPastEnd;
  const Status s = read_counted(at + kBlockHeadBytes, length - kBlockHeadBytes, out);
  return s == Status::Text ? kind : s;
}

// Up to the first 0x1A (one is enough: some writers end with one, others
// with two), or the file's end.
Status MemoFile::read_to_eof_mark(uint64_t at, std::string& out) {
  while (at < size_) {
    const std::optional<std::string_view> part = bytes_at(at, kDefaultBlockSize);
    if (!part) return Status::ReadFailed;
    if (part->empty()) break;
    const std::size_t end = part->find(static_cast<char>(kEndOfFile));
    out.append(part->substr(0, end));
    if (end != std::string_view::npos) break;
    at += part->size();
  }
  return Status::Text;
}

Status MemoFile::read_counted(uint64_t at, uint64_t length, std::string& out) {
  if (at > size_ || length > size_ - at) return Status::LengthPastEnd;
  if (length <= kWindowBytes) {
    const std::optional<std::string_view> part = bytes_at(at, length);
    if (!part || part->size() != length) return Status::ReadFailed;
    out.assign(*part);
    return Status::Text;
  }
  out.resize(length);
  const int64_t got = source_.read_at(at, out.data(), length);
  if (got != static_cast<int64_t>(length)) {
    out.clear();
    return Status::ReadFailed;
  }
  return Status::Text;
}

std::optional<std::string_view> MemoFile::bytes_at(uint64_t at, std::size_t n) {
  if (at >= size_) return std::string_view();
  n = static_cast<std::size_t>(std::min<uint64_t>({n, kWindowBytes, size_ - at}));
  if (at < window_at_ || at + n > window_at_ + window_bytes_) {
    window_.resize(kWindowBytes);
    window_bytes_ = 0;
    const int64_t got =
        source_.read_at(at, window_.data(), std::min<uint64_t>(kWindowBytes, size_ - at));
    if (got < 0) return std::nullopt;
    window_at_ = at;
    window_bytes_ = static_cast<std::size_t>(got);
    n = std::min(n, window_bytes_);
  }
  return std::string_view(window_.data() + (at - window_at_), n);
}

Beside open_beside(const std::string& table_path, uint8_t version) {
  Beside out;
  // Sorted, so where a table has both (no writer makes that) the .dbt is read.
  for (const std::string& name : memo_files_beside(table_path)) {
    const std::string ext = ascii_upper(std::filesystem::path(name).extension().string());
    if (ext == kFptExtension || ext == kDbtExtension) {
      out.path = (std::filesystem::path(table_path).parent_path() / name).string();
      break;
    }
  }
  if (out.path.empty()) return out;
  out.source = std::make_unique<StdioSource>(out.path);
  const int64_t size = out.source->size();
  if (!out.source->ok() || size < 0) return out;
  out.file = std::make_unique<MemoFile>(*out.source, static_cast<uint64_t>(size),
                                        format_of(out.path, version));
  return out;
}

}  // namespace dbf::memo
