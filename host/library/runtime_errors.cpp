#include "host/library/runtime_errors.hpp"

#include "host/common/messages.hpp"
#include "host/library/value.hpp"

namespace udf::host {

std::string RaisedError::text() const {
  std::string out = operation + ": " + description;
  if (!arg.empty()) out += " (" + arg + ")";
  return out;
}

ErrorHandler::ErrorHandler() {
  RtUsual block = rt_block(&ErrorHandler::on_error, this);
  previous_ = rt_error_handler(&block);
  rt_clear(&block);
}

ErrorHandler::~ErrorHandler() {
  RtUsual mine = rt_error_handler(&previous_);
  rt_clear(&mine);
  rt_clear(&previous_);
}

RtUsual RT_CALL ErrorHandler::on_error(void* self, uint32_t argc, const RtUsual* argv) {
  auto& h = *static_cast<ErrorHandler*>(self);
  const RtErrorInfo* e = argc > 0 ? rt_error_info(&argv[0]) : nullptr;
  if (e == nullptr) return rt_nil();
  try {
    RaisedError r{e->gencode, e->operation != nullptr ? e->operation : "",
                  e->description != nullptr ? e->description : "", e->arg != nullptr ? e->arg : "",
                  e->oscode};
    ++h.raised_;
    if (h.capture_ != nullptr) {
      h.capture_->push_back(std::move(r));
    } else {
      error_line("udf: " + h.where_ + "error: " + r.text());
    }
  } catch (...) {
    // Out of memory while reporting: the error is lost, the call goes on.
  }
  return rt_nil();
}

std::string error_text(int code) { return std::string(RtValue(DosErrString(code)).text()); }

std::string errno_text(int code) { return code == 0 ? std::string() : error_text(code); }

std::string file_error_text() { return error_text(FError()); }

int read_failed(std::string_view file) {
  return bad_input(file, "cannot read: " + errno_text(FError()));
}

}  // namespace udf::host
