// udf export: every record of a table, each field by its type, as CSV, JSON
// Lines or JSON; named fields decoded as packed dates or DBV memos by the
// library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/export.hpp"
#include "host/commands.hpp"
#include "host/date_texts.hpp"
#include "host/memo_reader.hpp"
#include "host/record_job.hpp"
#include "host/table_source.hpp"

namespace udf::host {

struct ExportArgs {
  std::string table;
  std::string output;  // "" or "-": standard output
  std::string format = "csv";
  std::vector<std::string> fields;  // empty: all
  std::vector<std::string> dates;
  std::vector<std::string> memos;
  SelectionArgs selection{"skip"};
  std::string encoding;
  bool raw = false;
};

// The parsed --format: false for a word that is none of them.
bool parse_format(std::string_view word, dbf::Format& out);

// The code page of the table's text: --encoding, else a .cpg file beside
// it, its language driver, or a sample of its records.
dbf::CodePageChoice code_page_choice(const std::string& table, const StreamTable& t,
                                     const std::string& encoding);

// The decoder for the table's text, in that code page or --raw; nullopt
// with `why` when the code page is unknown here.
std::optional<dbf::TextDecoder> text_decoder(const std::string& table, const StreamTable& t,
                                             const std::string& encoding, bool raw,
                                             std::string& why);

// The columns of an export: the fields named (all when none), a packed date
// or memo column in place of each field so named, the record number first
// when asked. `why` names an unknown field.
struct ColumnPlan {
  std::vector<dbf::Column> columns;
  std::vector<std::string> names;
  std::unique_ptr<PackedDateTexts> dates;  // what the date columns ask
  std::vector<std::unique_ptr<MemoReader>> memos;
};
// The library is loaded when dates or memos are asked for; each memo file
// is added to `inputs`. -1, or the exit status after the message.
int plan_columns(Context& ctx, const ExportArgs& a, const StreamTable& t,
                 const dbf::TextDecoder& decoder, ColumnPlan& plan,
                 std::vector<std::string>& inputs);

int run_export(Context& ctx, const ExportArgs& a);

}  // namespace udf::host
