#include "python/dates.hpp"

#include <pybind11/numpy.h>

#include <limits>
#include <vector>

#include "dbf/field_types.hpp"
#include "dbf/packed_date.hpp"
#include "dbf/values.hpp"

namespace udfdll {
namespace {

constexpr int64_t kNaT = std::numeric_limits<int64_t>::min();
constexpr int64_t kNsPerMs = 1'000'000;
constexpr int64_t kMsPerDay = 86'400'000;
// The whole days datetime64[ns] holds either side of 1970 (it reaches a
// part of one more day at each end, left out for simplicity).
constexpr int64_t kFirstDay = -106'751;
constexpr int64_t kLastDay = 106'750;

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(2000, 3, 1) == 11017);

// A D field of eight digits that form a calendar date, read without
// dbf::decode's text: the common case, and the same answer.
bool digits_date(const uint8_t* b, dbf::Date& out) {
  uint32_t n[8];
  for (int i = 0; i < 8; ++i) {
    n[i] = static_cast<uint32_t>(b[i]) - '0';
    if (n[i] > 9) return false;
  }
  out = {n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3], n[4] * 10 + n[5], n[6] * 10 + n[7]};
  return dbf::calendar_date(out);
}

// A packed date that names a calendar day, read as decode_packed_date
// reads it but without the text it formats: the common case.
bool packed_day(const uint8_t* b, dbf::Date& out) {
  const bool blank = b[0] == b[1] && b[1] == b[2] && (b[0] == ' ' || b[0] == 0);
  out = dbf::decode_packed(dbf::packed_number(b));
  return !blank && dbf::calendar_date(out);
}

struct Stamp {
  dbf::Date date;
  uint32_t ms = 0;
  bool valid = false;
};

class DateBuilder : public Builder {
 public:
  DateBuilder(const dbf::Field& f, DateSource from, bool objects)
      : field_(f),
        from_(from),
        objects_(objects),
        with_time_(from == DateSource::Field && dbf::field_type(f) == dbf::FieldType::DateTime),
        plain_d_(from == DateSource::Field && dbf::field_type(f) == dbf::FieldType::Date &&
                 f.width == 8 && !f.flagged()),
        packed_(from == DateSource::Packed && f.width == 3) {}
  void reserve(std::size_t n) override { stamps_.reserve(n); }
  void add(std::span<const uint8_t> record) override {
    dbf::Date d;
    const bool fits = std::size_t{field_.offset} + field_.width <= record.size();
    const uint8_t* b = fits ? record.data() + field_.offset : nullptr;
    if (fits && ((plain_d_ && digits_date(b, d)) || (packed_ && packed_day(b, d)))) {
      return stamps_.push_back({d, 0, check_range(d)});
    }
    const dbf::Value v = from_ == DateSource::Packed
                             ? dbf::decode_packed_date(field_, record, scratch_)
                             : dbf::decode(field_, record, scratch_);
    const bool dated = (v.kind == dbf::Kind::Date || v.kind == dbf::Kind::DateTime) &&
                       v.date.year >= 1 && v.date.year <= 9999;
    if (!dated && (!v.missing() || v.invalid)) ++counts.invalid;
    stamps_.push_back({v.date, v.ms, dated && check_range(v.date)});
  }
  py::object finish() override {
    py::object out = objects_ ? objects() : stamps();
    stamps_.clear();
    return out;
  }

 private:
  // Whether datetime64[ns] holds the date; when it cannot (and objects
  // were not asked for), the date is counted.
  bool check_range(const dbf::Date& d) {
    const int64_t day = days_from_civil(d.year, d.month, d.day);
    const bool held = day >= kFirstDay && day <= kLastDay;
    if (!held && !objects_) ++counts.out_of_range;
    return held || objects_;
  }
  py::object stamps() const {
    py::array_t<int64_t> ns(static_cast<py::ssize_t>(stamps_.size()));
    auto o = ns.mutable_unchecked<1>();
    for (std::size_t i = 0; i < stamps_.size(); ++i) {
      const Stamp& s = stamps_[i];
      const int64_t day = days_from_civil(s.date.year, s.date.month, s.date.day);
      o(static_cast<py::ssize_t>(i)) = s.valid ? (day * kMsPerDay + s.ms) * kNsPerMs : kNaT;
    }
    return ns.attr("view")("datetime64[ns]");
  }
  py::object objects() const {
    const auto datetime = py::module_::import("datetime");
    const py::object make = datetime.attr(with_time_ ? "datetime" : "date");
    py::array out = py::module_::import("numpy").attr("empty")(stamps_.size(), "object");
    auto** data = static_cast<PyObject**>(out.mutable_data());
    for (std::size_t i = 0; i < stamps_.size(); ++i) {
      const Stamp& s = stamps_[i];
      if (!s.valid) continue;  // numpy's empty object array holds None
      py::object value = with_time_ ? make(s.date.year, s.date.month, s.date.day, s.ms / 3'600'000,
                                           s.ms / 60'000 % 60, s.ms / 1000 % 60, s.ms % 1000 * 1000)
                                    : make(s.date.year, s.date.month, s.date.day);
      Py_XDECREF(data[i]);
      data[i] = value.release().ptr();
    }
    return out;
  }

  const dbf::Field& field_;
  DateSource from_;
  bool objects_;
  bool with_time_;
  bool plain_d_;
  bool packed_;
  std::vector<Stamp> stamps_;
  std::string scratch_;
};

}  // namespace

std::unique_ptr<Builder> make_date_builder(const dbf::Field& f, DateSource from, bool objects) {
  return std::make_unique<DateBuilder>(f, from, objects);
}

}  // namespace udfdll
