// The edges where udf meets the file system and the terminal: outputs that
// appear whole or not at all, a temporary directory, a progress bar.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace udf::host {

bool stderr_is_terminal();
bool stdin_is_terminal();

// Writes to a temporary file beside `path` and renames it over `path` on
// commit(); a file not committed is removed, so a failed run leaves no
// partial output. An empty path means standard output, written directly.
class AtomicOutput {
 public:
  explicit AtomicOutput(std::string path);
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();

  // Opens the temporary file; the reason when it cannot.
  [[nodiscard]] std::string open();
  [[nodiscard]] std::FILE* file() const { return file_; }
  bool write(const void* bytes, std::size_t n);
  // Closes and renames; the reason when it cannot (the temp is removed).
  [[nodiscard]] std::string commit();

 private:
  std::string path_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// A new empty directory under the system's temporary directory, removed
// with everything in it when this goes out of scope.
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

// "udf dates [#####     ]  42%" on stderr when it is a terminal, the job is
// large and it is still running after a moment; nothing otherwise.
class Progress {
 public:
  Progress(const char* what, uint64_t total, uint64_t worth_showing);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();
  void update(uint64_t done);

 private:
  const char* what_;
  uint64_t total_;
  bool wanted_;
  std::chrono::steady_clock::time_point start_;
  int last_ = -1;
};

std::string errno_text(int code);

}  // namespace udf::host
