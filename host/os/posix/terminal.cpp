// The terminal on POSIX systems.
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/os/os.hpp"

namespace udf::host::os {

void binary_stdio() {}  // POSIX streams never translate

std::size_t stdout_columns() {
  struct winsize w {};
  if (isatty(STDOUT_FILENO) == 0 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0) return 0;
  return w.ws_col;
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }
bool stdin_is_terminal() { return isatty(STDIN_FILENO) != 0; }

}  // namespace udf::host::os
