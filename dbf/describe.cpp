#include "dbf/describe.hpp"

#include <cstdio>

#include "dbf/codepage.hpp"
#include "dbf/writer.hpp"

namespace dbf {
namespace {

std::string hex2(uint8_t b) {
  char t[8];
  std::snprintf(t, sizeof t, "0x%02X", unsigned{b});
  return t;
}

std::string code_page_text(uint8_t driver) {
  const Driver d = language_driver(driver);
  if (d.code_page == 0) return hex2(driver) + "  none named; text read as 437";
  return hex2(driver) + "  " + std::to_string(d.code_page) + " (" + std::string(d.name) + ")";
}

void line(std::string& out, const char* label, const std::string& value) {
  char head[24];
  std::snprintf(head, sizeof head, "%-14s", label);
  out.append(head).append(value).append("\n");
}

}  // namespace

std::string size_note(const Header& h, uint64_t size) {
  const Extent e = extent(h, size);
  std::string out = std::to_string(size) + " bytes";
  if (size == e.implied_size) return out + ", as the header implies";
  if (size == e.implied_size + 1) return out + ", as the header implies, and an end-of-file byte";
  if (size > e.implied_size) {
    return out + ", " + std::to_string(size - e.implied_size) + " more than the header implies (" +
           std::to_string(e.implied_size) + ")";
  }
  return out + "; the header implies " + std::to_string(e.implied_size) + ": the file holds " +
         std::to_string(e.whole_records) + " whole record" + (e.whole_records == 1 ? "" : "s") +
         " of " + std::to_string(h.records);
}

std::string describe_text(const TableFacts& f) {
  const Header& h = f.header;
  std::string memo;
  for (const auto& m : f.memo_files) memo += (memo.empty() ? "" : ", ") + m;
  std::string out;
  line(out, "Table", f.path);
  line(out, "Version", hex2(h.version) + "  " + std::string(dialect_name(h.version)));
  line(out, "Last update", last_update(h));
  line(out, "Code page", code_page_text(h.language_driver));
  line(out, "ANSI", f.ansi ? ".T." : ".F.");
  line(out, "Records", std::to_string(h.records) + " (" + std::to_string(f.deleted) + " deleted)");
  line(out, "Header size", std::to_string(h.header_size));
  line(out, "Record size", std::to_string(h.record_size));
  line(out, "File size", size_note(h, f.file_size));
  line(out, "Memo files", memo.empty() ? "none" : memo);
  out += "\n";
  if (h.fields.empty()) return out + "No fields.\n";
  char row[96];
  std::snprintf(row, sizeof row, "%-11s %-4s %5s %3s %6s\n", "Field", "Type", "Width", "Dec",
                "Offset");
  out += row;
  for (const Field& fd : h.fields) {
    std::snprintf(row, sizeof row, "%-11s %-4c %5u %3u %6u\n", fd.name.c_str(), fd.type, fd.width,
                  fd.decimals, fd.offset);
    out += row;
  }
  return out;
}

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
  text("dialect", dialect_name(h.version));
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
    out.append(",\"offset\":").append(std::to_string(fd.offset)).append("}");
  }
  return out + "]}\n";
}

}  // namespace dbf
