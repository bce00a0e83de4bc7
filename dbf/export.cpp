/*
 * Runs a whole-table export: export_records walks the selected records through for_each_record,
 * hands each one to the RecordWriter with the chosen columns, and finishes the writer unless
 * strict mode stopped early. field_columns builds the default columns from the header's fields.
 * memo_column builds a computed column that turns a memo field's block number into that memo's
 * text or hex. Columns and memo closures keep pointers or references to the header's fields, so
 * the header must outlive them.
 */
#include "dbf/export.hpp"

#include "dbf/codepage.hpp"

namespace dbf {

ExportResult export_records(Source& source, const Header& header, uint32_t whole_records,
                            const Selection& selection, const std::vector<Column>& columns,
                            RecordWriter& writer, const std::function<void(uint32_t)>& progress,
                            bool strict) {
  ExportResult result;
  result.read_ok = for_each_record(source, header, whole_records, selection,
                                   [&](uint32_t recno, std::span<const uint8_t> record) {
                                     writer.record(columns, recno, record);
                                     // The record is already handed to the writer. A nonzero
                                     // changed count therefore stops the walk at the first record
                                     // with an altered value, and finish is never called.
                                     if (strict && writer.changed() > 0) {
                                       result.refused = recno;
                                       return false;
                                     }
                                     ++result.records;
                                     // Fires only for record numbers whose low 16 bits are zero,
                                     // such as 65536 or 131072.
                                     if (progress && (recno & 0xFFFF) == 0) progress(recno);
                                     return true;
                                   });
  if (result.refused != 0) {
    result.write_ok = false;
    return result;
  }
  result.write_ok = writer.finish();
  return result;
}

std::vector<Column> field_columns(const Header& header, const TextDecoder& names) {
  std::vector<Column> out;
  out.reserve(header.fields.size());
  for (const Field& f : header.fields) {
    if (f.is_null_flags()) continue;
    Column c;
    append_field_name(names, f.name, c.name);
    c.field = &f;
    out.push_back(std::move(c));
  }
  return out;
}

Column::Compute memo_column(memo::MemoFile* file, const Field& f, MemoFailed failed) {
  return [file, &f, failed = std::move(failed), bytes = std::string()](
             uint32_t recno, std::span<const uint8_t> record, std::string& scratch) mutable {
    // A record too short for the field, or a null flagged by the null-flags field, yields null
    // without touching the memo file.
    if (std::size_t{f.offset} + f.width > record.size() || flagged_null(f, record)) return Value{};
    const auto field = record.subspan(f.offset, f.width);
    uint32_t block = 0;
    memo::Status s = memo::block_number(field, block);
    // A Text status from block_number means a block is named. Reading it reuses the status, and a
    // missing file reports NoFile.
    if (s == memo::Status::Text)
      s = file != nullptr ? file->read(block, f.type, bytes) : memo::Status::NoFile;
    // The value views the closure's own bytes buffer, which the next call overwrites.
    if (s == memo::Status::Text) return Value{Kind::Text, bytes};
    if (s == memo::Status::Binary) {
      scratch.clear();
      hex_text(bytes, scratch);
      return Value{Kind::Hex, scratch};
    }
    // None (no block named) is a plain null. Every other status is reported through failed.
    if (s != memo::Status::None && failed) failed(recno, f, s);
    return Value{};
  };
}

}  // namespace dbf
