// The code page converter of Windows: MultiByteToWideChar, then
// WideCharToMultiByte to UTF-8. Bytes the code page lacks become U+FFFD, as
// with iconv, not Windows' best-fit characters.
#include <windows.h>

#include <string>
#include <vector>

#include "dbf/os.hpp"

namespace dbf::os {

struct Converter {
  UINT code_page;
};

void ConverterDeleter::operator()(Converter* c) const noexcept { delete c; }

namespace {

// ISO-2022 and UTF-7: what a byte means hangs on the shifts before it.
bool stateful(UINT code_page) {
  return (code_page >= 50220 && code_page <= 50229) || (code_page >= 57002 && code_page <= 57011) ||
         code_page == 65000;
}

// The Windows code pages (874, 1250-1258) leave some bytes of 0x80-0x9F
// undefined; MultiByteToWideChar passes them through as the C1 control of
// the same value, where iconv refuses them.
bool passes_undefined_through(UINT code_page) {
  return code_page == 874 || (code_page >= 1250 && code_page <= 1258);
}

bool has_c1_control(const std::vector<wchar_t>& w) {
  for (const wchar_t c : w) {
    if (c >= 0x80 && c <= 0x9F) return true;
  }
  return false;
}

// The stateful code pages (ISO-2022, UTF-7) and Symbol take no flags at
// all: MultiByteToWideChar refuses MB_ERR_INVALID_CHARS for them, and puts
// U+FFFD for what they lack itself.
DWORD flags_for(UINT code_page) {
  return stateful(code_page) || code_page == 42 ? 0 : MB_ERR_INVALID_CHARS;
}

// Converts the whole of `in`, refusing what the code page lacks; false then.
bool convert(UINT code_page, std::string_view in, std::string& out) {
  const int n = static_cast<int>(in.size());
  const DWORD flags = flags_for(code_page);
  const int wide = MultiByteToWideChar(code_page, flags, in.data(), n, nullptr, 0);
  if (wide <= 0) return false;
  std::vector<wchar_t> w(static_cast<std::size_t>(wide));
  MultiByteToWideChar(code_page, flags, in.data(), n, w.data(), wide);
  if (passes_undefined_through(code_page) && has_c1_control(w)) return false;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, out.data() + at, bytes, nullptr, nullptr);
  return true;
}

}  // namespace

ConverterPtr open_converter(std::string_view /*name*/, uint32_t number) {
  if (number == 0 || IsValidCodePage(number) == 0) return nullptr;
  return ConverterPtr(new Converter{number});
}

bool single_byte(Converter& c) {
  CPINFO info;
  return !stateful(c.code_page) && GetCPInfo(c.code_page, &info) != 0 && info.MaxCharSize == 1;
}

void to_utf8(Converter& c, std::string_view in, std::string& out) {
  if (in.empty() || convert(c.code_page, in, out)) return;
  // Character by character, as iconv goes: what does not convert, a lead
  // byte without its second byte included, becomes U+FFFD.
  for (std::size_t i = 0; i < in.size();) {
    const bool lead = IsDBCSLeadByteEx(c.code_page, static_cast<BYTE>(in[i])) != 0;
    const std::size_t n = lead && i + 1 < in.size() ? 2 : 1;
    if (!convert(c.code_page, in.substr(i, n), out)) out += kReplacement;
    i += n;
  }
}

}  // namespace dbf::os
