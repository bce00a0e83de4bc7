// ASCII text as udf's parsers and messages treat it (its case is
// dbf/ascii_case.hpp's): names, digits, the nearest of some names to a typo, a CSV field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace udf::host {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A name: a letter or _, then letters, digits and _.
inline bool is_name_start(char c) { return is_letter(c) || c == '_'; }
inline bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }

// One digit or more, and nothing else.
bool all_digits(std::string_view s);

// Levenshtein distance ignoring ASCII case.
std::size_t edit_distance(std::string_view a, std::string_view b);
// The candidate nearest to `word`, or "" when none is close enough to be a
// plausible typo.
std::string nearest_of(std::string_view word, const std::vector<std::string>& candidates);
// " (did you mean HINT?)", or "" for no hint.
std::string did_you_mean(std::string_view hint);

// RFC 4180: the text in double quotes, each quote doubled.
void append_csv_quoted(std::string& out, std::string_view text);

}  // namespace udf::host
