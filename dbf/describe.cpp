#include "dbf/describe.hpp"

#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"

namespace dbf {

namespace {

// The code page the text is read in, what chose it, and a sample's counts.
void code_page_json(const TableFacts& f, std::string& out) {
  const CodePageChoice& c = f.code_page;
  out.append(",\"code_page\":").append(std::to_string(code_page_number(c.name)));
  out.append(",\"encoding\":");
  append_json_string(c.name, out);
  out.append(",\"code_page_known\":").append(f.code_page_known ? "true" : "false");
  out.append(",\"code_page_from\":");
  append_json_string(from_name(c.from), out);
  if (c.from == CodePageFrom::Cpg) {
    out.append(",\"cpg_file\":");
    append_json_string(c.cpg_file, out);
  }
  if (c.from != CodePageFrom::Sample) return;
  const SampleVerdict& v = c.sample;
  const auto n = [&out](const char* key, uint64_t value, const char* sep = ",") {
    out.append(sep).append("\"").append(key).append("\":").append(std::to_string(value));
  };
  n("records", c.sampled, ",\"sample\":{");
  n("values", v.values);
  n("bytes", v.bytes);
  n("past_ascii", v.past_ascii);
  out.append(",\"utf8\":").append(v.utf8 ? "true" : "false");
  n("utf8_chars", v.utf8_chars);
  n("fits_850", v.fits_850);
  n("fits_1252", v.fits_1252);
  out += '}';
}

}  // namespace

std::string describe_json(const TableFacts& f, const TextDecoder& names) {
  const Header& h = f.header;
  const Extent e = extent(h, f.file_size);
  std::string out = "{\"table\":";
  append_json_string(f.path, out);
  const auto number = [&out](const char* key, uint64_t v) {
    out.append(",\"").append(key).append("\":").append(std::to_string(v));
  };
  const auto text = [&out](const char* key, std::string_view v) {
    out.append(",\"").append(key).append("\":");
    append_json_string(v, out);
  };
  number("version", h.version);
  text("dialect", dialect_name(h));
  text("last_update", last_update(h));
  number("language_driver", h.language_driver);
  code_page_json(f, out);
  out.append(",\"ansi\":").append(f.ansi ? "true" : "false");
  number("records", h.records);
  number("whole_records", e.whole_records);
  number("deleted", f.deleted);
  number("header_size", h.header_size);
  number("record_size", h.record_size);
  number("file_size", f.file_size);
  number("implied_size", e.implied_size);
  out += ",\"memo_files\":[";
  for (std::size_t i = 0; i < f.memo_files.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(f.memo_files[i], out);
  }
  out += "],\"fields\":[";
  std::string name;
  for (std::size_t i = 0; i < h.fields.size(); ++i) {
    const Field& fd = h.fields[i];
    name.clear();
    append_field_name(names, fd.name, name);
    out += i > 0 ? ",{\"name\":" : "{\"name\":";
    append_json_string(name, out);
    out.append(",\"type\":");
    append_json_string(type_text(fd.type), out);
    out.append(",\"width\":").append(std::to_string(fd.width));
    out.append(",\"decimals\":").append(std::to_string(fd.decimals));
    out.append(",\"offset\":").append(std::to_string(fd.offset));
    if (const std::string_view note = field_note(fd); !note.empty()) text("note", note);
    out += '}';
  }
  return out + "]}\n";
}

}  // namespace dbf
