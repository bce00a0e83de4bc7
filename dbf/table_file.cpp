#include "dbf/table_file.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace dbf {
namespace {

// The header read in its two steps, and where a fault shows: the field
// that is wrong, or where the file (or the header) ends too soon.
HeaderFault read_header(Source& source, uint64_t file_size, Header& h, uint64_t& at) {
  std::vector<uint8_t> bytes(std::min<uint64_t>(file_size, kMaxHeaderBytes));
  const int64_t got = source.read_at(0, bytes.data(), bytes.size());
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  HeaderFault fault = parse_fixed_header(bytes, file_size, h);
  if (fault == HeaderFault::None) fault = parse_descriptors(bytes, h);
  switch (fault) {
    case HeaderFault::HeaderSizeTooSmall:
      at = header_at::kHeaderSize;
      break;
    case HeaderFault::RecordSizeMismatch:
      at = header_at::kRecordSize;
      break;
    case HeaderFault::NoTerminator:
      at = h.header_size;
      break;
    default:
      at = bytes.size();
  }
  return fault;
}

}  // namespace

std::string open_table(const std::string& path, TableFile& out) {
  out.path = path;
  auto source = std::make_unique<StdioSource>(path);
  if (!source->ok()) return "cannot open";
  const int64_t size = source->size();
  if (size < 0) return "cannot read: the file's size is unknown";
  out.file_size = static_cast<uint64_t>(size);
  out.fault = read_header(*source, out.file_size, out.header, out.fault_at);
  if (out.fault != HeaderFault::None) {
    out.source = std::move(source);
    return "not a table: " + std::string(fault_text(out.fault));
  }
  out.mended = mend_header(*source, out.file_size, out.header);
  uint8_t last = 0;
  if (out.file_size > 0 && source->read_at(out.file_size - 1, &last, 1) == 1) out.last_byte = last;
  out.whole_records = extent(out.header, out.file_size).whole_records;
  out.source = std::move(source);
  return {};
}

bool table_facts(TableFile& t, const std::string& encoding, TableFacts& out) {
  out = TableFacts{};
  out.path = t.path;
  out.header = t.header;
  out.file_size = t.file_size;
  out.mended = t.mended;
  out.last_byte = t.last_byte;
  out.ansi = is_ansi_driver(t.header.language_driver);
  const Selection deleted{Deleted::Only, 1, std::numeric_limits<uint32_t>::max()};
  if (!for_each_record(*t.source, t.header, t.whole_records, deleted,
                       [&out](uint32_t, auto) { return ++out.deleted > 0; })) {
    return false;
  }
  out.memo_files = memo_files_beside(t.path);
  out.code_page = choose_code_page(encoding, t.path, t.header, *t.source, t.whole_records);
  out.code_page_known = TextDecoder::open(out.code_page.name).has_value();
  return true;
}

}  // namespace dbf
