// Memo texts from the DBV file beside the table of the current work area,
// read by the library's ReadDBVFromPointer2Memo, one record at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/library/session.hpp"

namespace udf::host {

class MemoReader {
 public:
  // For `field` of the current area's table; the library must be loaded.
  MemoReader(Context& ctx, std::string field);
  MemoReader(const MemoReader&) = delete;
  MemoReader& operator=(const MemoReader&) = delete;
  // The library leaves the ANSI setting as the table says; put it back.
  ~MemoReader() { SetAnsi(ansi_); }

  // The library has the functions and the DBV file opens: kGoOn, with the DBV
  // file's OS path added to `inputs`; else the exit status after the message.
  int check(std::vector<std::string>& inputs);
  // Record recno's memo text as the library reads it, after check(); valid
  // until the next call.
  std::string_view text(uint32_t recno);

 private:
  Context& ctx_;
  std::string field_;
  RtValue name_;
  RtValue memo_;
  RtUsual area_{};
  std::optional<Callable> read_;
  int32_t ansi_;
};

}  // namespace udf::host
