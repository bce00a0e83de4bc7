// udf struct: a table's header as a maintainer reads it.
#pragma once

#include <string>

#include "host/commands.hpp"

namespace udf::host {

// Prints the table's dialect, last update, code page (`encoding` when not
// empty) and what chose it, record counts, sizes, memo files and fields, as
// text or as one JSON object.
int show_structure(Context& ctx, const std::string& path, bool json, const std::string& encoding);

}  // namespace udf::host
