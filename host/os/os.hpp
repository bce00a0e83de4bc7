// udf's one seam with the OS: the terminal, output files, directories and
// loading a shared library. One implementation per system behind it, in
// os/posix/ and os/windows/; nothing here knows the runtime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace udf::host::os {

// ---- The terminal (terminal.cpp)

// Standard output and error written byte for byte, as on every system: no
// CR put before each LF.
void binary_stdio();
// The width of the terminal standard output writes to; 0 when it is none.
std::size_t stdout_columns();
// Whether standard error, or standard input, is a terminal.
bool stderr_is_terminal();
bool stdin_is_terminal();

// ---- Files and directories (outputs.cpp)

// The code of the last failed OS call (errno, or GetLastError on Windows).
int last_os_error();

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
// True for a name of this process's standard output (/dev/stdout,
// /dev/fd/1), which is written in place, as `-` is: opening it anew would
// truncate what a `>>` redirect appends to, or fail on a pipe.
bool names_stdout(const std::string& path);

// open_replacement's refusal of a file whose owner or group would change.
inline constexpr int kOwnerWouldChange = -2;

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
  // Beside `target`, with the permission bits, owner and group of the file
  // it replaces; refused (the file untouched) where the process may not
  // write that file, or could not keep its owner and group:
  // kOwnerWouldChange. `named`: under a hidden name beside the target
  // (temp_name()) for a program that opens it by name, not unnamed.
  int open_replacement(const std::string& target, bool named = false);
  int write(const void* bytes, std::size_t n);
  // Writes at `offset` from the start, for a file that rewrites its head
  // last; where later writes go after it is not said.
  int write_at(uint64_t offset, const void* bytes, std::size_t n);
  // Closes; a replacement takes its target's place in one step.
  int commit();
  // A named replacement's name until commit; else empty.
  [[nodiscard]] const std::string& temp_name() const { return temp_; }

 private:
  intptr_t handle_ = -1;
  bool owned_ = false;
  std::string target_;  // a replacement's
  std::string temp_;    // a replacement's name while it has one
};

// A new empty directory under `base` with a name that starts with
// `prefix`; empty when none could be made.
std::string make_temp_dir(const std::string& base, const std::string& prefix);

// A new empty directory under the system's temporary directory, removed
// with everything in it when this goes out of scope (temp_dir.cpp).
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] bool ok() const { return !path_.empty(); }

 private:
  std::filesystem::path path_;
};

// ---- Shared libraries (loader.cpp)

// Where udf finds UDF-DLL by default: beside the program (a build tree, the
// Windows folder), else in the library folder it was installed beside.
std::string default_library_path();

// A shared library loaded for the life of this object.
class SharedLibrary {
 public:
  SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Loads it; on failure gives the loader's message.
  std::optional<std::string> open(const std::string& path);
  // The address of an exported symbol, or null.
  [[nodiscard]] void* symbol(std::string_view name) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace udf::host::os
