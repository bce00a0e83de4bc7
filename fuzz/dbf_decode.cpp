// The DBF library alone on a fuzzed file: the header parsed, then each of
// the first whole records decoded field by field, by its type and, where
// three bytes wide, as a packed date, and written as CSV, JSON Lines and
// JSON through the table's code page. The file and each record are heap
// copies of their exact size, so that AddressSanitizer sees a read past
// them. A value's typed side must agree with its text; a value whose bytes
// are not blank is never empty text; every CSV row has the header's number
// of columns; JSON and JSON Lines parse, as valid UTF-8 unless raw.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dbf/export.hpp"
#include "dbf/formats.hpp"
#include "dbf/header.hpp"
#include "dbf/values.hpp"
#include "fuzz/check.hpp"

namespace {

class Copy {
 public:
  explicit Copy(std::span<const uint8_t> b) : bytes_(new uint8_t[b.size()]), size_(b.size()) {
    if (size_ > 0) std::memcpy(bytes_.get(), b.data(), size_);
  }
  [[nodiscard]] std::span<const uint8_t> view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  std::size_t size_;
};

std::string iso(const dbf::Date& d) {
  char t[16];
  std::snprintf(t, sizeof t, "%04u-%02u-%02u", d.year, d.month, d.day);
  return t;
}

// units / 10^scale as a number text: "-750", 2 -> "-7.50".
std::string decimal_text(int64_t units, uint8_t scale) {
  const uint64_t mag = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  std::string digits = std::to_string(mag);
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, ".");
  return (units < 0 ? "-" : "") + digits;
}

void check_number(const dbf::Value& v) {
  double parsed = 0;
  const auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), parsed);
  FUZZ_CHECK(r.ptr == v.text.data() + v.text.size());
  if (r.ec == std::errc::result_out_of_range) {
    FUZZ_CHECK(std::isinf(v.real) || v.real == 0);
    return;
  }
  FUZZ_CHECK(r.ec == std::errc() && parsed == v.real);
  if (!v.exact) return;
  // A zero keeps no sign in its units.
  const std::string_view text = v.units == 0 && v.text[0] == '-' ? v.text.substr(1) : v.text;
  FUZZ_CHECK(decimal_text(v.units, v.scale) == text);
}

void check_typed(const dbf::Value& v) {
  switch (v.kind) {
    case dbf::Kind::Null:
      FUZZ_CHECK(v.text.empty());
      break;
    case dbf::Kind::Number:
      check_number(v);
      break;
    case dbf::Kind::Boolean:
      FUZZ_CHECK(v.text == (v.truth ? "true" : "false"));
      break;
    case dbf::Kind::Date:
      FUZZ_CHECK(v.text == iso(v.date));
      break;
    case dbf::Kind::DateTime:
      FUZZ_CHECK(v.text.substr(0, 11) == iso(v.date) + "T" && v.ms < 86400000);
      break;
    default:
      break;
  }
}

// Empty text only from bytes that are all blanks or NULs.
void check_not_emptied(const dbf::Field& f, std::span<const uint8_t> record, const dbf::Value& v) {
  if (v.kind != dbf::Kind::Text || !v.text.empty()) return;
  for (uint32_t i = 0; i < f.width; ++i) {
    const uint8_t b = record[f.offset + i];
    FUZZ_CHECK(b == ' ' || b == 0);
  }
}

// RFC 4180 rows, CR LF ended: the number of fields of each.
std::vector<std::size_t> csv_widths(std::string_view t) {
  std::vector<std::size_t> rows;
  std::size_t fields = 1;
  bool quoted = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (quoted) {
      if (t[i] == '"' && i + 1 < t.size() && t[i + 1] == '"')
        ++i;
      else if (t[i] == '"')
        quoted = false;
    } else if (t[i] == '"') {
      quoted = true;
    } else if (t[i] == ',') {
      ++fields;
    } else if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
      rows.push_back(fields);
      fields = 1;
      ++i;
    }
  }
  FUZZ_CHECK(!quoted);
  return rows;
}

// A JSON parser that only says whether the text is JSON: one value at `at`.
class Json {
 public:
  Json(std::string_view t, bool utf8) : t_(t), utf8_(utf8) {}
  bool value() {
    space();
    if (at_ >= t_.size()) return false;
    switch (t_[at_]) {
      case '{':
        return members('}', true);
      case '[':
        return members(']', false);
      case '"':
        return string();
      case 'n':
        return word("null");
      case 't':
        return word("true");
      case 'f':
        return word("false");
      default:
        return number();
    }
  }
  bool at_end() {
    space();
    return at_ == t_.size();
  }
  void skip_newline() {
    if (at_ < t_.size() && t_[at_] == '\n') ++at_;
  }
  [[nodiscard]] std::size_t at() const { return at_; }

 private:
  void space() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n')) ++at_;
  }
  bool word(std::string_view w) {
    if (t_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  bool members(char close, bool object) {
    ++at_;
    space();
    if (at_ < t_.size() && t_[at_] == close) return ++at_, true;
    for (;;) {
      if (object) {
        space();
        if (at_ >= t_.size() || t_[at_] != '"' || !string()) return false;
        space();
        if (at_ >= t_.size() || t_[at_++] != ':') return false;
      }
      if (!value()) return false;
      space();
      if (at_ >= t_.size()) return false;
      const char c = t_[at_++];
      if (c == close) return true;
      if (c != ',') return false;
    }
  }
  bool string() {
    for (++at_; at_ < t_.size(); ++at_) {
      const auto c = static_cast<unsigned char>(t_[at_]);
      if (c == '"') return ++at_, true;
      if (c < 0x20) return false;
      if (c == '\\') {
        ++at_;
        if (at_ < t_.size() && t_[at_] == 'u') at_ += 4;
      } else if (c >= 0x80 && utf8_) {
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || c > 0xF4 || at_ + n > t_.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
          if ((static_cast<unsigned char>(t_[at_ + k]) & 0xC0) != 0x80) return false;
        }
        at_ += n - 1;
      }
    }
    return false;
  }
  bool number() {
    const std::size_t start = at_;
    if (at_ < t_.size() && t_[at_] == '-') ++at_;
    while (at_ < t_.size() && std::strchr("0123456789.eE+-", t_[at_]) != nullptr) ++at_;
    double d = 0;
    return at_ > start &&
           std::from_chars(t_.data() + start, t_.data() + at_, d).ptr == t_.data() + at_;
  }
  std::string_view t_;
  bool utf8_;
  std::size_t at_ = 0;
};

void check_outputs(const dbf::StringSink (&sinks)[3], std::size_t columns, uint32_t records,
                   bool utf8) {
  const std::vector<std::size_t> rows = csv_widths(sinks[0].text);
  FUZZ_CHECK(rows.size() == records + 1);
  for (const std::size_t n : rows) FUZZ_CHECK(n == std::max<std::size_t>(columns, 1));
  Json lines(sinks[1].text, utf8);
  for (uint32_t r = 0; r < records; ++r) {
    FUZZ_CHECK(lines.value());
    lines.skip_newline();
  }
  FUZZ_CHECK(lines.at_end());
  Json whole(sinks[2].text, utf8);
  FUZZ_CHECK(whole.value() && whole.at_end());
}

const dbf::TextDecoder& decoder_for(uint8_t driver) {
  static std::map<std::string, dbf::TextDecoder> decoders;
  const std::string name = dbf::table_code_page(driver, {});
  auto it = decoders.find(name);
  if (it == decoders.end()) {
    auto d = dbf::TextDecoder::open(name);
    it = decoders.emplace(name, d ? std::move(*d) : dbf::TextDecoder::raw()).first;
  }
  return it->second;
}

// Each field's value, and each field of three bytes as a packed date too.
std::vector<dbf::Column> columns_of(const dbf::Header& h, const dbf::TextDecoder& names) {
  std::vector<dbf::Column> columns = dbf::field_columns(h, names);
  for (const dbf::Field& f : h.fields) {
    if (f.width != 3) continue;
    dbf::Column c;
    c.name = "packed";
    c.compute = [&f](uint32_t, std::span<const uint8_t> record, std::string& s) {
      const dbf::Value v = dbf::decode_packed_date(f, record, s);
      check_typed(v);
      if (v.kind == dbf::Kind::Date) {
        FUZZ_CHECK(v.date == dbf::decode_packed(dbf::packed_number(record.data() + f.offset)));
      }
      return v;
    };
    columns.push_back(std::move(c));
  }
  return columns;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Copy file({data, size});
  dbf::Header h;
  if (!dbf::parse_header(file.view(), size, h).empty()) return 0;
  const uint32_t records = std::min<uint32_t>(dbf::extent(h, size).whole_records, 64);
  const dbf::TextDecoder& decoder = decoder_for(h.language_driver);
  const std::vector<dbf::Column> columns = columns_of(h, decoder);
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const dbf::Column& c : columns) names.push_back(c.name);
  dbf::StringSink sinks[3];
  dbf::RecordWriter csv(dbf::Format::Csv, sinks[0], decoder, names);
  dbf::RecordWriter jsonl(dbf::Format::JsonLines, sinks[1], decoder, names);
  dbf::RecordWriter json(dbf::Format::Json, sinks[2], decoder, names);
  std::string scratch;
  for (uint32_t r = 0; r < records; ++r) {
    const Copy record(
        file.view().subspan(h.records_start() + std::size_t{r} * h.record_size, h.record_size));
    for (const dbf::Field& f : h.fields) {
      const dbf::Value v = dbf::decode(f, record.view(), scratch);
      check_typed(v);
      check_not_emptied(f, record.view(), v);
    }
    for (dbf::RecordWriter* w : {&csv, &jsonl, &json}) w->record(columns, r + 1, record.view());
  }
  for (dbf::RecordWriter* w : {&csv, &jsonl, &json}) FUZZ_CHECK(w->finish());
  check_outputs(sinks, columns.size(), records, !decoder.is_raw());
  return 0;
}
