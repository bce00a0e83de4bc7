// udf dump: records' raw bytes beside their values.
#include <memory>

#include "host/commands/command.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(For each field: its raw bytes as hex (or bits) beside its value as FieldGet
gives it. Deleted records are marked. Without --record or --all: record 1.

Examples:
  udf dump tests/fixtures/host_dates.dbf --record 2
  udf dump tests/fixtures/host_dates.dbf --record 3 --fields NAME,BORN --bits)";

struct Args {
  std::string table;
  std::optional<std::string> record;
  bool all = false;
  bool bits = false;
  std::vector<std::string> fields;
};

int run(Context& ctx, const Args& a) {
  const CommandTable t(ctx, a.table);
  if (!t.ok()) return bad_input(a.table, t.why());
  std::vector<FieldInfo> fields;
  if (a.fields.empty()) {
    fields = current_fields();
  } else if (std::string why; !resolve_fields(a.fields, fields, why)) {
    return bad_input(a.table, why);
  }
  const uint32_t count = RecCount();
  const Bytes how = a.bits ? Bytes::Bits : Bytes::Hex;
  if (a.all) {
    if (count == 0) std::printf("No records.\n");
    for (uint32_t r = 1; r <= count; ++r) {
      if (r > 1) std::printf("\n");
      DbGoto(r);
      print_record(stdout, fields, how);
    }
    return kExitOk;
  }
  uint32_t r = 0;
  if (const int status = checked_record(a.record, count, a.table, "dump", r); status >= 0) {
    return status;
  }
  DbGoto(r);
  print_record(stdout, fields, how);
  return kExitOk;
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  app.add_option("TABLE", a->table, "the DBF table")->required();
  CLI::Option* rec = add_record_option(app, a->record, "the record to show (default 1)");
  rec->excludes(app.add_flag("--all", a->all, "every record"));
  app.add_flag("--bits", a->bits, "bytes as bits instead of hex");
  app.add_option("--fields", a->fields, "only these fields, in this order")
      ->delimiter(',')
      ->type_name("A,B");
  add_drive_option(app, common);
  return [a](Context& ctx) { return run(ctx, *a); };
}

}  // namespace

extern const Command kDumpCommand{"dump", "Show records' raw bytes beside their values", kHelp,
                                  setup};

}  // namespace udf::host
