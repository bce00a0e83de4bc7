// The shell's DISPLAY: the table and the record of the current work area,
// values written as literals.
#pragma once

#include <cstdio>
#include <string_view>
#include <vector>

#include "host/library/work_areas.hpp"

namespace udf::host {

// The structure of the table in the current area, under `title`.
void print_structure(std::FILE* out, std::string_view title);
// The current record field by field.
void print_record(std::FILE* out, const std::vector<FieldInfo>& fields);

}  // namespace udf::host
