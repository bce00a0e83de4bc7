// The udf shell's run: lines from a source, each parsed whole before it
// runs; `?` evaluates its expressions by calling the library's functions
// and a few of the runtime's.
#pragma once

#include <istream>
#include <string>

#include "host/library/session.hpp"

namespace udf::host {

// Where the lines come from: a file, a pipe, a prompt.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line, without its line break; false at the end.
  virtual bool next(std::string& line) = 0;
};

class StreamSource : public LineSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  bool next(std::string& line) override;

 private:
  std::istream& in_;
};

// Runs the lines of `in`. A script (named `name` in its messages) ends
// with 1 at a syntax error, and after running to its end with 1 when any
// command raised an error; at the prompt, lines go on after errors.
int run_shell(Context& ctx, const std::string& name, bool script, LineSource& in);

// The lines of `text` as a script named `name`.
int run_shell_text(Context& ctx, const std::string& name, const std::string& text);

}  // namespace udf::host
