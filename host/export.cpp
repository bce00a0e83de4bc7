// udf export: one pass of the streaming reader, each record's columns
// decoded as pure functions of its bytes (packed dates by the library's
// own texts), written through one sink.
#include "host/export.hpp"

#include <algorithm>
#include <memory>

#include "dbf/packed_date.hpp"
#include "host/date_texts.hpp"
#include "host/output.hpp"

namespace udf::host {
namespace {

class OutputSink : public dbf::Sink {
 public:
  explicit OutputSink(Output& out) : out_(out) {}
  bool write(std::string_view bytes) override { return out_.write(bytes); }

 private:
  Output& out_;
};

// Resolves names to the header's fields, in the order given.
bool fields_named(const std::vector<std::string>& names, const dbf::Header& h,
                  std::vector<const dbf::Field*>& out, std::string& why) {
  std::vector<FieldInfo> infos;
  if (!resolve_fields(names, infos, why)) return false;
  for (const FieldInfo& f : infos) out.push_back(&h.fields[f.pos - 1]);
  return true;
}

bool contains(const std::vector<const dbf::Field*>& v, const dbf::Field* f) {
  return std::find(v.begin(), v.end(), f) != v.end();
}

// The library and what the date and memo columns ask of it: -1, or the
// exit status after the message.
int library_columns(Context& ctx, const std::vector<const dbf::Field*>& dates,
                    const std::vector<const dbf::Field*>& memos, ColumnPlan& plan,
                    std::vector<std::string>& inputs) {
  if (dates.empty() && memos.empty()) return -1;
  if (!ctx.load_library()) return kExitBadInput;
  if (!dates.empty()) {
    if (ctx.session.call_export("_Bytes2Date", {}).tag() != RT_TAG_STRING ||
        ctx.session.call_export("UDF_GetHexaAndBits", {}).tag() != RT_TAG_STRING) {
      return bad_input(ctx.lib.empty() ? default_library_path() : ctx.lib,
                       "the library lacks _Bytes2Date or UDF_GetHexaAndBits");
    }
    plan.dates = std::make_unique<PackedDateTexts>(
        [&ctx](uint32_t v) { return library_date_text(ctx.session, v); });
  }
  for (const dbf::Field* f : memos) {
    plan.memos.push_back(std::make_unique<MemoReader>(ctx, f->name));
    if (const int status = plan.memos.back()->check(inputs); status >= 0) return status;
  }
  return -1;
}

dbf::Column::Compute packed_date_column(const dbf::Field& f, PackedDateTexts& texts) {
  const uint32_t at = f.offset;
  return [at, &texts](uint32_t, std::span<const uint8_t> rec, std::string& scratch) {
    uint8_t b[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 3 && at + i < rec.size(); ++i) b[i] = rec[at + i];
    const uint32_t v = dbf::packed_number(b);
    scratch.resize(8);
    if (!texts.text8(v, scratch.data())) scratch = texts.text(v);
    return dbf::Value{dbf::Kind::Text, scratch};
  };
}

}  // namespace

bool parse_format(std::string_view word, dbf::Format& out) {
  if (word == "csv")
    out = dbf::Format::Csv;
  else if (word == "jsonl")
    out = dbf::Format::JsonLines;
  else if (word == "json")
    out = dbf::Format::Json;
  else
    return false;
  return true;
}

dbf::CodePageChoice code_page_choice(const std::string& table, const StreamTable& t,
                                     const std::string& encoding) {
  RuntimeSource source(t.handle);
  return dbf::choose_code_page(encoding, os_path(table), t.header, source, t.whole_records);
}

std::optional<dbf::TextDecoder> text_decoder(const std::string& table, const StreamTable& t,
                                             const std::string& encoding, bool raw,
                                             std::string& why) {
  if (raw) return dbf::TextDecoder::raw();
  const dbf::CodePageChoice c = code_page_choice(table, t, encoding);
  auto d = dbf::TextDecoder::open(c.name);
  if (!d) {
    why = "the code page " + c.name + " (from " + dbf::chosen_by(c) +
          ") is unknown to this system's converter" +
          " (name another with --encoding, or keep the bytes with --raw)";
  }
  return d;
}

int plan_columns(Context& ctx, const ExportArgs& a, const StreamTable& t,
                 const dbf::TextDecoder& decoder, ColumnPlan& plan,
                 std::vector<std::string>& inputs) {
  std::vector<const dbf::Field*> shown;
  std::vector<const dbf::Field*> dates;
  std::vector<const dbf::Field*> memos;
  std::string why;
  if (a.fields.empty()) {
    for (const auto& f : t.header.fields) shown.push_back(&f);
  } else if (!fields_named(a.fields, t.header, shown, why)) {
    return bad_input(a.table, why);
  }
  if (!fields_named(a.dates, t.header, dates, why) ||
      !fields_named(a.memos, t.header, memos, why)) {
    return bad_input(a.table, why);
  }
  for (const auto* list : {&dates, &memos}) {
    for (const dbf::Field* f : *list) {
      if (!contains(shown, f)) shown.push_back(f);
    }
  }
  if (const int status = library_columns(ctx, dates, memos, plan, inputs); status >= 0) {
    return status;
  }
  if (a.selection.recno) {
    dbf::Column c;
    c.name = "recno";
    c.recno = true;
    plan.columns.push_back(std::move(c));
  }
  for (const dbf::Field* f : shown) {
    dbf::Column c;
    decoder.append(f->name, c.name);
    const auto memo = std::find(memos.begin(), memos.end(), f);
    if (contains(dates, f)) {
      c.compute = packed_date_column(*f, *plan.dates);
    } else if (memo != memos.end()) {
      MemoReader& reader = *plan.memos[static_cast<std::size_t>(memo - memos.begin())];
      c.compute = [&reader](uint32_t recno, std::span<const uint8_t>, std::string&) {
        return dbf::Value{dbf::Kind::Text, reader.text(recno)};
      };
    } else {
      c.field = f;
    }
    plan.columns.push_back(std::move(c));
  }
  for (const auto& c : plan.columns) plan.names.push_back(c.name);
  return -1;
}

int run_export(Context& ctx, const ExportArgs& a) {
  dbf::Selection sel;
  dbf::Format format{};
  if (!selection_of(a.selection, sel) || !parse_format(a.format, format)) {
    return bad_input(a.table, "unknown --deleted or --format word");
  }
  const CommandTable ct(ctx, a.table);
  if (!ct.ok()) return bad_input(a.table, ct.why());
  StreamTable t;
  if (std::string why = stream_table(t); !why.empty()) return bad_input(a.table, why);
  std::string why;
  const auto decoder = text_decoder(a.table, t, a.encoding, a.raw, why);
  if (!decoder) return bad_input(a.table, why);
  ColumnPlan plan;
  std::vector<std::string> inputs{os_path(a.table)};
  if (const int status = plan_columns(ctx, a, t, *decoder, plan, inputs); status >= 0) {
    return status;
  }
  Output out(a.output);
  if (why = out.open(inputs); !why.empty()) return bad_input(out.name(), why);
  warn_if_truncated(a.table, t);
  OutputSink sink(out);
  dbf::RecordWriter writer(format, sink, *decoder, plan.names);
  RuntimeSource source(t.handle);
  Progress progress("udf export", t.whole_records, 200000);
  const dbf::ExportResult r =
      dbf::export_records(source, t.header, t.whole_records, sel, plan.columns, writer,
                          [&progress](uint32_t recno) { progress.update(recno); });
  if (!r.read_ok) return bad_input(a.table, "cannot read: " + errno_text(FError()));
  if (!r.write_ok || !out.commit()) return bad_input(out.name(), out.why());
  return kExitOk;
}

}  // namespace udf::host
