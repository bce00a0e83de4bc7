// What every udf command stands on: the loaded library, the error handler
// that turns raised errors into one line each, and finding a function by
// the name a user types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/library/functions.hpp"
#include "host/library/runtime_errors.hpp"
#include "host/library/value.hpp"
#include "host/os/os.hpp"
#include "udf/runtime.h"

namespace udf::host {

// How a name the user typed reaches a function.
struct Callable {
  enum class Kind : uint8_t { Exported, Registered } kind = Kind::Exported;
  const FunctionForm* form = nullptr;  // Exported
  void* fn = nullptr;                  // Exported
  std::string name;                    // as found: the exported or registered name
};

// The library, loaded once.
class Session {
 public:
  // Loads the library (path empty: beside the program); the loader's
  // message on failure.
  std::optional<std::string> load(const std::string& path);
  [[nodiscard]] bool loaded() const { return loaded_; }

  // An exported function by its exact name, or a registered dynamic
  // function by its name in any case; with `any_case`, an exported one
  // whose name matches ignoring case as well. nullopt when there is none.
  std::optional<Callable> find(std::string_view name, bool any_case);

  // Calls it with borrowed arguments; the result and by-reference outputs
  // belong to the caller.
  CallResult call(const Callable& c, const std::vector<RtUsual>& args) const;

  // Shorthand for commands: an exported function called by exact name,
  // with the result owned. NIL when the library lacks it.
  RtValue call_function(std::string_view name, const std::vector<RtUsual>& args);

  // The exported name nearest to `name`, for "did you mean".
  static std::string nearest(std::string_view name);

 private:
  void init_once();
  os::SharedLibrary lib_;
  bool loaded_ = false;
  bool initialised_ = false;
};

// What the commands share: the library (loaded when a command needs it)
// and the error handler.
struct Context {
  Session session;
  ErrorHandler errors;
  std::string lib;  // --lib, or empty for the library beside udf
  // The most bytes a call's result may take before udf refuses the call
  // (--max-result): past it a nested call would run for minutes, then
  // give the empty string when memory runs out.
  uint64_t max_result = uint64_t{256} << 20;

  // Loads the library; prints why and gives false when it does not load.
  bool load_library();
  // The library's path as messages name it.
  [[nodiscard]] std::string library_path() const;
  // "udf: LIBRARY: the library lacks WHAT"; returns kExitBadInput.
  int lacks(std::string_view what) const;
};

}  // namespace udf::host
