#include "python/reader.hpp"

#include <pybind11/numpy.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <unordered_set>

#include "dbf/ascii_case.hpp"
#include "dbf/dbv.hpp"
#include "dbf/formats.hpp"
#include "dbf/values.hpp"

namespace udfdll {

using namespace pybind11::literals;

struct TableReader::Column {
  std::string name;
  const dbf::Field* field = nullptr;
  std::unique_ptr<Builder> builder;
  As as = As::ByType;
};

namespace {

[[noreturn]] void raise_errno(const std::string& path, int error) {
  errno = error;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

void warn(const std::string& text) {
  if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 2) < 0) throw py::error_already_set();
}

std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void warn_if_mended(const dbf::TableFile& t) {
  const std::string head = t.path + ": ";
  if (t.mended.line_feed) {
    warn(head +
         "a line feed follows the header (a line-ending conversion?): reading the records "
         "from the byte after it");
  }
  if (t.mended.counted) {
    warn(head + "the header counts no records, the file holds " + std::to_string(t.mended.whole) +
         " whole: reading them");
  }
  const dbf::Header& h = t.header;
  if (t.whole_records >= h.records) return;
  const uint64_t whole_end = h.records_start() + uint64_t{t.whole_records} * h.record_size;
  warn(head + "the file ends inside record " + std::to_string(t.whole_records + 1) + " of " +
       std::to_string(h.records) + ": reading the " +
       plural(t.whole_records, "whole record", "whole records") + ", " +
       plural(t.file_size - std::min(whole_end, t.file_size), "byte", "bytes") + " left over");
}

dbf::Deleted deleted_option(const std::string& word) {
  if (word == "skip") return dbf::Deleted::Skip;
  if (word == "only") return dbf::Deleted::Only;
  if (word == "all") return dbf::Deleted::All;
  throw py::value_error("deleted must be \"skip\", \"only\" or \"all\", not \"" + word + "\"");
}

// The record index of a Python slice bound over `count` records.
uint32_t bound(const std::optional<int64_t>& at, uint32_t count, uint32_t otherwise) {
  if (!at) return otherwise;
  const int64_t n = count;
  const int64_t i = *at < 0 ? std::max<int64_t>(0, n + *at) : std::min<int64_t>(*at, n);
  return static_cast<uint32_t>(i);
}

// Object columns stacked by moving their references, not copying them:
// a copy would touch every string twice, to count it and to let it go.
py::array stack_objects(const py::list& rows) {
  const auto n = rows.empty() ? 0 : py::len(rows[0]);
  py::array out =
      py::module_::import("numpy").attr("empty")(py::make_tuple(rows.size(), n), "object");
  auto** to = static_cast<PyObject**>(out.mutable_data());
  for (const auto& row : rows) {
    auto a = py::reinterpret_borrow<py::array>(row);  // made by np.empty: contiguous
    auto** from = static_cast<PyObject**>(a.mutable_data());
    for (std::size_t i = 0; i < n; ++i) std::swap(from[i], to[i]);
    to += n;
  }
  return out;
}

// The frame built from one 2-D block per dtype, each column copied once:
// pandas' own DataFrame(dict) stacks runs of columns of one dtype, then
// merges the runs, copying every column twice.
py::object data_frame(const std::vector<py::object>& arrays, const py::list& names,
                      const py::object& index) {
  const auto pandas = py::module_::import("pandas");
  const auto make_block = py::module_::import("pandas.core.internals.api").attr("make_block");
  std::vector<std::pair<py::object, py::list>> by_dtype;  // numpy arrays: dtype, columns
  py::list blocks;
  for (std::size_t i = 0; i < arrays.size(); ++i) {
    if (!py::isinstance<py::array>(arrays[i])) {  // an extension array: a block of its own
      blocks.append(make_block(arrays[i], py::make_tuple(i), "ndim"_a = 2));
      continue;
    }
    const py::object dtype = arrays[i].attr("dtype");
    auto group = std::find_if(by_dtype.begin(), by_dtype.end(),
                              [&](const auto& g) { return g.first.equal(dtype); });
    if (group == by_dtype.end()) group = by_dtype.insert(by_dtype.end(), {dtype, py::list()});
    group->second.append(i);
  }
  const auto vstack = py::module_::import("numpy").attr("vstack");
  for (const auto& [dtype, columns] : by_dtype) {
    py::list rows;
    for (const auto& i : columns) rows.append(arrays[i.cast<std::size_t>()]);
    const bool objects = dtype.attr("kind").cast<std::string>() == "O";
    blocks.append(make_block(objects ? stack_objects(rows) : vstack(rows), columns, "ndim"_a = 2));
  }
  const py::list axes(py::make_tuple(pandas.attr("Index")(names, "dtype"_a = "object"), index));
  const auto manager = py::module_::import("pandas.core.internals").attr("BlockManager");
  return pandas.attr("DataFrame")(manager(blocks, axes));
}

}  // namespace

dbf::TableFile open_or_raise(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) raise_errno(path, errno);
  if (S_ISDIR(st.st_mode)) raise_errno(path, EISDIR);
  dbf::TableFile t;
  errno = 0;
  const std::string why = dbf::open_table(path, t);
  if (!t.source) raise_errno(path, errno != 0 ? errno : EIO);
  if (t.fault != dbf::HeaderFault::None) {
    throw py::value_error(path + ": not a table: " + std::string(dbf::fault_text(t.fault)) +
                          " (at byte " + std::to_string(t.fault_at) + ")");
  }
  if (!why.empty()) throw py::value_error(path + ": " + why);
  return t;
}

TableReader::TableReader(const std::string& path, const Options& options)
    : table_(open_or_raise(path)) {
  plan(options);
  warn_if_mended(table_);
  const uint32_t whole = table_.whole_records;
  begin_ = bound(options.start, whole, 0);
  end_ = std::max(begin_, bound(options.stop, whole, whole));
}

TableReader::~TableReader() = default;

void TableReader::warn_counts(const Column& c, uint64_t rows) const {
  const Counts& k = c.builder->counts;
  const std::string head = table_.path + ": field " + c.name + ": ";
  if (k.invalid > 0) {
    const bool dated = c.as == As::PackedDate || c.field->type == 'D' || c.field->type == 'T';
    warn(head + plural(k.invalid, "value", "values") + " of " + std::to_string(rows) +
         (dated ? " no calendar date" : " not readable as its type") + ": missing");
  }
  if (k.out_of_range > 0) {
    warn(head + plural(k.out_of_range, "date", "dates") +
         " outside the years datetime64[ns] holds (1677-2262): the column holds datetime objects");
  }
  if (k.lacking > 0) {
    warn(head + plural(k.lacking, "value holds", "values hold") +
         " bytes the code page lacks (read as U+FFFD)");
  }
}

py::object TableReader::read(uint32_t first, uint32_t last) {
  const std::size_t n = last > first ? last - first : 0;
  for (Column& c : columns_) c.builder->reserve(n);
  std::vector<int64_t> recnos;
  recnos.reserve(n);
  const dbf::Selection sel{deleted_, first + 1, last};
  const bool ok =
      n == 0 || dbf::for_each_record(*table_.source, table_.header, table_.whole_records, sel,
                                     [&](uint32_t recno, auto record) {
                                       for (Column& c : columns_) c.builder->add(record);
                                       recnos.push_back(recno);
                                       return true;
                                     });
  if (!ok) raise_errno(table_.path, EIO);
  std::vector<py::object> arrays;
  py::list names;
  for (Column& c : columns_) {
    arrays.push_back(c.builder->finish());
    warn_counts(c, recnos.size());
    c.builder->counts = {};
    names.append(py::str(c.name));
  }
  // The index is given even without recno: a table without fields still
  // has its rows.
  const auto pandas = py::module_::import("pandas");
  const py::object index =
      recno_ ? pandas.attr("Index")(
                   py::array_t<int64_t>(static_cast<py::ssize_t>(recnos.size()), recnos.data()),
                   "name"_a = "recno")
             : pandas.attr("RangeIndex")(recnos.size());
  return data_frame(arrays, names, index);
}

namespace {

// The table's fields by the names the options use: exact first, then in
// any case. Unknown names are refused before any record is read.
class FieldNames {
 public:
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

std::vector<const dbf::Field*> category_fields(const py::object& option, const FieldNames& names) {
  if (option.is_none()) return {};
  if (py::isinstance<py::str>(option)) {
    if (option.cast<std::string>() == "auto") return {};
    throw py::value_error("categories must be \"auto\" or a list of field names");
  }
  return names.find_all(option.cast<std::vector<std::string>>(), "categories");
}

}  // namespace

void TableReader::plan(const Options& o) {
  deleted_ = deleted_option(o.deleted);
  recno_ = o.recno;
  if (o.currency != "float" && o.currency != "decimal") {
    throw py::value_error("currency must be \"float\" or \"decimal\", not \"" + o.currency + "\"");
  }
  shared_.decimal_currency = o.currency == "decimal";
  const bool raw = o.encoding == "raw";
  const dbf::CodePageChoice cp = dbf::choose_code_page(
      raw ? "" : o.encoding, table_.path, table_.header, *table_.source, table_.whole_records);
  names_ = dbf::TextDecoder::open(cp.name);
  if (!names_) {
    throw py::value_error(
        table_.path + ": the code page " + cp.name + " (from " + dbf::chosen_by(cp) +
        ") is unknown to this system's converter" +
        " (name another with encoding=, or keep the bytes with encoding=\"raw\")");
  }
  if (!raw) shared_.text = &*names_;
  const FieldNames names(table_.header, *names_, table_.path);
  const auto dates = names.find_all(o.dates, "dates");
  const auto memos = names.find_all(o.memos, "memos");
  auto categories = category_fields(o.categories, names);
  const bool auto_categories = py::isinstance<py::str>(o.categories);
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
  if (auto_categories) {
    std::vector<const dbf::Field*> text;
    for (const dbf::Field* f : shown) {
      const bool plain = !contains(dates, f) && !contains(memos, f);
      if (plain && (f->type == 'C' || f->type == 'V')) text.push_back(f);
    }
    categories = repeating(table_, text);
  }
  for (const auto& [name, f] : names.all()) {
    if (!contains(shown, f)) continue;
    As as = As::ByType;
    if (contains(dates, f)) as = As::PackedDate;
    if (contains(memos, f)) as = As::DbvMemo;
    if (contains(categories, f)) as = As::Category;
    columns_.push_back({name, f, make_builder(*f, as, shared_), as});
  }
  std::vector<std::string> unique;
  for (const Column& c : columns_) unique.push_back(c.name);
  for (const std::string& change : dbf::make_unique_names(unique))
    warn(table_.path + ": " + change);
  for (std::size_t i = 0; i < unique.size(); ++i) columns_[i].name = unique[i];
}

void TableReader::open_memo_files(const std::vector<const dbf::Field*>& shown,
                                  const std::vector<const dbf::Field*>& dbv_fields) {
  const bool memo = std::any_of(shown.begin(), shown.end(), [&](const dbf::Field* f) {
    return dbf::memo::is_memo_field(*f) && !contains(dbv_fields, f);
  });
  if (memo) {
    memos_ = dbf::memo::open_beside(table_.path, table_.header.version);
    shared_.memos = memos_.file.get();
  }
  if (dbv_fields.empty()) return;
  static constexpr std::string_view kDbv[] = {dbf::kDbvExtension};
  const auto files = dbf::files_beside(table_.path, kDbv);
  if (files.empty()) return;  // each memo named is then missing, and counted
  const std::string path =
      (std::filesystem::path(table_.path).parent_path() / files.front()).string();
  dbv_ = std::make_unique<dbf::StdioSource>(path);
  const int64_t size = dbv_->ok() ? dbv_->size() : -1;
  if (size < 0) raise_errno(path, errno != 0 ? errno : EIO);
  dbv_cache_ = std::make_unique<CachedSource>(*dbv_, static_cast<uint64_t>(size));
  shared_.dbv = dbv_cache_.get();
  shared_.dbv_size = static_cast<uint64_t>(size);
}

}  // namespace udfdll
