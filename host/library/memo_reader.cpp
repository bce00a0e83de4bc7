#include "host/library/memo_reader.hpp"

#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/work_areas.hpp"

namespace udf::host {
namespace {

// The DBV file's runtime path as the library derives it: the table's drive,
// directory and name (MySplitPath) and ".DBV". Empty when the library lacks
// MySplitPath.
std::string dbv_path(Session& s) {
  const RtValue path(DbInfo(RT_DBI_FULLPATH));
  const auto split = s.find("MySplitPath", false);
  if (!split) return {};
  CallResult r = s.call(*split, {path.get()});
  const RtValue result(r.value);
  std::string out;
  for (std::size_t i = 0; i < r.outputs.size(); ++i) {
    const RtValue part(r.outputs[i]);
    if (i < 3) out += part.text();
  }
  return out + ".DBV";
}

}  // namespace

MemoReader::MemoReader(Context& ctx, std::string field)
    : ctx_(ctx),
      field_(std::move(field)),
      name_(rt_string(field_.data(), static_cast<uint32_t>(field_.size()))),
      area_(rt_long(static_cast<int32_t>(rt_select()))),
      ansi_(SetAnsi(-1)) {}

int MemoReader::check(std::vector<std::string>& inputs) {
  const std::string dbv = dbv_path(ctx_.session);
  read_ = ctx_.session.find("ReadDBVFromPointer2Memo", false);
  if (!read_ || dbv == ".DBV") return ctx_.lacks("ReadDBVFromPointer2Memo or MySplitPath");
  // The library answers a missing DBV file with the error text as if it
  // were the memo: ask first, so that it is reported as what it is.
  if (const RtFile f(FOpen(dbv.c_str(), RT_FO_READ)); !f.ok()) {
    return bad_input(dbv, "cannot open the memo file: " + file_error_text());
  }
  inputs.push_back(os_path(dbv));
  return kGoOn;
}

std::string_view MemoReader::text(uint32_t recno) {
  DbGoto(recno);  // in the current area, the table's
  memo_ = RtValue(ctx_.session.call(*read_, {name_.get(), area_}).value);
  return memo_.text();
}

}  // namespace udf::host
