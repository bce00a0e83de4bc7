// udf dates: the packed dates of named fields of every record, one CSV line
// per record in the fixed export's line format, at the speed of the disk:
// the table is read in large blocks, each date text comes from the
// library's decoding (PackedDateTexts), the output goes out in large blocks.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbf/packed_date.hpp"
#include "host/cli/options.hpp"
#include "host/common/ascii.hpp"
#include "host/common/status.hpp"
#include "host/library/date_texts.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Writes one line per record: each field's packed date decoded as
UnPack3Bytes2Date decodes it, in double quotes, separated by commas, ending in
CR LF (the line format of OpenDeceased). Every record, deleted ones included,
unless --deleted skip (or only) says otherwise; --from and --to choose a range
of record numbers (--from past the last record, or after --to, is refused),
--recno puts each record's number first. When the file ends inside a record,
the whole records are written and one warning names the file.

The output (-o) is never half-written: a file appears whole or not at all,
keeping the permission bits, owner and group of the file it replaces; a file
you may not write, or whose owner or group would change, is refused and left
as it is. A symbolic link keeps pointing at the new file; a device or FIFO is
written through; '-', /dev/stdout and /dev/fd/1 are standard output, written
in place (after >> too); an input of the command is refused. Another hard link
of a replaced file keeps the old contents.

Examples:
  udf dates tests/fixtures/host_dates.dbf BORN DIED
  udf dates tests/fixtures/host_dates.dbf BORN DIED --header -o dates.csv
  udf dates tests/fixtures/host_dates.dbf BORN --deleted skip --from 2 --recno)";

// A field narrower than three bytes lets the read run on into what follows,
// as the library's own read does.
constexpr std::size_t kDateBytes = 3;
constexpr std::size_t kRecnoBytes = 11;  // ten digits and a comma

// Lines of dates into a block of text that goes out when nearly full.
class DateLines {
 public:
  // The block holds `bytes` of text, so that each goes out without a copy.
  DateLines(PackedDateTexts& texts, const std::vector<FieldInfo>& fields, Output& out,
            std::size_t bytes, bool recno)
      : texts_(texts),
        fields_(fields),
        out_(out),
        recno_(recno),
        line_max_(fields.size() * (8 + 3) + 2 + (recno ? kRecnoBytes : 0)),
        size_(std::max(bytes, 2 * line_max_)),
        text_(size_),
        p_(text_.data()) {}

  void line(uint32_t recno, const unsigned char* rec) {
    if (room() < line_max_) flush();
    if (recno_) {
      p_ = std::to_chars(p_, p_ + kRecnoBytes, recno).ptr;
      *p_++ = ',';
    }
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      const unsigned char* b = rec + fields_[f].offset;
      const uint32_t v = dbf::packed_number(b);
      if (f > 0) *p_++ = ',';
      *p_++ = '"';
      if (texts_.text8(v, p_)) {
        p_ += 8;
      } else {
        // A text of another length: the room was counted for eight.
        const std::string_view d = texts_.text(v);
        if (room() < d.size() + line_max_) flush();
        if (room() < d.size() + line_max_) {
          out_.write(d.data(), d.size());
        } else {
          std::memcpy(p_, d.data(), d.size());
          p_ += d.size();
        }
      }
      *p_++ = '"';
    }
    *p_++ = '\r';
    *p_++ = '\n';
  }

  bool flush() {
    const bool ok = out_.write(text_.data(), static_cast<std::size_t>(p_ - text_.data()));
    p_ = text_.data();
    return ok;
  }

 private:
  [[nodiscard]] std::size_t room() const {
    return size_ - static_cast<std::size_t>(p_ - text_.data());
  }
  PackedDateTexts& texts_;
  const std::vector<FieldInfo>& fields_;
  Output& out_;
  bool recno_;
  std::size_t line_max_;
  std::size_t size_;
  dbf::Block text_;
  char* p_;
};

struct Args {
  bool header = false;
  SelectionArgs selection;
};

int write_dates(Job& job, const Args& a) {
  const StreamTable& t = job.stream;
  Output& out = *job.out;
  dbf::Selection sel;
  if (const int s = selection_of(a.selection, t.whole_records, job.table, "dates", sel);
      s != kGoOn) {
    return s;
  }
  if (a.header) {
    std::string line = a.selection.recno ? "\"recno\"," : "";
    for (std::size_t i = 0; i < job.fields.size(); ++i) {
      if (i > 0) line += ',';
      append_csv_quoted(line, job.fields[i].name);
    }
    out.write(line + "\r\n");
  }
  Session& session = job.ctx.session;
  PackedDateTexts texts([&](uint32_t v) { return library_date_text(session, v); });
  // As large as the output's own buffer, so that it writes the text as it is.
  DateLines lines(texts, job.fields, out, dbf::Block::preferred_bytes(), a.selection.recno);
  Progress progress("udf dates", t.whole_records, 200000);
  RuntimeSource source(t.handle);
  const bool read = dbf::for_each_record(
      source, t.header, t.whole_records, sel,
      [&](uint32_t recno, std::span<const uint8_t> rec) {
        lines.line(recno, rec.data());
        if ((recno & 0xFFFF) == 0) progress.update(recno);
        return true;
      },
      kDateBytes);
  const bool ok = lines.flush();
  if (!read) read_failed(job.table);
  return out.written(read && ok);
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  add_table_operand(app, common);
  add_field_operands(app, common, "fields that hold packed dates");
  add_output_option(app, common);
  app.add_flag("--header", a->header, "first a line of the field names");
  add_selection_options(app, a->selection);
  add_drive_option(app, common);
  add_lib_option(app, common);
  return {.prepare = [](Job& job) { return check_date_functions(job.ctx); },
          .run = [a](Job& job) { return write_dates(job, *a); }};
}

}  // namespace

extern const Command kDatesCommand{"dates", "Write the packed dates of every record as CSV", kHelp,
                                   kNeedTable | kNeedWholeRecords | kNeedLibrary | kNeedOutput,
                                   setup};

}  // namespace udf::host
