// udf call: one function, its literal arguments, its result as a literal.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/literal.hpp"

namespace udf::host {
namespace {

int call_usage(std::string_view message) {
  error_line("udf: " + std::string(message) + "\nTry 'udf call --help' for more.");
  return kExitUsage;
}

bool is_alias(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// An area as the user writes it: a number, or a letter or alias.
RtUsual area_value(std::string_view s) {
  if (all_digits(s) && s.size() > 1 && s.size() < 10) {
    return rt_long(std::stoi(std::string(s)));
  }
  return rt_string(s.data(), static_cast<uint32_t>(s.size()));
}

namespace {

// Applies one option; a status to end with, or -1 to go on.
int apply_step(const CallStep& s) {
  switch (s.kind) {
    case CallStep::Kind::Drive:
      if (!map_drive(s.value)) return call_usage("--drive takes X=DIR, e.g. --drive C=/srv/dbf");
      return -1;
    case CallStep::Kind::Use: {
      const auto eq = s.value.find('=');
      std::string alias;
      std::string table = s.value;
      if (eq != std::string::npos && is_alias(std::string_view(s.value).substr(0, eq))) {
        alias = s.value.substr(0, eq);
        table = s.value.substr(eq + 1);
      }
      if (DbUseArea(table.c_str(), alias.empty() ? nullptr : alias.c_str()) == 0) {
        return bad_input(table, "the table did not open");
      }
      return -1;
    }
    case CallStep::Kind::Select: {
      const udf::rt::Value area(area_value(s.value));
      return DbSelectArea(area.ptr()) == 0 ? kExitBadInput : -1;
    }
    case CallStep::Kind::Goto: {
      const auto eq = s.value.find('=');
      const std::string rec = eq == std::string::npos ? s.value : s.value.substr(eq + 1);
      if (!all_digits(rec) || rec.size() > 10 || std::stoull(rec) > UINT32_MAX) {
        return call_usage("--goto takes [AREA=]RECNO, e.g. --goto 3 or --goto CUST=3");
      }
      uint32_t previous = 0;
      if (eq != std::string::npos) {
        const udf::rt::Value area(area_value(s.value.substr(0, eq)));
        previous = rt_select();
        if (DbSelectArea(area.ptr()) == 0) return kExitBadInput;
      }
      DbGoto(static_cast<uint32_t>(std::stoul(rec)));
      if (previous != 0) {
        RtUsual back = rt_long(static_cast<int32_t>(previous));
        DbSelect(&back);
      }
      return -1;
    }
  }
  return -1;
}

}  // namespace

int run_call(Context& ctx, const CallArgs& a) {
  for (const auto& s : a.steps) {
    if (const int status = apply_step(s); status >= 0) return status;
  }
  if (a.words.empty()) return call_usage("call needs a FUNCTION name");
  const std::string& name = a.words.front();
  if (name.size() > 1 && name[0] == '-' && !std::isdigit(static_cast<unsigned char>(name[1]))) {
    static const std::vector<std::string> kOptions = {"--lib",    "--drive", "--use",
                                                      "--select", "--goto",  "--raw"};
    const std::string hint = nearest_of(name, kOptions);
    return call_usage("unknown option " + name +
                      (hint.empty() ? "" : " (did you mean " + hint + "?)"));
  }

  std::vector<udf::rt::Value> owned;
  std::vector<RtUsual> values;
  for (std::size_t k = 1; k < a.words.size(); ++k) {
    auto parsed = parse_argument(a.words[k]);
    if (!parsed.ok()) {
      return call_usage("argument " + std::to_string(k) + " '" + a.words[k] + "': " + parsed.error +
                        "\naccepted: " + std::string(literal_forms()));
    }
    owned.emplace_back(parsed.value);
    values.push_back(parsed.value);
  }

  if (!ctx.load_library()) return kExitBadInput;
  const auto fn = ctx.session.find(name, false);
  if (!fn) {
    const std::string hint = Session::nearest(name);
    if (hint == name) return call_usage("the library does not export " + name);
    return call_usage("unknown function " + name +
                      (hint.empty() ? "" : " (did you mean " + hint + "?)"));
  }
  CallResult result = ctx.session.call(*fn, values);
  const udf::rt::Value value(result.value);
  std::vector<udf::rt::Value> outputs;
  for (auto& o : result.outputs) outputs.emplace_back(o);

  if (a.raw && value.tag() == RT_TAG_STRING) {
    const auto bytes = udf::rt::as_string(value.ptr());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  } else {
    std::printf("%s\n", format_literal(value.get()).c_str());
    for (std::size_t k = 0; k < outputs.size(); ++k) {
      std::printf("@%zu = %s\n", k + 2, format_literal(outputs[k].get()).c_str());
    }
  }
  return kExitOk;
}

}  // namespace udf::host
