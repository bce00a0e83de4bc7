#include "host/library.hpp"

#include <array>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace udf::host {

const std::vector<ExportForm>& export_forms() {
  static const std::vector<ExportForm> forms = {
      {"dummy", Form::Variable, 0, 0},
      {"InsertUnderscore", Form::Variable, 1, 0},
      {"OpenDeceased", Form::Variable, 0, 0},
      {"UDF_GetHexaAndBits", Form::UsualLogic, 2, 0},
      {"UDF_GetReversedString", Form::String, 1, 0},
      {"UDF_Char2Hex", Form::String, 1, 0},
      {"UDF_Hex2Dec", Form::String, 1, 0},
      {"_Bytes2Date", Form::Variable, 1, 0},
      {"UnPackDate", Form::Variable, 1, 0},
      {"ATAD", Form::Variable, 1, 0},
      {"UnPack3Bytes2Date", Form::Variable, 2, 0},
      {"ReadDBVFromPointer2Memo", Form::Variable, 2, 0},
      {"DBVConvertPointer", Form::String, 1, 0},
      {"MySplitPath", Form::SplitPath, 1, 4},
      {"__VODLLClassInit", Form::Void, 0, 0},
  };
  return forms;
}

const ExportForm* find_export(std::string_view name) {
  for (const auto& f : export_forms()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

#if defined(_WIN32)
std::string default_library_path() {
  std::array<char, MAX_PATH> buf{};
  const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  std::string exe(buf.data(), n);
  const auto slash = exe.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + "UDF-DLL.dll";
}

Library::~Library() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

std::optional<std::string> Library::open(const std::string& path) {
  handle_ = LoadLibraryA(path.c_str());
  if (handle_ == nullptr)
    return "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return std::nullopt;
}

void* Library::symbol(std::string_view name) const {
  const std::string n(name);
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), n.c_str()));
}
#else
// Beside udf in a build tree; in the library folder once installed.
std::string default_library_path() {
  std::array<char, 4096> buf{};
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  std::string exe(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
  const auto slash = exe.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
  std::string beside = dir + UDF_LIBRARY_FILE;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return dir + UDF_LIBDIR_FROM_BINDIR "/" UDF_LIBRARY_FILE;
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::optional<std::string> Library::open(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    return std::string(why != nullptr ? why : ("cannot load " + path).c_str());
  }
  return std::nullopt;
}

void* Library::symbol(std::string_view name) const {
  const std::string n(name);
  return dlsym(handle_, n.c_str());
}
#endif

CallResult call_export(const Library& /*lib*/, const ExportForm& form, void* fn,
                       const std::vector<RtUsual>& args) {
  static constexpr RtUsual kNil{};
  const auto at = [&](std::size_t i) -> const RtUsual* {
    return i < args.size() ? &args[i] : &kNil;
  };
  CallResult out;
  switch (form.form) {
    case Form::Variable: {
      using F = RtUsual(RT_CALL*)(uint32_t, const RtUsual*);
      out.value = reinterpret_cast<F>(fn)(static_cast<uint32_t>(args.size()),
                                          args.empty() ? nullptr : args.data());
      break;
    }
    case Form::UsualLogic: {
      using F = RtUsual(RT_CALL*)(const RtUsual*, int);
      out.value = reinterpret_cast<F>(fn)(at(0), rt_as_logic(at(1)));
      break;
    }
    case Form::String: {
      using F = RtUsual(RT_CALL*)(RtStrView);
      out.value = reinterpret_cast<F>(fn)(rt_as_string(at(0)));
      break;
    }
    case Form::SplitPath: {
      using F = RtUsual(RT_CALL*)(RtStrView, RtUsual*, RtUsual*, RtUsual*, RtUsual*);
      out.outputs.assign(4, RtUsual{});
      out.value = reinterpret_cast<F>(fn)(rt_as_string(at(0)), &out.outputs[0], &out.outputs[1],
                                          &out.outputs[2], &out.outputs[3]);
      break;
    }
    case Form::Void: {
      using F = void(RT_CALL*)();
      reinterpret_cast<F>(fn)();
      break;
    }
  }
  return out;
}

}  // namespace udf::host
