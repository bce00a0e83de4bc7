/*
 * The options that several commands share are registered on a CLI11 App here, each bound to a
 * field of CommonOptions, SelectionArgs or TextArgs, and that parsed text is later turned into
 * checked values: a record number, a record selection, field pointers or a text decoder. The add_
 * functions only bind storage and help text. The checking functions run after parsing, once the
 * table's header or record count is known, and they return kGoOn, or the status that usage_error
 * or bad_input gives after its message.
 */
#include "host/cli/options.hpp"

#include <algorithm>

#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"

namespace udf::host {

void add_lib_option(CLI::App& app, CommonOptions& common) {
  app.add_option("--lib", common.lib,
                 "load UDF-DLL from PATH (default: the one installed with udf)")
      ->type_name("PATH");
}

void add_max_result_option(CLI::App& app, CommonOptions& common) {
  app.add_option("--max-result", common.max_result_mib,
                 "refuse a call whose result could take more than MIB mebibytes (default 256)")
      ->type_name("MIB")
      ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 24).description(""));
}

void add_drive_option(CLI::App& app, CommonOptions& common) {
  app.add_option("--drive", common.drives, "map DOS drive X: to directory DIR (repeatable)")
      ->type_name("X=DIR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void add_table_operand(CLI::App& app, CommonOptions& common) {
  app.add_option("TABLE", common.table, "the DBF table")->required();
}

void add_tables_operand(CLI::App& app, CommonOptions& common) {
  app.add_option("TABLE", common.tables, "DBF tables, or folders of them");
  app.add_option("--tables-from", common.tables_from, "then the tables this file names, one a line")
      ->type_name("FILE");
}

void add_field_operands(CLI::App& app, CommonOptions& common, std::string_view what) {
  app.add_option("FIELD", common.fields, std::string(what))->required();
}

void add_field_operand(CLI::App& app, CommonOptions& common, std::string& one,
                       std::string_view what) {
  // Taken as one word, so that its help and its errors are those of one.
  app.add_option("FIELD", one, std::string(what))
      ->required()
      ->each([&common](const std::string& field) { common.fields = {field}; });
}

void add_output_option(CLI::App& app, CommonOptions& common) {
  app.add_option("-o,--output", common.output,
                 "write to FILE, '-' for standard output (the default)")
      ->type_name("FILE");
}

void add_fields_option(CLI::App& app, std::vector<std::string>& fields) {
  app.add_option("--fields", fields, "only these fields, in this order")
      ->delimiter(',')
      ->type_name("A,B");
}

bool fields_named(const std::vector<std::string>& names, const dbf::Header& h,
                  std::vector<const dbf::Field*>& out, std::string& why) {
  std::vector<FieldInfo> infos;
  if (!resolve_fields(names, infos, why)) return false;
  // Positions count from 1, hence the -1. The pointers point into h.fields and are valid only as
  // long as h is.
  for (const FieldInfo& f : infos) out.push_back(&h.fields[f.pos - 1]);
  return true;
}

bool fields_kept(const std::vector<std::string>& names, const dbf::Header& h,
                 std::vector<const dbf::Field*>& out, std::string& why) {
  if (!names.empty()) return fields_named(names, h, out, why);
  for (const auto& f : h.fields) {
    if (!f.is_null_flags()) out.push_back(&f);
  }
  return true;
}

CLI::Option* add_record_option(CLI::App& app, std::optional<std::string>& record,
                               std::string_view what) {
  return app.add_option("--record", record, std::string(what))->type_name("N");
}

int checked_record(const std::optional<std::string>& text, uint32_t count, std::string_view table,
                   std::string_view command, uint32_t& out) {
  // With no --record, record 1 is meant, and it is still checked against count below.
  out = 1;
  if (text) {
    const std::string& t = *text;
    // One leading sign is set aside, so "+007" is read as 7. A leading '-' passes the digit check
    // but is mapped to 0 below, so it gets the out-of-range message rather than a usage error.
    const std::size_t digits_from = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const std::string_view digits = std::string_view(t).substr(std::min(digits_from, t.size()));
    if (!all_digits(digits)) {
      return usage_error("--record takes a record number, e.g. --record 2", command);
    }
    // Leading zeros are dropped before the length test, so "0000000000012" counts as 2 digits. An
    // all-zero string leaves n empty, which is mapped to 0.
    const std::size_t lead = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string_view n = digits.substr(lead);
    // More than 10 significant digits is mapped to 0 before stoull is called, so the conversion
    // cannot overflow. Anything above count is also 0, which keeps the stoul result within
    // uint32_t. Example: count 5 and "6" give 0, then the message "record 6 is out of range (the
    // table has 5 records)".
    out = (t[0] == '-' || n.empty() || n.size() > 10 || std::stoull(std::string(n)) > count)
              ? 0
              : static_cast<uint32_t>(std::stoul(std::string(n)));
  }
  // A table of 0 records fails here even without --record: out is 1 and count is 0.
  if (out >= 1 && out <= count) return kGoOn;
  return bad_input(table, "record " + (text ? *text : "1") + " is out of range (the table has " +
                              std::to_string(count) + " record" + (count == 1 ? "" : "s") + ")");
}

namespace {

// A record number as udf words its refusal, before CLI11 tries to convert
// (whose own words would be "Could not convert").
CLI::Validator record_number(const std::string& option) {
  return CLI::Validator(
      [option](const std::string& text) -> std::string {
        // The clauses run in order, and the length test comes before stoull, so the conversion
        // never sees more than 10 significant digits. The text is refused when it is empty, all
        // zeros, or above UINT32_MAX. Example: "04294967296" has 10 significant digits, and stoull
        // gives 4294967296, which is over the limit, so it is refused.
        const bool fits = all_digits(text) && !text.empty() &&
                          text.find_first_not_of('0') != std::string::npos &&
                          text.size() - std::min(text.find_first_not_of('0'), text.size()) <= 10 &&
                          std::stoull(text) <= UINT32_MAX;
        // CLI11 puts the option's name before this.
        return fits ? std::string()
                    : "takes a record number from 1 to 4294967295, e.g. " + option + " 2";
      },
      "");
}

}  // namespace

void add_selection_options(CLI::App& app, SelectionArgs& s, bool with_recno) {
  // The default named in the help is whatever the caller put in s.deleted before this call.
  app.add_option("--deleted", s.deleted,
                 "deleted records: skip, only or all (default " + s.deleted + ")")
      ->check(CLI::IsMember({"skip", "only", "all"}))
      ->type_name("WHICH");
  app.add_option("--from", s.from, "the first record to read (from 1)")
      ->type_name("N")
      ->check(record_number("--from"));
  app.add_option("--to", s.to, "the last record to read")
      ->type_name("M")
      ->check(record_number("--to"));
  if (with_recno) app.add_flag("--recno", s.recno, "first a column of record numbers");
}

int selection_of(const SelectionArgs& args, uint32_t whole, std::string_view table,
                 std::string_view command, dbf::Selection& out) {
  // --to is copied as given, so a --to past the table's end is not refused here.
  out.from = args.from;
  out.to = args.to;
  if (args.deleted == "skip") {
    out.deleted = dbf::Deleted::Skip;
  } else if (args.deleted == "only") {
    out.deleted = dbf::Deleted::Only;
  } else if (args.deleted == "all") {
    out.deleted = dbf::Deleted::All;
  } else {
    return usage_error("--deleted takes skip, only or all", command);
  }
  if (args.from > args.to) {
    return usage_error("--from " + std::to_string(args.from) + " is after --to " +
                           std::to_string(args.to) + ": no record lies between",
                       command);
  }
  // An empty table has no record 1, yet reading it from there is no mistake.
  if (args.from > std::max<uint32_t>(whole, 1)) {
    return bad_input(table, "--from " + std::to_string(args.from) +
                                " is past the last record (the table has " + std::to_string(whole) +
                                " record" + (whole == 1 ? "" : "s") + ")");
  }
  return kGoOn;
}

void add_encoding_option(CLI::App& app, std::string& encoding) {
  app.add_option("--encoding", encoding, "the code page of the text (e.g. 1252, cp850)")
      ->type_name("NAME");
}

void add_text_options(CLI::App& app, TextArgs& text) {
  add_encoding_option(app, text.encoding);
  app.add_flag("--raw", text.raw, "text as its bytes, not decoded");
}

dbf::CodePageChoice code_page_choice(const Job& job, const std::string& encoding) {
  const StreamTable& t = job.stream;
  // The code page choice is handed the job's open handle and its count of whole records.
  RuntimeSource source(t.handle);
  return dbf::choose_code_page(encoding, os_path(job.table), t.header, source, t.whole_records);
}

std::optional<dbf::TextDecoder> text_decoder(const Job& job, const TextArgs& text,
                                             std::string& why) {
  // --raw skips the code page choice altogether, so an unknown code page cannot make it fail.
  if (text.raw) return dbf::TextDecoder::raw();
  const dbf::CodePageChoice c = code_page_choice(job, text.encoding);
  auto d = dbf::TextDecoder::open(c.name);
  if (!d) {
    why = "the code page " + c.name + " (from " + dbf::chosen_by(c) +
          ") is unknown to this system's converter" +
          " (name another with --encoding, or keep the bytes with --raw)";
  }
  return d;
}

}  // namespace udf::host
