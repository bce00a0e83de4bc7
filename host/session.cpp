#include "host/session.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace udf::host {
namespace {

// The length of the well-formed UTF-8 sequence of two bytes or more that
// starts `s`, else 0.
std::size_t utf8_length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (c >= 0xE0 && c <= 0xEF) n = 3;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  if (n == 0 || s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
  }
  return n;
}

}  // namespace

std::string RaisedError::text() const {
  std::string out = operation + ": " + description;
  if (!arg.empty()) out += " (" + arg + ")";
  return out;
}

std::string escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t n = utf8_length(text.substr(i));
    if (n > 1) {
      out.append(text.substr(i, n));
      i += n - 1;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

void error_line(std::string_view text) {
  std::fflush(stdout);
  const std::string line = escaped(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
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

std::optional<std::string> Session::load(const std::string& path) {
  if (loaded_) return std::nullopt;
  if (auto err = lib_.open(path.empty() ? default_library_path() : path)) return err;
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
  const auto as_export = [&](const ExportForm* f) -> std::optional<Callable> {
    void* fn = f != nullptr ? lib_.symbol(f->name) : nullptr;
    if (fn == nullptr) return std::nullopt;
    return Callable{Callable::Kind::Export, f, fn, std::string(f->name)};
  };
  if (auto c = as_export(find_export(name))) return c;
  init_once();
  const std::string n(name);
  if (rt_function_params(n.c_str()) >= 0) {
    return Callable{Callable::Kind::Registered, nullptr, nullptr, n};
  }
  if (!any_case) return std::nullopt;
  for (const auto& f : export_forms()) {
    if (f.name.size() == name.size() && edit_distance(f.name, name) == 0) return as_export(&f);
  }
  return std::nullopt;
}

CallResult Session::call(const Callable& c, const std::vector<RtUsual>& args) const {
  if (c.kind == Callable::Kind::Export) return udf::host::call_export(lib_, *c.form, c.fn, args);
  CallResult out;
  out.value = rt_call(c.name.c_str(), static_cast<uint32_t>(args.size()),
                      args.empty() ? nullptr : args.data());
  return out;
}

udf::rt::Value Session::call_export(std::string_view name, const std::vector<RtUsual>& args) {
  const ExportForm* f = find_export(name);
  void* fn = (f != nullptr && loaded_) ? lib_.symbol(f->name) : nullptr;
  if (fn == nullptr) return udf::rt::Value{};
  CallResult r = udf::host::call_export(lib_, *f, fn, args);
  for (auto& o : r.outputs) rt_clear(&o);
  return udf::rt::Value(r.value);
}

std::string Session::nearest(std::string_view name) {
  std::vector<std::string> names;
  for (const auto& f : export_forms()) names.emplace_back(f.name);
  return nearest_of(name, names);
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diag = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

std::string nearest_of(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  std::size_t best_d = SIZE_MAX;
  for (const auto& c : candidates) {
    const std::size_t d = edit_distance(word, c);
    if (d < best_d) best_d = d, best = c;
  }
  // More edits than half the word is no typo.
  return best_d <= std::max<std::size_t>(2, word.size() / 2) ? best : std::string();
}

}  // namespace udf::host
