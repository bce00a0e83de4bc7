// Rows in COPY's binary format: big-endian lengths and values, each in the
// server's own form (int4, int8, float8, bool, date and timestamp as
// counts from 2000-01-01, numeric in base-10000 digits, UTF-8 text, bytes).
// A value the column's type cannot hold stops the load with the reason.
#pragma once

#include <string>
#include <string_view>

#include "db/rows.hpp"
#include "db/types.hpp"
#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"

namespace db {

// Days from 2000-01-01 to a date of the proleptic Gregorian calendar.
int32_t days_from_2000(const dbf::Date& d);

// A number's text ("-12.50", "7", "1.5E3") as numeric's binary form,
// appended; false for text that is no number.
bool append_numeric(std::string_view text, std::string& out);
// The same for the number units / 10^scale, shown with `scale` decimals.
bool append_numeric(int64_t units, uint8_t scale, std::string& out);

class CopyBinaryWriter : public RowWriter {
 public:
  // Writes the format's header at once.
  CopyBinaryWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder, const TableDef& table);
  bool row(std::span<const dbf::Value> values) override;
  // The trailer and what is buffered: false when any write failed.
  bool finish();
  // Why a row stopped the load (empty when a write failed).
  [[nodiscard]] const std::string& why() const { return why_; }

 private:
  bool value(const dbf::Value& v, std::size_t column);
  bool number(const dbf::Value& v, SqlType t);
  bool flush();
  dbf::Sink& sink_;
  const dbf::TextDecoder& decoder_;
  TableDef table_;
  std::string buf_;
  uint64_t rows_ = 0;
  std::string why_;
  bool ok_ = true;
};

}  // namespace db
