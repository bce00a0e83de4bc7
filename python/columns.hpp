// A table's columns built straight into arrays, one builder per column:
// typed values go into plain vectors, text into Python strings, and each
// chunk ends as the array pandas takes. The dtype is the header's alone,
// so every chunk of a table has the same ones.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/field_types.hpp"
#include "dbf/header.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/reader.hpp"

namespace udfdll {

namespace py = pybind11;

// What builders share: how text is made, the memo files, the options.
struct Shared {
  const dbf::TextDecoder* text = nullptr;  // null: bytes
  dbf::memo::MemoFile* memos = nullptr;    // the .dbt or .fpt of the table
  dbf::Source* dbv = nullptr;              // the .dbv of the table
  uint64_t dbv_size = 0;
  bool decimal_currency = false;
  bool dates_as_objects = false;  // else NaT for dates datetime64[ns] cannot hold
};

// Values counted for a warning: missing for bytes that were not blank,
// dates that pandas' datetime64[ns] cannot hold, text not among a column's
// categories.
struct Counts {
  uint64_t invalid = 0;
  uint64_t out_of_range = 0;
  uint64_t lacking = 0;  // text with bytes the code page lacks
  uint64_t unlisted = 0;
};

class Builder {
 public:
  virtual ~Builder() = default;
  Builder() = default;
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  virtual void reserve(std::size_t n) = 0;
  // Runs without the GIL: a builder that makes Python objects keeps the
  // record for flush(), which runs with it before the records' block is
  // read over.
  virtual void add(std::span<const uint8_t> record) = 0;
  virtual void flush() {}
  // The chunk's array; the builder starts empty again.
  virtual py::object finish() = 0;
  Counts counts;
};

enum class As : uint8_t { ByType, PackedDate, DbvMemo, Category, RawText };

// `dtype`: the column plan's; `categories`, for As::Category: the
// pandas.CategoricalDtype of every chunk.
std::unique_ptr<Builder> make_builder(const dbf::Field& f, As as, Shared& shared, dbf::Dtype dtype,
                                      const py::object& categories = py::none());

// A text field's value as UTF-8 (the bytes where `text` is null), for
// matching categories without Python: false for a missing value.
bool text_utf8(const dbf::Field& f, std::span<const uint8_t> record, const dbf::TextDecoder* text,
               std::string& scratch, std::string& out);

}  // namespace udfdll
