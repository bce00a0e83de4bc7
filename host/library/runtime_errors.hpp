// The runtime's errors as udf reports them: raised ones through the error
// handler, one line each, and the texts of OS and file errors in the
// runtime's own words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "udf/runtime.h"

namespace udf::host {

// An error the handler kept instead of printing.
struct RaisedError {
  uint32_t gencode = 0;
  std::string operation;
  std::string description;
  std::string arg;
  int32_t oscode = 0;
  // "OPERATION: description (arg)"
  [[nodiscard]] std::string text() const;
};

// Installs udf's error handler for its lifetime and puts the previous one
// back. Each raised error prints "udf: WHERE error: ..." on stderr, or is
// kept while a Capture is alive.
class ErrorHandler {
 public:
  ErrorHandler();
  ErrorHandler(const ErrorHandler&) = delete;
  ErrorHandler& operator=(const ErrorHandler&) = delete;
  ~ErrorHandler();

  // A prefix such as "script.prg:12: " for the lines printed from now on.
  void set_where(std::string where) { where_ = std::move(where); }
  [[nodiscard]] uint32_t raised() const { return raised_; }

  // While alive, raised errors are kept here rather than printed.
  class Capture {
   public:
    explicit Capture(ErrorHandler& h) : h_(h), outer_(h.capture_) { h.capture_ = &errors_; }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    ~Capture() { h_.capture_ = outer_; }
    [[nodiscard]] const std::vector<RaisedError>& errors() const { return errors_; }

   private:
    ErrorHandler& h_;
    std::vector<RaisedError>* outer_;
    std::vector<RaisedError> errors_;
  };

 private:
  static RtUsual RT_CALL on_error(void* self, uint32_t argc, const RtUsual* argv);
  RtUsual previous_{};
  std::string where_;
  uint32_t raised_ = 0;
  std::vector<RaisedError>* capture_ = nullptr;
};

// The runtime's text for an OS error code (errno, or GetLastError on
// Windows), as it words its own.
std::string error_text(int code);
// The same, and nothing for 0.
std::string errno_text(int code);
// The text of the last file operation's error (FError).
std::string file_error_text();

// "udf: FILE: cannot read: ..." after a read of FILE failed mid-way;
// returns kExitBadInput.
int read_failed(std::string_view file);

}  // namespace udf::host
