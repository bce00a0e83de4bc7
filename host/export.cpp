// udf export: one pass of the streaming reader, each record's columns
// decoded as pure functions of its bytes (packed dates by the library's
// own texts), written through one sink.
#include "host/export.hpp"

#include <algorithm>
#include <memory>

#include "host/date_texts.hpp"
#include "host/output.hpp"

namespace udf::host {
namespace {

class OutputSink : public table::Sink {
 public:
  explicit OutputSink(Output& out) : out_(out) {}
  bool write(std::string_view bytes) override { return out_.write(bytes); }

 private:
  Output& out_;
};

// Resolves names to the header's fields, in the order given.
bool fields_named(const std::vector<std::string>& names, const table::Header& h,
                  std::vector<const table::Field*>& out, std::string& why) {
  std::vector<FieldInfo> infos;
  if (!resolve_fields(names, infos, why)) return false;
  for (const FieldInfo& f : infos) out.push_back(&h.fields[f.pos - 1]);
  return true;
}

bool contains(const std::vector<const table::Field*>& v, const table::Field* f) {
  return std::find(v.begin(), v.end(), f) != v.end();
}

table::Column::Compute packed_date_column(const table::Field& f, PackedDateTexts& texts) {
  const uint32_t at = f.offset;
  return [at, &texts](uint32_t, std::span<const uint8_t> rec, std::string& scratch) {
    uint8_t b[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 3 && at + i < rec.size(); ++i) b[i] = rec[at + i];
    const uint32_t v = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
    scratch.resize(8);
    if (!texts.text8(v, scratch.data())) scratch = texts.text(v);
    return table::Value{table::Kind::Text, scratch};
  };
}

}  // namespace

bool parse_deleted(std::string_view word, table::Deleted& out) {
  if (word == "skip")
    out = table::Deleted::Skip;
  else if (word == "only")
    out = table::Deleted::Only;
  else if (word == "all")
    out = table::Deleted::All;
  else
    return false;
  return true;
}

bool parse_format(std::string_view word, table::Format& out) {
  if (word == "csv")
    out = table::Format::Csv;
  else if (word == "jsonl")
    out = table::Format::JsonLines;
  else if (word == "json")
    out = table::Format::Json;
  else
    return false;
  return true;
}

std::optional<table::TextDecoder> text_decoder(const table::Header& h, const std::string& encoding,
                                               bool raw, std::string& why) {
  if (raw) return table::TextDecoder::raw();
  const std::string name = table::table_code_page(h.language_driver, encoding);
  auto d = table::TextDecoder::open(name);
  if (!d) {
    why = "the code page " + name + " is unknown to this system's converter" +
          " (name another with --encoding, or keep the bytes with --raw)";
  }
  return d;
}

bool plan_columns(Context& ctx, const ExportArgs& a, const StreamTable& t,
                  const table::TextDecoder& decoder, ColumnPlan& plan, std::string& why) {
  std::vector<const table::Field*> shown;
  std::vector<const table::Field*> dates;
  if (a.fields.empty()) {
    for (const auto& f : t.header.fields) shown.push_back(&f);
  } else if (!fields_named(a.fields, t.header, shown, why)) {
    return false;
  }
  if (!fields_named(a.dates, t.header, dates, why)) return false;
  for (const table::Field* f : dates) {
    if (!contains(shown, f)) shown.push_back(f);
  }
  if (a.selection.recno) {
    table::Column c;
    c.name = "recno";
    c.recno = true;
    plan.columns.push_back(std::move(c));
  }
  if (!dates.empty()) {
    plan.dates = std::make_unique<PackedDateTexts>(
        [&ctx](uint32_t v) { return library_date_text(ctx.session, v); });
  }
  for (const table::Field* f : shown) {
    table::Column c;
    decoder.append(f->name, c.name);
    if (contains(dates, f)) {
      c.compute = packed_date_column(*f, *plan.dates);
    } else {
      c.field = f;
    }
    plan.names.push_back(c.name);
    plan.columns.push_back(std::move(c));
  }
  if (a.selection.recno) plan.names.insert(plan.names.begin(), "recno");
  return true;
}

int run_export(Context& ctx, const ExportArgs& a) {
  table::Selection sel{table::Deleted::All, a.selection.from, a.selection.to};
  table::Format format{};
  if (!parse_deleted(a.selection.deleted, sel.deleted) || !parse_format(a.format, format)) {
    return bad_input(a.table, "unknown --deleted or --format word");
  }
  const CommandTable ct(ctx, a.table);
  if (!ct.ok()) return bad_input(a.table, ct.why());
  StreamTable t;
  if (std::string why = stream_table(t); !why.empty()) return bad_input(a.table, why);
  std::string why;
  const auto decoder = text_decoder(t.header, a.encoding, a.raw, why);
  if (!decoder) return bad_input(a.table, why);
  if (!a.dates.empty()) {
    if (!ctx.load_library()) return kExitBadInput;
    if (ctx.session.call_export("_Bytes2Date", {}).tag() != RT_STRING ||
        ctx.session.call_export("UDF_GetHexaAndBits", {}).tag() != RT_STRING) {
      return bad_input(ctx.lib.empty() ? default_library_path() : ctx.lib,
                       "the library lacks _Bytes2Date or UDF_GetHexaAndBits");
    }
  }
  ColumnPlan plan;
  if (!plan_columns(ctx, a, t, *decoder, plan, why)) return bad_input(a.table, why);
  std::vector<std::string> inputs{os_path(a.table)};
  Output out(a.output);
  if (why = out.open(inputs); !why.empty()) return bad_input(out.name(), why);
  warn_if_truncated(a.table, t);
  OutputSink sink(out);
  table::RecordWriter writer(format, sink, *decoder, plan.names);
  RuntimeSource source(t.handle);
  Progress progress("udf export", t.whole_records, 200000);
  const table::ExportResult r =
      table::export_records(source, t.header, t.whole_records, sel, plan.columns, writer,
                            [&progress](uint32_t recno) { progress.update(recno); });
  if (!r.read_ok) return bad_input(a.table, "cannot read: " + errno_text(FError()));
  if (!r.write_ok || !out.commit()) return bad_input(out.name(), out.why());
  return kExitOk;
}

}  // namespace udf::host
