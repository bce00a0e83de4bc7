// udf dates: the packed dates of named fields of every record, one CSV line
// per record in the fixed export's line format, at the speed of the disk:
// the table is read in large blocks, each date text comes from the
// library's decoding (PackedDateTexts), the output goes out in large blocks.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/commands/command.hpp"
#include "host/date_texts.hpp"
#include "host/record_job.hpp"

namespace udf::host {
namespace {

constexpr const char* kHelp =
    R"(Writes one line per record: each field's packed date decoded as
UnPack3Bytes2Date decodes it, in double quotes, separated by commas, ending in
CR LF (the line format of OpenDeceased). Every record, deleted ones included.

The output (-o) is never half-written: a file appears whole or not at all,
keeping the permission bits of the file it replaces; a symbolic link keeps
pointing at the new file; a device or FIFO is written through; '-' is standard
output; an input of the command is refused. Another hard link of a replaced
file keeps the old contents.

Examples:
  udf dates tests/fixtures/host_dates.dbf BORN DIED
  udf dates tests/fixtures/host_dates.dbf BORN DIED --header -o dates.csv)";

constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
// A field narrower than three bytes lets the read run on into what follows.
constexpr std::size_t kDateBytes = 3;

// Lines of dates into a block of text that goes out when nearly full.
class DateLines {
 public:
  DateLines(PackedDateTexts& texts, const std::vector<FieldInfo>& fields, Output& out,
            std::size_t lines)
      : texts_(texts),
        fields_(fields),
        out_(out),
        line_max_(fields.size() * (8 + 3) + 2),
        size_(std::max<std::size_t>(lines, 1) * line_max_),
        text_(new char[size_]),
        p_(text_.get()) {}

  void line(const unsigned char* rec) {
    if (room() < line_max_) flush();
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      const unsigned char* b = rec + fields_[f].offset;
      const uint32_t v = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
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
    const bool ok = out_.write(text_.get(), static_cast<std::size_t>(p_ - text_.get()));
    p_ = text_.get();
    return ok;
  }

 private:
  [[nodiscard]] std::size_t room() const {
    return size_ - static_cast<std::size_t>(p_ - text_.get());
  }
  PackedDateTexts& texts_;
  const std::vector<FieldInfo>& fields_;
  Output& out_;
  std::size_t line_max_;
  std::size_t size_;
  std::unique_ptr<char[]> text_;
  char* p_;
};

// Reads count bytes, or to the end of the file; the rest is zero bytes.
void read_block(RtHandle file, char* to, std::size_t count, int64_t at) {
  const uint32_t got = rt_read_at(file, to, static_cast<uint32_t>(count), at);
  std::fill(to + got, to + count, '\0');
}

bool write_dates(Context& ctx, const std::vector<FieldInfo>& fields, Output& out, bool header) {
  if (header) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) line += ',';
      append_csv_quoted(line, fields[i].name);
    }
    out.write(line + "\r\n");
  }
  const udf::rt::Value handle_v(DbInfo(RT_DBI_FILEHANDLE));
  const auto file = reinterpret_cast<RtHandle>(rt_as_ptr(handle_v.ptr()));
  const udf::rt::Value header_v(DbInfo(RT_DBI_HEADERSIZE));
  const udf::rt::Value recsize_v(DbRecordInfo(RT_DBRI_RECSIZE));
  const auto start = static_cast<int64_t>(rt_as_long(header_v.ptr()));
  const auto recsize = static_cast<std::size_t>(rt_as_long(recsize_v.ptr()));
  const uint32_t count = RecCount();

  PackedDateTexts texts([&](uint32_t v) { return library_date_text(ctx.session, v); });
  const std::size_t per_block =
      std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(recsize, 1));
  const std::unique_ptr<char[]> block(new char[per_block * recsize + kDateBytes]);
  DateLines lines(texts, fields, out, per_block);
  Progress progress("udf dates", count, 200000);
  bool ok = true;
  for (uint32_t first = 0; first < count && ok; first += static_cast<uint32_t>(per_block)) {
    const std::size_t n = std::min<std::size_t>(per_block, count - first);
    read_block(file, block.get(), n * recsize + kDateBytes,
               start + static_cast<int64_t>(first) * static_cast<int64_t>(recsize));
    for (std::size_t r = 0; r < n; ++r) {
      lines.line(reinterpret_cast<const unsigned char*>(block.get() + r * recsize));
    }
    ok = lines.flush();
    progress.update(first + n);
  }
  return ok;
}

bool has_date_exports(Context& ctx) {
  return ctx.session.call_export("_Bytes2Date", {}).tag() == RT_STRING &&
         ctx.session.call_export("UDF_GetHexaAndBits", {}).tag() == RT_STRING;
}

struct Args {
  std::string table;
  std::vector<std::string> fields;
  std::string output;
  bool header = false;
};

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  app.add_option("TABLE", a->table, "the DBF table")->required();
  app.add_option("FIELD", a->fields, "fields that hold packed dates")->required();
  app.add_option("-o,--output", a->output, "write to FILE, '-' for standard output (the default)")
      ->type_name("FILE");
  app.add_flag("--header", a->header, "first a line of the field names");
  add_drive_option(app, common);
  add_lib_option(app, common);
  return [a](Context& ctx) {
    RecordJob job{a->table, a->fields, a->output, nullptr, nullptr};
    job.prepare = [](Context& c, std::vector<std::string>& /*inputs*/) {
      if (has_date_exports(c)) return -1;
      return bad_input(c.lib.empty() ? default_library_path() : c.lib,
                       "the library lacks _Bytes2Date or UDF_GetHexaAndBits");
    };
    job.write = [a](Context& c, const std::vector<FieldInfo>& f, Output& out) {
      return write_dates(c, f, out, a->header);
    };
    return run_record_job(ctx, job);
  };
}

}  // namespace

extern const Command kDatesCommand{"dates", "Write the packed dates of every record as CSV", kHelp,
                                   setup};

}  // namespace udf::host
