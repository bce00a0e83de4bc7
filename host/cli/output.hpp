// Where a command's output goes, and the progress bar of a long one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/block.hpp"
#include "dbf/formats.hpp"
#include "dbf/writer.hpp"
#include "host/os/os.hpp"

namespace udf::host {

// Where a command's output goes, safely whatever the path names:
//  - "" or "-": standard output;
//  - a device or a FIFO: written through, never replaced;
//  - a symbolic link: its target, as below; the link stays;
//  - a regular file, or none yet: a new file that takes the path's place in
//    one step at commit(), with the old file's permission bits (and owner,
//    for root); another hard link of the old file keeps the old contents.
// An output that is the same file as an input is refused before anything
// is written; one not committed leaves no file behind, whatever ends the
// run. Writes are buffered; the first failure is kept for the message.
class Output {
 public:
  explicit Output(std::string path);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();

  // Empty when open, else why not (one line, without the name).
  [[nodiscard]] std::string open(const std::vector<std::string>& inputs);
  // The same for a new file that another program (a database) writes by
  // name, temp_name(): a regular file only, never standard output nor a
  // device, in place at commit() as above.
  [[nodiscard]] std::string open_named(const std::vector<std::string>& inputs);
  [[nodiscard]] const std::string& temp_name() const { return file_->temp_name(); }
  bool write(const void* bytes, std::size_t n);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  // Rewrites bytes already written, at `offset` from the start: for a
  // file whose head is written last. Later writes are not allowed.
  bool write_at(uint64_t offset, std::string_view bytes);
  // Writes what is buffered and puts the file in place: false on failure.
  bool commit();
  // The output as messages name it, and why writing failed.
  [[nodiscard]] std::string name() const;
  [[nodiscard]] const std::string& why() const { return why_; }
  // The exit status after writing: ok, or failed (with the message when the
  // output was what failed; a failed read has said so itself).
  [[nodiscard]] int written(bool ok) const;

 private:
  std::string open_as(const std::vector<std::string>& inputs, bool named);
  bool flush();
  std::string path_;
  std::unique_ptr<os::OutFile> file_;
  dbf::Block buffer_;
  std::size_t buffer_bytes_ = dbf::Block::preferred_bytes();
  std::size_t used_ = 0;
  std::string why_;
};

// Bytes into an Output, for the DBF library's writers.
class OutputSink : public dbf::Sink {
 public:
  explicit OutputSink(Output& out) : out_(out) {}
  bool write(std::string_view bytes) override { return out_.write(bytes); }

 private:
  Output& out_;
};

// The same for the table and memo writers, which rewrite the head last.
class OutputFileSink : public dbf::FileSink {
 public:
  explicit OutputFileSink(Output& out) : out_(out) {}
  bool write(std::string_view bytes) override { return out_.write(bytes); }
  bool write_at(uint64_t offset, std::string_view bytes) override {
    return out_.write_at(offset, bytes);
  }

 private:
  Output& out_;
};

// When the progress line shows: on a terminal (the default), always
// (--progress), never (--quiet).
enum class ProgressShown : uint8_t { OnTerminal, Always, Never };

// The progress line: "udf dates [#####     ]  42% 1260000/3000000 records,
// 250000/s, 7 s left" (the rate and time left once a second has passed).
std::string progress_line(std::string_view what, uint64_t done, uint64_t total, double seconds);

// The progress line on stderr for a large job still running after a
// moment, redrawn at most ten times a second and erased at the end.
class Progress {
 public:
  Progress(std::string what, uint64_t total, uint64_t worth_showing,
           ProgressShown shown = ProgressShown::OnTerminal);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();
  void update(uint64_t done);

 private:
  std::string what_;
  uint64_t total_;
  bool wanted_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point drawn_{};
  std::size_t width_ = 0;  // of the line drawn last; 0 for none
};

}  // namespace udf::host
