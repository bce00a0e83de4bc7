// Where a command that writes a table puts it: the table and the files
// beside it (memo, DBV, .cpg) written together through Output, each whole,
// all put in place at the end, the table last; none when the run fails.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/packed_date.hpp"
#include "host/cli/output.hpp"

namespace udf::host {

class OutputSet {
 public:
  // Opens `path` beside its place: empty, or why it is refused (standard
  // output, a device, an input, an existing file without `force`).
  std::string add(const std::string& path, const std::vector<std::string>& inputs, bool force);
  Output& at(std::size_t i) { return *files_[i]; }
  // Puts every file in place, the first one added last: false with the
  // file that failed and why.
  bool commit(std::string& name, std::string& why);

 private:
  std::vector<std::unique_ptr<Output>> files_;
};

// The path with its extension replaced by `ext` (".DBT"), in the case of
// the path's own extension.
std::string beside(const std::string& path, std::string_view ext);

// Today's date, local time: a table's last update.
dbf::Date today();

}  // namespace udf::host
