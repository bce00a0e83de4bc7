// The code page converter of Windows: MultiByteToWideChar, then
// WideCharToMultiByte to UTF-8.
#include <windows.h>

#include <string>
#include <vector>

#include "host/table/codepage.hpp"

namespace udf::table::os {

struct Converter {
  UINT code_page;
};

void ConverterDeleter::operator()(Converter* c) const noexcept { delete c; }

ConverterPtr open_converter(std::string_view /*name*/, uint32_t number) {
  CPINFO info;
  if (number == 0 || GetCPInfo(number, &info) == 0) return nullptr;
  return ConverterPtr(new Converter{number});
}

bool single_byte(Converter& c) {
  CPINFO info;
  return GetCPInfo(c.code_page, &info) != 0 && info.MaxCharSize == 1;
}

void to_utf8(Converter& c, std::string_view in, std::string& out) {
  if (in.empty()) return;
  const int n = static_cast<int>(in.size());
  // Without MB_ERR_INVALID_CHARS a byte the code page lacks becomes U+FFFD
  // (or the code page's own default character).
  const int wide = MultiByteToWideChar(c.code_page, 0, in.data(), n, nullptr, 0);
  if (wide <= 0) {
    out += "\xEF\xBF\xBD";
    return;
  }
  std::vector<wchar_t> w(static_cast<std::size_t>(wide));
  MultiByteToWideChar(c.code_page, 0, in.data(), n, w.data(), wide);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data() + at, bytes, nullptr, nullptr);
}

}  // namespace udf::table::os
