// udfdll: DBF tables straight into pandas, through the DBF library.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <limits>

#include "dbf/describe.hpp"
#include "python/docs.hpp"
#include "python/reader.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace udfdll {
namespace {

std::optional<int64_t> optional_int(const py::object& o) {
  if (o.is_none()) return std::nullopt;
  return o.cast<int64_t>();
}

std::vector<std::string> names_of(const py::object& o) {
  if (o.is_none()) return {};
  if (py::isinstance<py::str>(o)) return {o.cast<std::string>()};
  return o.cast<std::vector<std::string>>();
}

Options options_of(const py::object& columns, const py::object& dates, const py::object& memos,
                   const std::string& deleted, const py::object& encoding, const py::object& start,
                   const py::object& stop, bool recno, const py::object& categories,
                   const std::string& currency) {
  Options o;
  if (!columns.is_none()) o.columns = names_of(columns);
  o.dates = names_of(dates);
  o.memos = names_of(memos);
  o.deleted = deleted;
  if (!encoding.is_none()) o.encoding = encoding.cast<std::string>();
  o.start = optional_int(start);
  o.stop = optional_int(stop);
  o.recno = recno;
  o.categories = categories;
  o.currency = currency;
  return o;
}

std::string fspath(const py::object& path) {
  return py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
}

// The records of a table a chunk at a time; the table stays open between.
class Chunks {
 public:
  Chunks(const std::string& path, const Options& o, int64_t chunksize)
      : reader_(path, o), at_(reader_.begin()) {
    if (chunksize <= 0) throw py::value_error("chunksize must be positive");
    size_ =
        static_cast<uint32_t>(std::min<int64_t>(chunksize, std::numeric_limits<uint32_t>::max()));
  }
  py::object next() {
    // Chunks of records in the file: a chunk holds at most chunksize rows,
    // fewer where deleted records are left out; empty ones are not given.
    while (at_ < reader_.end()) {
      const uint32_t last = at_ + std::min(size_, reader_.end() - at_);
      py::object frame = reader_.read(at_, last);
      at_ = last;
      if (py::len(frame) > 0) return frame;
    }
    throw py::stop_iteration();
  }

 private:
  TableReader reader_;
  uint32_t at_;
  uint32_t size_ = 0;
};

py::object describe(const py::object& path, const py::object& encoding) {
  dbf::TableFile t = open_or_raise(fspath(path));
  dbf::TableFacts facts;
  const std::string named = encoding.is_none() ? "" : encoding.cast<std::string>();
  if (!dbf::table_facts(t, named, facts))
    throw py::value_error(t.path + ": cannot read the records");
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

PYBIND11_MODULE(udfdll, m) {
  using namespace udfdll;
  m.doc() = kModuleDoc;
  m.def(
      "read_table",
      [](const py::object& path, const py::object& columns, const py::object& dates,
         const py::object& memos, const std::string& deleted, const py::object& encoding,
         const py::object& start, const py::object& stop, bool recno, const py::object& categories,
         const std::string& currency) {
        const Options o = options_of(columns, dates, memos, deleted, encoding, start, stop, recno,
                                     categories, currency);
        TableReader reader(fspath(path), o);
        return reader.read(reader.begin(), reader.end());
      },
      "path"_a, "columns"_a = py::none(), "dates"_a = py::none(), "memos"_a = py::none(),
      "deleted"_a = "skip", "encoding"_a = py::none(), "start"_a = py::none(),
      "stop"_a = py::none(), "recno"_a = false, "categories"_a = py::none(), "currency"_a = "float",
      kReadTableDoc);
  py::class_<Chunks>(m, "_Chunks")
      .def("__iter__", [](Chunks& c) -> Chunks& { return c; })
      .def("__next__", &Chunks::next);
  m.def(
      "iter_tables",
      [](const py::object& path, int64_t chunksize, const py::object& columns,
         const py::object& dates, const py::object& memos, const std::string& deleted,
         const py::object& encoding, const py::object& start, const py::object& stop, bool recno,
         const py::object& categories, const std::string& currency) {
        const Options o = options_of(columns, dates, memos, deleted, encoding, start, stop, recno,
                                     categories, currency);
        return std::make_unique<Chunks>(fspath(path), o, chunksize);
      },
      "path"_a, "chunksize"_a = 100'000, "columns"_a = py::none(), "dates"_a = py::none(),
      "memos"_a = py::none(), "deleted"_a = "skip", "encoding"_a = py::none(),
      "start"_a = py::none(), "stop"_a = py::none(), "recno"_a = false, "categories"_a = py::none(),
      "currency"_a = "float", kIterTablesDoc);
  m.def("describe", &describe, "path"_a, "encoding"_a = py::none(), kDescribeDoc);
  m.def("call", &call, "name"_a, kCallDoc);
}
