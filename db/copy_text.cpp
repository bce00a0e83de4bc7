#include "db/copy_text.hpp"

#include <cstdint>
#include <cstring>

namespace db {
namespace {

constexpr uint32_t kLacks = 1U << 31;
constexpr std::size_t kMaxUnit = 3;  // COPY text bytes of one byte at most

char* put(char* p, std::string_view s) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// The escape of a byte COPY's text format cannot hold as it is; 0 for none.
char escape_of(char c) {
  switch (c) {
    case '\\':
      return '\\';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

// ASCII that goes out as it is: most text, copied in runs.
bool plain(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b >= 0x20 && b < 0x80 && c != '\\';
}

// Whether eight bytes are all plain.
bool plain_word(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = kOnes * 0x80;
  const uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
  const uint64_t y = x ^ (kOnes * uint64_t{'\\'});
  const uint64_t backslash = (y - kOnes) & ~y & kHighs;
  return ((x & kHighs) | below_space | backslash) == 0;
}

// How many bytes from the start are plain; eight at a time, as most text is.
std::size_t plain_run(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, s.data() + i, 8);
    if (!plain_word(x)) break;
  }
  while (i < s.size() && plain(s[i])) ++i;
  return i;
}

// One byte that is not plain, escaped or (NUL) left out; false for one
// past ASCII, which is the caller's.
bool append_special(char c, std::string& out) {
  if (static_cast<uint8_t>(c) >= 0x80) return false;
  if (const char e = escape_of(c); e != 0) {
    out += '\\';
    out += e;
  } else if (c != '\0') {
    out += c;
  }
  return true;
}

// Byte b's COPY text as a unit of the writer's table (its escape, nothing
// for NUL, else its UTF-8); 0 where it is longer than a unit holds.
uint32_t unit_of(const dbf::TextDecoder& decoder, uint8_t b) {
  std::string text;
  if (b < 0x80) {
    append_special(static_cast<char>(b), text);
  } else {
    text.assign(decoder.mapped(b), decoder.mapped_length(b));
  }
  if (text.size() > kMaxUnit) return 0;
  auto unit = static_cast<uint32_t>(text.size()) << 24;
  for (std::size_t k = 0; k < text.size(); ++k) {
    unit |= uint32_t{static_cast<uint8_t>(text[k])} << (8 * k);
  }
  return unit | (decoder.lacks(b) ? kLacks : 0);
}

void append_escaped(std::string_view utf8, std::string& out) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const std::size_t j = i + plain_run(utf8.substr(i));
    out.append(utf8.data() + i, j - i);
    if (j == utf8.size()) break;
    if (!append_special(utf8[j], out)) out += utf8[j];
    i = j;
  }
}

}  // namespace

std::string script_head(const TableDef& t) {
  // Stop at the first error: the transaction then never commits.
  // The text is UTF-8 whatever the client's settings: the server converts
  // it into the database's encoding, or refuses what that lacks.
  return "\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\nBEGIN;\n" +
         drop_and_create(t, Dialect::Postgres) + "COPY " + copy_target(t) + " FROM stdin;\n";
}

std::string script_tail(const TableDef& t) {
  return "\\.\n" + (t.upsert ? upsert_from_staging(t) : std::string()) + "COMMIT;\n";
}

std::size_t append_copy_text(const dbf::TextDecoder& decoder, std::string_view bytes,
                             std::string& out) {
  if (decoder.byte_by_byte()) {
    std::size_t lacking = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t j = i + plain_run(bytes.substr(i));
      out.append(bytes.data() + i, j - i);
      if (j == bytes.size()) break;
      const auto b = static_cast<uint8_t>(bytes[j]);
      if (!append_special(bytes[j], out)) {
        lacking += decoder.lacks(b) ? 1 : 0;
        out.append(decoder.mapped(b), decoder.mapped_length(b));
      }
      i = j;
    }
    return lacking;
  }
  std::string utf8;
  const std::size_t lacking = decoder.append(bytes, utf8);
  append_escaped(utf8, out);
  return lacking;
}

CopyScriptWriter::CopyScriptWriter(dbf::Sink& sink, const dbf::TextDecoder& decoder,
                                   const TableDef& table)
    : RowWriter(table.columns.size()),
      sink_(sink),
      decoder_(decoder),
      types_(table.types),
      tail_(script_tail(table)) {
  // Room for a full block and a long row past it, made once.
  buf_.room(flush_bytes_ + (std::size_t{1} << 16));
  buf_.append(script_head(table));
  by_units_ = decoder_.byte_by_byte();
  for (int b = 0; b < 256 && by_units_; ++b) {
    units_[b] = unit_of(decoder_, static_cast<uint8_t>(b));
    // NUL alone has no text: every other byte has some, or is too long.
    by_units_ = b == 0 || units_[b] != 0;
  }
}

// Room for the whole row made once, each value written straight into it.
bool CopyScriptWriter::row(std::span<const dbf::Value> values) {
  row_most_ = 1;
  for (const dbf::Value& v : values) {
    row_most_ += dbf::TextDecoder::kMaxGrowth * v.text.size() + 8;
  }
  char* p = buf_.room(row_most_);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) *p++ = '\t';
    p = value(values[i], i, p);
  }
  *p++ = '\n';
  buf_.keep(p);
  return buf_.size() < flush_bytes_ || flush();
}

char* CopyScriptWriter::value(const dbf::Value& v, std::size_t column, char* p) {
  const SqlType t = types_[column];
  if (!fits(v, t, column)) return put(p, "\\N");
  if (t.base == Base::Bytes) {
    p = put(p, "\\\\x");
    if (v.kind == dbf::Kind::Hex) return put(p, v.text);
    scratch_.clear();
    dbf::hex_text(v.text, scratch_);
    return put(p, scratch_);
  }
  if (v.kind != dbf::Kind::Text) {
    // "12.00" or "1.5e10" in a whole-number column: fits() saw that it is one.
    if ((t.base == Base::Integer || t.base == Base::Bigint) && !(v.exact && v.scale == 0)) {
      return put(p, std::to_string(*whole_number(v)));
    }
    return put(p, v.text);  // ASCII with nothing to escape
  }
  if (v.text.find('\0') != std::string_view::npos) count_nul(column);
  if (by_units_) return text(v.text, column, p);
  scratch_.clear();
  if (append_copy_text(decoder_, v.text, scratch_) > 0) count_undecoded(column);
  buf_.keep(p);
  buf_.append(scratch_);
  return buf_.room(row_most_);
}

// Plain words as they are, other bytes through the table.
char* CopyScriptWriter::text(std::string_view bytes, std::size_t column, char* p) {
  uint32_t lacking = 0;
  const char* s = bytes.data();
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, s + i, 8);
    if (plain_word(x)) {
      std::memcpy(p, &x, 8);
      p += 8;
    } else {
      p = by_units(s + i, 8, p, lacking);
    }
  }
  p = by_units(s + i, n - i, p, lacking);
  if (lacking != 0) count_undecoded(column);
  return p;
}

char* CopyScriptWriter::by_units(const char* s, std::size_t n, char* p, uint32_t& lacking) const {
  for (std::size_t k = 0; k < n; ++k) {
    const uint32_t unit = units_[static_cast<uint8_t>(s[k])];
    std::memcpy(p, &unit, 4);
    p += (unit >> 24) & 0x7F;
    lacking |= unit & kLacks;
  }
  return p;
}

bool CopyScriptWriter::flush() {
  ok_ = ok_ && sink_.write(buf_.view());
  buf_.clear();
  return ok_;
}

bool CopyScriptWriter::finish() {
  buf_.append(tail_);
  return flush();
}

}  // namespace db
