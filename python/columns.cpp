#include "python/columns.hpp"

#include <pybind11/numpy.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "dbf/dbv.hpp"
#include "dbf/field_types.hpp"
#include "dbf/values.hpp"
#include "python/dates.hpp"
#include "python/strings.hpp"

namespace udfdll {
namespace {

using namespace pybind11::literals;

// A vector handed to numpy without a copy: the array owns it.
template <class T>
py::array_t<T> to_array(std::vector<T>& v) {
  auto heap = std::make_unique<std::vector<T>>(std::move(v));
  v = {};
  const auto n = static_cast<py::ssize_t>(heap->size());
  T* data = heap->data();
  py::capsule owner(heap.get(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
  static_cast<void>(heap.release());  // the capsule owns it now
  return py::array_t<T>({n}, {static_cast<py::ssize_t>(sizeof(T))}, data, owner);
}

py::object masked(const char* kind, const py::array& values, std::vector<bool>& missing) {
  py::array_t<bool> mask(static_cast<py::ssize_t>(missing.size()));
  auto m = mask.mutable_unchecked<1>();
  for (std::size_t i = 0; i < missing.size(); ++i) m(static_cast<py::ssize_t>(i)) = missing[i];
  missing.clear();
  return py::module_::import("pandas").attr("arrays").attr(kind)(values, mask);
}

std::span<const uint8_t> field_bytes(const dbf::Field& f, std::span<const uint8_t> record) {
  if (std::size_t{f.offset} + f.width > record.size()) return {};
  return record.subspan(f.offset, f.width);
}

// Python objects, one a value; None for a missing one. add() keeps the
// record; flush() makes the objects, with the GIL.
class ObjectBuilder : public Builder {
 public:
  void reserve(std::size_t n) override { values_.reserve(n); }
  void add(std::span<const uint8_t> record) override { pending_.push_back(record); }
  void flush() override {
    for (const auto record : pending_) make(record);
    pending_.clear();
  }
  py::object finish() override {
    py::array out = py::module_::import("numpy").attr("empty")(values_.size(), "object");
    auto** data = static_cast<PyObject**>(out.mutable_data());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      Py_XDECREF(data[i]);
      data[i] = values_[i].release().ptr();
    }
    values_.clear();
    return out;
  }

 protected:
  virtual void make(std::span<const uint8_t> record) = 0;
  void push(PyObject* made) {
    if (made == nullptr) throw py::error_already_set();
    values_.push_back(py::reinterpret_steal<py::object>(made));
  }
  void push_none() { values_.push_back(py::none()); }

 private:
  std::vector<std::span<const uint8_t>> pending_;
  std::vector<py::object> values_;
};

// Strings of a field's text; the values that held bytes the code page
// lacks counted at the chunk's end.
class StringsBuilder : public ObjectBuilder {
 public:
  StringsBuilder(const dbf::Field& f, const Shared& s) : field_(f), maker_(s.text) {}
  py::object finish() override {
    counts.lacking = maker_.take_lacking();
    return ObjectBuilder::finish();
  }

 protected:
  const dbf::Field& field_;
  StringMaker maker_;
};

// C and V: decoded without the GIL, into one buffer a block; flush() only
// makes (or shares) the strings.
class TextBuilder : public StringsBuilder {
 public:
  using StringsBuilder::StringsBuilder;
  void add(std::span<const uint8_t> record) override {
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    if (v.missing()) return texts_.push_back({kMissing, 0});
    texts_.push_back({static_cast<uint32_t>(bytes_.size()), static_cast<uint32_t>(v.text.size())});
    bytes_.append(v.text);
  }
  void flush() override {
    for (const auto& [at, size] : texts_) {
      if (at == kMissing) {
        push_none();
      } else {
        push(maker_.make(std::string_view(bytes_).substr(at, size)));
      }
    }
    texts_.clear();
    bytes_.clear();
  }
  // Never called: add() keeps the text, not the record.
  void make(std::span<const uint8_t> /*record*/) override {}

 private:
  static constexpr uint32_t kMissing = UINT32_MAX;
  std::vector<std::pair<uint32_t, uint32_t>> texts_;  // where in bytes_, how long
  std::string bytes_;
  std::string scratch_;
};

// A field's text as stored, blanks and NULs trimmed, whatever its type:
// for those rescuing a table whose numbers or dates are not all values.
class RawTextBuilder : public StringsBuilder {
 public:
  using StringsBuilder::StringsBuilder;
  void make(std::span<const uint8_t> record) override {
    const auto b = field_bytes(field_, record);
    std::string_view t(reinterpret_cast<const char*>(b.data()), b.size());
    const auto pad = [](char c) { return c == ' ' || c == '\0'; };
    while (!t.empty() && pad(t.front())) t.remove_prefix(1);
    while (!t.empty() && pad(t.back())) t.remove_suffix(1);
    if (t.empty() || dbf::flagged_null(field_, record)) return push_none();
    push(maker_.make(t));
  }
};

// A whole number past int64's 18 safe digits (N 19 and wider) as a Python
// int, exact: never through a double.
class BigWholeBuilder : public ObjectBuilder {
 public:
  explicit BigWholeBuilder(const dbf::Field& f) : field_(f) {}
  void make(std::span<const uint8_t> record) override {
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    if (v.missing()) return push_none();
    if (v.kind == dbf::Kind::Number && whole_digits(v.text)) {
      return push(PyLong_FromString(digits_.c_str(), nullptr, 10));
    }
    ++counts.invalid;
    push_none();
  }

 private:
  // "-123", "123.000": the digits of a whole number, into digits_.
  bool whole_digits(std::string_view t) {
    digits_.assign(t.substr(0, t.find('.')));
    const std::string_view after =
        t.find('.') == std::string_view::npos ? std::string_view() : t.substr(t.find('.') + 1);
    if (after.find_first_not_of('0') != std::string_view::npos) return false;
    const std::size_t sign = !digits_.empty() && (digits_[0] == '-' || digits_[0] == '+') ? 1 : 0;
    return digits_.size() > sign &&
           digits_.find_first_not_of("0123456789", sign) == std::string::npos;
  }
  const dbf::Field& field_;
  std::string scratch_;
  std::string digits_;
};

// The field's bytes as stored.
class BytesBuilder : public ObjectBuilder {
 public:
  explicit BytesBuilder(const dbf::Field& f) : field_(f) {}
  void make(std::span<const uint8_t> record) override {
    const auto b = field_bytes(field_, record);
    if (b.empty() || dbf::flagged_null(field_, record)) return push_none();
    push(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(b.data()),
                                   static_cast<Py_ssize_t>(b.size())));
  }

 private:
  const dbf::Field& field_;
};

class MemoBuilder : public ObjectBuilder {
 public:
  MemoBuilder(const dbf::Field& f, const Shared& s) : field_(f), file_(s.memos), maker_(s.text) {}
  void make(std::span<const uint8_t> record) override {
    const auto b = field_bytes(field_, record);
    if (b.empty() || dbf::flagged_null(field_, record)) return push_none();
    uint32_t block = 0;
    auto status = dbf::memo::block_number(b, block);
    if (status == dbf::memo::Status::Text) {
      status =
          file_ != nullptr ? file_->read(block, field_.type, bytes_) : dbf::memo::Status::NoFile;
    }
    if (status == dbf::memo::Status::Text) return push(maker_.make(bytes_));
    if (status == dbf::memo::Status::Binary) {
      return push(PyBytes_FromStringAndSize(bytes_.data(), static_cast<Py_ssize_t>(bytes_.size())));
    }
    if (status != dbf::memo::Status::None) ++counts.invalid;
    push_none();
  }
  py::object finish() override {
    counts.lacking = maker_.take_lacking();
    return ObjectBuilder::finish();
  }

 private:
  const dbf::Field& field_;
  dbf::memo::MemoFile* file_;
  StringMaker maker_;
  std::string bytes_;
};

class DbvBuilder : public ObjectBuilder {
 public:
  DbvBuilder(const dbf::Field& f, const Shared& s)
      : field_(f), source_(s.dbv), size_(s.dbv_size), maker_(s.text) {}
  void make(std::span<const uint8_t> record) override {
    const auto b = field_bytes(field_, record);
    const std::string_view stored(reinterpret_cast<const char*>(b.data()), b.size());
    if (b.empty() || dbf::flagged_null(field_, record) || dbf::dbv::is_blank(stored)) {
      return push_none();
    }
    const int32_t offset = dbf::dbv::pointer_offset(stored);
    Seen& seen = seen_[static_cast<uint32_t>(offset) & (kSeen - 1)];
    if (seen.made && seen.offset == offset) {
      lacking_ += seen.lacks ? 1 : 0;
      return push(py::object(seen.made).release().ptr());
    }
    if (source_ == nullptr || !read_memo(offset)) {
      ++counts.invalid;
      return push_none();
    }
    const uint64_t before = maker_.lacking();
    PyObject* made = maker_.make(text_);
    if (made != nullptr)
      seen = {offset, py::reinterpret_borrow<py::object>(made), maker_.lacking() > before};
    push(made);
  }
  py::object finish() override {
    counts.lacking = maker_.take_lacking() + lacking_;
    lacking_ = 0;
    return ObjectBuilder::finish();
  }

 private:
  // Memos pointed at again (records share them) are neither read nor made
  // again: the string made for their offset last time.
  struct Seen {
    int32_t offset = -1;
    py::object made;
    bool lacks = false;
  };
  static constexpr std::size_t kSeen = 4096;  // a power of two
  std::vector<Seen> seen_ = std::vector<Seen>(kSeen);
  uint64_t lacking_ = 0;
  // As dbv::locate_memo and read_memo read it (what the file lacks reads
  // as zero bytes), in two small reads: the head, then the text alone.
  bool read_memo(int32_t offset) {
    if (offset < 0 || static_cast<uint64_t>(offset) >= size_) return false;
    unsigned char head[dbf::dbv::kHeadBytes] = {};
    const int64_t got = source_->read_at(static_cast<uint64_t>(offset), head, sizeof head);
    const int64_t length = dbf::dbv::text_length(head, static_cast<int64_t>(size_));
    if (got < 0 || length < 0) return false;
    text_.assign(static_cast<std::size_t>(length), '\0');
    const int64_t read =
        source_->read_at(static_cast<uint64_t>(offset + got), text_.data(), text_.size());
    return read >= 0;
  }

  const dbf::Field& field_;
  dbf::Source* source_;
  uint64_t size_;
  StringMaker maker_;
  std::string text_;
};

// A number as most tables store it, right-aligned "  -123.45", read
// straight from its bytes: units and scale as dbf::decode gives them. Up to
// 17 digits, so that decode's own limit of 18 never applies; anything else
// (signs, commas, exponents, stars, NULs) is left to decode.
bool plain_number(std::span<const uint8_t> b, int64_t& units, uint8_t& scale) {
  std::size_t i = 0;
  std::size_t end = b.size();
  while (i < end && b[i] == ' ') ++i;
  while (end > i && b[end - 1] == ' ') --end;
  const bool negative = i < end && b[i] == '-';
  i += negative ? 1 : 0;
  uint64_t mag = 0;
  std::size_t digits = 0;
  std::size_t point = end;
  for (; i < end; ++i) {
    const auto d = static_cast<uint32_t>(b[i]) - '0';
    if (d <= 9) {
      mag = mag * 10 + d;
      ++digits;
    } else if (b[i] == '.' && point == end && digits > 0) {
      point = i;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 17) return false;
  scale = static_cast<uint8_t>(point == end ? 0 : end - point - 1);
  units = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  return true;
}

// N and F: float64, or nullable Int64 for whole numbers of up to 18 digits.
class NumberBuilder : public Builder {
 public:
  NumberBuilder(const dbf::Field& f, bool whole) : field_(f), whole_(whole), plain_(!f.flagged()) {}
  void reserve(std::size_t n) override {
    (whole_ ? ints_.reserve(n) : reals_.reserve(n));
    missing_.reserve(whole_ ? n : 0);
  }
  void add(std::span<const uint8_t> record) override {
    if (plain_ && add_plain(record)) return;
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    const bool number = v.kind == dbf::Kind::Number;
    if (!number && !v.missing()) ++counts.invalid;
    if (!whole_) return reals_.push_back(number ? v.real : std::nan(""));
    if (!number) return push_int(0, false);
    push_whole(v.units, v.scale, v.exact);
  }
  py::object finish() override {
    if (!whole_) return to_array(reals_);
    return masked("IntegerArray", to_array(ints_), missing_);
  }

 private:
  bool add_plain(std::span<const uint8_t> record) {
    int64_t units = 0;
    uint8_t scale = 0;
    const auto b = field_bytes(field_, record);
    if (b.empty() || !plain_number(b, units, scale)) return false;
    if (whole_) {
      push_whole(units, scale, true);
      return true;
    }
    // As dbf::decode makes it: one rounding of two exact doubles.
    const uint64_t mag =
        units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    if (mag > (uint64_t{1} << 53)) return false;
    const double r = static_cast<double>(mag) / kPowersOfTen[scale];
    reals_.push_back(units < 0 ? -r : r);
    return true;
  }
  // A number that is not whole is missing from an Int64 column, and counted.
  void push_whole(int64_t units, uint8_t scale, bool exact) {
    const bool whole = exact && scale_out(units, scale);
    if (!whole) ++counts.invalid;
    push_int(units, whole);
  }
  void push_int(int64_t units, bool whole) {
    ints_.push_back(whole ? units : 0);
    missing_.push_back(!whole);
  }
  static constexpr double kPowersOfTen[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
  // A whole number written with decimals ("12.00") is still whole.
  static bool scale_out(int64_t& units, uint8_t scale) {
    for (uint8_t i = 0; i < scale; ++i) {
      if (units % 10 != 0) return false;
      units /= 10;
    }
    return true;
  }
  const dbf::Field& field_;
  bool whole_;
  bool plain_;
  std::vector<double> reals_;
  std::vector<int64_t> ints_;
  std::vector<bool> missing_;
  std::string scratch_;
};

class LogicalBuilder : public Builder {
 public:
  explicit LogicalBuilder(const dbf::Field& f) : field_(f) {}
  void reserve(std::size_t n) override {
    truth_.reserve(n);
    missing_.reserve(n);
  }
  void add(std::span<const uint8_t> record) override {
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    const bool known = v.kind == dbf::Kind::Boolean;
    if (!known && !v.missing()) ++counts.invalid;
    truth_.push_back(known && v.truth);
    missing_.push_back(!known);
  }
  py::object finish() override {
    py::array_t<bool> values(static_cast<py::ssize_t>(truth_.size()));
    auto t = values.mutable_unchecked<1>();
    for (std::size_t i = 0; i < truth_.size(); ++i) t(static_cast<py::ssize_t>(i)) = truth_[i];
    truth_.clear();
    return masked("BooleanArray", values, missing_);
  }

 private:
  const dbf::Field& field_;
  std::vector<bool> truth_;
  std::vector<bool> missing_;
  std::string scratch_;
};

// I and +: int32; nullable Int32 where Visual FoxPro's null flags may say null.
class IntegerBuilder : public Builder {
 public:
  explicit IntegerBuilder(const dbf::Field& f)
      : field_(f),
        nullable_(f.null_bit >= 0),
        plain_(std::endian::native == std::endian::little && !nullable_ && !f.level7 &&
               !f.flagged()) {}
  void reserve(std::size_t n) override { values_.reserve(n); }
  void add(std::span<const uint8_t> record) override {
    if (plain_ && std::size_t{field_.offset} + sizeof(int32_t) <= record.size()) {
      int32_t i = 0;
      std::memcpy(&i, record.data() + field_.offset, sizeof i);
      return values_.push_back(i);
    }
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    values_.push_back(static_cast<int32_t>(v.units));
    if (nullable_) missing_.push_back(v.missing());
  }
  py::object finish() override {
    if (!nullable_) return to_array(values_);
    return masked("IntegerArray", to_array(values_), missing_);
  }

 private:
  const dbf::Field& field_;
  bool nullable_;
  bool plain_;
  std::vector<int32_t> values_;
  std::vector<bool> missing_;
  std::string scratch_;
};

// B, O, and Y as float64: NaN for no value.
class RealBuilder : public Builder {
 public:
  explicit RealBuilder(const dbf::Field& f)
      : field_(f),
        plain_double_(dbf::field_type(f) == dbf::FieldType::Double && !f.level7 && !f.flagged()) {}
  void reserve(std::size_t n) override { values_.reserve(n); }
  void add(std::span<const uint8_t> record) override {
    if (plain_double_ && std::size_t{field_.offset} + sizeof(double) <= record.size()) {
      // The double as stored, without the text decode writes beside it.
      double d = 0;
      std::memcpy(&d, record.data() + field_.offset, sizeof d);
      return values_.push_back(std::isfinite(d) ? d : std::nan(""));
    }
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    values_.push_back(v.kind == dbf::Kind::Number ? v.real : std::nan(""));
  }
  py::object finish() override { return to_array(values_); }

 private:
  const dbf::Field& field_;
  bool plain_double_;
  std::vector<double> values_;
  std::string scratch_;
};

// Y as decimal.Decimal, exact to its four places.
class DecimalBuilder : public ObjectBuilder {
 public:
  explicit DecimalBuilder(const dbf::Field& f)
      : field_(f), decimal_(py::module_::import("decimal").attr("Decimal")) {}
  void make(std::span<const uint8_t> record) override {
    const dbf::Value v = dbf::decode(field_, record, scratch_);
    if (v.kind != dbf::Kind::Number) return push_none();
    push(decimal_(py::str(v.text.data(), v.text.size())).release().ptr());
  }

 private:
  const dbf::Field& field_;
  py::object decimal_;
  std::string scratch_;
};

// Codes into one CategoricalDtype for every chunk, matched on the text's
// UTF-8 without Python; text that is none of its categories is missing,
// and counted.
class CategoryBuilder : public Builder {
 public:
  CategoryBuilder(const dbf::Field& f, const Shared& s, py::object dtype)
      : field_(f), text_(s.text), dtype_(std::move(dtype)) {
    const py::list names = dtype_.attr("categories").attr("tolist")();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const py::handle name = names[i];
      const std::string key = py::isinstance<py::bytes>(name) ? name.cast<std::string>()
                              : py::isinstance<py::str>(name) ? name.cast<std::string>()
                                                              : std::string(py::str(name));
      index_.try_emplace(key, static_cast<int32_t>(i));
    }
  }
  void reserve(std::size_t n) override { codes_.reserve(n); }
  void add(std::span<const uint8_t> record) override {
    if (!text_utf8(field_, record, text_, scratch_, key_)) return codes_.push_back(-1);
    const auto at = index_.find(key_);
    if (at == index_.end()) ++counts.unlisted;
    codes_.push_back(at == index_.end() ? -1 : at->second);
  }
  py::object finish() override {
    auto categorical = py::module_::import("pandas").attr("Categorical");
    return categorical.attr("from_codes")(to_array(codes_), "dtype"_a = dtype_);
  }

 private:
  const dbf::Field& field_;
  const dbf::TextDecoder* text_;
  py::object dtype_;
  std::unordered_map<std::string, int32_t> index_;
  std::vector<int32_t> codes_;
  std::string scratch_;
  std::string key_;
};

std::unique_ptr<Builder> by_type(const dbf::Field& f, Shared& s, dbf::Dtype dtype) {
  if (dbf::memo::is_memo_field(f)) return std::make_unique<MemoBuilder>(f, s);
  switch (dbf::field_type(f)) {
    case dbf::FieldType::Text:
    case dbf::FieldType::VarText:
      return std::make_unique<TextBuilder>(f, s);
    case dbf::FieldType::Number:
      if (dtype == dbf::Dtype::Object) return std::make_unique<BigWholeBuilder>(f);
      return std::make_unique<NumberBuilder>(f, dtype == dbf::Dtype::Int64);
    case dbf::FieldType::Logical:
      return std::make_unique<LogicalBuilder>(f);
    case dbf::FieldType::Date:
    case dbf::FieldType::DateTime:
      return make_date_builder(f, DateSource::Field, s.dates_as_objects);
    case dbf::FieldType::Integer:
      return std::make_unique<IntegerBuilder>(f);
    case dbf::FieldType::Currency:
      if (s.decimal_currency) return std::make_unique<DecimalBuilder>(f);
      return std::make_unique<RealBuilder>(f);
    case dbf::FieldType::Double:
      return std::make_unique<RealBuilder>(f);
    default:
      return std::make_unique<BytesBuilder>(f);
  }
}

}  // namespace

bool text_utf8(const dbf::Field& f, std::span<const uint8_t> record, const dbf::TextDecoder* text,
               std::string& scratch, std::string& out) {
  const dbf::Value v = dbf::decode(f, record, scratch);
  if (v.missing()) return false;
  out.clear();
  if (text == nullptr || text->is_raw()) {
    out.assign(v.text);
  } else {
    text->append(v.text, out);
  }
  return true;
}

std::unique_ptr<Builder> make_builder(const dbf::Field& f, As as, Shared& shared, dbf::Dtype dtype,
                                      const py::object& categories) {
  switch (as) {
    case As::PackedDate:
      return make_date_builder(f, DateSource::Packed, shared.dates_as_objects);
    case As::DbvMemo:
      return std::make_unique<DbvBuilder>(f, shared);
    case As::Category:
      return std::make_unique<CategoryBuilder>(f, shared, categories);
    case As::RawText:
      return std::make_unique<RawTextBuilder>(f, shared);
    case As::ByType:
      break;
  }
  return by_type(f, shared, dtype);
}

}  // namespace udfdll
