#include "host/views/describe.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "dbf/codepage.hpp"
#include "dbf/layout.hpp"
#include "host/views/show.hpp"

namespace udf::host {
namespace {

std::string hex2(uint8_t b) {
  char t[8];
  std::snprintf(t, sizeof t, "0x%02X", unsigned{b});
  return t;
}

std::string code_page_text(uint8_t driver) {
  const dbf::Driver d = dbf::language_driver(driver);
  if (d.code_page == 0) return hex2(driver) + "  none named";
  return hex2(driver) + "  " + std::to_string(d.code_page) + " (" + std::string(d.name) + ")";
}

// What a sample's counts say: how clearly it chose.
std::string sample_text(const dbf::SampleVerdict& v) {
  const auto n = [](uint64_t k) { return std::to_string(k); };
  if (v.past_ascii == 0) return ": no byte past ASCII to judge by";
  if (v.utf8) return ": valid UTF-8, " + n(v.utf8_chars) + " characters past ASCII";
  return ": not UTF-8; of " + n(v.past_ascii) + " bytes past ASCII, " + n(v.fits_850) +
         " read as letters that fit their words in 850, " + n(v.fits_1252) + " in 1252";
}

// The code page the text is read in, and what chose it.
std::string read_as_text(const dbf::TableFacts& f) {
  const dbf::CodePageChoice& c = f.code_page;
  std::string out = c.name + ", from " + dbf::chosen_by(c);
  if (c.from == dbf::CodePageFrom::Sample) out += sample_text(c.sample);
  if (!f.code_page_known) out += "; unknown to this system's converter";
  return out;
}

void line(std::string& out, const char* label, const std::string& value) {
  char head[24];
  std::snprintf(head, sizeof head, "%-14s", label);
  out.append(head).append(value).append("\n");
}

// Names as export writes them (through the table's code page) and type
// bytes as text, padded by the columns they take, so no row shifts.
void field_rows(const std::vector<dbf::Field>& fields, const dbf::TextDecoder& names,
                std::string& out) {
  std::size_t name_w = 11;
  std::size_t type_w = 4;
  std::vector<std::pair<std::string, std::string>> shown;
  for (const dbf::Field& fd : fields) {
    shown.emplace_back(shown_field_name(fd.name, names), dbf::type_text(fd.type));
    name_w = std::max(name_w, columns(shown.back().first));
    type_w = std::max(type_w, shown.back().second.size());
  }
  char nums[64];
  pad(out, "Field", name_w);
  out += ' ';
  pad(out, "Type", type_w);
  std::snprintf(nums, sizeof nums, " %5s %3s %6s\n", "Width", "Dec", "Offset");
  out += nums;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const dbf::Field& fd = fields[i];
    pad(out, shown[i].first, name_w);
    out += ' ';
    pad(out, shown[i].second, type_w);
    std::snprintf(nums, sizeof nums, " %5u %3u %6u", fd.width, fd.decimals, fd.offset);
    out.append(nums).append(dbf::field_note(fd).empty() ? "" : "  ").append(dbf::field_note(fd));
    out += '\n';
  }
}

}  // namespace

std::string size_note(const dbf::Header& h, uint64_t size, int last_byte) {
  const dbf::Extent e = dbf::extent(h, size);
  std::string out = std::to_string(size) + " bytes";
  if (size == e.implied_size) return out + ", as the header implies";
  if (size == e.implied_size + 1 && last_byte == dbf::kEndOfFile) {
    return out + ", as the header implies, and an end-of-file byte";
  }
  if (size > e.implied_size) {
    return out + ", " + std::to_string(size - e.implied_size) + " more than the header implies (" +
           std::to_string(e.implied_size) + ")";
  }
  return out + "; the header implies " + std::to_string(e.implied_size) + ": the file holds " +
         std::to_string(e.whole_records) + " whole record" + (e.whole_records == 1 ? "" : "s") +
         " of " + std::to_string(h.records);
}

std::string describe_text(const dbf::TableFacts& f, const dbf::TextDecoder& names) {
  const dbf::Header& h = f.header;
  std::string memo;
  for (const auto& m : f.memo_files) memo += (memo.empty() ? "" : ", ") + m;
  std::string out;
  line(out, "Table", f.path);
  line(out, "Version", hex2(h.version) + "  " + std::string(dbf::dialect_name(h)));
  line(out, "Last update", dbf::last_update(h));
  line(out, "Code page", code_page_text(h.language_driver));
  line(out, "Text read as", read_as_text(f));
  line(out, "ANSI", f.ansi ? ".T." : ".F.");
  const std::string counted = f.mended.counted ? "0 in the header; the file holds " : "";
  line(out, "Records",
       counted + std::to_string(h.records) + " (" + std::to_string(f.deleted) + " deleted)");
  line(out, "Header size",
       std::to_string(h.header_size) +
           (f.mended.line_feed ? ", then an inserted line feed (records read after it)" : ""));
  line(out, "Record size", std::to_string(h.record_size));
  line(out, "File size", size_note(h, f.file_size, f.last_byte));
  line(out, "Memo files", memo.empty() ? "none" : memo);
  out += "\n";
  if (h.fields.empty()) return out + "No fields.\n";
  field_rows(h.fields, names, out);
  return out;
}

}  // namespace udf::host
