// udf: a host program that loads UDF-DLL the way the application does and
// lets people call every export on real DBF and DBV files.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/library.hpp"
#include "host/literal.hpp"
#include "udf/runtime.h"

namespace {

using udf::host::format_literal;

constexpr int kUsageError = 2;

constexpr std::string_view kMainHelp =
    "udf - call UDF-DLL's functions on DBF tables and DBV memo files\n"
    "\n"
    "Usage:\n"
    "  udf call [OPTIONS] FUNCTION [ARG]...   call one function and print its result\n"
    "  udf struct [--drive X=DIR]... TABLE    show a table's header and fields\n"
    "  udf --help | udf COMMAND --help | udf --version\n"
    "\n"
    "Examples:\n"
    "  udf call UDF_GetHexaAndBits 1193046 .F.\n"
    "  udf call UnPackDate x\"BEC0A1\"\n"
    "  udf call --use people.dbf UnPack3Bytes2Date \"BORN\"\n"
    "  udf struct people.dbf\n";

constexpr std::string_view kCallHelp =
    "Usage: udf call [OPTIONS] FUNCTION [ARG]...\n"
    "\n"
    "Calls one function of UDF-DLL and prints its result as a literal, then\n"
    "one line '@N = literal' for each by-reference argument (MySplitPath\n"
    "prints its four outputs as @2 to @5).\n"
    "\n"
    "Options, applied in the order given:\n"
    "  --lib PATH             load UDF-DLL from PATH (default: beside udf)\n"
    "  --drive X=DIR          map DOS drive X: to directory DIR\n"
    "  --use [ALIAS=]TABLE    open TABLE in the next free work area (alias:\n"
    "                         the file name's stem in upper case)\n"
    "  --select AREA          make AREA current (number, letter or alias)\n"
    "  --goto [AREA=]RECNO    go to record RECNO (of AREA, else the current area)\n"
    "  --raw                  write a STRING result's bytes as they are, nothing else\n"
    "\n"
    "FUNCTION is an exported name (case as exported), or the upper-case name\n"
    "under which a variable-argument function is registered (e.g. UNPACKDATE).\n"
    "\n"
    "ARG literals: NIL  .T.  .F.  42  -7  2.0 (one decimal)  0.00  1e39\n"
    "  \"text\"  'text'  x\"BFA0EF\" (bytes)  0d20240315 (date)  0d00000000 (empty date)\n"
    "  #NAME (symbol)\n"
    "\n"
    "Examples:\n"
    "  udf call UDF_Char2Hex x\"00FF\"                  -> \"00FF\"\n"
    "  udf call UDF_Hex2Dec \"G1\"                      -> -15\n"
    "  udf call MySplitPath 'C:\\X\\Y.TXT'              -> NIL, @2 = \"C:\" ...\n"
    "  udf call --use t.dbf --goto 3 UnPack3Bytes2Date \"BORN\"\n"
    "\n"
    "Exit status: 0 when the call ran, 1 when a table did not open, 2 on a\n"
    "usage error or an unknown function.\n";

constexpr std::string_view kStructHelp =
    "Usage: udf struct [--drive X=DIR]... TABLE\n"
    "\n"
    "Shows the table's version, record count, header size, record size, ANSI\n"
    "flag, and each field's name, type, width, decimals and offset in the\n"
    "record (the deletion flag is byte 0).\n"
    "\n"
    "Example:\n"
    "  udf struct --drive C=/srv/dbf 'C:\\DATA\\CUST.DBF'\n";

// A usage error: what was wrong, and where the full help is.
int usage(std::string_view message, std::string_view command) {
  std::cerr << "udf: " << message << "\nTry 'udf " << command << (command.empty() ? "" : " ")
            << "--help' for more.\n";
  return kUsageError;
}

// Errors raised through the runtime's handler: one clear line each.
RtUsual RT_CALL print_error(void* /*ctx*/, uint32_t argc, const RtUsual* argv) {
  const RtErrorInfo* e = argc > 0 ? rt_error_info(&argv[0]) : nullptr;
  if (e != nullptr) {
    std::cerr << "udf: error: " << e->operation << ": " << e->description;
    if (e->arg != nullptr && *e->arg != '\0') std::cerr << " (" << e->arg << ")";
    std::cerr << "\n";
  }
  return rt_nil();
}

void install_error_handler() {
  RtUsual block = rt_block(&print_error, nullptr);
  RtUsual previous = rt_error_handler(&block);
  rt_clear(&previous);
  rt_clear(&block);
}

// Levenshtein distance, for "did you mean".
std::size_t distance(std::string_view a, std::string_view b) {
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

std::string nearest_export(std::string_view name) {
  std::string best;
  std::size_t best_d = SIZE_MAX;
  for (const auto& f : udf::host::export_forms()) {
    const auto d = distance(name, f.name);
    if (d < best_d) best_d = d, best = std::string(f.name);
  }
  return best;
}

bool map_drive(std::string_view spec) {
  if (spec.size() < 3 || spec[1] != '=' || !std::isalpha(static_cast<unsigned char>(spec[0]))) {
    return false;
  }
  return rt_map_drive(spec[0], std::string(spec.substr(2)).c_str()) == 0;
}

bool is_alias(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// An area as the user writes it: a number, or a letter or alias.
RtUsual area_value(std::string_view s) {
  if (!s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      s.size() > 1) {
    return rt_long(std::stoi(std::string(s)));
  }
  return rt_string(s.data(), static_cast<uint32_t>(s.size()));
}

struct Options {
  std::string lib;
  bool raw = false;
};

// Parses "--name VALUE" and "--name=VALUE".
bool take_value(const std::vector<std::string>& args, std::size_t& i, std::string_view name,
                std::string& value) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
  }
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

int run_call(const std::vector<std::string>& args) {
  Options opt;
  std::size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& a = args[i];
    std::string value;
    if (a == "--help") {
      std::cout << kCallHelp;
      return 0;
    }
    if (a == "--raw") {
      opt.raw = true;
    } else if (take_value(args, i, "--lib", value)) {
      opt.lib = value;
    } else if (take_value(args, i, "--drive", value)) {
      if (!map_drive(value)) return usage("--drive takes X=DIR, e.g. --drive C=/srv/dbf", "call");
    } else if (take_value(args, i, "--use", value)) {
      const auto eq = value.find('=');
      std::string alias;
      std::string table = value;
      if (eq != std::string::npos && is_alias(std::string_view(value).substr(0, eq))) {
        alias = value.substr(0, eq);
        table = value.substr(eq + 1);
      }
      if (DbUseArea(table.c_str(), alias.empty() ? nullptr : alias.c_str()) == 0) {
        std::cerr << "udf: " << table << ": the table did not open\n";
        return 1;
      }
    } else if (take_value(args, i, "--select", value)) {
      RtUsual area = area_value(value);
      const int ok = DbSelectArea(&area);
      rt_clear(&area);
      if (ok == 0) return 1;
    } else if (take_value(args, i, "--goto", value)) {
      const auto eq = value.find('=');
      const std::string rec = eq == std::string::npos ? value : value.substr(eq + 1);
      if (rec.empty() ||
          !std::all_of(rec.begin(), rec.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return usage("--goto takes [AREA=]RECNO, e.g. --goto 3 or --goto CUST=3", "call");
      }
      uint32_t previous = 0;
      if (eq != std::string::npos) {
        RtUsual area = area_value(value.substr(0, eq));
        previous = rt_select();
        const int ok = DbSelectArea(&area);
        rt_clear(&area);
        if (ok == 0) return 1;
      }
      DbGoto(static_cast<uint32_t>(std::stoul(rec)));
      if (previous != 0) {
        RtUsual back = rt_long(static_cast<int32_t>(previous));
        DbSelect(&back);
      }
    } else {
      return usage("unknown option " + a, "call");
    }
  }
  if (i >= args.size()) return usage("call needs a FUNCTION name", "call");
  const std::string name = args[i++];

  std::vector<RtUsual> values;
  const auto free_values = [&] {
    for (auto& v : values) rt_clear(&v);
  };
  for (std::size_t k = i; k < args.size(); ++k) {
    auto parsed = udf::host::parse_argument(args[k]);
    if (!parsed.ok()) {
      free_values();
      return usage("argument " + std::to_string(k - i + 1) + " '" + args[k] + "': " + parsed.error +
                       "\naccepted: " + std::string(udf::host::literal_forms()),
                   kCallHelp);
    }
    values.push_back(parsed.value);
  }

  udf::host::Library lib;
  const std::string path = opt.lib.empty() ? udf::host::default_library_path() : opt.lib;
  if (auto err = lib.open(path)) {
    free_values();
    std::cerr << "udf: " << *err << "\n";
    return 1;
  }

  const auto* form = udf::host::find_export(name);
  void* fn = form != nullptr ? lib.symbol(form->name) : nullptr;
  udf::host::CallResult result;
  if (fn != nullptr) {
    result = udf::host::call_export(lib, *form, fn, values);
  } else {
    // Maybe a registered upper-case name: the library registers on init.
    if (void* init = lib.symbol("__VODLLClassInit"); init != nullptr) {
      reinterpret_cast<void(RT_CALL*)()>(init)();
    }
    if (rt_function_params(name.c_str()) < 0) {
      free_values();
      const std::string hint = nearest_export(name);
      return usage("unknown function " + name + " (did you mean " + hint + "?)", "call");
    }
    result.value = rt_call(name.c_str(), static_cast<uint32_t>(values.size()),
                           values.empty() ? nullptr : values.data());
  }

  if (opt.raw && result.value.tag == RT_STRING) {
    std::fwrite(result.value.v.s.ptr, 1, result.value.v.s.len, stdout);
  } else {
    std::cout << format_literal(result.value) << "\n";
    for (std::size_t k = 0; k < result.outputs.size(); ++k) {
      std::cout << "@" << (k + 2) << " = " << format_literal(result.outputs[k]) << "\n";
    }
  }
  rt_clear(&result.value);
  for (auto& v : result.outputs) rt_clear(&v);
  free_values();
  return 0;
}

int run_struct(const std::vector<std::string>& args) {
  std::string table;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    if (args[i] == "--help") {
      std::cout << kStructHelp;
      return 0;
    }
    if (take_value(args, i, "--drive", value)) {
      if (!map_drive(value)) return usage("--drive takes X=DIR", "struct");
    } else if (args[i].rfind("--", 0) == 0) {
      return usage("unknown option " + args[i], "struct");
    } else if (table.empty()) {
      table = args[i];
    } else {
      return usage("struct takes one TABLE", "struct");
    }
  }
  if (table.empty()) return usage("struct needs a TABLE", "struct");
  if (DbUseArea(table.c_str(), nullptr) == 0) {
    std::cerr << "udf: " << table << ": the table did not open\n";
    return 1;
  }
  const auto info = [](uint32_t code) {
    RtUsual v = DbInfo(code);
    std::string s = format_literal(v);
    rt_clear(&v);
    return s;
  };
  RtUsual rs = DbRecordInfo(RT_DBRI_RECSIZE);
  std::printf("Table        %s\n", table.c_str());
  std::printf("Version      %s\n", info(RT_DBI_VERSION).c_str());
  std::printf("Records      %s\n", info(RT_DBI_LASTREC).c_str());
  std::printf("Header size  %s\n", info(RT_DBI_HEADERSIZE).c_str());
  std::printf("Record size  %s\n", format_literal(rs).c_str());
  std::printf("ANSI         %s\n", info(RT_DBI_ANSI).c_str());
  rt_clear(&rs);

  RtUsual st = DbStruct();
  std::printf("\n%-11s %-4s %5s %3s %6s\n", "Field", "Type", "Width", "Dec", "Offset");
  uint32_t offset = 1;
  for (uint32_t k = 1; k <= rt_array_len(&st); ++k) {
    const RtUsual* f = rt_array_at(&st, k);
    const RtStrView fname = rt_as_string(rt_array_at(f, 1));
    const RtStrView ftype = rt_as_string(rt_array_at(f, 2));
    const int32_t width = rt_as_long(rt_array_at(f, 3));
    const int32_t dec = rt_as_long(rt_array_at(f, 4));
    std::printf("%-11.*s %-4.*s %5d %3d %6u\n", static_cast<int>(fname.len), fname.ptr,
                static_cast<int>(ftype.len), ftype.ptr, width, dec, offset);
    offset += static_cast<uint32_t>(width);
  }
  rt_clear(&st);
  DbCloseArea();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("a COMMAND is needed", "");
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kMainHelp;
    return 0;
  }
  if (command == "--version") {
    std::cout << "udf 0.1.0\n";
    return 0;
  }
  install_error_handler();
  int status = kUsageError;
  if (command == "call") {
    status = run_call(args);
  } else if (command == "struct") {
    status = run_struct(args);
  } else {
    const std::string hint =
        distance(command, "struct") < distance(command, "call") ? "struct" : "call";
    return usage("unknown command " + command + " (did you mean " + hint + "?)", "");
  }
  DbCloseAll();
  return status;
}
