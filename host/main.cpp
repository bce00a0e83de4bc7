// udf: a host program that loads UDF-DLL the way the application does and
// lets people use every export on real DBF and DBV files. The commands and
// their parser come from one table (host/commands/all.cpp).
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host/commands/all.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/library/runtime_errors.hpp"
#include "host/os/os.hpp"

namespace {

using namespace udf::host;

// Output lost on the way to standard output is a failed run.
int finish_stdout(int status) {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  const int code = errno;
  error_line("udf: standard output: cannot write" +
             (code != 0 ? ": " + errno_text(code) : std::string()));
  return kExitBadInput;
}

}  // namespace

int main(int argc, char** argv) {
  os::binary_stdio();
  int status = kExitBadInput;
  try {
    Context ctx;
    status = run_command_line(ctx, all_commands(), std::vector<std::string>(argv + 1, argv + argc));
    DbCloseAll();
  } catch (const std::exception& e) {
    error_line(std::string("udf: ") + e.what());
  } catch (...) {
    error_line("udf: an unexpected failure");
  }
  return finish_stdout(status);
}
