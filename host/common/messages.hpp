// The lines udf writes on stderr: each one whole, after what stdout holds,
// with bytes that are not text shown as \xNN.
#pragma once

#include <string>
#include <string_view>

namespace udf::host {

// The text with every byte that is neither printable nor part of UTF-8
// text shown as \xNN (a tab as \t); line breaks stay.
std::string escaped(std::string_view text);

// Writes stdout's pending bytes before a line goes to stderr, so the two
// interleave as they happened; the text is escaped.
void error_line(std::string_view text);

// "udf: FILE: what"; returns kExitBadInput.
int bad_input(std::string_view file, std::string_view what);

// "udf: MESSAGE" and where to read more; returns kExitUsage.
int usage_error(std::string_view message, std::string_view command);

// What the last bad_input or usage_error said, forgotten once taken: for
// a summary of several runs.
std::string take_last_reason();

}  // namespace udf::host
