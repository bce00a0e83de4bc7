#include "python/warnings.hpp"

#include <array>

namespace udfdll {
namespace {

struct Class {
  const char* name;
  const char* doc;
};

constexpr std::array<Class, 5> kClasses{{
    {"MendedHeaderWarning", "The header disagreed with the file and was mended to read it."},
    {"RenamedColumnWarning", "Fields of one name: the later ones were renamed."},
    {"UndecodableTextWarning", "Text held bytes its code page lacks: read as U+FFFD."},
    {"UnrepresentableValueWarning",
     "Values no value of their type, or past their dtype's range: missing."},
    {"MissingMemoWarning", "The memo file the table needs is not there: its memos are missing."},
}};

std::array<PyObject*, kClasses.size()> classes{};

}  // namespace

void add_warning_classes(pybind11::module_& m) {
  PyObject* base = PyErr_NewExceptionWithDoc(
      "udfdll.DBFWarning", "What reading a DBF table warns of.", PyExc_UserWarning, nullptr);
  if (base == nullptr) throw pybind11::error_already_set();
  m.add_object("DBFWarning", pybind11::handle(base));
  for (std::size_t i = 0; i < kClasses.size(); ++i) {
    const std::string name = std::string("udfdll.") + kClasses[i].name;
    classes[i] = PyErr_NewExceptionWithDoc(name.c_str(), kClasses[i].doc, base, nullptr);
    if (classes[i] == nullptr) throw pybind11::error_already_set();
    m.add_object(kClasses[i].name, pybind11::handle(classes[i]));
  }
}

void warn(Warn kind, const std::string& text) {
  // Level 3: the caller of read_table, past the package's own frame.
  if (PyErr_WarnEx(classes[static_cast<std::size_t>(kind)], text.c_str(), 3) < 0) {
    throw pybind11::error_already_set();
  }
}

}  // namespace udfdll
