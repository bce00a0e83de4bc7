#include "host/library/table_source.hpp"

#include <algorithm>

#include "host/common/messages.hpp"
#include "host/library/value.hpp"

namespace udf::host {

int64_t RuntimeSource::read_at(uint64_t offset, void* to, std::size_t n) {
  auto* p = static_cast<char*>(to);
  std::size_t done = 0;
  while (done < n) {
    const auto want = static_cast<uint32_t>(std::min<std::size_t>(n - done, 1U << 30));
    const uint32_t got = rt_read_at(handle_, p + done, want, static_cast<int64_t>(offset + done));
    done += got;
    if (got < want) {
      // A short read ends the file or failed; rt_read_at leaves FError as
      // it was, so the file's size tells which.
      const int64_t size = rt_file_size(handle_);
      const bool at_end = size >= 0 && offset + done >= static_cast<uint64_t>(size);
      return at_end ? static_cast<int64_t>(done) : -1;
    }
  }
  return static_cast<int64_t>(done);
}

std::string stream_table(StreamTable& out) {
  const RtValue handle(DbInfo(RT_DBI_FILEHANDLE));  // raises when no table is open
  if (handle.tag() != RT_TAG_PTR) return "no table is open";
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime hands its handle over as a PTR
  out.handle = reinterpret_cast<RtHandle>(rt_as_ptr(handle.ptr()));
  const int64_t size = rt_file_size(out.handle);
  if (size < 0) return "cannot read: the file's size is unknown";
  out.file_size = static_cast<uint64_t>(size);
  RuntimeSource source(out.handle);
  std::string why = dbf::read_header(source, out.file_size, out.header);
  if (!why.empty()) return "not a table: " + why;
  out.mended = dbf::mend_header(source, out.file_size, out.header);
  uint8_t last = 0;
  if (out.file_size > 0 && source.read_at(out.file_size - 1, &last, 1) == 1) out.last_byte = last;
  out.whole_records = dbf::extent(out.header, out.file_size).whole_records;
  return {};
}

void warn_if_truncated(std::string_view path, const StreamTable& t) {
  const std::string head = "udf: warning: " + std::string(path) + ": ";
  if (t.mended.line_feed) {
    error_line(head + "a line feed follows the header (a line-ending conversion?): " +
               "reading the records from the byte after it");
  }
  if (t.mended.counted) {
    error_line(head + "the header counts no records, the file holds " +
               std::to_string(t.mended.whole) + " whole: reading them");
  }
  if (t.whole_records >= t.header.records) return;
  error_line("udf: warning: " + std::string(path) + ": the file ends inside record " +
             std::to_string(t.whole_records + 1) + " of " + std::to_string(t.header.records) +
             ": reading the " + std::to_string(t.whole_records) + " whole record" +
             (t.whole_records == 1 ? "" : "s"));
}

}  // namespace udf::host
