// udf's exit statuses, and what each means as the man page says it; and
// what a check gives that lets the run go on.
#pragma once

#include <string_view>

namespace udf::host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;  // one line on stderr names the file
inline constexpr int kExitUsage = 2;     // with what to type instead

// What a check gives when it passed and the run goes on: no exit status.
inline constexpr int kGoOn = -1;

struct ExitStatus {
  int code;
  std::string_view meaning;
};
inline constexpr ExitStatus kExitStatuses[] = {
    {kExitOk, "done"},
    {kExitBadInput,
     "bad input: a file that is missing or no table, a write that failed, a script whose "
     "commands failed; one line on standard error names the file"},
    {kExitUsage, "a usage error, with what to type instead"},
};

}  // namespace udf::host
