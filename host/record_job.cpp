#include "host/record_job.hpp"

namespace udf::host {

std::string os_path(const std::string& path) {
  char* resolved = rt_resolve_path(path.c_str(), 1);
  std::string out = resolved != nullptr ? resolved : path;
  rt_free(resolved);
  return out;
}

void append_csv_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

bool selection_of(const SelectionArgs& args, dbf::Selection& out) {
  out.from = args.from;
  out.to = args.to;
  if (args.deleted == "skip") {
    out.deleted = dbf::Deleted::Skip;
  } else if (args.deleted == "only") {
    out.deleted = dbf::Deleted::Only;
  } else if (args.deleted == "all") {
    out.deleted = dbf::Deleted::All;
  } else {
    return false;
  }
  return true;
}

bool read_failed(std::string_view table) {
  bad_input(table, "cannot read: " + errno_text(FError()));
  return false;
}

int run_record_job(Context& ctx, const RecordJob& job) {
  const CommandTable t(ctx, job.table);
  if (!t.ok()) return bad_input(job.table, t.why());
  std::vector<FieldInfo> fields;
  if (std::string why; !resolve_fields(job.fields, fields, why)) return bad_input(job.table, why);
  StreamTable stream;
  if (std::string why = stream_table(stream); !why.empty()) return bad_input(job.table, why);
  if (!ctx.load_library()) return kExitBadInput;
  std::vector<std::string> inputs{os_path(job.table)};
  if (job.prepare) {
    if (const int status = job.prepare(ctx, inputs); status >= 0) return status;
  }
  Output out(job.output);
  if (const std::string why = out.open(inputs); !why.empty()) return bad_input(out.name(), why);
  warn_if_truncated(job.table, stream);
  if (!job.write(ctx, fields, stream, out)) {
    return out.why().empty() ? kExitBadInput : bad_input(out.name(), out.why());
  }
  if (!out.commit()) return bad_input(out.name(), out.why());
  return kExitOk;
}

}  // namespace udf::host
