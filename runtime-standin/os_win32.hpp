// The runtime's Windows side: file services on the Win32 API, Windows error
// codes and their texts, the user's locale, and the message box of the
// default error handler. Only os_win32.cpp defines these.
#pragma once

#include <cstdint>
#include <string>

#include "udf/runtime.h"

namespace udfrt::win32 {

// The default RtFileOps. A failure comes back as -(kOsCode | GetLastError())
// rather than -errno, so that FError can give the code Windows reported.
inline constexpr int32_t kOsCode = 0x40000000;
extern const RtFileOps kFileOps;

// 0 when os_path names something, else the failure in the form above.
int32_t path_missing(const std::string& os_path) noexcept;

// FError's code for what the file routines recorded: a Windows code as
// Windows gave it, an errno value (the runtime's own checks, a test's
// RtFileOps) as the Windows code that means the same.
int32_t error_code(int32_t recorded) noexcept;

// DosErrString's text for a Windows code: one per code, "Error N" when the
// code is not one the runtime meets.
RtUsual error_text(int32_t code) noexcept;

// The current user's separators and short date format, into intl; 0, or -1
// with intl unchanged.
int intl_from_user_locale(RtIntl& intl) noexcept;

// The default error handler's message box, "Error OPERATION/gencode:
// description (arg)"; false when none could be shown (no desktop), so that
// the caller can fall back to stderr.
bool show_error(const RtErrorInfo& error) noexcept;

}  // namespace udfrt::win32
