/*
 * Reads a DBF table into pandas DataFrames, one range of records at a time. options_of turns the
 * Python option dict into Options. The TableReader constructor opens the table with open_or_raise
 * and clamps start and stop into begin_ and end_. plan() then chooses the code page, resolves
 * field names, opens memo and DBV files and makes one Builder per column. Each read() decodes a
 * range of records into the builders without the GIL, flushes them after each block, builds the
 * frame with data_frame and reports each column's counts. After close() drops the files and
 * builders, read() raises.
 */
#include "python/reader.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_set>

#include "dbf/ascii_case.hpp"
#include "dbf/column_plan.hpp"
#include "dbf/dbv.hpp"
#include "dbf/field_types.hpp"
#include "dbf/formats.hpp"
#include "dbf/source_table.hpp"
#include "dbf/values.hpp"
#include "python/warnings.hpp"

namespace udfdll {

using namespace pybind11::literals;

// One output column. `as` says how its values are taken, and report() reads it to word date
// faults; field points into table_.header, which must outlive the column.
struct TableReader::Column {
  std::string name;
  const dbf::Field* field = nullptr;
  std::unique_ptr<Builder> builder;
  As as = As::ByType;
};

// Every key is read with d[key], so each must be present in the dict, since an absent one raises
// KeyError. String options are compared with fixed words and any other word gives the default,
// except deleted, which deleted_option checks later.
Options options_of(const py::dict& d) {
  const auto names = [&](const char* key) {
    const py::object v = d[key];
    return v.is_none() ? std::vector<std::string>{} : v.cast<std::vector<std::string>>();
  };
  const auto bound = [&](const char* key) -> std::optional<int64_t> {
    const py::object v = d[key];
    if (v.is_none()) return std::nullopt;
    return v.cast<int64_t>();
  };
  const auto word = [&](const char* key) { return d[key].cast<std::string>(); };
  Options o;
  // An absent columns option leaves o.columns unset, meaning every field; an empty list sets it
  // and selects no field at all.
  if (!d["columns"].is_none()) o.columns = names("columns");
  o.dates = names("dates");
  o.memos = names("memos");
  o.deleted = word("deleted");
  o.encoding = word("encoding");
  o.strict_text = word("encoding_errors") == "strict";
  o.start = bound("start");
  o.stop = bound("stop");
  o.recno = d["recno"].cast<bool>();
  // Kept as the Python object: None, a string for "auto", or a list of (name, CategoricalDtype or
  // None) pairs, told apart in plan() and category_fields.
  o.categories = d["categories"];
  o.decimal_currency = word("currency") == "decimal";
  o.dates_as_objects = word("dates_out_of_range") == "object";
  o.invalid_text = word("invalid") == "text";
  o.raise_errors = word("errors") == "raise";
  o.ignore_missing_memo = word("memo_missing") == "ignore";
  return o;
}

namespace {

// errno is set first because PyErr_SetFromErrnoWithFilename reads it to pick the OSError subclass,
// ENOENT giving FileNotFoundError, with the path attached.
[[noreturn]] void raise_errno(const std::string& path, int error) {
  errno = error;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

// plural(1, "byte", "bytes") gives "1 byte"; plural(0, ...) and plural(3, ...) take the plural, "0
// bytes", "3 bytes".
std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Each mending the open recorded gets its own warning, all headed by the table's display path; the
// checks are independent, so one file can give all three.
void warn_if_mended(const dbf::TableFile& t) {
  const std::string head = t.path + ": ";
  if (t.mended.line_feed) {
    warn(Warn::MendedHeader,
         head +
             "a line feed follows the header (a line-ending conversion?): reading the records "
             "from the byte after it");
  }
  if (t.mended.counted) {
    warn(Warn::MendedHeader, head + "the header counts no records, the file holds " +
                                 std::to_string(t.mended.whole) + " whole: reading them");
  }
  const dbf::Header& h = t.header;
  // Nothing more to warn of when the file holds every record the header counts.
  if (t.whole_records >= h.records) return;
  // Worked case: records start at byte 100, 20 bytes each, 4 whole of 10 counted, a file of 190
  // bytes. whole_end is 180, so the warning says record 5 of 10 and 10 bytes left over. std::min
  // keeps the subtraction from wrapping if whole_end passes the file size.
  const uint64_t whole_end = h.records_start() + uint64_t{t.whole_records} * h.record_size;
  warn(Warn::MendedHeader,
       head + "the file ends inside record " + std::to_string(t.whole_records + 1) + " of " +
           std::to_string(h.records) + ": reading the " +
           plural(t.whole_records, "whole record", "whole records") + ", " +
           plural(t.file_size - std::min(whole_end, t.file_size), "byte", "bytes") + " left over");
}

// Maps the deleted option's word; any other word raises ValueError quoting it.
dbf::Deleted deleted_option(const std::string& word) {
  if (word == "skip") return dbf::Deleted::Skip;
  if (word == "only") return dbf::Deleted::Only;
  if (word == "all") return dbf::Deleted::All;
  throw py::value_error("deleted must be \"skip\", \"only\" or \"all\", not \"" + word + "\"");
}

// The record index of a Python slice bound over `count` records.
uint32_t bound(const std::optional<int64_t>& at, uint32_t count, uint32_t otherwise) {
  // Python slice rules over `count` records. With count 100, -10 gives 90, -500 gives 0, 150 gives
  // 100 and 42 stays 42; an unset bound gives `otherwise`.
  if (!at) return otherwise;
  const int64_t n = count;
  const int64_t i = *at < 0 ? std::max<int64_t>(0, n + *at) : std::min<int64_t>(*at, n);
  return static_cast<uint32_t>(i);
}

// The frame built from a 2-D block per dtype of numbers, each column copied
// once (pandas' own DataFrame(dict) stacks runs of columns of one dtype,
// then merges the runs, copying every column twice), and a block a column
// of objects: a view of its array, its values neither moved nor touched.
py::object data_frame(const std::vector<py::object>& arrays, const py::list& names,
                      const py::object& index) {
  const auto pandas = py::module_::import("pandas");
  const auto make_block = py::module_::import("pandas.core.internals.api").attr("make_block");
  std::vector<std::pair<py::object, py::list>> by_dtype;  // numpy arrays: dtype, columns
  py::list blocks;
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    // Anything that is not a numpy array, such as a pandas extension array, becomes a one-column
    // block placed at position i.
    if (!py::isinstance<py::array>(arrays[i])) {  // an extension array: a block of its own
      blocks.append(make_block(arrays[i], py::make_tuple(i), "ndim"_a = 2));
      continue;
    }
    const py::object dtype = arrays[i].attr("dtype");
    if (dtype.attr("kind").cast<std::string>() == "O") {
      // An object column is reshaped, as a view, to one row of a 2-D array, so its block wraps the
      // array's values without copying them.
      blocks.append(make_block(arrays[i].attr("reshape")(1, -1), py::make_tuple(i), "ndim"_a = 2));
      continue;
    }
    // Numeric columns group by equal dtype in first-seen order. Columns 0 and 2 of float64 and
    // column 3 of int32 give two groups, [0, 2] and [3].
    auto group = std::find_if(by_dtype.begin(), by_dtype.end(),
                              [&](const auto& g) { return g.first.equal(dtype); });
    if (group == by_dtype.end()) group = by_dtype.insert(by_dtype.end(), {dtype, py::list()});
    group->second.append(i);
  }
  const auto vstack = py::module_::import("numpy").attr("vstack");
  for (const auto& [dtype, columns] : by_dtype) {
    py::list rows;
    for (const auto& i : columns) rows.append(arrays[i.cast<std::size_t>()]);
    // vstack copies a group's columns into one 2-D array, its rows in the order of `columns`,
    // which is also the block's placement, so each row lands at its column's position.
    blocks.append(make_block(vstack(rows), columns, "ndim"_a = 2));
  }
  // BlockManager takes the column labels as the first axis and the row index as the second.
  const py::list axes(py::make_tuple(pandas.attr("Index")(names, "dtype"_a = "object"), index));
  const auto manager = py::module_::import("pandas.core.internals").attr("BlockManager");
  return pandas.attr("DataFrame")(manager(blocks, axes));
}

}  // namespace

// A null source means the open failed: its errno, or EIO when errno is 0, becomes the OSError.
dbf::TableFile open_or_raise(Opened& o) {
  if (!o.source) raise_errno(o.path, errno != 0 ? errno : EIO);
  dbf::TableFile t;
  t.path = o.display;
  // The source moves into t, so the table is read through t.source from here on. Errors recorded
  // on the source are raised before header faults are judged, and a fault names the byte where it
  // was found.
  const std::string why = dbf::open_table(std::move(o.source), o.size, t);
  raise_source_error(o);
  if (t.fault != dbf::HeaderFault::None) {
    throw py::value_error(o.display + ": not a table: " + std::string(dbf::fault_text(t.fault)) +
                          " (at byte " + std::to_string(t.fault_at) + ")");
  }
  if (!why.empty()) throw py::value_error(o.display + ": " + why);
  return t;
}

TableReader::TableReader(Opened table, std::optional<Opened> memo, const Options& options)
    : options_(options),
      opened_(std::move(table)),
      memo_given_(std::move(memo)),
      table_(open_or_raise(opened_)) {
  const uint32_t whole = table_.whole_records;
  begin_ = bound(options.start, whole, 0);
  // end_ is never below begin_: start=50 with stop=10 gives the empty range 50 to 50, which reads
  // nothing. Both are 0-based record indices, end_ exclusive.
  end_ = std::max(begin_, bound(options.stop, whole, whole));
  read_to_ = begin_;
  // plan() raises on bad options before any mending warning is given.
  plan(options);
  warn_if_mended(table_);
}

TableReader::~TableReader() = default;

// Builders go first, each made from a header field and from shared_, which the following lines
// reset. A second call finds everything already empty, and read() refuses once closed_ is set.
void TableReader::close() {
  closed_ = true;
  columns_.clear();
  shared_ = {};
  dbv_cache_.reset();
  dbv_.reset();
  memo_file_.reset();
  memos_ = {};
  memo_given_.reset();
  table_.source.reset();
}

namespace {

// Warns of what a chunk's values could not be, or with errors="raise"
// raises it; text the code page lacks raises with encoding_errors="strict".
void say(bool raise, Warn kind, const std::string& text) {
  // With raise set, the text becomes a ValueError, so the first fault reported for a chunk ends
  // the read.
  if (raise) throw py::value_error(text);
  warn(kind, text);
}

}  // namespace

// Called once per column after each chunk, with rows the chunk's row count, e.g. "t.dbf: field
// AGE: 2 values of 3 not readable as its type: missing". Packed-date, D and T columns word the
// same count as no calendar date.
void TableReader::report(const Column& c, uint64_t rows) const {
  const Counts& k = c.builder->counts;
  const std::string head = table_.path + ": field " + c.name + ": ";
  const bool raise = options_.raise_errors;
  if (k.invalid > 0) {
    const auto type = dbf::field_type(*c.field);
    const bool dated =
        c.as == As::PackedDate || type == dbf::FieldType::Date || type == dbf::FieldType::DateTime;
    say(raise, Warn::Unrepresentable,
        head + plural(k.invalid, "value", "values") + " of " + std::to_string(rows) +
            (dated ? " no calendar date" : " not readable as its type") + ": missing");
  }
  if (k.out_of_range > 0) {
    say(raise, Warn::Unrepresentable,
        head + plural(k.out_of_range, "date", "dates") +
            " outside the years datetime64[ns] holds (1677-2262): NaT "
            "(dates_out_of_range=\"object\" keeps them as datetime objects)");
  }
  if (k.unlisted > 0) {
    say(raise, Warn::Unrepresentable,
        head + plural(k.unlisted, "value is", "values are") + " none of the categories: missing");
  }
  if (k.lacking > 0) {
    const std::string why =
        head + plural(k.lacking, "value holds", "values hold") + " bytes the code page lacks";
    if (options_.strict_text) {
      const std::string reason = why + " (encoding_errors=\"replace\" reads them as U+FFFD)";
      // A UnicodeDecodeError takes an object and positions; they are left empty and zero, and the
      // message carries the field and count. When creation fails, Python's own error is already
      // set and is raised instead.
      PyObject* e = PyUnicodeDecodeError_Create(code_page_.c_str(), "", 0, 0, 0, reason.c_str());
      if (e != nullptr) {
        PyErr_SetObject(PyExc_UnicodeDecodeError, e);
        Py_DECREF(e);
      }
      throw py::error_already_set();
    }
    warn(Warn::UndecodableText, why + " (read as U+FFFD)");
  }
}

// first and last are 0-based record indices, last exclusive; row0 starts the RangeIndex and limit
// caps the rows kept.
py::object TableReader::read(uint32_t first, uint32_t last, int64_t row0,
                             std::optional<int64_t> limit) {
  if (closed_) throw py::value_error("read from a closed table");
  // last at or before first gives n of 0: nothing is read, and the frame has its columns with no
  // rows.
  const std::size_t n = last > first ? last - first : 0;
  for (Column& c : columns_) c.builder->reserve(n);
  std::vector<int64_t> recnos;  // with recno=True
  recnos.reserve(options_.recno ? n : 0);
  int64_t rows = 0;
  const std::size_t size = table_.header.record_size;
  const auto wanted = [&](std::span<const uint8_t> record) {
    const bool deleted = dbf::is_deleted(record);
    return deleted_ == dbf::Deleted::All || (deleted_ == dbf::Deleted::Only) == deleted;
  };
  // read_to_ is the index a later read starts from: last, unless limit stops early.
  read_to_ = last;
  dbf::RecordReader reader(*table_.source, table_.header, table_.whole_records, first + 1, last);
  // A limit of 0 reads nothing.
  for (bool more = n > 0 && limit != 0; more;) {
    {
      // Decoded without the GIL: Python objects are made in flush().
      const py::gil_scoped_release free;
      const auto block = reader.next();
      more = !block.empty();
      uint32_t recno = reader.first_recno();
      // Record numbers here count from 1, so recno is the 0-based index plus one.
      for (std::size_t at = 0; at < block.size(); at += size, ++recno) {
        const auto record = block.subspan(at, size);
        // Records the deleted option excludes are skipped before the limit check, so they never
        // count toward it.
        if (!wanted(record)) continue;
        if (limit && rows >= *limit) {
          // The record reached at the limit is not taken: with first 0 and limit 2, the third
          // record stops the loop and read_to_ becomes 2, that record's index.
          read_to_ = recno - 1;
          more = false;
          break;
        }
        for (Column& c : columns_) c.builder->add(record);
        if (options_.recno) recnos.push_back(recno);
        ++rows;
      }
    }
    // flush() runs with the GIL after each block and before reader.next() may read over it, since
    // builders that make Python objects keep records until then. The signal check lets Ctrl-C stop
    // a long read between blocks.
    for (Column& c : columns_) c.builder->flush();
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  // A failed read raises the source's recorded error if there is one, else EIO; the rows gathered
  // are dropped.
  if (reader.failed()) {
    raise_source_error(opened_);
    raise_errno(opened_.path.empty() ? opened_.display : opened_.path, EIO);
  }
  std::vector<py::object> arrays;
  py::list names;
  for (Column& c : columns_) {
    arrays.push_back(c.builder->finish());
    names.append(py::str(c.name));
  }
  // Counts are reported only after every array is finished, then reset, so each chunk's warnings
  // count that chunk alone.
  for (Column& c : columns_) {
    report(c, static_cast<uint64_t>(rows));
    c.builder->counts = {};
  }
  // The index is given even without recno: a table without fields still
  // has its rows.
  const auto pandas = py::module_::import("pandas");
  // With recno, the index holds record numbers from 1, with gaps where records were filtered out;
  // without it, RangeIndex row0 to row0+rows numbers rows on across chunks.
  const py::object index =
      options_.recno
          ? pandas.attr("Index")(
                py::array_t<int64_t>(static_cast<py::ssize_t>(recnos.size()), recnos.data()),
                "name"_a = "recno")
          : pandas.attr("RangeIndex")(row0, row0 + rows);
  return data_frame(arrays, names, index);
}

namespace {

// The table's fields by the names the options use: exact first, then in
// any case. Unknown names are refused before any record is read.
class FieldNames {
 public:
  // Fields for which is_null_flags() holds are left out, so no option can name them. Names are
  // decoded with the table's code page, so options match them as text.
  FieldNames(const dbf::Header& h, const dbf::TextDecoder& names, const std::string& path)
      : path_(path) {
    for (const dbf::Field& f : h.fields) {
      if (f.is_null_flags()) continue;
      std::string name;
      dbf::append_field_name(names, f.name, name);
      fields_.emplace_back(std::move(name), &f);
    }
  }
  [[nodiscard]] const auto& all() const { return fields_; }
  // An exact match wins; failing that, the first field equal ignoring ASCII case. An unknown name
  // raises ValueError listing every field.
  const dbf::Field* find(const std::string& name, const char* option) const {
    for (const auto& [n, f] : fields_) {
      if (n == name) return f;
    }
    for (const auto& [n, f] : fields_) {
      if (dbf::same_ascii_letters(n, name)) return f;
    }
    std::string known;
    for (const auto& entry : fields_) known += (known.empty() ? "" : ", ") + entry.first;
    throw py::value_error(path_ + ": " + option + ": no field named " + name +
                          " (the fields: " + known + ")");
  }
  std::vector<const dbf::Field*> find_all(const std::vector<std::string>& names,
                                          const char* option) const {
    std::vector<const dbf::Field*> out;
    out.reserve(names.size());
    for (const std::string& n : names) out.push_back(find(n, option));
    return out;
  }

 private:
  std::string path_;
  std::vector<std::pair<std::string, const dbf::Field*>> fields_;
};

bool contains(const std::vector<const dbf::Field*>& v, const dbf::Field* f) {
  return std::find(v.begin(), v.end(), f) != v.end();
}

// A field may not be both a packed date and a DBV memo. Packed dates must be exactly 3 bytes wide,
// and DBV pointer fields at least kPointerBytes.
void check_special(const std::vector<const dbf::Field*>& dates,
                   const std::vector<const dbf::Field*>& memos) {
  for (const dbf::Field* f : dates) {
    if (contains(memos, f)) throw py::value_error("dates and memos both name " + f->name);
    if (f->width != 3) {
      throw py::value_error("dates: " + f->name + " is " + std::to_string(f->width) +
                            " bytes wide; a packed date is 3");
    }
  }
  for (const dbf::Field* f : memos) {
    if (f->width < dbf::dbv::kPointerBytes) {
      throw py::value_error("memos: " + f->name + " is " + std::to_string(f->width) +
                            " bytes wide; a DBV pointer is " +
                            std::to_string(dbf::dbv::kPointerBytes));
    }
  }
}

// The text fields whose values repeat, judged on the table's first
// records: at most half as many values as records there. The judgement is
// made once, so every chunk has the same dtypes.
std::vector<const dbf::Field*> repeating(dbf::TableFile& t,
                                         const std::vector<const dbf::Field*>& candidates) {
  // The sample is the file's first 10,000 records, deleted ones included, whatever start says. Of
  // 1000 records, a field with 400 distinct values (800 ≤ 1000) becomes categorical and one with
  // 600 does not; a table of one record or none gives no field.
  constexpr uint32_t kSampled = 10'000;
  std::vector<std::unordered_set<std::string>> seen(candidates.size());
  uint32_t records = 0;
  std::string scratch;
  dbf::for_each_record(*t.source, t.header, t.whole_records, {dbf::Deleted::All, 1, kSampled},
                       [&](uint32_t, auto record) {
                         ++records;
                         for (std::size_t i = 0; i < candidates.size(); ++i) {
                           seen[i].emplace(dbf::decode(*candidates[i], record, scratch).text);
                         }
                         return true;
                       });
  std::vector<const dbf::Field*> out;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (records > 1 && seen[i].size() * 2 <= records) out.push_back(candidates[i]);
  }
  return out;
}

// Where the categories of each field named come from: a CategoricalDtype
// the caller gave, or (None) the table's values.
using Categories = std::vector<std::pair<const dbf::Field*, py::object>>;

bool is_text(const dbf::Field& f) {
  const auto type = dbf::field_type(f);
  return type == dbf::FieldType::Text || type == dbf::FieldType::VarText;
}

// None or "auto" gives no pairs here. A list gives (field, dtype) pairs, each name resolved as
// other options are, and a non-text field raises TypeError.
Categories category_fields(const py::object& option, const FieldNames& names,
                           const std::string& path) {
  Categories out;
  if (option.is_none() || py::isinstance<py::str>(option)) return out;  // None or "auto"
  for (const auto& entry : option.cast<py::list>()) {
    const auto pair = entry.cast<py::tuple>();
    const dbf::Field* f = names.find(pair[0].cast<std::string>(), "categories");
    if (!is_text(*f)) {
      PyErr_SetString(PyExc_TypeError,
                      (path + ": categories: " + f->name + " is of type " +
                       std::string(1, f->type) + "; categories are for text (C, V) fields")
                          .c_str());
      throw py::error_already_set();
    }
    out.emplace_back(f, pair[1]);
  }
  return out;
}

// A memo file without a name (a file object): FoxPro's where the table is
// FoxPro's.
bool foxpro_memo(uint8_t version) {
  // These version bytes, with Visual FoxPro's, make a memo file given without an extension read as
  // .fpt; other tables' read as .dbt.
  return dbf::is_visual_foxpro(version) || version == 0xF5 || version == 0xFB;
}

// Fields whose invalid="text" keeps what is stored: those stored as text.
bool stored_as_text(const dbf::Field& f) {
  // Number, Date and Logical are the types whose stored text invalid="text" keeps.
  const auto type = dbf::field_type(f);
  return type == dbf::FieldType::Number || type == dbf::FieldType::Date ||
         type == dbf::FieldType::Logical;
}

}  // namespace

// One pass over the records read for a field's values, sorted as pandas
// sorts categories: every chunk then has the same CategoricalDtype.
py::object TableReader::categories_of(const dbf::Field& f) {
  // std::set orders the UTF-8 strings bytewise, which is code-point order, and drops repeats. The
  // pass covers begin_ to end_ under the deleted option, the records every read draws from; an
  // empty range skips it and gives no categories.
  std::set<std::string> seen;
  std::string scratch;
  std::string text;
  const dbf::Selection sel{deleted_, begin_ + 1, end_};
  bool ok = true;
  {
    const py::gil_scoped_release free;
    ok = end_ <= begin_ ||
         dbf::for_each_record(*table_.source, table_.header, table_.whole_records, sel,
                              [&](uint32_t, auto record) {
                                if (text_utf8(f, record, shared_.text, scratch, text))
                                  seen.insert(text);
                                return true;
                              });
  }
  if (!ok) {
    raise_source_error(opened_);
    raise_errno(opened_.path.empty() ? opened_.display : opened_.path, EIO);
  }
  py::list names;
  for (const std::string& t : seen) {
    // Without a decoder (encoding="raw") categories are bytes; otherwise each UTF-8 string becomes
    // a str, any bad bytes replaced with U+FFFD.
    if (shared_.text == nullptr) {
      names.append(py::bytes(t));
    } else {
      names.append(py::reinterpret_steal<py::str>(
          PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace")));
    }
  }
  return py::module_::import("pandas").attr("CategoricalDtype")(names);
}

// The code page comes first, since field names are decoded with it. Every name option is resolved
// and checked before memo files open or records are read, and memo files open before categories_of
// reads. shown keeps the table's field order whatever order columns= gives.
void TableReader::plan(const Options& o) {
  deleted_ = deleted_option(o.deleted);
  shared_.decimal_currency = o.decimal_currency;
  shared_.dates_as_objects = o.dates_as_objects;
  // With encoding="raw" a code page is still chosen, for field names, but shared_.text stays null,
  // so text columns give bytes.
  const bool raw = o.encoding == "raw";
  const dbf::CodePageChoice cp = dbf::choose_code_page(
      raw ? "" : o.encoding, opened_.path, table_.header, *table_.source, table_.whole_records);
  names_ = dbf::TextDecoder::open(cp.name);
  code_page_ = cp.name;
  // A code page the converter cannot open raises ValueError saying what chose it.
  if (!names_) {
    const std::string from =
        cp.from == dbf::CodePageFrom::Option ? "encoding=" : dbf::chosen_by(cp);
    throw py::value_error(
        table_.path + ": the code page " + cp.name + " (from " + from +
        ") is unknown to this system's converter" +
        " (name another with encoding=, or keep the bytes with encoding=\"raw\")");
  }
  if (!raw) shared_.text = &*names_;
  const FieldNames names(table_.header, *names_, table_.path);
  const auto dates = names.find_all(o.dates, "dates");
  const auto memos = names.find_all(o.memos, "memos");
  Categories categories = category_fields(o.categories, names, table_.path);
  check_special(dates, memos);
  std::vector<const dbf::Field*> shown;
  if (o.columns) {
    const auto wanted = names.find_all(*o.columns, "columns");
    for (const auto& entry : names.all()) {
      if (contains(wanted, entry.second)) shown.push_back(entry.second);
    }
  } else {
    for (const auto& entry : names.all()) shown.push_back(entry.second);
  }
  open_memo_files(shown, memos);
  if (py::isinstance<py::str>(o.categories)) {  // "auto"
    std::vector<const dbf::Field*> text;
    for (const dbf::Field* f : shown) {
      // Automatic categories consider only text fields not taken as packed dates or DBV memos.
      if (is_text(*f) && !contains(dates, f) && !contains(memos, f)) text.push_back(f);
    }
    for (const dbf::Field* f : repeating(table_, text)) categories.emplace_back(f, py::none());
  }
  // The columns as the DBF library plans them for every front: names
  // (repeats renamed, in one warning), where values come from, dtypes.
  dbf::PlanOptions plan_options;
  plan_options.raw = raw;
  const dbf::ColumnPlan planned = dbf::plan_columns(shown, dates, memos, *names_, plan_options);
  for (const dbf::PlannedColumn& c : planned.columns) {
    const dbf::Field* f = c.field;
    As as = c.source == dbf::ColumnSource::PackedDate ? As::PackedDate
            : c.source == dbf::ColumnSource::DbvMemo  ? As::DbvMemo
                                                      : As::ByType;
    py::object dtype = py::none();
    // invalid="text" switches only by-type columns of stored-as-text types to RawText; a category
    // setting below overrides it.
    if (as == As::ByType && o.invalid_text && stored_as_text(*f)) as = As::RawText;
    for (const auto& [field, given] : categories) {
      if (field != f) continue;
      as = As::Category;
      dtype = given.is_none() ? categories_of(*f) : given;
    }
    // The builder is given the field, a pointer into table_.header, and shared_, so the reader
    // must outlive its columns.
    columns_.push_back({c.name, f, make_builder(*f, as, shared_, c.dtype, dtype), as});
  }
  if (const std::string note = dbf::renamed_note(planned); !note.empty()) {
    warn(Warn::RenamedColumn, table_.path + ": " + note);
  }
}

// A memo file the table needs and lacks: FileNotFoundError naming it, or
// with memo_missing="ignore" one warning (its memos are then missing).
void TableReader::missing_memo(const std::string& what) {
  // In ignore mode only a warning is given; otherwise FileNotFoundError with `what` as its
  // filename.
  const std::string text = table_.path + ": no " + what;
  if (options_.ignore_missing_memo) {
    warn(Warn::MissingMemo, text + ": its memos are missing");
    return;
  }
  errno = ENOENT;
  PyErr_SetFromErrnoWithFilenameObject(PyExc_FileNotFoundError, py::str(what).ptr());
  throw py::error_already_set();
}

void TableReader::open_memo_files(const std::vector<const dbf::Field*>& shown,
                                  const std::vector<const dbf::Field*>& dbv_fields) {
  // An ordinary memo file is needed only when a shown memo field is not read through the DBV file.
  const bool memo = std::any_of(shown.begin(), shown.end(), [&](const dbf::Field* f) {
    return dbf::memo::is_memo_field(*f) && !contains(dbv_fields, f);
  });
  // A given memo's display name chooses its format when it has a dot, as "notes.fpt" does. One
  // without a dot, such as a stream's, falls back to .fpt or .dbt by the table's version.
  const auto given_name = [&](std::string_view fallback) {
    const std::string& d = memo_given_->display;
    return d.find('.') != std::string::npos ? d : std::string(fallback);
  };
  if (memo && memo_given_) {
    if (!memo_given_->source) raise_errno(memo_given_->path, errno != 0 ? errno : EIO);
    memo_file_ = std::make_unique<dbf::memo::MemoFile>(
        *memo_given_->source, memo_given_->size,
        dbf::memo::format_of(given_name(foxpro_memo(table_.header.version) ? ".fpt" : ".dbt"),
                             table_.header.version));
    shared_.memos = memo_file_.get();
  } else if (memo) {
    // A table opened from a file object or memory has no path, so nothing beside it is looked for
    // and the missing-memo report follows.
    if (!opened_.path.empty()) memos_ = dbf::memo::open_beside(opened_.path, table_.header.version);
    shared_.memos = memos_.file.get();
    if (!memos_.file) {
      missing_memo(opened_.path.empty() ? "memo file (give it as memo=)"
                                        : table_.path + "'s memo file (.dbt or .fpt)");
    }
  }
  if (dbv_fields.empty()) return;
  // memo= serves the DBV fields only when no ordinary memo file took it.
  if (memo_given_ && !memo) {
    dbv_ = std::move(memo_given_);
  } else if (!opened_.path.empty()) {
    static constexpr std::string_view kDbv[] = {dbf::kDbvExtension};
    const auto files = dbf::files_beside(opened_.path, kDbv);
    if (!files.empty()) {
      // The first DBV file found beside the table is used.
      const std::string path =
          (std::filesystem::path(opened_.path).parent_path() / files.front()).string();
      dbv_ = open_source(py::make_tuple("path", py::bytes(path), path));
    }
  }
  if (!dbv_) {
    // In ignore mode the return leaves shared_.dbv null, so DBV columns have no file to read.
    return missing_memo(opened_.path.empty() ? "DBV file (give it as memo=)"
                                             : table_.path + "'s DBV file (.dbv)");
  }
  if (!dbv_->source) raise_errno(dbv_->path, errno != 0 ? errno : EIO);
  // The DBV source is wrapped in a CachedSource, and builders reach it through shared_.dbv with
  // its size beside it.
  dbv_cache_ = std::make_unique<CachedSource>(*dbv_->source, dbv_->size);
  shared_.dbv = dbv_cache_.get();
  shared_.dbv_size = dbv_->size;
}

}  // namespace udfdll
