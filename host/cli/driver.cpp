#include "host/cli/driver.hpp"

#include <optional>

#include "host/common/messages.hpp"
#include "host/common/status.hpp"

namespace udf::host {
namespace {

int step(const Step& s, Job& job) { return s ? s(job) : kGoOn; }

// The table in its own area, its FIELD operands, its header: kGoOn, or the
// status after the message. The table is the first file an output must
// not be.
int open_table(Job& job, const CommonOptions& common, bool output,
               std::optional<ScopedTable>& area) {
  area.emplace(job.ctx, job.table);
  if (!area->ok()) return bad_input(job.table, area->why());
  if (std::string why; !common.fields.empty() && !resolve_fields(common.fields, job.fields, why)) {
    return bad_input(job.table, why);
  }
  if (std::string why = stream_table(job.stream); !why.empty()) return bad_input(job.table, why);
  if (output) job.inputs.push_back(os_path(job.table));
  return kGoOn;
}

}  // namespace

int drive(const Command& c, const Runner& runner, Context& ctx, const CommonOptions& common) {
  Job job{ctx, common.table, {}, {}, {}, nullptr};
  std::optional<ScopedTable> area;  // outlives the output: closed last
  if (c.needs & kNeedTable) {
    const int status = open_table(job, common, (c.needs & kNeedOutput) != 0, area);
    if (status != kGoOn) return status;
  }
  if (const int status = step(runner.check, job); status != kGoOn) return status;
  if ((c.needs & kNeedLibrary) && !ctx.load_library()) return kExitBadInput;
  if (const int status = step(runner.prepare, job); status != kGoOn) return status;
  std::optional<Output> out;
  if ((c.needs & kNeedOutput) && !job.writes_itself) {
    out.emplace(common.output);
    if (const std::string why = out->open(job.inputs); !why.empty()) {
      return bad_input(out->name(), why);
    }
    job.out = &*out;
  }
  if (c.needs & kNeedWholeRecords) warn_if_truncated(job.table, job.stream);
  const int status = runner.run(job);
  if (status == kExitOk && out && !out->commit()) return bad_input(out->name(), out->why());
  return status;
}

}  // namespace udf::host
