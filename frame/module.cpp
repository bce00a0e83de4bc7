// Load and unload notifications: nothing is asked of the runtime on load;
// on unload the runtime hears of us only if we tried to attach.
#include "frame/frame.hpp"

#if defined(_WIN32)
#include <windows.h>

namespace {
HINSTANCE g_module = nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    udf::frame::on_unload();
  }
  return TRUE;
}
#else
#include <dlfcn.h>

namespace {
void* g_module = nullptr;

__attribute__((constructor)) void on_load() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&on_load), &info) != 0) g_module = info.dli_fbase;
}

__attribute__((destructor)) void on_detach() { udf::frame::on_unload(); }
}  // namespace
#endif
