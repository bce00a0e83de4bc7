#include "host/library/session.hpp"

#include "dbf/ascii_case.hpp"
#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"

namespace udf::host {

std::optional<std::string> Session::load(const std::string& path) {
  if (loaded_) return std::nullopt;
  if (auto err = lib_.open(path.empty() ? os::default_library_path() : path)) return err;
  loaded_ = true;
  return std::nullopt;
}

void Session::init_once() {
  if (initialised_ || !loaded_) return;
  initialised_ = true;
  // Registration happens in the library's initialisation, which any export
  // would run; asking for it here lets a registered name be found first.
  if (void* init = lib_.symbol("__VODLLClassInit"); init != nullptr) {
    reinterpret_cast<void(RT_CALL*)()>(init)();
  }
}

std::optional<Callable> Session::find(std::string_view name, bool any_case) {
  if (!loaded_) return std::nullopt;
  const auto exported = [&](const FunctionForm* f) -> std::optional<Callable> {
    void* fn = f != nullptr ? lib_.symbol(f->name) : nullptr;
    if (fn == nullptr) return std::nullopt;
    return Callable{Callable::Kind::Exported, f, fn, std::string(f->name)};
  };
  if (auto c = exported(find_function(name))) return c;
  init_once();
  const std::string n(name);
  if (rt_function_params(n.c_str()) >= 0) {
    return Callable{Callable::Kind::Registered, nullptr, nullptr, n};
  }
  if (!any_case) return std::nullopt;
  for (const auto& f : function_forms()) {
    if (dbf::same_ascii_letters(f.name, name)) return exported(&f);
  }
  return std::nullopt;
}

CallResult Session::call(const Callable& c, const std::vector<RtUsual>& args) const {
  if (c.kind == Callable::Kind::Exported) return c.form->call(c.fn, args);
  CallResult out;
  out.value = rt_call(c.name.c_str(), static_cast<uint32_t>(args.size()),
                      args.empty() ? nullptr : args.data());
  return out;
}

RtValue Session::call_function(std::string_view name, const std::vector<RtUsual>& args) {
  const FunctionForm* f = find_function(name);
  void* fn = (f != nullptr && loaded_) ? lib_.symbol(f->name) : nullptr;
  if (fn == nullptr) return RtValue{};
  CallResult r = f->call(fn, args);
  for (auto& o : r.outputs) rt_clear(&o);
  return RtValue(r.value);
}

std::string Session::nearest(std::string_view name) {
  std::vector<std::string> names;
  for (const auto& f : function_forms()) names.emplace_back(f.name);
  return nearest_of(name, names);
}

bool Context::load_library() {
  if (auto err = session.load(lib)) {
    error_line("udf: " + *err);
    return false;
  }
  return true;
}

std::string Context::library_path() const { return lib.empty() ? os::default_library_path() : lib; }

int Context::lacks(std::string_view what) const {
  return bad_input(library_path(), "the library lacks " + std::string(what));
}

}  // namespace udf::host
