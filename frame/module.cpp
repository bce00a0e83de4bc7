// Load and unload notifications: nothing is asked of the runtime on load;
// on unload the runtime hears of us only if we tried to attach.
#include "frame/frame.hpp"

#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    udf::frame::on_unload();
  }
  return TRUE;
}
#else
namespace {
__attribute__((destructor)) void on_detach() { udf::frame::on_unload(); }
}  // namespace
#endif
