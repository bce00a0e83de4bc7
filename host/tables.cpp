// struct and dump: what a table holds, computed through the runtime alone.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/literal.hpp"

namespace udf::host {

using udf::rt::Value;

bool Context::load_library() {
  if (auto err = session.load(lib)) {
    error_line("udf: " + *err);
    return false;
  }
  return true;
}

int bad_input(std::string_view file, std::string_view what) {
  error_line("udf: " + std::string(file) + ": " + std::string(what));
  return kExitBadInput;
}

bool map_drive(std::string_view mapping) {
  if (mapping.size() < 3 || mapping[1] != '=' ||
      !std::isalpha(static_cast<unsigned char>(mapping[0]))) {
    return false;
  }
  return rt_map_drive(mapping[0], std::string(mapping.substr(2)).c_str()) == 0;
}

std::vector<FieldInfo> current_fields() {
  std::vector<FieldInfo> out;
  const Value st(DbStruct());
  uint32_t offset = 1;
  for (uint32_t k = 1; k <= rt_array_len(st.ptr()); ++k) {
    const RtUsual* f = rt_array_at(st.ptr(), k);
    FieldInfo fi;
    fi.name = std::string(udf::rt::as_string(rt_array_at(f, 1)));
    const auto type = udf::rt::as_string(rt_array_at(f, 2));
    fi.type = type.empty() ? '?' : type[0];
    fi.width = static_cast<uint32_t>(rt_as_long(rt_array_at(f, 3)));
    fi.decimals = static_cast<uint32_t>(rt_as_long(rt_array_at(f, 4)));
    fi.offset = offset;
    fi.pos = k;
    offset += fi.width;
    out.push_back(std::move(fi));
  }
  return out;
}

namespace {

// "D:..." on a drive with no mapping: what to do about it.
std::string unmapped_drive(const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || std::isalpha(static_cast<unsigned char>(path[0])) == 0) {
    return {};
  }
  char* resolved = rt_resolve_path(path.c_str(), 0);
  const bool mapped = resolved != nullptr;
  rt_free(resolved);
  if (mapped) return {};
  const char d = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
  return std::string("drive ") + d + ": is not mapped; map it with --drive " + d +
         "=DIR (in the shell: SET DRIVE " + d + " TO DIR)";
}

// A raised DBUSEAREA error as the reason a file is not usable.
std::string open_failure(const std::string& path, const std::vector<RaisedError>& errors) {
  if (std::string drive = unmapped_drive(path); !drive.empty()) return drive;
  if (errors.empty()) return "the table did not open";
  const RaisedError& e = errors.front();
  if (e.gencode == RT_EG_CORRUPT) return "not a table: " + e.description;
  if (e.oscode != 0) {
    const Value text(DosErrString(e.oscode));
    return "cannot open: " + std::string(udf::rt::as_string(text.ptr()));
  }
  return e.description;
}

// A header that promises more records than the file holds is no table.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string field_list(const std::vector<FieldInfo>& fields) {
  std::string out;
  for (const auto& f : fields) out += (out.empty() ? "" : ", ") + f.name;
  return out;
}

}  // namespace

std::string open_table(Context& ctx, const std::string& path, const std::string& alias,
                       uint32_t& area) {
  const ErrorHandler::Capture capture(ctx.errors);
  area = DbUseArea(path.c_str(), alias.empty() ? nullptr : alias.c_str());
  // A file that ends inside a record opens too: its whole records are
  // what the commands read (they warn), the runtime reads the rest blank.
  return area == 0 ? open_failure(path, capture.errors()) : std::string();
}

CommandTable::CommandTable(Context& ctx, const std::string& path) : previous_(rt_select()) {
  why_ = open_table(ctx, path, "", area_);
}

CommandTable::~CommandTable() {
  if (area_ != 0) {
    select();
    DbCloseArea();
  }
  RtUsual back = rt_long(static_cast<int32_t>(previous_));
  DbSelect(&back);
}

void CommandTable::select() const {
  RtUsual n = rt_long(static_cast<int32_t>(area_));
  DbSelect(&n);
}

bool resolve_fields(const std::vector<std::string>& names, std::vector<FieldInfo>& out,
                    std::string& why) {
  const std::vector<FieldInfo> all = current_fields();
  out.clear();
  for (const auto& n : names) {
    const uint32_t pos = FieldPos(n.data(), static_cast<uint32_t>(n.size()));
    if (pos == 0 || pos > all.size()) {
      std::vector<std::string> candidates;
      candidates.reserve(all.size());
      for (const auto& f : all) candidates.push_back(f.name);
      const std::string hint = nearest_of(upper(n), candidates);
      why = "no field " + n + (hint.empty() ? "" : " (did you mean " + hint + "?)") +
            "; the fields are " + field_list(all);
      return false;
    }
    out.push_back(all[pos - 1]);
  }
  return true;
}

void print_structure(std::FILE* out, std::string_view title) {
  const Value header(DbInfo(RT_DBI_HEADERSIZE));  // raises when no table is open
  if (header.tag() == RT_TAG_NIL) return;
  const auto info = [](uint32_t code) {
    const Value v(DbInfo(code));
    return format_literal(v.get());
  };
  const Value recsize(DbRecordInfo(RT_DBRI_RECSIZE));
  std::fprintf(out, "Table        %.*s\n", static_cast<int>(title.size()), title.data());
  std::fprintf(out, "Version      %s\n", info(RT_DBI_VERSION).c_str());
  std::fprintf(out, "Records      %s\n", info(RT_DBI_LASTREC).c_str());
  std::fprintf(out, "Header size  %s\n", format_literal(header.get()).c_str());
  std::fprintf(out, "Record size  %s\n", format_literal(recsize.get()).c_str());
  std::fprintf(out, "ANSI         %s\n", info(RT_DBI_ANSI).c_str());
  std::fprintf(out, "\n%-11s %-4s %5s %3s %6s\n", "Field", "Type", "Width", "Dec", "Offset");
  for (const auto& f : current_fields()) {
    std::fprintf(out, "%-11s %-4c %5u %3u %6u\n", f.name.c_str(), f.type, f.width, f.decimals,
                 f.offset);
  }
}

void print_record(std::FILE* out, const std::vector<FieldInfo>& fields) {
  const uint32_t recno = RecNo();
  const uint32_t count = RecCount();
  std::fprintf(out, "Record %u of %u%s\n", recno, count, Deleted() != 0 ? "  (deleted)" : "");
  std::size_t name_w = 0;
  for (const auto& f : fields) name_w = std::max(name_w, f.name.size());
  for (const auto& f : fields) {
    const Value v(FieldGet(f.pos));
    const std::string value = format_literal(v.get());
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(name_w), f.name.c_str(), value.c_str());
  }
}

// An area as the user writes it: a number, or a letter or alias.
RtUsual area_value(std::string_view s) {
  if (all_digits(s) && s.size() > 1 && s.size() < 10) {
    return rt_long(std::stoi(std::string(s)));
  }
  return rt_string(s.data(), static_cast<uint32_t>(s.size()));
}

}  // namespace udf::host
