// What udf's outputs need from the OS, one implementation per system:
// platform_posix.cpp and platform_windows.cpp. (Loading the library is in
// loader_posix.cpp and loader_windows.cpp.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace udf::host::platform {

// Which file a path names, following links: two paths name the same file
// when their identities are equal.
struct FileId {
  uint64_t device = 0;
  uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_identity(const std::string& path);

// True for a name the OS keeps for a device whatever the directory (NUL,
// CON, ... on Windows).
bool names_device(const std::string& path);

// Standard output and error written byte for byte, as on every system: no
// CR put before each LF.
void binary_stdio();

// The width of the terminal standard output writes to; 0 when it is none.
std::size_t stdout_columns();
// Whether standard error, or standard input, is a terminal.
bool stderr_is_terminal();
bool stdin_is_terminal();

// A new empty directory under `base` with a name that starts with
// `prefix`; empty when none could be made.
std::string make_temp_dir(const std::string& base, const std::string& prefix);

// The message for an OS error code, worded as the runtime words its own.
std::string os_error_text(int code);
// The code of the last failed OS call.
int last_os_error();

// An OS file being written: standard output, an existing device or FIFO
// written through, or a new file that replaces its target on commit().
// A replacement not committed leaves nothing behind, whatever ends the run.
class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Each gives 0, or the OS error code.
  int open_stdout();
  int open_through(const std::string& path);
  // Beside `target`, with the permission bits (and, for root, the owner)
  // of the file it replaces.
  int open_replacement(const std::string& target);
  int write(const void* bytes, std::size_t n);
  // Closes; a replacement takes its target's place in one step.
  int commit();

 private:
  intptr_t handle_ = -1;
  bool owned_ = false;
  std::string target_;  // a replacement's
  std::string temp_;    // a replacement's name while it has one
};

}  // namespace udf::host::platform
