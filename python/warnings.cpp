#include "python/warnings.hpp"

#include <array>
#include <string_view>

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
std::string package_dir;  // the folder of the package's Python files, with its slash

// The stack level of the first frame outside the package: the caller's
// line, whichever of the package's functions warns.
int caller_level() {
  if (package_dir.empty()) {
    const auto file = pybind11::module_::import("udfdll").attr("__file__");
    package_dir = pybind11::module_::import("os.path").attr("dirname")(file).cast<std::string>();
    package_dir += '/';
  }
  int level = 1;
  PyFrameObject* frame = PyEval_GetFrame();
  Py_XINCREF(frame);
  while (frame != nullptr) {
    PyCodeObject* code = PyFrame_GetCode(frame);
    const char* file = PyUnicode_AsUTF8(code->co_filename);
    Py_DECREF(code);
    if (file == nullptr) {
      PyErr_Clear();
      break;
    }
    if (!std::string_view(file).starts_with(package_dir)) break;
    PyFrameObject* back = PyFrame_GetBack(frame);
    Py_DECREF(frame);
    frame = back;
    ++level;
  }
  Py_XDECREF(frame);
  return level;
}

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
  if (PyErr_WarnEx(classes[static_cast<std::size_t>(kind)], text.c_str(), caller_level()) < 0) {
    throw pybind11::error_already_set();
  }
}

}  // namespace udfdll
