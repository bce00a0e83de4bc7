#include "dbf/formats.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

#include "dbf/field_types.hpp"
#include "dbf/reader.hpp"

namespace dbf {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;
// Whether any byte of x is below n (n at most 128), or equal to c.
constexpr uint64_t below(uint64_t x, uint8_t n) { return (x - kOnes * n) & ~x & kHighs; }
constexpr uint64_t equal(uint64_t x, uint8_t c) { return below(x ^ (kOnes * c), 1); }

bool csv_special(unsigned char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }
bool json_special(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Whether text needs quoting (CSV) or escapes (JSON): eight bytes a step.
bool has_special(std::string_view s, bool csv) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, s.data() + i, 8);
    const uint64_t hit = csv ? equal(x, ',') | equal(x, '"') | equal(x, '\r') | equal(x, '\n')
                             : below(x, 0x20) | equal(x, '"') | equal(x, '\\');
    if (hit != 0) return true;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (csv ? csv_special(c) : json_special(c)) return true;
  }
  return false;
}

// Whether a word of text goes out as it is: ASCII, and nothing to quote
// or escape. Letters and digits lie above every CSV special, so one test
// settles most words.
bool verbatim(uint64_t x, bool csv) {
  if ((x & kHighs) != 0) return false;
  if (csv) {
    return below(x, 0x2D) == 0 ||
           (equal(x, ',') | equal(x, '"') | equal(x, '\r') | equal(x, '\n')) == 0;
  }
  return (below(x, 0x20) | equal(x, '"') | equal(x, '\\')) == 0;
}

// A text field's bytes without the blanks that pad it.
std::string_view field_text(const Field& f, std::span<const uint8_t> record) {
  return trim_text({reinterpret_cast<const char*>(record.data()) + f.offset, f.width});
}

}  // namespace

char* TextBuffer::room(std::size_t n) {
  if (capacity_ - size_ < n) {
    const std::size_t capacity = std::max(size_ + n, capacity_ * 2);
    Block grown(capacity);
    if (size_ > 0) std::memcpy(grown.data(), data_.data(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.data() + size_;
}

void TextBuffer::append(std::string_view s) {
  char* p = room(s.size());
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  size_ += s.size();
}

void append_csv_field(std::string_view s, std::string& out) {
  if (!has_special(s, true)) {
    out += s;
    return;
  }
  out += '"';
  for (std::size_t at = 0;;) {
    const std::size_t q = s.find('"', at);
    out.append(s.substr(at, q == std::string_view::npos ? q : q + 1 - at));
    if (q == std::string_view::npos) break;
    out += '"';
    at = q + 1;
  }
  out += '"';
}

void append_json_string(std::string_view s, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.append("\\u00").append(1, kDigits[c >> 4]).append(1, kDigits[c & 15]);
    }
  }
  out.append(s.data() + start, s.size() - start);
  out += '"';
}

namespace {

// The field's bytes that were no value of its type: missing, or their text.
Value no_value(const Column& c, std::span<const uint8_t> record) {
  Value none;
  none.invalid = true;
  if (!c.keep_invalid) return none;
  const Field& f = *c.field;
  const std::string_view b{reinterpret_cast<const char*>(record.data()) + f.offset, f.width};
  const std::string_view t = trim_text(b);
  Value v{Kind::Text,
          t.substr(std::min(t.find_first_not_of(std::string_view(" \0", 2)), t.size()))};
  v.invalid = true;
  return v;
}

}  // namespace

Value column_value(const Column& c, uint32_t recno, std::span<const uint8_t> record,
                   std::string& scratch) {
  if (c.field != nullptr) {
    const Value v = decode(*c.field, record, scratch);
    const bool ok = v.missing() ? !v.invalid : v.kind == type_info(*c.field).kind;
    return ok ? v : no_value(c, record);
  }
  if (c.recno) {
    scratch = std::to_string(recno);
    Value v{Kind::Number, scratch};
    v.units = recno, v.exact = true, v.real = recno;
    return v;
  }
  if (c.deleted) return truth(is_deleted(record));
  return c.compute(recno, record, scratch);
}

std::vector<std::string> make_unique_names(std::vector<std::string>& names,
                                           std::span<const std::string_view> reserved) {
  const auto folded = [](std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return s;
  };
  std::set<std::string> taken;
  for (const std::string& n : names) taken.insert(folded(n));
  std::set<std::string> seen;
  for (const std::string_view r : reserved) {
    taken.insert(folded(std::string(r)));
    seen.insert(folded(std::string(r)));
  }
  std::vector<std::string> changed;
  for (std::string& n : names) {
    if (seen.insert(folded(n)).second) continue;
    std::string fresh;
    for (int k = 2; fresh.empty() || taken.count(folded(fresh)) != 0; ++k) {
      fresh = n + "_" + std::to_string(k);
    }
    taken.insert(folded(fresh));
    seen.insert(folded(fresh));
    changed.push_back(n);
    changed.back().append(" -> ").append(fresh);
    n = fresh;
  }
  return changed;
}

RecordWriter::RecordWriter(Format format, Sink& sink, const TextDecoder& decoder,
                           std::vector<std::string> names)
    : format_(format),
      sink_(sink),
      decoder_(decoder),
      names_(std::move(names)),
      invalid_(names_.size(), 0),
      undecoded_(names_.size(), 0) {
  // Room for a full block and a record past it, made once: growing by
  // doubling would touch (and fault in) twice the memory.
  buf_.room(flush_bytes_ + (std::size_t{1} << 16));
  by_units_ = decoder_.byte_by_byte();
  for (int b = 0; b < 256 && by_units_; ++b) {
    const auto c = static_cast<uint8_t>(b);
    const std::size_t n = decoder_.mapped_length(c);
    by_units_ = n >= 1 && n <= 3;
    uint32_t unit = static_cast<uint32_t>(n) << 24;
    for (std::size_t k = 0; k < n && by_units_; ++k) {
      unit |= uint32_t{static_cast<uint8_t>(decoder_.mapped(c)[k])} << (8 * k);
    }
    const bool special = format_ == Format::Csv ? csv_special(c) : json_special(c);
    // A byte the code page lacks goes the slow way, where it is counted.
    units_[c] = special || decoder_.lacks(c) ? 0 : unit;
  }
  if (format_ == Format::Csv) {
    std::string head;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i > 0) head += ',';
      append_csv_field(names_[i], head);
    }
    buf_.append(head + "\r\n");
    return;
  }
  for (std::string& n : names_) {
    std::string quoted;
    append_json_string(n, quoted);
    n = quoted + ':';
  }
  if (format_ == Format::Json) buf_.push('[');
}

// Whether a column is a text field that the record holds whole: the most
// of most tables, written without the general decoding.
bool RecordWriter::is_text(const Column& c, std::size_t record_size) {
  if (c.field == nullptr || c.field->flagged()) return false;
  const FieldType t = field_type(*c.field);
  return (t == FieldType::Text || t == FieldType::VarText) &&
         std::size_t{c.field->offset} + c.field->width <= record_size;
}

Value RecordWriter::column_value(const Column& c, uint32_t recno, std::span<const uint8_t> bytes) {
  if (is_text(c, bytes.size())) return {Kind::Text, field_text(*c.field, bytes)};
  return dbf::column_value(c, recno, bytes, scratch_);
}

void RecordWriter::record(const std::vector<Column>& columns, uint32_t recno,
                          std::span<const uint8_t> bytes) {
  if (format_ == Format::Csv && by_units_) {
    csv_record(columns, recno, bytes);
    return;
  }
  begin_record();
  for (const Column& c : columns) value(column_value(c, recno, bytes));
  end_record();
}

// CSV through the byte table: room for the whole record's text made once,
// each text field decoded straight into place.
void RecordWriter::csv_record(const std::vector<Column>& columns, uint32_t recno,
                              std::span<const uint8_t> bytes) {
  const std::size_t size = bytes.size();
  const std::size_t most = TextDecoder::kMaxGrowth * size + columns.size() + 4;
  // Locals, not members: every byte written through p might alias a member.
  std::size_t column = 0;
  char* p = buf_.room(most);
  record_start_ = buf_.size();
  for (const Column& c : columns) {
    if (is_text(c, size)) {
      const std::string_view t = field_text(*c.field, bytes);
      if (column++ > 0) *p++ = ',';
      char* end = plain_text(t, p, true);
      if (end != nullptr) {
        p = end;
        continue;
      }
      buf_.keep(p);
      escaped_text(t, column - 1);
    } else {
      buf_.keep(p);
      column_ = column++;
      value(column_value(c, recno, bytes));
    }
    p = buf_.room(most);
  }
  if (columns.size() == 1) p = one_column_line(p);
  *p++ = '\r';
  *p++ = '\n';
  buf_.keep(p);
  ++records_;
  if (buf_.size() >= flush_bytes_) flush_if_full();  // the call only when it is due
}

// A CSV line of one empty field reads as no row at all: it is "" instead.
char* RecordWriter::one_column_line(char* p) {
  buf_.keep(p);
  if (buf_.size() == record_start_) buf_.append("\"\"");
  return buf_.room(2);
}

void RecordWriter::begin_record() {
  column_ = 0;
  record_start_ = buf_.size();
  if (format_ == Format::Csv) return;
  if (format_ == Format::Json) buf_.append(records_ == 0 ? "\n" : ",\n");
  buf_.push('{');
}

void RecordWriter::value(const Value& v) {
  if (column_ > 0) buf_.push(',');
  if (format_ != Format::Csv) buf_.append(names_[column_]);
  if (v.invalid) ++invalid_[column_], changed_ += v.missing() ? 1 : 0;
  ++column_;
  switch (v.kind) {
    case Kind::Null:
      if (format_ != Format::Csv) buf_.append("null");
      break;
    case Kind::Text:
      text(v.text);
      break;
    case Kind::Number:
    case Kind::Boolean:
      buf_.append(v.text);
      break;
    default:  // dates and hex: ASCII
      if (format_ == Format::Csv) {
        buf_.append(v.text);
      } else {
        char* p = buf_.room(v.text.size() + 2);
        *p++ = '"';
        std::memcpy(p, v.text.data(), v.text.size());
        p += v.text.size();
        *p++ = '"';
        buf_.keep(p);
      }
  }
}

// Decodes text into place, eight bytes of plain ASCII a step; nullptr at
// the first byte that needs quotes or escapes. Always inlined: the call
// alone cost a fifth of the work of writing a record.
[[gnu::always_inline]] inline char* RecordWriter::plain_text(std::string_view bytes, char* p,
                                                             bool csv) const {
  const char* s = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  bool last_verbatim = false;  // whether the word before i went out as it was
  for (; i + 8 <= n; i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, s + i, 8);
    last_verbatim = verbatim(x, csv);
    if (last_verbatim) {
      std::memcpy(p, &x, 8);
      p += 8;
    } else if ((p = by_units(s + i, 8, p)) == nullptr) {
      return nullptr;
    }
  }
  if (i == n) return p;
  if (last_verbatim) {
    // The last word overlaps the one before, which went out as it was.
    uint64_t x = 0;
    std::memcpy(&x, s + n - 8, 8);
    if (verbatim(x, csv)) {
      std::memcpy(p - (8 - (n - i)), &x, 8);
      return p + (n - i);
    }
  }
  return by_units(s + i, n - i, p);
}

// Each byte through the table; nullptr at one that needs quotes or escapes.
char* RecordWriter::by_units(const char* s, std::size_t n, char* p) const {
  for (std::size_t k = 0; k < n; ++k) {
    const uint32_t unit = units_[static_cast<unsigned char>(s[k])];
    if (unit == 0) return nullptr;
    std::memcpy(p, &unit, 4);
    p += unit >> 24;
  }
  return p;
}

void RecordWriter::text(std::string_view bytes) {
  const bool csv = format_ == Format::Csv;
  // The bytes that need quotes or escapes are ASCII, which decodes to
  // itself: most text goes straight into place.
  if (by_units_) {
    char* p = buf_.room(TextDecoder::kMaxGrowth * bytes.size() + 2);
    if (!csv) *p++ = '"';
    p = plain_text(bytes, p, csv);
    if (p != nullptr) {
      if (!csv) *p++ = '"';
      buf_.keep(p);
      return;
    }
  }
  escaped_text(bytes, column_ - 1);
}

void RecordWriter::escaped_text(std::string_view bytes, std::size_t column) {
  decoded_.clear();
  if (decoder_.append(bytes, decoded_) > 0) ++undecoded_[column], ++changed_;
  escaped_.clear();
  if (format_ == Format::Csv) {
    append_csv_field(decoded_, escaped_);
  } else {
    append_json_string(decoded_, escaped_);
  }
  buf_.append(escaped_);
}

void RecordWriter::end_record() {
  ++records_;
  switch (format_) {
    case Format::Csv:
      if (names_.size() == 1) buf_.keep(one_column_line(buf_.room(0)));
      buf_.append("\r\n");
      break;
    case Format::JsonLines:
      buf_.append("}\n");
      break;
    case Format::Json:
      buf_.push('}');
      break;
  }
  flush_if_full();
}

void RecordWriter::flush_if_full() {
  if (buf_.size() < flush_bytes_) return;
  ok_ = ok_ && sink_.write(buf_.view());
  buf_.clear();
}

bool RecordWriter::finish() {
  if (format_ == Format::Json) buf_.append(records_ == 0 ? "]\n" : "\n]\n");
  ok_ = ok_ && sink_.write(buf_.view());
  buf_.clear();
  return ok_;
}

}  // namespace dbf
