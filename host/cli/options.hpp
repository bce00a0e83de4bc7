// Options that several commands take, written once: the same words, the
// same help, the same checks.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dbf/codepage.hpp"
#include "dbf/header.hpp"
#include "dbf/reader.hpp"
#include "host/cli/command.hpp"

namespace udf::host {

void add_lib_option(CLI::App& app, CommonOptions& common);
// --max-result MIB: the largest result a call may build (call, shell).
void add_max_result_option(CLI::App& app, CommonOptions& common);
void add_drive_option(CLI::App& app, CommonOptions& common);
// TABLE, which the driver opens (kNeedTable).
void add_table_operand(CLI::App& app, CommonOptions& common);
// TABLE... and --tables-from FILE: tables, folders of them, a list of them.
void add_tables_operand(CLI::App& app, CommonOptions& common);
// FIELD operands, which the driver resolves as the table opens: any number
// of them, or just one (also kept in `one`).
void add_field_operands(CLI::App& app, CommonOptions& common, std::string_view what);
void add_field_operand(CLI::App& app, CommonOptions& common, std::string& one,
                       std::string_view what);
// -o FILE, which the driver opens (kNeedOutput).
void add_output_option(CLI::App& app, CommonOptions& common);
// --fields A,B: only these fields, in this order.
void add_fields_option(CLI::App& app, std::vector<std::string>& fields);
// Resolves names (--fields, --dates, ...) to the fields of the table in
// the current work area, in the order given; false with `why` for a name
// that is none of them.
bool fields_named(const std::vector<std::string>& names, const dbf::Header& h,
                  std::vector<const dbf::Field*>& out, std::string& why);
// What --fields keeps: those named, or with none named every field but
// Visual FoxPro's hidden null flags.
bool fields_kept(const std::vector<std::string>& names, const dbf::Header& h,
                 std::vector<const dbf::Field*>& out, std::string& why);

// --record N, kept as typed so that any text gets a fitting message.
CLI::Option* add_record_option(CLI::App& app, std::optional<std::string>& record,
                               std::string_view what);
// The record --record names, checked against the table's `count`: kGoOn with
// `out` set, or the exit status after the message.
int checked_record(const std::optional<std::string>& text, uint32_t count, std::string_view table,
                   std::string_view command, uint32_t& out);

// Which records a whole-table command reads, as its options give them.
struct SelectionArgs {
  std::string deleted = "all";  // skip, only or all
  uint32_t from = 1;
  uint32_t to = UINT32_MAX;
  bool recno = false;
};
// --deleted, --from, --to (and --recno), for the commands that read every
// record; --deleted defaults to what `s` holds.
void add_selection_options(CLI::App& app, SelectionArgs& s, bool with_recno = true);
// The records SelectionArgs name in a table of `whole` records: kGoOn with
// `out` set, or the exit status after the message (--from after --to, or
// past the last record; an unknown --deleted word).
int selection_of(const SelectionArgs& args, uint32_t whole, std::string_view table,
                 std::string_view command, dbf::Selection& out);

// --encoding NAME: the code page of the table's text.
void add_encoding_option(CLI::App& app, std::string& encoding);
// --encoding NAME and --raw: how the table's text is read.
struct TextArgs {
  std::string encoding;
  bool raw = false;
};
void add_text_options(CLI::App& app, TextArgs& text);
// The code page of the table's text: --encoding, else a .cpg file beside
// it, its language driver, or a sample of its records.
dbf::CodePageChoice code_page_choice(const Job& job, const std::string& encoding);
// The decoder for the table's text, in that code page or --raw; nullopt
// with `why` when the code page is unknown here.
std::optional<dbf::TextDecoder> text_decoder(const Job& job, const TextArgs& text,
                                             std::string& why);

}  // namespace udf::host
