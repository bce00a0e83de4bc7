/*
 * Opens the three kinds of source Python can name, and reads a file object at offsets for the
 * decoding code. open_source chooses by the tuple's first element. A path that fails to open
 * leaves source null with errno set. A file object's read failure is kept rather than thrown:
 * read_at returns -1, and raise_source_error later raises the kept Python error.
 */
#include "python/sources.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace udfdll {

FileObjectSource::FileObjectSource(py::object file) : file_(std::move(file)) {
  if (py::hasattr(file_, "readinto")) readinto_ = file_.attr("readinto");
  // Offsets are counted from where the file stood. seek(0, 2) returns the end, so a file at 100
  // whose end is 612 gives a size of 512; a file standing past its end gives 0.
  base_ = file_.attr("tell")().cast<uint64_t>();
  const auto end = file_.attr("seek")(0, 2).cast<uint64_t>();
  size_ = end > base_ ? end - base_ : 0;
}

FileObjectSource::~FileObjectSource() {
  // Let go with the GIL, wherever the reader is destroyed.
  const PyGILState_STATE gil = PyGILState_Ensure();
  error_.reset();
  readinto_ = py::object();
  file_ = py::object();
  PyGILState_Release(gil);
}

int64_t FileObjectSource::read_at(uint64_t offset, void* to, std::size_t n) {
  const py::gil_scoped_acquire gil;
  // Once a read has failed, every later read fails without touching the file, so the error kept is
  // the first one.
  if (error_) return -1;
  try {
    file_.attr("seek")(base_ + offset);
    std::size_t got = 0;
    auto* out = static_cast<char*>(to);
    while (got < n) {  // readinto and read may give less than asked, as streams do
      std::size_t now = 0;
      if (readinto_) {
        const py::memoryview view = py::memoryview::from_memory(
            out + got, static_cast<py::ssize_t>(n - got), /*readonly=*/false);
        const py::object r = readinto_(view);
        // A readinto that returns None counts as nothing read, which ends the loop.
        now = r.is_none() ? 0 : r.cast<std::size_t>();
      } else {
        const py::bytes b = file_.attr("read")(n - got);
        const std::string_view s = b;
        // The min guards against a read() that returns more bytes than were asked for.
        now = std::min(s.size(), n - got);
        std::memcpy(out + got, s.data(), now);
      }
      // Nothing read means the end of the file: the short count is returned as it stands.
      if (now == 0) break;
      got += now;
    }
    return static_cast<int64_t>(got);
  } catch (py::error_already_set& e) {
    // The error is stored rather than thrown because callers of read_at learn of failure only from
    // the return value.
    error_.emplace(std::move(e));
    return -1;
  }
}

void FileObjectSource::raise_error() {
  if (!error_) return;
  // The error is moved out and cleared, so a second call raises nothing.
  py::error_already_set e = std::move(*error_);
  error_.reset();
  throw e;
}

Opened open_source(const py::tuple& given) {
  const auto kind = given[0].cast<std::string>();
  Opened o;
  o.display = given[2].cast<std::string>();
  if (kind == "path") {
    o.path = given[1].cast<std::string>();
    struct stat st {};
    if (::stat(o.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // A directory is reported as EISDIR before any attempt to open it.
      errno = EISDIR;
      return o;
    }
    // errno is cleared so that EIO is used only when opening fails without setting errno itself.
    errno = 0;
    auto file = std::make_unique<dbf::StdioSource>(o.path);
    const int64_t size = file->ok() ? file->size() : -1;
    if (size < 0) {
      if (errno == 0) errno = EIO;
      return o;
    }
    o.size = static_cast<uint64_t>(size);
    o.source = std::move(file);
  } else if (kind == "file") {
    auto file = std::make_unique<FileObjectSource>(given[1]);
    o.size = file->size();
    o.file = file.get();
    o.source = std::move(file);
  } else {
    // Holding the bytes object keeps the memory the span points into alive for as long as the
    // source.
    o.keep = given[1];
    const std::string_view bytes = py::reinterpret_borrow<py::bytes>(o.keep);
    o.size = bytes.size();
    o.source = std::make_unique<dbf::MemorySource>(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  return o;
}

void raise_source_error(const Opened& o) {
  if (o.file != nullptr) o.file->raise_error();
}

}  // namespace udfdll
