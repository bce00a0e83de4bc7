// udfdll._udfdll: the extension under the udfdll package, which checks the
// arguments (udfdll/_options.py) and hands them here by name.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "dbf/describe.hpp"
#include "dbf/source_table.hpp"
#include "python/reader.hpp"
#include "python/sources.hpp"
#include "python/warnings.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace udfdll {
namespace {

std::optional<Opened> memo_of(const py::object& given) {
  if (given.is_none()) return std::nullopt;
  return open_source(given.cast<py::tuple>());
}

// The table of `source`, ("path" | "file" | "memory", what, display).
std::unique_ptr<TableReader> open_table(const py::tuple& source, const py::object& memo,
                                        const py::dict& options) {
  return std::make_unique<TableReader>(open_source(source), memo_of(memo), options_of(options));
}

// A table's fields as its header declares them, (name, type, width,
// decimals) each, and its whole records: what tells tables of one layout
// apart without planning a read.
py::tuple fields(const py::tuple& source) {
  Opened o = open_source(source);
  const dbf::TableFile t = open_or_raise(o);
  py::list out;
  for (const dbf::Field& f : t.header.fields) {
    out.append(py::make_tuple(py::bytes(f.name), std::string(1, f.type), f.width, f.decimals));
  }
  return py::make_tuple(py::tuple(out), t.whole_records);
}

py::object describe(const py::tuple& source, const std::string& encoding) {
  Opened o = open_source(source);
  dbf::TableFile t = open_or_raise(o);
  t.path = o.path;  // the .cpg and memo files are looked for beside it
  dbf::TableFacts facts;
  const bool ok = dbf::table_facts(t, encoding, facts);
  raise_source_error(o);
  if (!ok) throw py::value_error(o.display + ": cannot read the records");
  facts.path = o.display;
  auto names = dbf::TextDecoder::open(facts.code_page.name);
  if (!names) names = dbf::TextDecoder::raw();
  return py::module_::import("json").attr("loads")(dbf::describe_json(facts, *names));
}

// The runtime and UDF-DLL load with _udfdll_call, on the first call; a
// runtime that is not there is an OSError, as a library that is not.
py::object call(const py::str& name, const py::args& args) {
  py::module_ half;
  try {
    half = py::module_::import("_udfdll_call");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    PyErr_SetString(PyExc_OSError, py::str(e.value()).cast<std::string>().c_str());
    throw py::error_already_set();
  }
  return half.attr("call")(name, *args);
}

}  // namespace
}  // namespace udfdll

PYBIND11_MODULE(_udfdll, m) {
  using namespace udfdll;
  m.attr("__version__") = UDFDLL_VERSION;
  add_warning_classes(m);
  py::class_<TableReader>(m, "Table")
      .def_property_readonly("begin", &TableReader::begin)
      .def_property_readonly("end", &TableReader::end)
      .def_property_readonly("read_to", &TableReader::read_to)
      .def("read", &TableReader::read, "first"_a, "last"_a, "row0"_a, "limit"_a)
      .def("close", &TableReader::close);
  m.def("open", &open_table, "source"_a, "memo"_a, "options"_a);
  m.def("describe", &describe, "source"_a, "encoding"_a);
  m.def("fields", &fields, "source"_a);
  m.def("call", &call, "name"_a);
}
