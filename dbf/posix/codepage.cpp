// The code page converter of the C library (POSIX iconv).
#include <iconv.h>

#include <cerrno>
#include <string>

#include "dbf/os.hpp"

namespace dbf::os {

struct Converter {
  iconv_t cd;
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
    case 10006:
      return "MACGREEK";
    case 20127:
      return "ASCII";
    case 65001:
      return "UTF-8";
    default:
      return number > 28590 && number < 28607 ? "ISO-8859-" + std::to_string(number - 28590)
                                              : "CP" + std::to_string(number);
  }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

ConverterPtr open_converter(std::string_view name, uint32_t number) {
  const iconv_t cd = iconv_open("UTF-8", iconv_name(name, number).c_str());
  // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open fails with (iconv_t)-1
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return ConverterPtr(new Converter{cd});
}

bool single_byte(Converter& c) {
  // A lead byte of a multi-byte code page is an incomplete character alone.
  for (int b = 0x80; b < 0x100; ++b) {
    char in = static_cast<char>(b);
    char buf[16];
    char* ip = &in;
    std::size_t il = 1;
    char* op = buf;
    std::size_t ol = sizeof buf;
    iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(c.cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) && errno == EINVAL) {
      return false;
    }
  }
  return true;
}

void to_utf8(Converter& c, std::string_view in, std::string& out) {
  iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): iconv's input is not const in POSIX
  char* ip = const_cast<char*>(in.data());
  std::size_t il = in.size();
  char buf[1024];
  while (il > 0) {
    char* op = buf;
    std::size_t ol = sizeof buf;
    const std::size_t r = iconv(c.cd, &ip, &il, &op, &ol);
    out.append(buf, static_cast<std::size_t>(op - buf));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += kReplacement;  // a byte the code page lacks, or a character cut short
      ++ip;
      --il;
      iconv(c.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
}

}  // namespace dbf::os
