// udf struct: what a maintainer looks for in a table's header, from the
// table layer, with the deleted records counted by the streaming reader.
#include "host/struct_view.hpp"

#include <cstdio>
#include <memory>

#include "host/export.hpp"
#include "host/output.hpp"
#include "host/record_job.hpp"
#include "host/table_source.hpp"
#include "host/views/describe.hpp"

namespace udf::host {
int show_structure(Context& ctx, const std::string& path, bool json, const std::string& encoding) {
  const CommandTable ct(ctx, path);
  if (!ct.ok()) return bad_input(path, ct.why());
  StreamTable t;
  if (std::string why = stream_table(t); !why.empty()) return bad_input(path, why);
  dbf::TableFacts f;
  f.path = path;
  f.header = t.header;
  f.file_size = t.file_size;
  const udf::rt::Value ansi(DbInfo(RT_DBI_ANSI));
  f.ansi = rt_as_logic(ansi.ptr()) != 0;
  RuntimeSource source(t.handle);
  const bool read =
      dbf::for_each_record(source, t.header, t.whole_records, {dbf::Deleted::Only, 1, UINT32_MAX},
                           [&f](uint32_t, auto) { return ++f.deleted > 0; });
  if (!read) return bad_input(path, "cannot read: " + errno_text(FError()));
  f.memo_files = dbf::memo_files_beside(os_path(path));
  f.code_page = code_page_choice(path, t, encoding);
  auto names = dbf::TextDecoder::open(f.code_page.name);
  f.code_page_known = names.has_value();
  if (!names) names = dbf::TextDecoder::raw();
  std::string text;
  if (json) {
    text = dbf::describe_json(f, *names);
  } else {
    text = describe_text(f);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitOk;
}

}  // namespace udf::host
