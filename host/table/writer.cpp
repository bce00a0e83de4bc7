#include "host/table/writer.hpp"

namespace udf::table {
namespace {

constexpr std::size_t kFlushBytes = std::size_t{1} << 20;

bool csv_needs_quotes(std::string_view s) {
  return s.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

void append_csv_field(std::string_view s, std::string& out) {
  if (!csv_needs_quotes(s)) {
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

RecordWriter::RecordWriter(Format format, Sink& sink, const TextDecoder& decoder,
                           std::vector<std::string> names)
    : format_(format), sink_(sink), decoder_(decoder), names_(std::move(names)) {
  if (format_ == Format::Csv) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i > 0) buf_ += ',';
      append_csv_field(names_[i], buf_);
    }
    buf_ += "\r\n";
    return;
  }
  for (std::string& n : names_) {
    std::string quoted;
    append_json_string(n, quoted);
    n = quoted + ':';
  }
  if (format_ == Format::Json) buf_ += '[';
}

void RecordWriter::begin_record() {
  column_ = 0;
  if (format_ == Format::Csv) return;
  if (format_ == Format::Json) buf_ += records_ == 0 ? "\n" : ",\n";
  buf_ += '{';
}

void RecordWriter::value(const Value& v) {
  if (format_ == Format::Csv) {
    if (column_ > 0) buf_ += ',';
  } else {
    if (column_ > 0) buf_ += ',';
    buf_ += names_[column_];
  }
  ++column_;
  switch (v.kind) {
    case Kind::Null:
      if (format_ != Format::Csv) buf_ += "null";
      break;
    case Kind::Text:
      text(v.text);
      break;
    case Kind::Number:
    case Kind::Boolean:
      buf_ += v.text;
      break;
    default:  // dates and hex: ASCII
      if (format_ == Format::Csv) {
        buf_ += v.text;
      } else {
        buf_.append("\"").append(v.text).append("\"");
      }
  }
}

void RecordWriter::text(std::string_view bytes) {
  decoded_.clear();
  decoder_.append(bytes, decoded_);
  if (format_ == Format::Csv) {
    append_csv_field(decoded_, buf_);
  } else {
    append_json_string(decoded_, buf_);
  }
}

void RecordWriter::end_record() {
  ++records_;
  switch (format_) {
    case Format::Csv:
      buf_ += "\r\n";
      break;
    case Format::JsonLines:
      buf_ += "}\n";
      break;
    case Format::Json:
      buf_ += '}';
      break;
  }
  flush_if_full();
}

void RecordWriter::flush_if_full() {
  if (buf_.size() < kFlushBytes) return;
  ok_ = ok_ && sink_.write(buf_);
  buf_.clear();
}

bool RecordWriter::finish() {
  if (format_ == Format::Json) buf_ += records_ == 0 ? "]\n" : "\n]\n";
  ok_ = ok_ && sink_.write(buf_);
  buf_.clear();
  return ok_;
}

}  // namespace udf::table
