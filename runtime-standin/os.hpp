// The runtime's one seam to the operating system: file services, paths, the
// codes a failure reports and their texts, the user's locale and the default
// handler's message. os_posix.cpp and os_win32.cpp each define all of it;
// nothing else in the runtime asks which system it runs on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "udf/runtime.h"
#include "udf/runtime_test.h"

namespace udfrt::os {

// The default RtFileOps. Each reports a failure as a negative code that
// error_code() turns into FError's.
extern const RtFileOps kFileOps;

// FError's code for what the file routines recorded: their own errno values
// and those of a test's RtFileOps included.
int32_t error_code(int32_t recorded) noexcept;

// DosErrString's texts, one row per code; a code not listed is "Error N".
struct ErrorText {
  int32_t code;
  const char* text;
};
std::span<const ErrorText> error_texts() noexcept;

// The OS path of a drive letter that has no mapping: 0 with the path kept as
// written where the system has drives of its own, else the errno of a
// missing file.
int unmapped_drive(std::string_view path, std::string& out);

// The OS path that a path as written (drive mapped, separators '/') names:
// the system's own matching where it ignores case, else component by
// component ignoring case. 0 or the errno an open of it would meet.
int resolve_written(const std::string& written, bool must_exist, std::string& out);

// The current directory, or the empty text when it cannot be had.
std::string current_directory();

// The current user's separators and short date format, into intl; 0, or -1
// with intl unchanged.
int intl_from_user_locale(RtIntl& intl) noexcept;

// Shows the default error handler's message, "Error OPERATION/gencode:
// description (arg)", where the system has a desktop to show it on; false
// when nothing was shown, so that the caller writes it to stderr instead.
bool show_error(const RtErrorInfo& error) noexcept;

}  // namespace udfrt::os
