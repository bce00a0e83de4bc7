#include "dbf/reader.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "dbf/os.hpp"

namespace dbf {

int64_t MemorySource::read_at(uint64_t offset, void* to, std::size_t n) {
  if (offset >= bytes_.size()) return 0;
  const std::size_t got = std::min<std::size_t>(n, bytes_.size() - offset);
  std::memcpy(to, bytes_.data() + offset, got);
  return static_cast<int64_t>(got);
}

StdioSource::StdioSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}

int64_t StdioSource::size() {
  if (!file_ || !os::seek(file_.get(), 0, SEEK_END)) return -1;
  return os::tell(file_.get());
}

int64_t StdioSource::read_at(uint64_t offset, void* to, std::size_t n) {
  if (!file_ || !os::seek(file_.get(), static_cast<int64_t>(offset), SEEK_SET)) return -1;
  const std::size_t got = std::fread(to, 1, n, file_.get());
  if (got < n && std::ferror(file_.get()) != 0) return -1;
  return static_cast<int64_t>(got);
}

std::string read_header(Source& source, uint64_t file_size, Header& out) {
  std::vector<uint8_t> bytes(std::min<uint64_t>(file_size, kMaxHeaderBytes));
  const int64_t got = source.read_at(0, bytes.data(), bytes.size());
  if (got < 0) return "cannot read the header";
  bytes.resize(static_cast<std::size_t>(got));
  return parse_header(bytes, file_size, out);
}

Mended mend_header(Source& source, uint64_t file_size, Header& h) {
  std::vector<uint8_t> first(
      std::min<uint64_t>(kFlagsChecked * h.record_size + 1,
                         file_size > h.header_size ? file_size - h.header_size : 0));
  uint8_t last = 0;
  if (file_size == 0 || source.read_at(file_size - 1, &last, 1) != 1) return {};
  const int64_t got = source.read_at(h.header_size, first.data(), first.size());
  if (got < 0) return {};
  first.resize(static_cast<std::size_t>(got));
  return mend_header(h, first, file_size, last);
}

std::vector<std::string> files_beside(const std::string& table_path,
                                      std::span<const std::string_view> extensions) {
  namespace fs = std::filesystem;
  const auto upper = [](std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
  };
  const fs::path table(table_path);
  const std::string stem = upper(table.stem().string());
  const fs::path dir = table.has_parent_path() ? table.parent_path() : fs::path(".");
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const fs::path& p = entry.path();
    const std::string ext = upper(p.extension().string());
    if (upper(p.stem().string()) == stem &&
        std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) {
      out.push_back(p.filename().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> memo_files_beside(const std::string& table_path) {
  return files_beside(table_path, kMemoExtensions);
}

RecordReader::RecordReader(Source& source, const Header& header, uint32_t whole_records,
                           uint32_t from, uint32_t to, std::size_t block_bytes,
                           std::size_t overread)
    : source_(source),
      header_size_(header.records_start()),
      record_size_(std::max<uint32_t>(header.record_size, 1)),
      next_(std::max<uint32_t>(from, 1)),
      last_(std::min(to, whole_records)),
      per_block_(static_cast<uint32_t>(std::max<std::size_t>(1, block_bytes / record_size_))),
      overread_(overread),
      block_(std::size_t{per_block_} * record_size_ + overread) {}

std::span<const uint8_t> RecordReader::next() {
  if (failed_ || next_ == 0 || next_ > last_) return {};
  const uint32_t n = std::min<uint32_t>(per_block_, last_ - next_ + 1);
  const uint64_t at = header_size_ + uint64_t{next_ - 1} * record_size_;
  const std::size_t want = std::size_t{n} * record_size_;
  auto* block = reinterpret_cast<uint8_t*>(block_.data());
  const int64_t read = source_.read_at(at, block, want + overread_);
  if (read < 0) {
    failed_ = true;
    return {};
  }
  const auto got = static_cast<std::size_t>(read);
  std::fill(block + got, block + want + overread_, uint8_t{0});
  // A file that shrank while being read: its whole records, then the end.
  const auto whole = std::min(got, want) / record_size_;
  first_ = next_;
  next_ = whole < n ? last_ + 1 : next_ + n;
  return {block, whole * record_size_};
}

}  // namespace dbf
