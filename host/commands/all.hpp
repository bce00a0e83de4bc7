// Every udf command, in the order --help lists them: one file each here,
// and a row in all.cpp.
#pragma once

#include <span>

#include "host/cli/command.hpp"

namespace udf::host {

std::span<const Command* const> all_commands();

}  // namespace udf::host
