// The names the linker's version script lets out of the library.
#pragma once

#include <fstream>
#include <set>
#include <string>

namespace udf::test {

// Reads a linker version script and returns the names listed under "global:", each with its
// trailing ';' removed. A "local:" line stops collection. Leading blanks are skipped first. A file
// that cannot be opened gives an empty set.
inline std::set<std::string> map_names(const char* path) {
  std::set<std::string> names;
  std::ifstream in(path);
  std::string line;
  bool global = false;
  while (std::getline(in, line)) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    line = line.substr(first);
    // rfind with position 0 acts as a prefix test.
    if (line.rfind("global:", 0) == 0) {
      global = true;
    } else if (line.rfind("local:", 0) == 0) {
      global = false;
    } else if (global && line.back() == ';') {
      names.insert(line.substr(0, line.size() - 1));
    }
  }
  return names;
}

}  // namespace udf::test
