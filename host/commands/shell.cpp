// udf shell: the dot prompt of DBF applications, at the terminal with line
// editing and history, or a script from a file or a pipe. The language and
// its run are host/shell/'s.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "host/cli/options.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"
#include "host/shell/interpreter.hpp"
#include "host/shell/syntax.hpp"

#if defined(UDF_HAVE_LIBEDIT)
#include <editline/readline.h>
#endif

namespace udf::host {

namespace {

#if defined(UDF_HAVE_LIBEDIT)
std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int /*sig*/) { g_interrupted = true; }

// Reads a key for libedit; Ctrl-C makes it end the line being typed as at
// the end of input, which next() then tells apart by the flag.
extern "C" int read_key(FILE* in) {
  for (;;) {
    if (g_interrupted) return EOF;
    const int c = std::fgetc(in);
    if (c != EOF || !std::ferror(in)) return c;
    std::clearerr(in);
    if (!g_interrupted) return EOF;
  }
}

class EditSource : public LineSource {
 public:
  EditSource() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      history_ = std::string(home) + "/.udf_history";
    }
    rl_catch_signals = 0;
    rl_getc_function = read_key;
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;  // no SA_RESTART: the read returns
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &previous_);
    using_history();
    if (!history_.empty()) read_history(history_.c_str());
  }
  EditSource(const EditSource&) = delete;
  EditSource& operator=(const EditSource&) = delete;
  ~EditSource() override {
    if (!history_.empty()) write_history(history_.c_str());
    sigaction(SIGINT, &previous_, nullptr);
  }
  bool next(std::string& line) override {
    for (;;) {
      std::fflush(stdout);
      g_interrupted = false;
      char* raw = readline(". ");
      if (raw == nullptr && g_interrupted) {
        std::fputs("^C\n", stdout);  // the line is dropped, the prompt comes back
        continue;
      }
      if (raw == nullptr) {
        std::fputs("\n", stdout);  // the prompt's line ends before what follows
        return false;
      }
      line = raw;
      std::free(raw);  // NOLINT: readline's buffer comes from malloc
      if (g_interrupted) continue;
      if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
      return true;
    }
  }

 private:
  std::string history_;
  struct sigaction previous_ {};
};
#else
class PromptSource : public StreamSource {
 public:
  PromptSource() : StreamSource(std::cin) {}
  bool next(std::string& line) override {
    std::fputs(". ", stdout);
    std::fflush(stdout);
    return StreamSource::next(line);
  }
};
#endif

constexpr const char* kHelp =
    R"(Reads commands from SCRIPT, from standard input, or at a dot prompt with line
editing and history (~/.udf_history); there Ctrl-C drops the line being typed
and QUIT or Ctrl-D leaves. HELP lists the commands. A script stops at a syntax
error with status 1; a command that fails says so and the script goes on, to
end with status 1. So does a number that is not the one written (past a
double's range or digits: a warning says what it reads as), and a call whose
result could take more than 256 MiB (--max-result raises the limit): it is
not made, and gives "".

Example:
  printf 'USE tests/fixtures/host_dates.dbf\nGO 2\n? RecNo(), UnPack3Bytes2Date("BORN")\n' | udf shell)";

int run_script(Context& ctx, const std::string& script) {
  std::error_code ec;
  if (std::filesystem::is_directory(script, ec)) {
    return bad_input(script, "cannot run the script: Is a directory");
  }
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    const bool exists = std::filesystem::exists(script, ec);
    return bad_input(script, std::string("cannot run the script: ") +
                                 (exists ? "Access denied" : "File not found"));
  }
  StreamSource src(in);
  return run_shell(ctx, script, true, src);
}

int run(Context& ctx, const std::string& script) {
  if (!script.empty()) return run_script(ctx, script);
  if (!os::stdin_is_terminal()) {
    StreamSource src(std::cin);
    return run_shell(ctx, "stdin", true, src);
  }
  std::printf("udf shell: HELP lists the commands, QUIT leaves.\n");
#if defined(UDF_HAVE_LIBEDIT)
  EditSource src;
#else
  PromptSource src;
#endif
  return run_shell(ctx, "", false, src);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto script = std::make_shared<std::string>();
  app.add_option("SCRIPT", *script, "run this file's lines (default: standard input)");
  add_drive_option(app, common);
  add_lib_option(app, common);
  add_max_result_option(app, common);
  return {.run = [script](Job& job) { return run(job.ctx, *script); }};
}

const std::string& help() {
  static const std::string text = std::string(kHelp) + "\n\n" + shell_help();
  return text;
}

}  // namespace

extern const Command kShellCommand{"shell", "Commands and expressions at a dot prompt", help(),
                                   kNeedLibrary, setup};

}  // namespace udf::host
