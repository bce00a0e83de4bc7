#include "host/cli/table_output.hpp"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "dbf/ascii_case.hpp"

namespace udf::host {

namespace fs = std::filesystem;

std::string OutputSet::add(const std::string& path, const std::vector<std::string>& inputs,
                           bool force) {
  if (path.empty() || path == "-" || os::names_stdout(path)) {
    return "standard output cannot hold a table, whose header is written last";
  }
  std::error_code ec;
  const auto st = fs::status(path, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) return "is not a regular file; nothing written";
  if (fs::exists(st) && !force) return "exists; --force replaces it";
  files_.push_back(std::make_unique<Output>(path));
  return files_.back()->open(inputs);
}

bool OutputSet::commit(std::string& name, std::string& why) {
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
    if (!(*it)->commit()) {
      name = (*it)->name();
      why = (*it)->why();
      return false;
    }
  }
  return true;
}

std::string beside(const std::string& path, std::string_view ext) {
  fs::path p(path);
  const std::string own = p.extension().string();
  const bool lower = !own.empty() && own == dbf::ascii_lower(own);
  p.replace_extension(lower ? dbf::ascii_lower(ext) : std::string(ext));
  return p.string();
}

dbf::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return {static_cast<uint32_t>(tm.tm_year + 1900), static_cast<uint32_t>(tm.tm_mon + 1),
          static_cast<uint32_t>(tm.tm_mday)};
}

}  // namespace udf::host
