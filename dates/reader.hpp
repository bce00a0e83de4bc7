// UnPack3Bytes2Date's reading: the packed date in a field of the current
// record, read from the table file itself rather than the work area's copy
// of the record.
#pragma once

#include "udf/runtime.h"

namespace udf::dates {

// The date text of the field named field_name (outer spaces ignored) of
// area (NIL: the current area); the empty string when the area or the field
// is not there. The current area is put back.
RtUsual read_packed_field(const RtUsual* field_name, const RtUsual* area);

}  // namespace udf::dates
