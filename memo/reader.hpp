// ReadDBVFromPointer2Memo's reading: the memo of a field, through the
// runtime's work area and files; the decoding is memo/dbv.hpp's.
#pragma once

#include "udf/runtime.h"

namespace udf::memo {

// The memo text that the pointer in the field named field_name (outer
// spaces ignored) of area (NIL: the current area) locates in the .DBV file
// beside the table; the empty string when there is none; the file-error
// text when the DBV file does not open. Leaves the ANSI setting equal to the
// table's ANSI flag and puts the current area back.
RtUsual read_memo_of_field(const RtUsual* field_name, const RtUsual* area);

}  // namespace udf::memo
