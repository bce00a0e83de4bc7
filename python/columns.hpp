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
#include "dbf/header.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/reader.hpp"

namespace udfdll {

namespace py = pybind11;

// What builders share: how text is made, the memo files, the options.
struct Shared {
  const dbf::TextDecoder* text = nullptr;  // null: bytes
  dbf::memo::MemoFile* memos = nullptr;    // the .dbt or .fpt beside the table
  dbf::Source* dbv = nullptr;              // the .dbv beside the table
  uint64_t dbv_size = 0;
  bool decimal_currency = false;
};

// Values counted for a warning: missing for bytes that were not blank,
// and dates that pandas' datetime64[ns] cannot hold.
struct Counts {
  uint64_t invalid = 0;
  uint64_t out_of_range = 0;
  uint64_t lacking = 0;  // text with bytes the code page lacks
};

class Builder {
 public:
  virtual ~Builder() = default;
  Builder() = default;
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  virtual void reserve(std::size_t n) = 0;
  virtual void add(std::span<const uint8_t> record) = 0;
  // The chunk's array; the builder starts empty again.
  virtual py::object finish() = 0;
  Counts counts;
};

enum class As : uint8_t { ByType, PackedDate, DbvMemo, Category };

std::unique_ptr<Builder> make_builder(const dbf::Field& f, As as, Shared& shared);

}  // namespace udfdll
