// The once-only initialisation and the library's whole state: the attempt
// counter and its registration with the runtime. A failed step ends the
// attempt silently; the counter makes sure it is never tried again.
#include "frame/frame.hpp"

#include <array>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "frame/exports.hpp"

namespace udf::frame {
namespace {

constexpr const char* kModuleName = "UDF-DLL";

// The routines whose errors reach the handler, and the error record.
constexpr std::array<const char*, 4> kSymbols = {"DBSELECTAREA", "DBINFO", "FIELDGET", "ERROR"};

// The runtime knows the variable-argument exports by their upper-case names.
constexpr std::size_t kMaxName = 32;
using UpperName = std::array<char, kMaxName>;

constexpr auto kUpperNames = [] {
  std::array<UpperName, kExports.size()> out{};
  for (std::size_t i = 0; i < kExports.size(); ++i) {
    const std::string_view name = kExports[i].name;
    if (name.size() >= kMaxName) throw "an export name longer than kMaxName";
    for (std::size_t k = 0; k < name.size(); ++k) {
      const char c = name[k];
      out[i][k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return out;
}();

template <class F>
constexpr RtDynFn dynamic_entry(F fn) {
  if constexpr (std::is_same_v<F, RtDynFn>) {
    return fn;
  } else {
    return nullptr;
  }
}

constexpr auto kEntries = std::to_array<RtDynFn>({
#define UDF_EXPORT(name, params, result) dynamic_entry(&(name)),
#include "udf/exports.inc"
#undef UDF_EXPORT
});

constexpr std::size_t count_dynamic() {
  std::size_t n = 0;
  for (const auto& e : kExports) n += e.form.variable ? 1 : 0;
  return n;
}

constexpr auto make_dynamic_table() {
  std::array<RtDynExport, count_dynamic()> table{};
  std::size_t i = 0;
  for (std::size_t k = 0; k < kExports.size(); ++k) {
    if (kExports[k].form.variable) {
      table[i++] = {kUpperNames[k].data(), kEntries[k], kExports[k].params};
    }
  }
  return table;
}

// The runtime keeps a pointer to this table for as long as we are registered.
constexpr auto kDynamicTable = make_dynamic_table();

// Not a lock: the host calls one export at a time.
int g_attempts = 0;
int32_t g_client = 0;

void RT_CALL exit_through_library(int32_t code) {
  if (g_client != 0) {
    rt_client_unregister(g_client);
    g_client = 0;
  }
  std::exit(code);
}

void attach() noexcept {
  if (rt_services_start() != 0) return;
  for (const char* name : kSymbols) {
    if (rt_intern(name) == nullptr) return;
  }
  g_client = rt_client_register(kModuleName, kDynamicTable.data(),
                                static_cast<uint32_t>(kDynamicTable.size()), &exit_through_library);
  if (g_client == 0) return;
  if (rt_declare_record("ERROR") != 0) return;

  // The host's handler, and its settings, win; only a bare runtime gets ours.
  RtUsual current = rt_error_handler(nullptr);
  const bool has_handler = current.tag == RT_TAG_CODEBLOCK;
  rt_clear(&current);
  if (!has_handler) {
    RtUsual fallback = rt_default_error_handler();
    RtUsual previous = rt_error_handler(&fallback);
    rt_clear(&previous);
    rt_clear(&fallback);
    rt_intl_from_os();
  }
}

}  // namespace

void ensure_init() noexcept {
  if (g_attempts != 0) return;
  g_attempts = 1;
  attach();
}

void on_unload() noexcept {
  if (g_attempts == 0) return;
  rt_client_detached(kModuleName);
  if (g_client != 0) {
    rt_client_unregister(g_client);
    g_client = 0;
  }
}

}  // namespace udf::frame
