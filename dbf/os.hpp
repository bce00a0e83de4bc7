// The DBF library's one seam to the operating system: code page
// conversion, memory for large blocks, 64-bit positions in stdio streams.
// dbf/posix/ and dbf/windows/ each define all of it, one file per topic;
// nothing else in the library asks which system it runs on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace dbf::os {

// ---- code pages (codepage.cpp) ----
// What stands for bytes that do not convert: U+FFFD in UTF-8.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Converter;
struct ConverterDeleter {
  void operator()(Converter* c) const noexcept;
};
using ConverterPtr = std::unique_ptr<Converter, ConverterDeleter>;

// The system's converter from a code page (by name, or by number when not
// 0) to UTF-8; null when the system does not know it.
ConverterPtr open_converter(std::string_view name, uint32_t number);
// Whether every byte alone is one character of the code page, with no
// state carried to the next (no lead bytes, no shifts).
bool single_byte(Converter& c);
// Appends `in` as UTF-8, from the code page's initial state to its end;
// bytes that do not convert become U+FFFD.
void to_utf8(Converter& c, std::string_view in, std::string& out);

// ---- memory (memory.cpp) ----
// How large to make a block: larger where the system maps huge pages on
// request, since each first touch of a page costs a fault.
std::size_t preferred_block_bytes();
// At least `bytes` of mapped memory, with the size mapped in `mapped`; or
// nullptr, when the block should come from the heap instead.
char* map_block(std::size_t bytes, std::size_t& mapped);
void unmap_block(char* data, std::size_t mapped) noexcept;

// ---- files (files.cpp) ----
// fseek and ftell with 64-bit offsets: seek gives true on success, tell -1
// on failure.
bool seek(std::FILE* f, int64_t at, int whence);
int64_t tell(std::FILE* f);

}  // namespace dbf::os
