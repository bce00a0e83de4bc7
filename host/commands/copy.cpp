// udf copy: a table rewritten through the DBF library's writer. Without
// options the record bytes go over as stored and the memo file block for
// block; --fields, --dialect and --encoding build a new header and write
// each field again; --pack leaves deleted records out and renumbers memos.
// The table, its memo file and its .cpg are written whole beside their
// places and put there together at the end, the table last.
#include <array>
#include <ctime>
#include <filesystem>
#include <memory>

#include "dbf/ascii_case.hpp"
#include "dbf/codepage.hpp"
#include "dbf/encode.hpp"
#include "dbf/field_types.hpp"
#include "dbf/layout.hpp"
#include "dbf/memo_file.hpp"
#include "dbf/values.hpp"
#include "dbf/writer.hpp"
#include "host/cli/options.hpp"
#include "host/cli/table_output.hpp"
#include "host/common/ascii.hpp"
#include "host/common/messages.hpp"
#include "host/common/status.hpp"

namespace udf::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHelp =
    R"(Writes a copy of a table. Without options the copy has the same dialect,
code page, fields and record bytes (numbers keep every digit as stored, even
past what the header declares), and the memo file (.dbt, .fpt) and DBV file
beside the table are copied block for block, so every pointer stays valid.
The header differs in two bytes only: the date of the last update is today,
and the production-index flag (byte 28) is cleared, with a note, since index
files are not copied. A damaged table gives a sound copy: the header counts
the whole records the file holds, a record cut short at the end is left out
and reported, a line feed inserted after the header is dropped.

--pack leaves deleted records out; their memos are left behind and the
others renumbered. --fields A,B keeps these fields, in this order.
--dialect dbase3|dbase4|foxpro|vfp writes another version: a field of a type
that dialect lacks is refused, naming it; memo pointers and the memo file
take the new dialect's form. --encoding NAME converts the text of C fields
and memos into another code page (one byte a character, or UTF-8), with its
language-driver byte and a .cpg file beside the table; a character the code
page lacks is refused, naming the record and field, unless --lossy writes it
as '?' and a warning counts them. Fields named by --dates (packed dates) or
--dbv (DBV pointers) hold bytes, not text, and are never converted; a C
field with control bytes is refused unless so named. The DBV file's texts
are copied as they are. A value
that no longer fits its field is refused, naming the record and field.

The output (-o) must be a new file: an existing one is replaced only with
--force, never an input, a device or standard output (the header is written
last). The memo and .cpg files take the output's name, with the extension in
the case of its own. Nothing is left behind when the copy fails.

Examples:
  udf copy tests/fixtures/table_db3memo.dbf -o copy.dbf
  udf copy tests/fixtures/table_vfp.dbf -o live.dbf --pack
  udf copy tests/fixtures/table_cp850.dbf -o cities.dbf --encoding 1252 --fields CITY,NAME
  udf copy tests/fixtures/memo_db3.dbf -o memo_fp.dbf --dialect foxpro)";

struct Args {
  bool force = false;
  bool pack = false;
  bool lossy = false;
  std::string encoding;
  std::string dialect;
  std::vector<std::string> fields;
  std::vector<std::string> dates;
  std::vector<std::string> dbv;
};

// How a field of the copy gets its bytes.
enum class Way : uint8_t { Bytes, Text, Memo };
struct OutField {
  const dbf::Field* from;
  std::size_t to;  // in the layout's fields
  Way way;
};

// What the run writes, as the checks planned it.
struct Plan {
  bool raw = true;  // the header restamped and records copied whole
  dbf::Layout layout;
  std::string header;
  std::vector<OutField> fields;  // those written again (raw: memo fields renumbered)
  std::optional<dbf::TextDecoder> decoder;
  std::optional<dbf::TextEncoder> encoder;
  dbf::memo::Beside memo;  // the source's memo file
  bool memo_rewritten = false;
  dbf::memo::Format memo_format = dbf::memo::Format::Dbase3;
  std::string dbv;                // the DBV file beside the table, "" when none
  std::string cpg;                // the .cpg beside it, copied when the code page stays
  bool production_index = false;  // the table's header had the flag set
};

bool in(const std::vector<const dbf::Field*>& v, const dbf::Field* f) {
  return std::find(v.begin(), v.end(), f) != v.end();
}

// The width of a memo pointer in the dialect: four binary bytes in Visual
// FoxPro, ten digits elsewhere.
uint32_t pointer_width(dbf::WriteDialect d) {
  return d == dbf::WriteDialect::VisualFoxPro ? 4 : 10;
}

// The new header's fields: kGoOn, or the status after the message.
int lay_out_fields(const Job& job, const Args& a, dbf::WriteDialect to,
                   const std::vector<const dbf::Field*>& chosen, Plan& plan) {
  const dbf::DialectRow& row = dbf::dialect_row(to);
  std::vector<const dbf::Field*> kept;
  std::string why;
  if (!fields_named(a.dates, job.stream.header, kept, why) ||
      !fields_named(a.dbv, job.stream.header, kept, why)) {
    return bad_input(job.table, why);
  }
  for (const dbf::Field* f : chosen) {
    if (row.types.find(f->type) == std::string_view::npos) {
      return bad_input(job.table, "field " + f->name + " is of type " + dbf::type_text(f->type) +
                                      ", which " + std::string(row.word) +
                                      " tables do not hold; nothing written");
    }
    dbf::Field out = *f;
    out.flags = to == dbf::WriteDialect::VisualFoxPro ? f->flags & dbf::field_flags::kNullable : 0;
    Way way = Way::Bytes;
    if (dbf::memo::is_memo_field(*f)) {
      out.width = pointer_width(to);
      way = Way::Memo;
    } else if (dbf::field_type(*f) == dbf::FieldType::Text && plan.encoder && !in(kept, f)) {
      way = Way::Text;
    }
    plan.fields.push_back({f, plan.layout.fields.size(), way});
    plan.layout.fields.push_back(std::move(out));
  }
  plan.layout.version = dbf::version_for(to, plan.layout.fields);
  dbf::lay_out(plan.layout);
  plan.header = dbf::header_for(plan.layout);
  return kGoOn;
}

// The header bytes of the table as they are, restamped.
int raw_header(const Job& job, Plan& plan) {
  const dbf::Header& h = job.stream.header;
  plan.header.assign(h.header_size, '\0');
  RuntimeSource source(job.stream.handle);
  if (source.read_at(0, plan.header.data(), h.header_size) != int64_t{h.header_size}) {
    return read_failed(job.table);
  }
  plan.production_index =
      plan.header.size() > dbf::kProductionIndexAt && plan.header[dbf::kProductionIndexAt] != 0;
  dbf::restamp(plan.header, today());
  plan.layout.record_size = h.record_size;
  return kGoOn;
}

// The memo file beside the table, and whether its blocks are written again.
void plan_memos(Job& job, const Args& a, std::optional<dbf::WriteDialect> to, Plan& plan) {
  const dbf::Header& h = job.stream.header;
  const std::string path = os_path(job.table);
  // A copy of some fields needs a memo file only for a memo field it keeps.
  const bool memo_fields =
      plan.raw ? std::any_of(h.fields.begin(), h.fields.end(),
                             [](const dbf::Field& f) { return dbf::memo::is_memo_field(f); })
               : std::any_of(plan.fields.begin(), plan.fields.end(),
                             [](const OutField& f) { return f.way == Way::Memo; });
  if (memo_fields) plan.memo = dbf::memo::open_beside(path, h.version);
  if (plan.memo.file) {
    job.inputs.push_back(plan.memo.path);
    const auto from = dbf::memo::format_of(plan.memo.path, h.version);
    plan.memo_format = plan.raw ? from : dbf::dialect_row(*to).memo;
    plan.memo_rewritten = a.pack || plan.encoder || plan.memo_format != from;
    if (plan.raw && plan.memo_rewritten) {
      for (const auto& f : h.fields) {
        if (dbf::memo::is_memo_field(f)) plan.fields.push_back({&f, 0, Way::Memo});
      }
    }
  } else if (memo_fields) {
    error_line("udf: warning: " + job.table +
               ": no memo file is beside the table; its memo fields are copied as they are");
  }
  const auto dbv = dbf::files_beside(path, std::array{dbf::kDbvExtension});
  if (!dbv.empty()) {
    plan.dbv = (fs::path(path).parent_path() / dbv.front()).string();
    job.inputs.push_back(plan.dbv);
  }
  if (const auto cpg = dbf::cpg_beside(path); cpg && !plan.encoder) {
    plan.cpg = (fs::path(path).parent_path() / cpg->file).string();
    job.inputs.push_back(plan.cpg);
  }
}

int plan_copy(Job& job, const Args& a, Plan& plan) {
  const dbf::Header& h = job.stream.header;
  plan.raw = a.fields.empty() && a.dialect.empty() && a.encoding.empty();
  std::optional<dbf::WriteDialect> to = dbf::dialect_of(h.version);
  if (!a.dialect.empty()) to = dbf::dialect_named(a.dialect);  // one of them: checked as parsed
  if (!plan.raw && (!to || h.level7)) {
    return bad_input(job.table, "a " + std::string(dbf::dialect_name(h)) +
                                    " table is copied only as it is; name a --dialect to write");
  }
  if (!a.encoding.empty()) {
    plan.encoder = dbf::TextEncoder::open(a.encoding);
    if (!plan.encoder) {
      return usage_error("--encoding " + a.encoding +
                             ": not a code page of one byte a character known here, nor UTF-8",
                         "copy");
    }
    std::string why;
    plan.decoder = text_decoder(job, TextArgs{}, why);
    if (!plan.decoder) return bad_input(job.table, why);
  }
  if (const int s = raw_header(job, plan); s != kGoOn) return s;
  if (!plan.raw) {
    std::vector<const dbf::Field*> chosen;
    std::string why;
    if (!fields_kept(a.fields, h, chosen, why)) return bad_input(job.table, why);
    plan.layout.language_driver =
        plan.encoder ? dbf::driver_for(plan.encoder->code_page()) : h.language_driver;
    plan.layout.updated = today();
    if (const int s = lay_out_fields(job, a, *to, chosen, plan); s != kGoOn) return s;
  }
  plan_memos(job, a, to, plan);
  return kGoOn;
}

// Each record of the copy made from the table's: the fields written again
// as the plan says. A value that does not fit stops the copy.
class Recoder {
 public:
  Recoder(const Plan& plan, const Args& a, dbf::MemoWriter* memos)
      : plan_(plan), lossy_(a.lossy), memos_(memos) {
    // Between code pages of one byte a character, a table of bytes.
    byte_to_byte_ = plan.encoder && plan.encoder->translation(*plan.decoder, table_);
  }

  // Empty, or why the record cannot be copied.
  std::string make(std::span<const uint8_t> src, std::vector<uint8_t>& out) {
    if (plan_.raw) {
      out.assign(src.begin(), src.end());
    } else {
      out.assign(plan_.layout.record_size, ' ');
      out[0] = src[0];
      const dbf::Field& last = plan_.layout.fields.back();
      if (last.is_null_flags()) std::fill_n(out.begin() + last.offset, last.width, 0);
    }
    for (const OutField& f : plan_.fields) {
      const dbf::Field& to = plan_.raw ? *f.from : plan_.layout.fields[f.to];
      const std::span<uint8_t> dst(out.data() + to.offset, to.width);
      const auto from = src.subspan(f.from->offset, f.from->width);
      if (!plan_.raw && dbf::flagged_null(*f.from, src)) {
        // Kept as stored where the copy flags it null too; blank elsewhere.
        if (to.null_bit < 0 || f.way == Way::Memo) dbf::put_blank(to, dst);
        if (to.null_bit < 0) continue;
        if (f.way != Way::Memo) bytes(from, dst);
        out[static_cast<std::size_t>(to.null_bit) / 8] |= 1U << (to.null_bit % 8);
        continue;
      }
      const dbf::Misfit m = f.way == Way::Text   ? text(from, dst)
                            : f.way == Way::Memo ? memo(*f.from, from, dst)
                                                 : bytes(from, dst);
      if (m != dbf::Misfit::None)
        return "field " + f.from->name + ": the value " + std::string(dbf::misfit_text(m));
    }
    return {};
  }
  uint64_t lacked = 0;       // characters written as '?'
  uint64_t memo_faults = 0;  // memos that could not be read, written as none
  bool memo_write_failed = false;

 private:
  static dbf::Misfit bytes(std::span<const uint8_t> from, std::span<uint8_t> to) {
    std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    return from.size() <= to.size() ? dbf::Misfit::None : dbf::Misfit::TooWide;
  }

  // Text in the code page the plan converts it to.
  dbf::Misfit convert(std::string_view text, std::string& out) {
    out.clear();
    if (byte_to_byte_) {
      std::size_t n = 0;
      for (const char c : text) {
        const int16_t b = table_[static_cast<uint8_t>(c)];
        n += b < 0 ? 1 : 0;
        out += b < 0 ? '?' : static_cast<char>(b);
      }
      if (n > 0 && !lossy_) return dbf::Misfit::NotInCodePage;
      lacked += n;
      return dbf::Misfit::None;
    }
    utf8_.clear();
    plan_.decoder->append(text, utf8_);
    const std::size_t n = plan_.encoder->append(utf8_, out);
    if (n > 0 && !lossy_) return dbf::Misfit::NotInCodePage;
    lacked += n;
    return dbf::Misfit::None;
  }

  dbf::Misfit text(std::span<const uint8_t> from, std::span<uint8_t> to) {
    const auto trimmed = dbf::trim_text({reinterpret_cast<const char*>(from.data()), from.size()});
    // Control bytes are no text: a pointer or a date held in a C field.
    if (std::any_of(trimmed.begin(), trimmed.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; })) {
      return dbf::Misfit::NotText;
    }
    const dbf::Misfit m = convert(trimmed, converted_);
    return m != dbf::Misfit::None ? m : dbf::put_text(converted_, to);
  }

  dbf::Misfit memo(const dbf::Field& f, std::span<const uint8_t> from, std::span<uint8_t> to) {
    uint32_t block = 0;
    const auto status = dbf::memo::block_number(from, block);
    if (status != dbf::memo::Status::Text || !plan_.memo_rewritten || memos_ == nullptr) {
      if (status == dbf::memo::Status::BadPointer) ++memo_faults;
      return dbf::put_memo_block(status == dbf::memo::Status::Text ? block : 0, to);
    }
    const auto read = plan_.memo.file->read(block, f.type, memo_);
    if (read != dbf::memo::Status::Text && read != dbf::memo::Status::Binary) {
      ++memo_faults;
      return dbf::put_memo_block(0, to);
    }
    const std::string* text = &memo_;
    if (read == dbf::memo::Status::Text && plan_.encoder) {
      if (const dbf::Misfit m = convert(memo_, converted_); m != dbf::Misfit::None) return m;
      text = &converted_;
    }
    const uint32_t at = memos_->add(*text, read == dbf::memo::Status::Binary);
    memo_write_failed = memo_write_failed || !memos_->ok();
    return dbf::put_memo_block(at, to);
  }

  const Plan& plan_;
  bool lossy_;
  dbf::MemoWriter* memos_;
  bool byte_to_byte_ = false;
  std::array<int16_t, 256> table_{};
  std::string utf8_;
  std::string converted_;
  std::string memo_;
};

// A file copied byte for byte into an output.
bool copy_file(const std::string& path, Output& out) {
  dbf::StdioSource in(path);
  std::vector<char> buf(std::size_t{1} << 20);
  uint64_t at = 0;
  for (;;) {
    const int64_t n = in.ok() ? in.read_at(at, buf.data(), buf.size()) : -1;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!out.write(buf.data(), static_cast<std::size_t>(n))) return false;
    at += static_cast<uint64_t>(n);
  }
}

// The files of the copy opened, the table first: kGoOn, or the status
// after the message.
int open_outputs(const Job& job, const Args& a, const Plan& plan, const std::string& path,
                 OutputSet& set) {
  std::vector<std::string> paths{path};
  if (plan.memo.file) {
    paths.push_back(beside(path, plan.memo_format == dbf::memo::Format::FoxPro
                                     ? dbf::kFptExtension
                                     : dbf::kDbtExtension));
  }
  if (!plan.dbv.empty()) paths.push_back(beside(path, dbf::kDbvExtension));
  if (plan.encoder || !plan.cpg.empty()) paths.push_back(beside(path, dbf::kCpgExtension));
  // A reader takes the first memo file beside a table, whatever wrote it.
  for (const auto& other : dbf::memo_files_beside(path)) {
    const std::string at = (fs::path(path).parent_path() / other).string();
    if (std::find(paths.begin(), paths.end(), at) == paths.end() &&
        !dbf::ascii_upper(other).ends_with(dbf::kDbvExtension)) {
      return bad_input(at, "would be read as the copy's memo file; nothing written");
    }
  }
  for (const auto& p : paths) {
    if (const std::string why = set.add(p, job.inputs, a.force); !why.empty()) {
      return bad_input(p.empty() ? "standard output" : p, why);
    }
  }
  return kGoOn;
}

// The files beside the table: the memo file (when copied as it is), the
// DBV file, the .cpg. Empty, or the file that could not be read or written.
std::string write_companions(const Plan& plan, OutputSet& set) {
  std::size_t next = 1;
  const auto copied = [&](const std::string& from) {
    Output& out = set.at(next++);
    return copy_file(from, out) ? std::string() : out.why().empty() ? from : out.name();
  };
  std::string failed;
  if (plan.memo.file && !plan.memo_rewritten) failed = copied(plan.memo.path);
  if (plan.memo.file && plan.memo_rewritten) ++next;
  if (failed.empty() && !plan.dbv.empty()) failed = copied(plan.dbv);
  if (failed.empty() && plan.encoder) {
    Output& out = set.at(next++);
    if (!out.write(dbf::cpg_text(plan.encoder->code_page()) + "\r\n")) failed = out.name();
  } else if (failed.empty() && !plan.cpg.empty()) {
    failed = copied(plan.cpg);
  }
  return failed;
}

// What the copy says: notes on stderr, the counts on stdout.
void report(const Job& job, const Plan& plan, const Recoder& r, uint32_t written, uint32_t left_out,
            const std::string& path) {
  if (plan.production_index) {
    error_line("udf: note: " + path +
               ": the production-index flag is cleared: index files are not copied");
  }
  if (r.lacked > 0) {
    error_line("udf: warning: " + path + ": " + std::to_string(r.lacked) +
               " characters the code page lacks written as '?'");
  }
  if (r.memo_faults > 0) {
    error_line("udf: warning: " + job.table + ": " + std::to_string(r.memo_faults) +
               " memos could not be read and are written as none");
  }
  std::string line = std::to_string(written) + " records written to " + path;
  if (left_out > 0) line += ", " + std::to_string(left_out) + " deleted left out";
  std::printf("%s\n", line.c_str());
}

int run_copy(Job& job, const Args& a, Plan& plan, const std::string& path) {
  OutputSet set;
  if (const int s = open_outputs(job, a, plan, path, set); s != kGoOn) return s;
  OutputFileSink table_sink(set.at(0));
  dbf::TableWriter writer(table_sink, plan.header);
  std::unique_ptr<OutputFileSink> memo_sink;
  std::unique_ptr<dbf::MemoWriter> memos;
  if (plan.memo.file && plan.memo_rewritten) {
    memo_sink = std::make_unique<OutputFileSink>(set.at(1));
    const uint32_t block = plan.raw ? plan.memo.file->block_size() : 64;
    memos = std::make_unique<dbf::MemoWriter>(*memo_sink, plan.memo_format, block);
  }
  Recoder recoder(plan, a, memos.get());
  std::vector<uint8_t> record;
  std::string refused;
  uint32_t left_out = 0;
  RuntimeSource source(job.stream.handle);
  const bool read =
      dbf::for_each_record(source, job.stream.header, job.stream.whole_records, {},
                           [&](uint32_t recno, std::span<const uint8_t> rec) {
                             if (a.pack && dbf::is_deleted(rec)) return ++left_out, true;
                             if (refused = recoder.make(rec, record); !refused.empty()) {
                               refused = "record " + std::to_string(recno) + ", " + refused;
                               return false;
                             }
                             return writer.add(record);
                           });
  if (!read) return read_failed(job.table);
  if (!refused.empty()) return bad_input(job.table, refused + "; nothing written");
  if (!writer.finish()) return bad_input(path, set.at(0).why());
  if (memos && (!memos->finish() || recoder.memo_write_failed)) {
    return bad_input(set.at(1).name(), set.at(1).why());
  }
  if (const std::string failed = write_companions(plan, set); !failed.empty()) {
    return bad_input(failed, "could not be copied; nothing written");
  }
  if (std::string failed, why; !set.commit(failed, why)) return bad_input(failed, why);
  report(job, plan, recoder, writer.records(), left_out, path);
  return kExitOk;
}

Runner setup(CLI::App& app, CommonOptions& common) {
  auto a = std::make_shared<Args>();
  auto plan = std::make_shared<Plan>();
  add_table_operand(app, common);
  // Not the shared -o: a table cannot go to standard output.
  app.add_option("-o,--output", common.output, "the new table")->type_name("FILE")->required();
  app.add_flag("--force", a->force, "replace an existing table (and its memo and .cpg files)");
  app.add_flag("--pack", a->pack, "leave deleted records out");
  add_fields_option(app, a->fields);
  app.add_option("--dialect", a->dialect, "write this version (the table's own by default)")
      ->check(CLI::IsMember(dbf::dialect_words()))
      ->type_name("NAME");
  app.add_option("--encoding", a->encoding, "convert text into this code page")->type_name("NAME");
  app.add_flag("--lossy", a->lossy, "write characters the code page lacks as '?'");
  app.add_option("--dates", a->dates, "fields of packed dates, never converted")
      ->delimiter(',')
      ->type_name("A,B");
  app.add_option("--dbv", a->dbv, "fields of DBV pointers, never converted")
      ->delimiter(',')
      ->type_name("A,B");
  add_drive_option(app, common);
  return {.check =
              [a, plan](Job& job) {
                job.writes_itself = true;
                return plan_copy(job, *a, *plan);
              },
          .run = [a, plan, &common](Job& job) { return run_copy(job, *a, *plan, common.output); }};
}

}  // namespace

extern const Command kCopyCommand{"copy", "Write a copy of a table, sound, packed or converted",
                                  kHelp, kNeedTable | kNeedWholeRecords | kNeedOutput, setup};

}  // namespace udf::host
