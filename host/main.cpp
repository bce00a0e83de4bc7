// udf: a host program that loads UDF-DLL the way the application does and
// lets people use every export on real DBF and DBV files.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/commands.hpp"
#include "host/export.hpp"
#include "host/struct_view.hpp"

namespace {

using namespace udf::host;

constexpr const char* kVersion = "udf 0.1.0";

constexpr const char* kMainFooter = R"(Examples:
  udf demo                                   see every family of functions on a sample
  udf struct people.dbf                      a table's header and fields
  udf dump people.dbf --record 2             one record, raw bytes beside values
  udf dates people.dbf BORN DIED -o out.csv  packed dates of every record
  udf memo people.dbf NOTES --record 1       a memo from the DBV file
  udf call UnPackDate x"BEC0A1"              one function, one result
  udf shell                                  the dot prompt: USE, GO, ? ...

'udf COMMAND --help' explains a command; 'udf --help-all' shows them all.)";

constexpr const char* kCallFooter =
    R"(FUNCTION is an exported name (case as exported), or the upper-case name under
which a variable-argument function is registered (e.g. UNPACKDATE). Options are
applied in the order given; the last table opened is current unless --select
says otherwise. Each ARG is a literal:
  NIL  .T.  .F.  42  -7  2.0 (one decimal)  0.00  1e39  "text"  'text'
  x"BFA0EF" (bytes)  0d20240315 (a date)  0d00000000 (the empty date)  #NAME
A bare word is a string and x00FF is bytes, as a shell leaves them unquoted.
The result prints as one literal, then '@N = literal' per by-reference argument
(MySplitPath prints its four outputs as @2 to @5).

Examples:
  udf call UDF_Char2Hex x"00FF"                     -> "00FF"
  udf call UDF_Hex2Dec G1                           -> -15
  udf call --use people.dbf --goto 3 UnPack3Bytes2Date BORN

Exit status: 0 when the call ran, 1 when a table did not open, 2 on a usage
error or an unknown function.)";

constexpr const char* kStructFooter =
    R"(Shows the version byte and the dialect it stands for, the date of the last
update, the language-driver byte and its code page, the ANSI flag, the record
count and how many records are deleted, header and record size, the file size
against the size the header implies (a file that ends inside a record: how
many whole records it holds), the memo files beside the table, and each
field's name, type, width, decimals and offset in the record (byte 0 is the
deletion flag). --json gives the same as one JSON object.

Example:
  udf struct --drive C=/srv/dbf 'C:\DATA\CUST.DBF')";

constexpr const char* kDumpFooter =
    R"(For each field: its raw bytes as hex (or bits) beside its value as FieldGet
gives it. Deleted records are marked. Without --record or --all: record 1.

Example:
  udf dump people.dbf --record 2 --fields NAME,BORN --bits)";

constexpr const char* kDatesFooter =
    R"(Writes one line per record: each field's packed date decoded as
UnPack3Bytes2Date decodes it, in double quotes, separated by commas, ending in
CR LF (the line format of OpenDeceased). Every record, deleted ones included.
With -o the file appears whole or not at all.

Example:
  udf dates people.dbf BORN DIED --header -o dates.csv)";

constexpr const char* kMemoFooter =
    R"(Writes the memo text of one record as it is (ReadDBVFromPointer2Memo), or with
--all one CSV line per record: record number, memo text in double quotes with
quotes doubled, CR LF.

Examples:
  udf memo people.dbf NOTES --record 2
  udf memo people.dbf NOTES --all -o notes.csv)";

constexpr const char* kShellFooter =
    R"(Reads commands from SCRIPT, from standard input, or at a dot prompt with line
editing and history (~/.udf_history). Commands, in any case:
  USE path [ALIAS name], SELECT area, GO n|TOP|BOTTOM, SKIP [n], CLOSE [ALL],
  SET DECIMALS TO n, SET ANSI ON|OFF, SET DRIVE X TO dir, DISPLAY [STRUCTURE],
  ? expr[, expr]..., QUIT, HELP; * and && start comments.
Expressions are literals (as for udf call) and calls of the exports and of
RecNo() RecCount() Alias() Select() FieldPos(name) FieldGet(n) SetAnsi([l]).
A syntax error in a script ends it with status 1.

Example:
  printf 'USE people.dbf\nGO 2\n? RecNo(), UnPack3Bytes2Date("BORN")\n' | udf shell)";

constexpr const char* kDemoFooter =
    R"(Builds a small table with packed dates and a DBV memo file in a temporary
directory, shows what each family of functions gives on it, and removes it.

Example:
  udf demo)";

constexpr const char* kExportFooter =
    R"(Calls OpenDeceased, which reads C:\Deceased\Deceased.dbf and writes
C:\Deceased\convertDeceased.txt, with drive C: mapped to DIR; then says what
happened. Exit status 1 when the input could not be opened (nothing is written),
the output could not be created or written, or a read of the input failed.

Example:
  udf export-deceased --drive C=/srv/dbf)";

constexpr const char* kTableExportFooter =
    R"(Writes the records of a table, each field by its type: C and V as text
(trailing blanks removed), N and F as numbers, D as ISO dates, L as true or
false, I and + as integers, B and O as doubles, Y as currency with four
decimals, T and @ as date and time, any other type as hex. Text is decoded to
UTF-8 from the code page the table's language-driver byte names (437 when it
names none); --encoding names another, --raw keeps the bytes. Fields named by
--dates are shown as packed dates (the text UnPack3Bytes2Date gives). CSV
follows RFC 4180: a header row, CR LF, quotes only where needed; null is an
empty field. Deleted records are left out unless --deleted says otherwise.
When the file ends inside a record, the whole records are written and one
warning names the file.

Examples:
  udf export tests/fixtures/table_cp850.dbf
  udf export tests/fixtures/table_vfp.dbf --format jsonl --deleted all --recno
  udf export tests/fixtures/host_dates.dbf --fields NAME,BORN --dates BORN -o born.csv)";

int usage_error(std::string_view message, std::string_view command) {
  error_line("udf: " + std::string(message) + "\nTry 'udf " + std::string(command) +
             (command.empty() ? "" : " ") + "--help' for more.");
  return kExitUsage;
}

std::vector<std::string> option_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options()) {
    for (const auto& l : o->get_lnames()) names.push_back("--" + l);
  }
  return names;
}

// A parse error as one line that says what to type instead.
int parse_failure(const CLI::ParseError& e, const CLI::App& app) {
  const auto subs = app.get_subcommands();
  const CLI::App& where = subs.empty() ? app : *subs.back();
  const std::string command = subs.empty() ? "" : where.get_name();
  if (const auto* extras = dynamic_cast<const CLI::ExtrasError*>(&e)) {
    (void)extras;
    for (const auto& arg : where.remaining()) {
      if (arg.size() > 1 && arg[0] == '-') {
        const std::string name = arg.substr(0, arg.find('='));
        const std::string hint = nearest_of(name, option_names(where));
        return usage_error(
            "unknown option " + name + (hint.empty() ? "" : " (did you mean " + hint + "?)"),
            command);
      }
    }
    return usage_error("unexpected argument " + where.remaining().front(), command);
  }
  return usage_error(e.what(), command);
}

// "udf call" takes FUNCTION and its ARGs through as they are, so CLI11
// cannot know to show them.
class Formatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App* app, std::string name) const override {
    if (app->get_parent() == nullptr) return "Usage: udf COMMAND [OPTIONS] [ARGS]\n";
    if (app->get_name() == "call") return "Usage: udf call [OPTIONS] FUNCTION [ARG]...\n";
    return CLI::Formatter::make_usage(app, std::move(name));
  }
};

CLI::Option* add_drives(CLI::App* sub, std::vector<std::string>& drives) {
  return sub->add_option("--drive", drives, "map DOS drive X: to directory DIR (repeatable)")
      ->type_name("X=DIR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

int run(int argc, char** argv) {
  CLI::App app{"udf - use UDF-DLL's functions on DBF tables and DBV memo files", "udf"};
  app.set_version_flag("--version", kVersion);
  app.set_help_all_flag("--help-all", "Print help for every command and exit");
  app.require_subcommand(1);
  // One syntax on every system: on Windows, CLI11 would take /path for /option.
  app.allow_windows_style_options(false);
  app.footer(kMainFooter);
  app.formatter(std::make_shared<Formatter>());
  app.get_formatter()->column_width(28);

  std::string lib;
  std::vector<std::string> drives;
  const auto add_lib = [&](CLI::App* sub) {
    sub->add_option("--lib", lib, "load UDF-DLL from PATH (default: beside udf)")
        ->type_name("PATH");
  };

  // call: its options are applied in the order given, so they are read
  // back in parse order; everything from FUNCTION on passes through as is,
  // negative numbers included.
  CLI::App* call = app.add_subcommand("call", "Call one function and print its result");
  call->prefix_command();
  call->footer(kCallFooter);
  add_lib(call);
  CLI::Option* c_drive = call->add_option("--drive", "map DOS drive X: to directory DIR")
                             ->type_name("X=DIR")
                             ->expected(1)
                             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* c_use =
      call->add_option("--use", "open TABLE in the next free work area (alias: its stem)")
          ->type_name("[ALIAS=]TABLE")
          ->expected(1)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* c_select = call->add_option("--select", "make AREA current (number, letter, alias)")
                              ->type_name("AREA")
                              ->expected(1)
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  CLI::Option* c_goto = call->add_option("--goto", "go to record RECNO (of AREA, else current)")
                            ->type_name("[AREA=]RECNO")
                            ->expected(1)
                            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  bool raw = false;
  call->add_flag("--raw", raw, "write a STRING result's bytes as they are, nothing else");

  CLI::App* strct = app.add_subcommand("struct", "Show a table's header and fields");
  std::string table;
  strct->add_option("TABLE", table, "the DBF table")->required();
  bool struct_json = false;
  strct->add_flag("--json", struct_json, "one JSON object, for scripts");
  add_drives(strct, drives);
  strct->footer(kStructFooter);

  CLI::App* dump = app.add_subcommand("dump", "Show records' raw bytes beside their values");
  DumpArgs dump_args;
  int64_t record = 0;
  dump->add_option("TABLE", dump_args.table, "the DBF table")->required();
  CLI::Option* d_rec =
      dump->add_option("--record", record, "the record to show (default 1)")->type_name("N");
  CLI::Option* d_all = dump->add_flag("--all", dump_args.all, "every record");
  d_rec->excludes(d_all);
  dump->add_flag("--bits", dump_args.bits, "bytes as bits instead of hex");
  dump->add_option("--fields", dump_args.fields, "only these fields, in this order")
      ->delimiter(',')
      ->type_name("A,B");
  add_drives(dump, drives);
  dump->footer(kDumpFooter);

  CLI::App* texp = app.add_subcommand("export", "Write every record, each field by its type");
  ExportArgs ea;
  texp->add_option("TABLE", ea.table, "the DBF table")->required();
  texp->add_option("-o,--output", ea.output, "write to FILE, '-' for standard output (the default)")
      ->type_name("FILE");
  texp->add_option("--format", ea.format, "csv (the default), jsonl or json")
      ->check(CLI::IsMember({"csv", "jsonl", "json"}));
  texp->add_option("--fields", ea.fields, "only these fields, in this order")
      ->delimiter(',')
      ->type_name("A,B");
  texp->add_option("--dates", ea.dates, "these fields as packed dates")
      ->delimiter(',')
      ->type_name("F,...");
  texp->add_option("--deleted", ea.deleted, "skip (the default), only or all")
      ->check(CLI::IsMember({"skip", "only", "all"}));
  texp->add_option("--from", ea.from, "the first record (from 1)")->type_name("N");
  texp->add_option("--to", ea.to, "the last record")->type_name("M");
  texp->add_flag("--recno", ea.recno, "first a column of record numbers");
  texp->add_option("--encoding", ea.encoding, "the code page of the text (e.g. 1252, cp850)")
      ->type_name("NAME");
  texp->add_flag("--raw", ea.raw, "text as its bytes, not decoded");
  add_drives(texp, drives);
  add_lib(texp);
  texp->footer(kTableExportFooter);

  CLI::App* dates = app.add_subcommand("dates", "Write the packed dates of every record as CSV");
  DatesArgs dates_args;
  dates->add_option("TABLE", dates_args.table, "the DBF table")->required();
  dates->add_option("FIELD", dates_args.fields, "fields that hold packed dates")->required();
  dates->add_option("-o,--output", dates_args.output, "write to FILE (default: standard output)")
      ->type_name("FILE");
  dates->add_flag("--header", dates_args.header, "first a line of the field names");
  add_drives(dates, drives);
  add_lib(dates);
  dates->footer(kDatesFooter);

  CLI::App* memo = app.add_subcommand("memo", "Write memo texts from the DBV file");
  MemoArgs memo_args;
  memo->add_option("TABLE", memo_args.table, "the DBF table")->required();
  memo->add_option("FIELD", memo_args.field, "the field that holds the memo pointer")->required();
  CLI::Option* m_rec =
      memo->add_option("--record", record, "the record (default 1)")->type_name("N");
  CLI::Option* m_all = memo->add_flag("--all", memo_args.all, "every record, as CSV");
  m_rec->excludes(m_all);
  memo->add_option("-o,--output", memo_args.output, "write to FILE (default: standard output)")
      ->type_name("FILE");
  add_drives(memo, drives);
  add_lib(memo);
  memo->footer(kMemoFooter);

  CLI::App* shell = app.add_subcommand("shell", "Commands and expressions at a dot prompt");
  std::string script;
  shell->add_option("SCRIPT", script, "run this file's lines (default: standard input)");
  add_drives(shell, drives);
  add_lib(shell);
  shell->footer(kShellFooter);

  CLI::App* demo = app.add_subcommand("demo", "Show every family of functions on a sample");
  add_lib(demo);
  demo->footer(kDemoFooter);

  CLI::App* exp = app.add_subcommand("export-deceased", "Run the fixed export OpenDeceased");
  add_drives(exp, drives);
  add_lib(exp);
  exp->footer(kExportFooter);

  // An unknown command is a typo to name, not a missing one.
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    std::vector<std::string> names;
    for (const CLI::App* s : app.get_subcommands({})) {
      names.push_back(s->get_name());
      known = known || s->get_name() == argv[1];
    }
    if (!known) {
      const std::string hint = nearest_of(argv[1], names);
      return usage_error(std::string("unknown command ") + argv[1] +
                             (hint.empty() ? "" : " (did you mean " + hint + "?)"),
                         "");
    }
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::RequiredError& e) {
    if (app.get_subcommands().empty()) return usage_error("a COMMAND is needed", "");
    return parse_failure(e, app);
  } catch (const CLI::ParseError& e) {
    return parse_failure(e, app);
  }

  Context ctx;
  ctx.lib = lib;
  int status = kExitOk;
  if (*call) {
    CallArgs a;
    a.raw = raw;
    std::size_t next_drive = 0;
    std::size_t next_use = 0;
    std::size_t next_select = 0;
    std::size_t next_goto = 0;
    for (const CLI::Option* o : call->parse_order()) {
      if (o == c_drive) a.steps.push_back({CallStep::Kind::Drive, o->results()[next_drive++]});
      if (o == c_use) a.steps.push_back({CallStep::Kind::Use, o->results()[next_use++]});
      if (o == c_select) a.steps.push_back({CallStep::Kind::Select, o->results()[next_select++]});
      if (o == c_goto) a.steps.push_back({CallStep::Kind::Goto, o->results()[next_goto++]});
    }
    a.words = call->remaining();
    status = run_call(ctx, a);
  } else {
    for (const auto& d : drives) {
      if (!map_drive(d)) {
        return usage_error("--drive takes X=DIR, e.g. --drive C=/srv/dbf",
                           app.get_subcommands().front()->get_name());
      }
    }
    if (*dump || *memo) {
      if (record < 0 || record > UINT32_MAX) record = 0;
      const bool given = (*dump ? d_rec : m_rec)->count() > 0;
      if (given) (*dump ? dump_args.record : memo_args.record) = static_cast<uint32_t>(record);
    }
    if (*strct) status = show_structure(ctx, table, struct_json);
    if (*dump) status = run_dump(ctx, dump_args);
    if (*dates) status = run_dates(ctx, dates_args);
    if (*texp) status = run_export(ctx, ea);
    if (*memo) status = run_memo(ctx, memo_args);
    if (*shell) status = run_shell(ctx, script);
    if (*demo) status = run_demo(ctx, argv[0]);
    if (*exp) status = run_export_deceased(ctx);
  }
  DbCloseAll();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The same bytes as on Linux: raw output unchanged, no CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    error_line(std::string("udf: ") + e.what());
  } catch (...) {
    error_line("udf: an unexpected failure");
  }
  return kExitBadInput;
}
