#include "dbf/text_rows.hpp"

#include <algorithm>
#include <cstdlib>

namespace dbf {
namespace {

void append_utf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A JSON text at `at` of s: its members' parts one at a time.
class JsonScan {
 public:
  explicit JsonScan(std::string_view s) : s_(s) {}
  void blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r')) ++at_;
  }
  bool take(char c) {
    blanks();
    if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
    return false;
  }
  [[nodiscard]] bool ended() const { return at_ == s_.size(); }
  bool string(std::string& out) {
    if (!take('"')) return false;
    while (at_ < s_.size() && s_[at_] != '"') {
      const char c = s_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      static constexpr std::string_view kFrom = "\"\\/bfnrt";
      static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      if (const auto i = kFrom.find(e); i != std::string_view::npos) {
        out += kTo[i];
      } else if (e != 'u' || !unicode(out)) {
        return false;
      }
    }
    return take('"');
  }
  // A number, true, false or null: its text ("" for null).
  bool scalar(std::string& out) {
    blanks();
    for (const std::string_view word : {"true", "false", "null"}) {
      if (s_.substr(at_, word.size()) == word) {
        at_ += word.size();
        out = word == "null" ? "" : std::string(word);
        return true;
      }
    }
    const std::size_t from = at_;
    while (at_ < s_.size() &&
           std::string_view("+-.eE0123456789").find(s_[at_]) != std::string_view::npos) {
      ++at_;
    }
    out.assign(s_.substr(from, at_ - from));
    return at_ > from;
  }

 private:
  bool hex4(uint32_t& v) {
    if (at_ + 4 > s_.size()) return false;
    char* end = nullptr;
    const std::string h(s_.substr(at_, 4));
    v = static_cast<uint32_t>(std::strtoul(h.c_str(), &end, 16));
    at_ += 4;
    return end == h.c_str() + 4;
  }
  bool unicode(std::string& out) {
    uint32_t c = 0;
    if (!hex4(c)) return false;
    if (c >= 0xD800 && c < 0xDC00 && s_.substr(at_, 2) == "\\u") {
      at_ += 2;
      uint32_t low = 0;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(c, out);
    return true;
  }
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace

bool json_members(std::string_view line, std::vector<std::pair<std::string, std::string>>& out,
                  std::string& why) {
  out.clear();
  JsonScan scan(line);
  if (!scan.take('{')) return why = "the line is no JSON object", false;
  if (scan.take('}')) return true;
  do {
    std::pair<std::string, std::string> m;
    if (!scan.string(m.first) || !scan.take(':')) return why = "a member has no name", false;
    scan.blanks();
    if (!scan.string(m.second) && !scan.scalar(m.second)) {
      return why = "the value of " + m.first + " is no string, number, true, false or null", false;
    }
    out.push_back(std::move(m));
  } while (scan.take(','));
  if (!scan.take('}')) return why = "the object does not end", false;
  scan.blanks();
  return scan.ended() || (why = "text after the object", false);
}

TextRows::TextRows(std::FILE* in, Format format) : in_(in), format_(format) {
  if (format_ == Format::Csv) {
    std::vector<std::string> header;
    if (csv_row(header)) names_ = std::move(header);
  }
}

int TextRows::get() {
  // A block at a time: a call per byte of the file would cost more than the rest.
  if (pos_ == len_) {
    buf_.resize(kBlock);
    len_ = std::fread(buf_.data(), 1, buf_.size(), in_);
    pos_ = 0;
    if (len_ == 0) return EOF;
  }
  const auto c = static_cast<unsigned char>(buf_[pos_++]);
  if (c == '\n') ++at_line_;
  return c;
}

bool TextRows::fault(std::string what) {
  why_ = "line " + std::to_string(line_) + ": " + std::move(what);
  return false;
}

bool TextRows::next(std::vector<std::string>& values) {
  return format_ == Format::Csv ? csv_row(values) : json_row(values);
}

bool TextRows::csv_row(std::vector<std::string>& values) {
  values.clear();
  line_ = at_line_;
  int c = get();
  if (c == EOF) return false;
  std::string value;
  bool quoted = false;
  for (;; c = get()) {
    if (quoted) {
      if (c == EOF) return fault("a quoted value does not end");
      if (c == '"') {
        const int d = get();
        if (d != '"') {
          quoted = false;
          c = d;
        } else {
          value += '"';
          continue;
        }
      } else {
        value += static_cast<char>(c);
        continue;
      }
    }
    if (c == '"' && value.empty()) {
      quoted = true;
    } else if (c == ',') {
      values.push_back(std::move(value));
      value.clear();
    } else if (c == '\n' || c == EOF) {
      if (!value.empty() && value.back() == '\r') value.pop_back();
      values.push_back(std::move(value));
      break;
    } else {
      value += static_cast<char>(c);
    }
  }
  if (!names_.empty() && values.size() != names_.size()) {
    return fault(std::to_string(values.size()) + " values for " + std::to_string(names_.size()) +
                 " columns");
  }
  return true;
}

bool TextRows::json_row(std::vector<std::string>& values) {
  std::vector<std::pair<std::string, std::string>> members;
  for (;;) {
    text_.clear();
    line_ = at_line_;
    int c = get();
    if (c == EOF) return false;
    for (; c != '\n' && c != EOF; c = get()) text_ += static_cast<char>(c);
    if (text_.find_first_not_of(" \t\r") != std::string::npos) break;  // blank lines skipped
  }
  if (!json_members(text_, members, why_)) return fault(why_);
  values.assign(names_.size(), std::string());
  for (auto& [name, value] : members) {
    const auto it = std::find(names_.begin(), names_.end(), name);
    if (it == names_.end()) {
      names_.push_back(name);
      values.push_back(std::move(value));
    } else {
      values[static_cast<std::size_t>(it - names_.begin())] = std::move(value);
    }
  }
  return true;
}

}  // namespace dbf
