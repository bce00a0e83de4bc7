// Loading UDF-DLL the way the application does, and calling its exports by
// name in each one's calling form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "udf/runtime.h"

namespace udf::host {

struct CallResult;

// An export's calling form, as the one list of exports and the export's
// prototype in udf/udf.h give it.
struct ExportForm {
  std::string_view name;
  bool variable;    // RtUsual f(uint32_t argc, const RtUsual *argv)
  uint32_t params;  // what the caller passes on the command line
  uint32_t by_ref;  // outputs the host supplies after them
  RtTag result;     // NIL for those that give nothing
  // Calls fn, the export found in the library, in this form.
  CallResult (*call)(void* fn, const std::vector<RtUsual>& args);
};

// Every export a host can ask for, with its calling form.
const std::vector<ExportForm>& export_forms();
const ExportForm* find_export(std::string_view name);

// The default library path: beside the running program.
std::string default_library_path();

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // Loads the library; on failure gives the loader's message.
  std::optional<std::string> open(const std::string& path);
  [[nodiscard]] void* symbol(std::string_view name) const;

 private:
  void* handle_ = nullptr;
};

struct CallResult {
  RtUsual value{};               // owned by the caller
  std::vector<RtUsual> outputs;  // by-reference outputs, owned by the caller
};

// Calls an export found in the library with the given arguments (borrowed):
// missing ones are NIL, extra ones are passed on and not read.
CallResult call_export(const Library& lib, const ExportForm& form, void* fn,
                       const std::vector<RtUsual>& args);

}  // namespace udf::host
