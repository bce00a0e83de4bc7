// Several tables in one run: the operands made a list, each table named
// after its file, run one by one, the failures named and summed up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace udf::host {

// The tables the operands name: a folder's .dbf files (by name), a file as
// itself, then the lines of FROM; "" or why not.
std::string expand_tables(const std::vector<std::string>& operands, const std::string& from,
                          std::vector<std::string>& out);

// Each table's name: its file's stem in lower case; a name met before (in
// any case) gets _2, _3, ..., with a warning.
std::vector<std::string> table_names(const std::vector<std::string>& tables);

// Runs `one` on each table with its name, all of them whatever fails; the
// last line sums up. 0 when all loaded, else 1.
int run_tables(const std::vector<std::string>& tables,
               const std::function<int(const std::string& table, const std::string& name)>& one);

}  // namespace udf::host
