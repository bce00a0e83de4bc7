#include "host/cli/many.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "dbf/ascii_case.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"

namespace udf::host {
namespace fs = std::filesystem;
namespace {

bool is_table_file(const fs::directory_entry& e) {
  return e.is_regular_file() && dbf::ascii_lower(e.path().extension().string()) == ".dbf";
}

std::string add_folder(const fs::path& dir, std::vector<std::string>& out) {
  std::error_code ec;
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (is_table_file(e)) found.push_back(e.path().string());
  }
  if (ec) return dir.string() + ": " + ec.message();
  std::sort(found.begin(), found.end());
  if (found.empty()) return dir.string() + ": no .dbf tables in this folder";
  out.insert(out.end(), found.begin(), found.end());
  return {};
}

}  // namespace

std::string expand_tables(const std::vector<std::string>& operands, const std::string& from,
                          std::vector<std::string>& out) {
  std::vector<std::string> all = operands;
  if (!from.empty()) {
    std::ifstream in(from);
    if (!in) return from + ": cannot be read";
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) all.push_back(line);
    }
  }
  for (const std::string& t : all) {
    std::error_code ec;
    if (fs::is_directory(t, ec)) {
      if (std::string why = add_folder(t, out); !why.empty()) return why;
    } else {
      out.push_back(t);
    }
  }
  return {};
}

std::vector<std::string> table_names(const std::vector<std::string>& tables) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (const std::string& t : tables) {
    const std::string stem = dbf::ascii_lower(fs::path(t).stem().string());
    std::string name = stem;
    for (int n = 2; taken.count(name) != 0; ++n) name = stem + "_" + std::to_string(n);
    if (name != stem) {
      std::string note = "udf: warning: ";
      note.append(t).append(": named ").append(name).append(", as ").append(stem);
      error_line(note.append(" is taken"));
    }
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

int run_tables(const std::vector<std::string>& tables,
               const std::function<int(const std::string& table, const std::string& name)>& one) {
  const std::vector<std::string> names = table_names(tables);
  std::size_t loaded = 0;
  std::vector<std::string> refused;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    take_last_reason();
    if (one(tables[i], names[i]) == kExitOk) {
      ++loaded;
    } else {
      const std::string why = take_last_reason();
      refused.push_back(fs::path(tables[i]).filename().string() + ": " +
                        (why.empty() ? "failed, as said above" : why));
    }
  }
  std::string sum = "udf: " + std::to_string(loaded) + (loaded == 1 ? " table" : " tables") +
                    " loaded, " + std::to_string(refused.size()) + " refused";
  for (std::size_t i = 0; i < refused.size(); ++i) sum += (i == 0 ? ": " : "; ") + refused[i];
  error_line(sum);
  return refused.empty() ? kExitOk : kExitBadInput;
}

}  // namespace udf::host
