// The client registry: modules that attach to the runtime, their dynamic
// exports reachable by name, and their exit routines.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dbf/ascii_case.hpp"
#include "internal.hpp"

namespace {

struct Client {
  int32_t id;
  std::string module;
  const RtDynExport* table;
  uint32_t count;
  RtExitFn on_exit;
};

struct Registry {
  std::vector<Client> clients;
  std::set<std::string> record_types;
  RtClientStats stats{};
  int32_t next_id = 1;
  bool started = false;
  RtAttachHook hook = nullptr;
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

bool hook_refuses(RtAttachStep step) {
  const RtAttachHook hook = registry().hook;
  return hook != nullptr && hook(step) != 0;
}

bool same_name(const char* a, const char* b) {
  return a != nullptr && b != nullptr && dbf::same_ascii_letters(a, b);
}

// The latest registration of a name wins.
const RtDynExport* find_function(const char* name) {
  const auto& clients = registry().clients;
  for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
    for (uint32_t i = 0; i < it->count; ++i) {
      if (same_name(it->table[i].name, name)) return &it->table[i];
    }
  }
  return nullptr;
}

Client* find_client(int32_t id) {
  auto& clients = registry().clients;
  auto it =
      std::find_if(clients.begin(), clients.end(), [id](const Client& c) { return c.id == id; });
  return it == clients.end() ? nullptr : &*it;
}

}  // namespace

extern "C" {

int rt_services_start(void) {
  Registry& r = registry();
  ++r.stats.starts;
  if (hook_refuses(RT_ATTACH_START)) return -1;
  r.started = true;
  return 0;
}

const char* rt_intern(const char* name) {
  if (name == nullptr || hook_refuses(RT_ATTACH_INTERN)) return nullptr;
  return udfrt::intern(name);
}

int32_t rt_client_register(const char* module, const RtDynExport* table, uint32_t count,
                           RtExitFn on_exit) {
  if (module == nullptr || (table == nullptr && count != 0)) return 0;
  if (hook_refuses(RT_ATTACH_REGISTER)) return 0;
  return udfrt::guarded(
      [&] {
        Registry& r = registry();
        const int32_t id = r.next_id++;
        r.clients.push_back(Client{id, module, table, count, on_exit});
        ++r.stats.registrations;
        r.stats.clients = static_cast<uint32_t>(r.clients.size());
        return id;
      },
      [] { return 0; });
}

int rt_client_unregister(int32_t id) {
  Registry& r = registry();
  auto it = std::find_if(r.clients.begin(), r.clients.end(),
                         [id](const Client& c) { return c.id == id; });
  if (it == r.clients.end()) return -1;
  r.clients.erase(it);
  ++r.stats.unregistrations;
  r.stats.clients = static_cast<uint32_t>(r.clients.size());
  return 0;
}

void rt_client_detached(const char* /*module*/) { ++registry().stats.detach_notices; }

int rt_declare_record(const char* type_name) {
  if (type_name == nullptr || *type_name == '\0') return -1;
  if (hook_refuses(RT_ATTACH_DECLARE)) return -1;
  const char* interned = udfrt::intern(type_name);
  if (interned == nullptr) return -1;
  return udfrt::guarded(
      [&] {
        registry().record_types.insert(interned);
        return 0;
      },
      [] { return -1; });
}

int32_t rt_client_id(const char* module) {
  if (module == nullptr) return 0;
  for (const Client& c : registry().clients) {
    if (c.module == module) return c.id;
  }
  return 0;
}

void rt_client_exit(int32_t id, int32_t code) {
  const Client* c = find_client(id);
  if (c == nullptr || c->on_exit == nullptr) return;
  const RtExitFn on_exit = c->on_exit;
  on_exit(code);
}

RtUsual rt_call(const char* name, uint32_t argc, const RtUsual* argv) {
  const RtDynExport* f = find_function(name);
  if (f == nullptr || f->fn == nullptr) {
    udfrt::Raise e;
    e.gencode = RT_EG_NOFUNC;
    e.subsystem = "RUNTIME";
    e.operation = "RT_CALL";
    e.description = "No registered function has that name";
    e.arg = name != nullptr ? name : "";
    e.arg_tag = RT_TAG_STRING;
    udfrt::raise(e);
    return RtUsual{};
  }
  const RtDynFn fn = f->fn;
  const uint32_t params = f->params;
  if (params == 0) return fn(0, nullptr);
  return udfrt::guarded(
      [&] {
        // Borrowed views of the caller's values, NIL where it passed none.
        std::vector<RtUsual> args(params, RtUsual{});
        const uint32_t passed = argv == nullptr ? 0 : std::min(argc, params);
        std::copy_n(argv, passed, args.begin());
        return fn(params, args.data());
      },
      [] { return RtUsual{}; });
}

int32_t rt_function_params(const char* name) {
  const RtDynExport* f = find_function(name);
  return f == nullptr ? -1 : static_cast<int32_t>(f->params);
}

void rt_client_stats(RtClientStats* out) {
  if (out != nullptr) *out = registry().stats;
}

void rt_attach_hook(RtAttachHook hook) { registry().hook = hook; }

}  // extern "C"
