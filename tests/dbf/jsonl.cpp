// The DBF library alone, for checks against other readers:
//   table_jsonl TABLE skip|only|all
// writes the selected records as JSON Lines, each field by its type, text
// decoded from the table's code page as udf chooses it, memo fields read
// from the memo file beside it. Exit status 1 when the file is no table or
// a read fails.
#include <cstdio>
#include <string>

#include "dbf/export.hpp"

namespace {

using namespace dbf;

class StdoutSink : public Sink {
 public:
  bool write(std::string_view b) override {
    // An empty view may carry no pointer at all, which fwrite must not get.
    return b.empty() || std::fwrite(b.data(), 1, b.size(), stdout) == b.size();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: table_jsonl TABLE skip|only|all\n");
    return 2;
  }
  const std::string which = argv[2];
  Selection sel;
  sel.deleted = which == "skip" ? Deleted::Skip : which == "only" ? Deleted::Only : Deleted::All;
  StdioSource src(argv[1]);
  const int64_t size = src.size();
  Header h;
  const std::string why = size < 0 ? "cannot open" : read_header(src, size, h);
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
    return 1;
  }
  const uint32_t whole = extent(h, static_cast<uint64_t>(size)).whole_records;
  const auto decoder = TextDecoder::open(choose_code_page({}, argv[1], h, src, whole).name);
  if (!decoder) return 1;
  StdoutSink sink;
  std::vector<Column> columns = field_columns(h, *decoder);
  memo::Beside memos = memo::open_beside(argv[1], h.version);
  for (Column& c : columns) {
    if (!memo::is_memo_field(*c.field)) continue;
    c.compute = memo_column(memos.file.get(), *c.field, {});
    c.field = nullptr;
  }
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const Column& c : columns) names.push_back(c.name);
  RecordWriter named(Format::JsonLines, sink, *decoder, names);
  const ExportResult r = export_records(src, h, whole, sel, columns, named);
  return r.read_ok && r.write_ok && std::fflush(stdout) == 0 ? 0 : 1;
}
