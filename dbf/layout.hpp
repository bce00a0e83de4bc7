// The DBF file layout, once: every reader and writer of tables here takes
// its sizes, offsets, marks and tables of codes from this file.
//
//   header      32 fixed bytes, then one 32-byte descriptor per field,
//               then the terminator 0x0D (header_size counts them all)
//   records     record_size bytes each: the deletion flag, then the fields
//               in descriptor order, each `width` bytes
//   end         an optional end-of-file byte 0x1A
//
// Level-7 tables (version bits 0-2 equal to 4) put 68 bytes before the
// descriptors and make each 48 bytes (namespace level7).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dbf {

inline constexpr std::size_t kFixedHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kMaxHeaderBytes = 0x10000;  // header_size is 16 bits
inline constexpr uint8_t kTerminator = 0x0D;             // ends the descriptors
// Some writers end them with a line feed instead; taken only in the
// terminator's place by header_size, where nothing else can sit.
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kDeletedFlag = '*';  // the first byte of a deleted record
inline constexpr uint8_t kLiveFlag = ' ';     // ... and of any other
inline constexpr uint8_t kEndOfFile = 0x1A;

// The header size of a table of `fields` fields: record 1 starts there.
constexpr std::size_t header_size_for(std::size_t fields) noexcept {
  return kFixedHeaderSize + kDescriptorSize * fields + 1;
}

// Offsets in the fixed header; numbers are little-endian.
namespace header_at {
inline constexpr std::size_t kVersion = 0;
inline constexpr std::size_t kYear = 1;  // of the last update, since 1900
inline constexpr std::size_t kMonth = 2;
inline constexpr std::size_t kDay = 3;
inline constexpr std::size_t kRecords = 4;      // 32 bits
inline constexpr std::size_t kHeaderSize = 8;   // 16 bits
inline constexpr std::size_t kRecordSize = 10;  // 16 bits
inline constexpr std::size_t kLanguageDriver = 29;
}  // namespace header_at

// Offsets in a field descriptor.
namespace descriptor_at {
inline constexpr std::size_t kName = 0;  // 11 bytes, NUL-padded
inline constexpr std::size_t kType = 11;
inline constexpr std::size_t kWidth = 16;
inline constexpr std::size_t kDecimals = 17;
inline constexpr std::size_t kFlags = 18;  // Visual FoxPro's; reserved elsewhere
}  // namespace descriptor_at
inline constexpr std::size_t kNameBytes = 11;
inline constexpr std::size_t kMaxNameLength = 10;  // a NUL always follows

// The level-7 header: the fixed part, the language driver's name, then
// descriptors of 48 bytes (a 32-byte name, type, width, decimals).
namespace level7 {
inline constexpr uint8_t kVersionBits = 0x04;  // the version byte & 0x07
inline constexpr std::size_t kFixedHeaderSize = 68;
inline constexpr std::size_t kDriverName = 32;  // 32 bytes, NUL-padded
inline constexpr std::size_t kDescriptorSize = 48;
inline constexpr std::size_t kNameBytes = 32;
inline constexpr std::size_t kType = 32;
inline constexpr std::size_t kWidth = 33;
inline constexpr std::size_t kDecimals = 34;
inline constexpr std::string_view kDialect = "dBASE 7, no memo";
}  // namespace level7

// The version byte: which program family wrote the table.
struct Dialect {
  uint8_t version;
  std::string_view name;
};
inline constexpr std::array<Dialect, 17> kDialects{{
    {0x02, "FoxBASE"},
    {0x03, "dBASE III, no memo"},
    {0x04, "dBASE IV or 5, no memo"},
    {0x05, "dBASE 5, no memo"},
    {0x30, "Visual FoxPro"},
    {0x31, "Visual FoxPro, with autoincrement"},
    {0x32, "Visual FoxPro, with varchar or varbinary"},
    {0x43, "dBASE IV SQL table, no memo"},
    {0x63, "dBASE IV SQL system file, no memo"},
    {0x7B, "dBASE IV, with memo"},
    {0x83, "dBASE III, with memo"},
    {0x8B, "dBASE IV, with memo"},
    {0x8C, "dBASE 7, with memo"},
    {0x8E, "dBASE IV, with SQL table"},
    {0xCB, "dBASE IV SQL table, with memo"},
    {0xF5, "FoxPro 2, with memo"},
    {0xFB, "FoxBASE, with memo"},
}};
// The versions whose descriptors hold field flags (field_flags below).
constexpr bool is_visual_foxpro(uint8_t version) noexcept {
  return version == 0x30 || version == 0x31 || version == 0x32;
}
inline constexpr uint8_t kDbase3 = 0x03;  // no memo file of its own
inline constexpr uint8_t kDbase3Memo = 0x83;

// Visual FoxPro's field flags, and its hidden system field of null flags:
// one bit for each field that may be null, in field order from bit 0 of its
// first byte; a varchar or varbinary (V, Q) field takes one before that,
// set when its value is shorter than the field and its length is in the
// field's last byte.
namespace field_flags {
inline constexpr uint8_t kSystem = 0x01;  // hidden from the user
inline constexpr uint8_t kNullable = 0x02;
}  // namespace field_flags
inline constexpr char kNullFlagsType = '0';

// The language-driver byte: the code page of the table's text, as the
// writers of dBASE, FoxPro and their heirs set it.
struct LanguageDriver {
  uint8_t byte;
  uint16_t code_page;
  std::string_view name;
};
inline constexpr LanguageDriver kLanguageDrivers[] = {
    {0x01, 437, "U.S. MS-DOS"},
    {0x02, 850, "International MS-DOS"},
    {0x03, 1252, "Windows ANSI"},
    {0x04, 10000, "Standard Macintosh"},
    {0x08, 865, "Danish OEM"},
    {0x09, 437, "Dutch OEM"},
    {0x0A, 850, "Dutch OEM (secondary)"},
    {0x0B, 437, "Finnish OEM"},
    {0x0D, 437, "French OEM"},
    {0x0E, 850, "French OEM (secondary)"},
    {0x0F, 437, "German OEM"},
    {0x10, 850, "German OEM (secondary)"},
    {0x11, 437, "Italian OEM"},
    {0x12, 850, "Italian OEM (secondary)"},
    {0x13, 932, "Japanese Shift-JIS"},
    {0x14, 850, "Spanish OEM (secondary)"},
    {0x15, 437, "Swedish OEM"},
    {0x16, 850, "Swedish OEM (secondary)"},
    {0x17, 865, "Norwegian OEM"},
    {0x18, 437, "Spanish OEM"},
    {0x19, 437, "English OEM (Britain)"},
    {0x1A, 850, "English OEM (Britain) (secondary)"},
    {0x1B, 437, "English OEM (U.S.)"},
    {0x1C, 863, "French OEM (Canada)"},
    {0x1D, 850, "French OEM (secondary)"},
    {0x1F, 852, "Czech OEM"},
    {0x22, 852, "Hungarian OEM"},
    {0x23, 852, "Polish OEM"},
    {0x24, 860, "Portuguese OEM"},
    {0x25, 850, "Portuguese OEM (secondary)"},
    {0x26, 866, "Russian OEM"},
    {0x37, 850, "English OEM (U.S.) (secondary)"},
    {0x40, 852, "Romanian OEM"},
    {0x4D, 936, "Chinese GBK (PRC)"},
    {0x4E, 949, "Korean (ANSI/OEM)"},
    {0x4F, 950, "Chinese Big 5 (Taiwan)"},
    {0x50, 874, "Thai (ANSI/OEM)"},
    {0x57, 1252, "ANSI"},
    {0x58, 1252, "Western European ANSI"},
    {0x59, 1252, "Spanish ANSI"},
    {0x64, 852, "Eastern European MS-DOS"},
    {0x65, 866, "Russian MS-DOS"},
    {0x66, 865, "Nordic MS-DOS"},
    {0x67, 861, "Icelandic MS-DOS"},
    {0x6A, 737, "Greek MS-DOS (437G)"},
    {0x6B, 857, "Turkish MS-DOS"},
    {0x78, 950, "Traditional Chinese Windows"},
    {0x79, 949, "Korean Windows"},
    {0x7A, 936, "Chinese Simplified Windows"},
    {0x7B, 932, "Japanese Windows"},
    {0x7C, 874, "Thai Windows"},
    {0x7D, 1255, "Hebrew Windows"},
    {0x7E, 1256, "Arabic Windows"},
    {0x96, 10007, "Russian Macintosh"},
    {0x97, 10029, "Eastern European Macintosh"},
    {0x98, 10006, "Greek Macintosh"},
    {0xC8, 1250, "Eastern European Windows"},
    {0xC9, 1251, "Russian Windows"},
    {0xCA, 1254, "Turkish Windows"},
    {0xCB, 1253, "Greek Windows"},
};
// A table that names no code page is read as OEM text.
inline constexpr uint16_t kDefaultCodePage = 437;

// Whether the driver byte names a Windows (ANSI) code page, as the runtime
// reads it; 0xCC, Baltic Windows, included.
constexpr bool is_ansi_driver(uint8_t driver) noexcept {
  return driver == 0x03 || driver == 0x57 || driver == 0x58 || driver == 0x59 ||
         (driver >= 0x78 && driver <= 0x7E) || (driver >= 0xC8 && driver <= 0xCC);
}

// The memo files that may sit beside a table: its name with one of these
// extensions, in any case. DBV is the application's own.
inline constexpr std::string_view kDbvExtension = ".DBV";
inline constexpr std::string_view kDbtExtension = ".DBT";  // dBASE
inline constexpr std::string_view kFptExtension = ".FPT";  // FoxPro
inline constexpr std::array<std::string_view, 4> kMemoExtensions = {kDbtExtension, kFptExtension,
                                                                    kDbvExtension, ".SMT"};
// The file beside a table that names its code page, as shapefile writers
// leave it.
inline constexpr std::string_view kCpgExtension = ".CPG";

}  // namespace dbf
