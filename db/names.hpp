// Column and table names as SQL identifiers: lower case (as PostgreSQL
// folds unquoted names), quoted only where a bare name would not do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace db {

// Whether a lower-case word is reserved in PostgreSQL or SQLite (either:
// one script may meet both).
bool is_keyword(std::string_view lower);

// `name` as an identifier: folded to lower case (ASCII) unless keep_case,
// then bare when it is a plain word ([a-z_][a-z0-9_]*, no keyword), else in
// double quotes with quotes doubled.
std::string identifier(std::string_view name, bool keep_case);

// An identifier's name as the catalog holds it: quotes taken off.
std::string unquoted(std::string_view identifier);

struct Names {
  std::vector<std::string> sql;    // identifiers, in the order given
  std::vector<std::string> notes;  // one line per name changed or quoted
};

// Identifiers for the columns `names` (UTF-8): as identifier() makes them,
// a name met again (in any case) renamed NAME_2, NAME_3, ..., an empty name
// called column_N (its position from 1).
Names column_names(std::vector<std::string> names, bool keep_case);

}  // namespace db
