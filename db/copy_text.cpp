#include "db/copy_text.hpp"

#include <cstdint>
#include <cstring>

namespace db {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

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

// How many bytes from the start are plain; eight at a time, as most text is.
std::size_t plain_run(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = kOnes * 0x80;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t x = 0;
    std::memcpy(&x, s.data() + i, 8);
    const uint64_t below_space = (x - kOnes * 0x20) & ~x & kHighs;
    const uint64_t y = x ^ (kOnes * uint64_t{'\\'});
    const uint64_t backslash = (y - kOnes) & ~y & kHighs;
    if (((x & kHighs) | below_space | backslash) != 0) break;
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

void append_escaped(std::string_view utf8, std::string& out) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const std::size_t j = i + plain_run(utf8.substr(i));
    out.append(utf8.data() + i, j - i);
    if (j == utf8.size()) break;
    if (!append_special(utf8[j], out)) out += utf8[j];
    i = j;
  }
}

// Bytes as bytea's hex input, its backslash escaped for COPY.
void append_bytea(std::string_view hex, std::string& out) { out.append("\\\\x").append(hex); }

}  // namespace

std::string script_head(const TableDef& t) {
  // Stop at the first error: the transaction then never commits.
  // The text is UTF-8 whatever the client's settings: the server converts
  // it into the database's encoding, or refuses what that lacks.
  return "\\set ON_ERROR_STOP on\nSET client_encoding = 'UTF8';\nBEGIN;\n" +
         drop_and_create(t, Dialect::Postgres) + "COPY " + copy_target(t) + " FROM stdin;\n";
}

std::string_view script_tail() { return "\\.\nCOMMIT;\n"; }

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
    : RowWriter(table.columns.size()), sink_(sink), decoder_(decoder), types_(table.types) {
  buf_ = script_head(table);
}

bool CopyScriptWriter::row(std::span<const dbf::Value> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) buf_ += '\t';
    value(values[i], i);
  }
  buf_ += '\n';
  return buf_.size() < kFlushBytes || flush();
}

void CopyScriptWriter::value(const dbf::Value& v, std::size_t column) {
  const SqlType t = types_[column];
  if (!fits(v, t, column)) {
    buf_ += "\\N";
    return;
  }
  if (t.base == Base::Bytes) {
    if (v.kind == dbf::Kind::Hex) {
      append_bytea(v.text, buf_);
    } else {
      std::string hex;
      dbf::hex_text(v.text, hex);
      append_bytea(hex, buf_);
    }
  } else if (v.kind == dbf::Kind::Text) {
    if (append_copy_text(decoder_, v.text, buf_) > 0) count_undecoded(column);
    if (v.text.find('\0') != std::string_view::npos) count_nul(column);
  } else if (t.base == Base::Integer || t.base == Base::Bigint) {
    // "12.00" or "1.5e10" in a whole-number column: fits() saw that it is one.
    buf_.append(v.exact && v.scale == 0 ? std::string(v.text) : std::to_string(*whole_number(v)));
  } else {
    buf_.append(v.text);  // numbers, truth, dates, hex: ASCII with nothing to escape
  }
}

bool CopyScriptWriter::flush() {
  ok_ = ok_ && sink_.write(buf_);
  buf_.clear();
  return ok_;
}

bool CopyScriptWriter::finish() {
  buf_.append(script_tail());
  return flush();
}

}  // namespace db
