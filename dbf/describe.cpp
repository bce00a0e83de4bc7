#include "dbf/describe.hpp"

#include "dbf/codepage.hpp"
#include "dbf/formats.hpp"

namespace dbf {

std::string describe_json(const TableFacts& f, const TextDecoder& names) {
  const Header& h = f.header;
  const Extent e = extent(h, f.file_size);
  const Driver d = language_driver(h.language_driver);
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
  number("code_page", d.code_page);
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
    names.append(fd.name, name);
    out += i > 0 ? ",{\"name\":" : "{\"name\":";
    append_json_string(name, out);
    out.append(",\"type\":");
    append_json_string(std::string(1, fd.type), out);
    out.append(",\"width\":").append(std::to_string(fd.width));
    out.append(",\"decimals\":").append(std::to_string(fd.decimals));
    out.append(",\"offset\":").append(std::to_string(fd.offset));
    if (const std::string_view note = field_note(fd); !note.empty()) text("note", note);
    out += '}';
  }
  return out + "]}\n";
}

}  // namespace dbf
