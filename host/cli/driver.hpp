// What a command's row says it needs, provided once for every command: the
// table, the library, the output; then the command's steps in their place.
#pragma once

#include "host/cli/command.hpp"

namespace udf::host {

// Runs the parsed command `c` with what its row needs; the exit status.
int drive(const Command& c, const Runner& runner, Context& ctx, const CommonOptions& common);

}  // namespace udf::host
