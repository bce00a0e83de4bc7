// The module's warning classes, one a kind, under udfdll.DBFWarning, so
// callers can filter them by what they say.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace udfdll {

enum class Warn : uint8_t {
  MendedHeader,     // the header was mended to read the file
  RenamedColumn,    // a duplicate field name was renamed
  UndecodableText,  // bytes the code page lacks
  Unrepresentable,  // values that are missing because no dtype holds them
  MissingMemo,      // no memo file where the table needs one
};

// Makes the classes and adds them to `m`.
void add_warning_classes(pybind11::module_& m);

// Warns with the class of `kind`, at the line that called the package;
// raises where a filter makes it an error.
void warn(Warn kind, const std::string& text);

}  // namespace udfdll
