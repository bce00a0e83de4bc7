// _udfdll_call: udfdll.call's half that links the runtime. It is a module
// of its own so that importing udfdll needs no runtime: udfdll imports this
// one, and with it the runtime and UDF-DLL, on the first call.
#include <dlfcn.h>
#include <pybind11/pybind11.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/common/ascii.hpp"
#include "host/library/functions.hpp"
#include "host/library/session.hpp"
#include "udf/version.h"

namespace py = pybind11;

namespace udfdll {
namespace {

using udf::host::Context;
using udf::host::RtValue;

// UDF-DLL beside this module in a build tree; installed, by its SONAME
// wherever the system keeps libraries.
std::string library_path() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&library_path), &self) != 0 && self.dli_fname != nullptr) {
    const std::string file = self.dli_fname;
    const auto slash = file.find_last_of('/');
    std::string beside = file.substr(0, slash + 1) + UDF_LIBRARY_FILE;
    if (slash != std::string::npos && access(beside.c_str(), F_OK) == 0) return beside;
  }
  return UDF_LIBRARY_FILE;
}

// Loaded on first use and kept: never destroyed, as the runtime may be gone
// by the time the interpreter exits.
Context& context() {
  static auto* ctx = new Context();
  if (!ctx->session.loaded()) {
    ctx->lib = library_path();
    if (auto why = ctx->session.load(ctx->lib)) {
      PyErr_SetString(PyExc_OSError, why->c_str());
      throw py::error_already_set();
    }
  }
  return *ctx;
}

// A float's decimals as udf call's literals count them: the digits Python
// writes after the point, none with an exponent.
int32_t decimals_of(const py::handle& f) {
  const auto text = py::repr(f).cast<std::string>();
  const auto point = text.find('.');
  if (point == std::string::npos || text.find_first_of("eE") != std::string::npos) return 0;
  return static_cast<int32_t>(text.size() - point - 1);
}

RtUsual number(const py::handle& i, std::size_t k) {
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  if (overflow == 0 && n >= INT32_MIN && n <= INT32_MAX) return rt_long(static_cast<int32_t>(n));
  // Past 32 bits a number is a float, as in udf call; one a double cannot
  // hold exactly would pass as another number.
  const double d = i.cast<double>();
  if (!py::int_(py::float_(d)).equal(i)) {
    throw py::value_error("argument " + std::to_string(k) + ": " + py::str(i).cast<std::string>() +
                          " is past a double's digits");
  }
  return rt_float(d, 0);
}

RtUsual string(const char* bytes, Py_ssize_t len, std::size_t k) {
  if (static_cast<uint64_t>(len) > UINT32_MAX) {
    throw py::value_error("argument " + std::to_string(k) + " is longer than 4 GiB");
  }
  return rt_string(bytes, static_cast<uint32_t>(len));
}

// Argument k (from 1) as a value the runtime takes.
RtValue to_value(const py::handle& o, std::size_t k) {
  if (o.is_none()) return RtValue(rt_nil());
  if (py::isinstance<py::bool_>(o)) return RtValue(rt_logic(o.cast<bool>() ? 1 : 0));
  if (py::isinstance<py::int_>(o)) return RtValue(number(o, k));
  if (py::isinstance<py::float_>(o)) return RtValue(rt_float(o.cast<double>(), decimals_of(o)));
  if (py::isinstance<py::bytes>(o)) {
    char* bytes = nullptr;
    Py_ssize_t len = 0;
    PyBytes_AsStringAndSize(o.ptr(), &bytes, &len);
    return RtValue(string(bytes, len, k));
  }
  if (py::isinstance<py::str>(o)) {
    // The runtime's strings are bytes: one character, one byte.
    const auto latin1 = py::reinterpret_steal<py::object>(PyUnicode_AsLatin1String(o.ptr()));
    if (!latin1) throw py::error_already_set();
    return RtValue(string(PyBytes_AS_STRING(latin1.ptr()), PyBytes_GET_SIZE(latin1.ptr()), k));
  }
  if (py::isinstance(o, py::module_::import("datetime").attr("date"))) {
    const auto part = [&](const char* name) { return o.attr(name).cast<int32_t>(); };
    return RtValue(rt_date(part("year") * 10000 + part("month") * 100 + part("day")));
  }
  throw py::type_error("argument " + std::to_string(k) + ": " +
                       py::str(o.get_type().attr("__name__")).cast<std::string>() +
                       " is none of str, bytes, int, float, bool, None, datetime.date");
}

py::object to_python(const RtUsual& v) {
  switch (v.tag) {
    case RT_TAG_NIL:
      return py::none();
    case RT_TAG_LONG:
      return py::int_(v.v.l);
    case RT_TAG_FLOAT:
      return py::float_(v.v.f);
    case RT_TAG_LOGIC:
      return py::bool_(v.v.l != 0);
    case RT_TAG_DATE:
      if (v.v.l == 0) return py::none();
      return py::module_::import("datetime")
          .attr("date")(v.v.l / 10000, v.v.l / 100 % 100, v.v.l % 100);
    case RT_TAG_STRING: {
      const std::string_view t = udf::host::text_of(&v);
      return py::reinterpret_steal<py::object>(
          PyUnicode_DecodeLatin1(t.data(), static_cast<Py_ssize_t>(t.size()), nullptr));
    }
    case RT_TAG_SYMBOL:
      return py::str(v.v.sym != nullptr ? v.v.sym : "");
    case RT_TAG_ARRAY: {
      py::list items;
      for (uint32_t i = 1; i <= rt_array_len(&v); ++i) items.append(to_python(*rt_array_at(&v, i)));
      return items;
    }
    default:
      throw py::type_error("a result of runtime type " + std::to_string(v.tag) +
                           " has no Python value");
  }
}

py::object call(const std::string& name, const py::args& args) {
  Context& ctx = context();
  const auto fn = ctx.session.find(name, false);
  if (!fn) {
    const std::string hint = udf::host::Session::nearest(name);
    if (hint == name) {
      PyErr_SetString(PyExc_OSError, (ctx.lib + ": the library lacks " + name).c_str());
      throw py::error_already_set();
    }
    throw py::value_error("unknown function " + name + udf::host::did_you_mean(hint));
  }
  std::vector<RtValue> owned;
  std::vector<RtUsual> values;
  for (std::size_t k = 0; k < args.size(); ++k) {
    owned.push_back(to_value(args[k], k + 1));
    values.push_back(owned.back().get());
  }
  if (const uint64_t bound = udf::host::result_bound(fn->name, values); bound > ctx.max_result) {
    throw py::value_error(udf::host::too_large(fn->name, bound, ctx.max_result));
  }
  // The GIL stays held through the call: the runtime is not thread-safe.
  const udf::host::ErrorHandler::Capture capture(ctx.errors);
  const udf::host::CallResult r = ctx.session.call(*fn, values);
  const RtValue result(r.value);
  std::vector<RtValue> outputs;
  outputs.reserve(r.outputs.size());
  for (const auto& o : r.outputs) outputs.emplace_back(o);
  if (!capture.errors().empty()) {
    std::string text;
    for (const auto& e : capture.errors()) text += (text.empty() ? "" : "\n") + e.text();
    throw std::runtime_error(text);
  }
  if (outputs.empty()) return to_python(result.get());
  py::tuple all(outputs.size() + 1);
  all[0] = to_python(result.get());
  for (std::size_t k = 0; k < outputs.size(); ++k) all[k + 1] = to_python(outputs[k].get());
  return all;
}

}  // namespace
}  // namespace udfdll

PYBIND11_MODULE(_udfdll_call, m) { m.def("call", &udfdll::call); }
