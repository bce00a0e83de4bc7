// The export table: every function a host can reach, in one place. The
// initialisation registers the variable-argument ones from it by name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "udf/udf.h"

namespace udf::frame {

enum class ArgList : uint8_t { Variable, Fixed };

struct ExportInfo {
  std::string_view name;      // exported name, exactly as hosts spell it
  std::string_view registry;  // upper-case name in the runtime ("" for fixed)
  ArgList args;
  uint32_t params;  // declared parameter count
  RtTag result;     // NIL for the one that returns nothing
  RtDynFn dynamic;  // the entry the runtime calls (variable lists)
};

inline constexpr auto kExports = std::to_array<ExportInfo>({
    // text helpers
    {"dummy", "DUMMY", ArgList::Variable, 0, RT_LONG, &dummy},
    {"InsertUnderscore", "INSERTUNDERSCORE", ArgList::Variable, 1, RT_STRING, &InsertUnderscore},
    // hex string helpers
    {"UDF_GetReversedString", "", ArgList::Fixed, 1, RT_STRING, nullptr},
    {"UDF_Char2Hex", "", ArgList::Fixed, 1, RT_STRING, nullptr},
    {"UDF_Hex2Dec", "", ArgList::Fixed, 1, RT_LONG, nullptr},
    // hex and bit rendering, packed dates
    {"UDF_GetHexaAndBits", "", ArgList::Fixed, 2, RT_STRING, nullptr},
    {"_Bytes2Date", "_BYTES2DATE", ArgList::Variable, 1, RT_STRING, &_Bytes2Date},
    {"UnPackDate", "UNPACKDATE", ArgList::Variable, 1, RT_STRING, &UnPackDate},
    {"ATAD", "ATAD", ArgList::Variable, 1, RT_STRING, &ATAD},
    // table readers, memos and the fixed export
    {"UnPack3Bytes2Date", "UNPACK3BYTES2DATE", ArgList::Variable, 2, RT_STRING, &UnPack3Bytes2Date},
    {"ReadDBVFromPointer2Memo", "READDBVFROMPOINTER2MEMO", ArgList::Variable, 2, RT_STRING,
     &ReadDBVFromPointer2Memo},
    {"OpenDeceased", "OPENDECEASED", ArgList::Variable, 0, RT_NIL, &OpenDeceased},
    {"DBVConvertPointer", "", ArgList::Fixed, 1, RT_LONG, nullptr},
    {"MySplitPath", "", ArgList::Fixed, 5, RT_NIL, nullptr},
    // lifecycle
    {"__VODLLClassInit", "", ArgList::Fixed, 0, RT_NIL, nullptr},
});

}  // namespace udf::frame
