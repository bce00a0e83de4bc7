#include "dbf/source_table.hpp"

#include <algorithm>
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

std::string open_table(std::unique_ptr<Source> source, uint64_t size, TableFile& out) {
  out.file_size = size;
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

}  // namespace dbf
