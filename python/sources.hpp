// Where a table or memo file comes from, as Python gives it: a path (its
// bytes, as the file system names it), a binary file object that seeks,
// read in large blocks through it, or bytes already read into memory.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dbf/reader.hpp"

namespace udfdll {

namespace py = pybind11;

// A binary file object read at offsets from where it stood when given:
// seek, then readinto (or read). The GIL is taken for each read, so the
// decoding around it may run without it. A Python error is kept, for the
// reader to raise once it sees the read fail.
class FileObjectSource : public dbf::Source {
 public:
  explicit FileObjectSource(py::object file);
  ~FileObjectSource() override;
  FileObjectSource(const FileObjectSource&) = delete;
  FileObjectSource& operator=(const FileObjectSource&) = delete;
  int64_t read_at(uint64_t offset, void* to, std::size_t n) override;
  [[nodiscard]] uint64_t size() const { return size_; }
  // Raises the Python error a read met, if one did.
  void raise_error();

 private:
  py::object file_;
  py::object readinto_;  // None: read() instead
  uint64_t base_ = 0;
  uint64_t size_ = 0;
  std::optional<py::error_already_set> error_;
};

// A source opened from what Python named: ("path", bytes, display),
// ("file", file object, display) or ("memory", bytes, display).
struct Opened {
  std::unique_ptr<dbf::Source> source;  // null: a path that did not open (errno set)
  uint64_t size = 0;
  std::string path;                  // the path's bytes; "" for a file object or memory
  std::string display;               // what messages call it
  FileObjectSource* file = nullptr;  // source, when it is a file object
  py::object keep;                   // the bytes a memory source reads
};

Opened open_source(const py::tuple& given);

// Raises a Python error kept by a file object's source, if there is one.
void raise_source_error(const Opened& o);

}  // namespace udfdll
