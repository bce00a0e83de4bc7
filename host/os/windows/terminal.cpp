// The terminal on Windows: the console, and standard streams that would
// otherwise put a CR before each LF.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/os/os.hpp"

namespace udf::host::os {

void binary_stdio() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::size_t stdout_columns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }
bool stdin_is_terminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace udf::host::os
