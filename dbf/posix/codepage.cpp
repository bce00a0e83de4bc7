// The code page converter of the C library (POSIX iconv).
#include <iconv.h>

#include <cerrno>
#include <string>

#include "dbf/os.hpp"

namespace dbf::os {

struct Converter {
  iconv_t cd;
  std::string from;     // iconv's name of the code page
  bool sticky = false;  // keeps state through a reset: opened afresh for each text
};

void ConverterDeleter::operator()(Converter* c) const noexcept {
  iconv_close(c->cd);
  delete c;
}

namespace {

// iconv's name for a code page number: the Mac ones have names of their own.
std::string iconv_name(std::string_view name, uint32_t number) {
  switch (number) {
    case 0:
      return std::string(name);
    case 10000:
      return "MACINTOSH";
    case 10007:
      return "MAC-CYRILLIC";
    case 10029:
      return "MAC-CENTRALEUROPE";
    case 20127:
      return "ASCII";
    case 50220:
      return "ISO-2022-JP";
    case 65000:
      return "UTF-7";
    case 65001:
      return "UTF-8";
    default:
      return number > 28590 && number < 28607 ? "ISO-8859-" + std::to_string(number - 28590)
                                              : "CP" + std::to_string(number);
  }
}

iconv_t open_cd(const std::string& from) { return iconv_open("UTF-8", from.c_str()); }

// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open fails with (iconv_t)-1
bool failed(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

void reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// Writes out what the converter holds back and returns it to its initial
// state: glibc keeps a letter of 1255, 1258 or TCVN back until it knows no
// combining mark follows.
void flush(iconv_t cd, std::string& out) {
  char buf[64];
  char* op = buf;
  std::size_t ol = sizeof buf;
  iconv(cd, nullptr, nullptr, &op, &ol);
  out.append(buf, static_cast<std::size_t>(op - buf));
}

// All of `in` from the state the converter is in, to the end of the text.
void convert(iconv_t cd, std::string_view in, std::string& out) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): iconv's input is not const in POSIX
  char* ip = const_cast<char*>(in.data());
  std::size_t il = in.size();
  char buf[1024];
  while (il > 0) {
    char* op = buf;
    std::size_t ol = sizeof buf;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, static_cast<std::size_t>(op - buf));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      flush(cd, out);
      out += kReplacement;  // a byte the code page lacks, or a character cut short
      ++ip;
      --il;
    }
  }
  flush(cd, out);
}

// Whether a byte-order mark's byte order outlives a reset, as glibc's
// UTF-16 and UTF-32 keep it: then one text's mark would turn the next.
bool keeps_state(iconv_t cd) {
  static constexpr std::string_view kMarks[] = {
      {"\xFE\xFF", 2}, {"\xFF\xFE", 2}, {"\0\0\xFE\xFF", 4}, {"\xFF\xFE\0\0", 4}};
  static constexpr std::string_view kProbe{"\x05\xE9\0\0\x05\xE9\0\0", 8};
  std::string fresh;
  convert(cd, kProbe, fresh);
  for (const std::string_view mark : kMarks) {
    std::string ignored;
    std::string again;
    reset(cd);
    convert(cd, mark, ignored);
    reset(cd);
    convert(cd, kProbe, again);
    if (again != fresh) return true;
  }
  return false;
}

}  // namespace

ConverterPtr open_converter(std::string_view name, uint32_t number) {
  std::string from = iconv_name(name, number);
  const iconv_t cd = open_cd(from);
  if (failed(cd)) return nullptr;
  ConverterPtr c(new Converter{cd, std::move(from)});
  c->sticky = keeps_state(cd);
  if (c->sticky) {
    const iconv_t fresh = open_cd(c->from);
    if (failed(fresh)) return nullptr;
    iconv_close(c->cd);
    c->cd = fresh;
  }
  return c;
}

bool single_byte(Converter& c) {
  // A lead byte of a multi-byte code page is incomplete alone, and so is a
  // stateful one's escape (ISO-2022's ESC, UTF-7's +); a shift gives nothing.
  for (int b = 0; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    char buf[16];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    reset(c.cd);
    if (iconv(c.cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
      if (errno == EINVAL) return false;
      continue;  // a byte the code page lacks
    }
    iconv(c.cd, nullptr, nullptr, &op, &ol);
    if (op == buf) return false;
  }
  return true;
}

void to_utf8(Converter& c, std::string_view in, std::string& out) {
  if (c.sticky) {
    const iconv_t fresh = open_cd(c.from);
    if (!failed(fresh)) {
      iconv_close(c.cd);
      c.cd = fresh;
    }
  }
  reset(c.cd);
  convert(c.cd, in, out);
}

}  // namespace dbf::os
