// DBV memo files as this family names them: the split of a table path into
// the name of the DBV file beside it. The pointer and the block are the
// DBF library's (dbf/dbv.hpp), under the names this family uses.
//   split_path("C:\\X\\Y.TXT")        -> "C:", "\\X\\", "Y", ".TXT"
//   DbvPath("C:\\DATA\\CUST.DBF")     -> "C:\\DATA\\CUST.DBV"
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dbf/dbv.hpp"

namespace udf::memo {

using dbf::dbv::is_blank;
using dbf::dbv::kPeekBytes;
using dbf::dbv::locate_memo;
using dbf::dbv::MemoBlock;
using dbf::dbv::pointer_offset;
using dbf::dbv::read_memo;

// The four parts of a path, each a view into it; concatenated they give the
// path back up to its first zero byte. The drive is a letter and a colon;
// '\' and '/' both separate directories; the extension runs from the last
// dot of the name on. The parts are views, so no part has a length limit.
struct PathParts {
  std::string_view drive;
  std::string_view dir;
  std::string_view file;
  std::string_view ext;
};
PathParts split_path(std::string_view path) noexcept;

// The DBV file of a table: drive, directory and name of its path, ".DBV".
// Held inline for paths of usual length, so naming the file allocates
// nothing on the memo read's path.
class DbvPath {
 public:
  explicit DbvPath(std::string_view table_path);
  DbvPath(const DbvPath&) = delete;
  DbvPath& operator=(const DbvPath&) = delete;
  ~DbvPath() = default;
  [[nodiscard]] const char* c_str() const noexcept {
    return large_.empty() ? small_ : large_.c_str();
  }
  [[nodiscard]] std::string_view view() const noexcept { return {c_str(), length_}; }

 private:
  char small_[264];
  std::string large_;
  std::size_t length_ = 0;
};

}  // namespace udf::memo
