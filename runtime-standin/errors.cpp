// The error handler: one CODEBLOCK that every raised error is handed to.
#include <cstdio>
#include <string>

#include "internal.hpp"
#include "os.hpp"

namespace {

// A handler that raises again would recurse without end; past this depth
// errors only reach stderr.
constexpr int kMaxRaiseDepth = 8;

RtUsual& handler_slot() {
  static RtUsual handler{};
  return handler;
}

int g_depth = 0;

void write_line(const RtErrorInfo& e) {
  std::fprintf(stderr, "Error %s/%u: %s (%s)\n", e.operation != nullptr ? e.operation : "",
               e.gencode, e.description != nullptr ? e.description : "",
               e.arg != nullptr ? e.arg : "");
}

RtUsual RT_CALL default_handler(void* /*context*/, uint32_t argc, const RtUsual* argv) {
  if (argc > 0) {
    if (const RtErrorInfo* e = rt_error_info(&argv[0])) {
      // A message box where there is a desktop; stderr where none can show.
      if (!udfrt::os::show_error(*e)) write_line(*e);
    }
  }
  return RtUsual{};
}

}  // namespace

namespace udfrt {

void raise(const Raise& what) noexcept {
  guarded(
      [&] {
        const std::string description(what.description);
        const std::string arg(what.arg);
        const int32_t oscode = udfrt::os::error_code(what.oscode);
        const RtErrorInfo info{what.gencode, what.subsystem, what.operation, description.c_str(),
                               arg.c_str(),  what.arg_tag,   oscode};
        rt_raise(&info);
        return 0;
      },
      [] { return 0; });
}

RtUsual error_text(int32_t code) noexcept {
  for (const os::ErrorText& row : os::error_texts()) {
    if (row.code == code) return make_string(row.text);
  }
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "Error %d", static_cast<int>(code));
  return rt_string(buf, static_cast<uint32_t>(n));
}

}  // namespace udfrt

extern "C" {

RtUsual rt_error_handler(const RtUsual* block) {
  RtUsual& slot = handler_slot();
  if (block == nullptr || (block->tag != RT_TAG_CODEBLOCK && block->tag != RT_TAG_NIL)) {
    return rt_copy(&slot);
  }
  RtUsual next = rt_copy(block);
  if (next.tag != block->tag) return rt_copy(&slot);  // out of memory: keep the old one
  const RtUsual previous = slot;
  slot = next;
  return previous;
}

RtUsual rt_default_error_handler(void) { return rt_block(&default_handler, nullptr); }

void rt_raise(const RtErrorInfo* info) {
  if (info == nullptr) return;
  if (g_depth >= kMaxRaiseDepth) {
    write_line(*info);
    return;
  }
  RtUsual error = rt_error_new(info);
  if (error.tag != RT_TAG_OBJECT) {
    write_line(*info);
    return;
  }
  // The handler may install another one while it runs: evaluate a copy.
  RtUsual handler = rt_copy(&handler_slot());
  ++g_depth;
  RtUsual result = rt_eval(&handler, 1, &error);
  --g_depth;
  rt_clear(&result);
  rt_clear(&handler);
  rt_clear(&error);
}

}  // extern "C"
