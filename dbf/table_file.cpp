#include "dbf/table_file.hpp"

#include <limits>

#include "dbf/source_table.hpp"

namespace dbf {

std::string open_table(const std::string& path, TableFile& out) {
  out.path = path;
  auto source = std::make_unique<StdioSource>(path);
  if (!source->ok()) return "cannot open";
  const int64_t size = source->size();
  if (size < 0) return "cannot read: the file's size is unknown";
  return open_table(std::move(source), static_cast<uint64_t>(size), out);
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
