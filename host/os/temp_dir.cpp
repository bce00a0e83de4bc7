// The demo's directory: made by the system's own call, removed here.
#include <system_error>

#include "host/os/os.hpp"

namespace udf::host::os {

TempDir::TempDir() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (!ec) path_ = make_temp_dir(base.string(), "udf-demo-");
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace udf::host::os
