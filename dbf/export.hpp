// A table's records out as text: the selected records, the chosen columns,
// one writer. The one loop under every whole-table export.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/reader.hpp"
#include "dbf/values.hpp"

namespace dbf {

struct ExportResult {
  bool read_ok = true;
  bool write_ok = true;
  uint64_t records = 0;  // written
  uint32_t refused = 0;  // strict: the record of the first value not written as it is
};

// Writes the selected records through `writer` and finishes it. `progress`,
// when set, hears the number of the record reached now and then. `strict`
// stops at the first value not written as the table holds it, unfinished.
ExportResult export_records(Source& source, const Header& header, uint32_t whole_records,
                            const Selection& selection, const std::vector<Column>& columns,
                            RecordWriter& writer,
                            const std::function<void(uint32_t)>& progress = {},
                            bool strict = false);

// One column per field of the header, in order; Visual FoxPro's null flags
// are no column of their own (they make the others' values null).
std::vector<Column> field_columns(const Header& header, const TextDecoder& names);

// The column of memo field `f`: its memo from `file` (null for none: every
// named memo is then missing), text as Text, pictures and objects as Hex;
// null where there is none or the null flags say so. `failed` hears each
// memo named but not read.
using MemoFailed = std::function<void(uint32_t recno, const Field& f, memo::Status why)>;
Column::Compute memo_column(memo::MemoFile* file, const Field& f, MemoFailed failed);

}  // namespace dbf
