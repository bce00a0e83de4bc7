// What every udf command stands on: the loaded library, the error handler
// that turns raised errors into one line each, and finding a function by
// the name a user types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/library.hpp"
#include "runtime/rt.hpp"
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

// How a name the user typed reaches a function.
struct Callable {
  enum class Kind : uint8_t { Export, Registered } kind = Kind::Export;
  const ExportForm* form = nullptr;  // Export
  void* fn = nullptr;                // Export
  std::string name;                  // as found: the export or registered name
};

// The library, loaded once.
class Session {
 public:
  // Loads the library (path empty: beside the program); the loader's
  // message on failure.
  std::optional<std::string> load(const std::string& path);
  [[nodiscard]] bool loaded() const { return loaded_; }

  // An export by its exact name, or a registered dynamic function by its
  // name in any case; with `any_case`, an export whose name matches
  // ignoring case as well. nullopt when there is none.
  std::optional<Callable> find(std::string_view name, bool any_case);

  // Calls it with borrowed arguments; the result and by-reference outputs
  // belong to the caller.
  CallResult call(const Callable& c, const std::vector<RtUsual>& args) const;

  // Shorthand for commands: an export called by exact name, with the
  // result owned. NIL when the library lacks it.
  udf::rt::Value call_export(std::string_view name, const std::vector<RtUsual>& args);

  // The export or registered name nearest to `name`, for "did you mean".
  static std::string nearest(std::string_view name);

 private:
  void init_once();
  Library lib_;
  bool loaded_ = false;
  bool initialised_ = false;
};

// Levenshtein distance ignoring ASCII case.
std::size_t edit_distance(std::string_view a, std::string_view b);
// The candidate nearest to `word`, or "" when none is close enough to be a
// plausible typo.
std::string nearest_of(std::string_view word, const std::vector<std::string>& candidates);

// The text with every byte that is neither printable nor part of UTF-8
// text shown as \xNN (a tab as \t); line breaks stay.
std::string escaped(std::string_view text);
// Writes stdout's pending bytes before a line goes to stderr, so the two
// interleave as they happened; the text is escaped.
void error_line(std::string_view text);

}  // namespace udf::host
