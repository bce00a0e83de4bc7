#include "host/library/work_areas.hpp"

#include "dbf/ascii_case.hpp"
#include "host/common/ascii.hpp"

namespace udf::host {
namespace {

// "D:..." on a drive with no mapping: what to do about it.
std::string unmapped_drive(const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || !is_letter(path[0])) return {};
  char* resolved = rt_resolve_path(path.c_str(), 0);
  const bool mapped = resolved != nullptr;
  rt_free(resolved);
  if (mapped) return {};
  const std::string d = dbf::ascii_upper(path.substr(0, 1));
  return "drive " + d + ": is not mapped; map it with --drive " + d +
         "=DIR (in the shell: SET DRIVE " + d + " TO DIR)";
}

// A raised DBUSEAREA error as the reason a file is not usable.
std::string open_failure(const std::string& path, const std::vector<RaisedError>& errors) {
  if (std::string drive = unmapped_drive(path); !drive.empty()) return drive;
  if (errors.empty()) return "the table did not open";
  const RaisedError& e = errors.front();
  if (e.gencode == RT_EG_CORRUPT) return "not a table: " + e.description;
  if (e.oscode != 0) return "cannot open: " + error_text(e.oscode);
  return e.description;
}

std::string field_list(const std::vector<FieldInfo>& fields) {
  std::string out;
  for (const auto& f : fields) out += (out.empty() ? "" : ", ") + f.name;
  return out;
}

void select_area(uint32_t area) {
  RtUsual n = rt_long(static_cast<int32_t>(area));
  DbSelect(&n);
}

}  // namespace

std::vector<FieldInfo> current_fields() {
  std::vector<FieldInfo> out;
  const RtValue st(DbStruct());
  uint32_t offset = 1;
  for (uint32_t k = 1; k <= rt_array_len(st.ptr()); ++k) {
    const RtUsual* f = rt_array_at(st.ptr(), k);
    FieldInfo fi;
    fi.name = std::string(text_of(rt_array_at(f, 1)));
    const auto type = text_of(rt_array_at(f, 2));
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
      why = "no field " + n + did_you_mean(nearest_of(dbf::ascii_upper(n), candidates)) +
            "; the fields are " + field_list(all);
      return false;
    }
    out.push_back(all[pos - 1]);
  }
  return true;
}

std::string open_table(Context& ctx, const std::string& path, const std::string& alias,
                       uint32_t& area) {
  const ErrorHandler::Capture capture(ctx.errors);
  area = DbUseArea(path.c_str(), alias.empty() ? nullptr : alias.c_str());
  // A file that ends inside a record opens too: its whole records are
  // what the commands read (they warn), the runtime reads the rest blank.
  return area == 0 ? open_failure(path, capture.errors()) : std::string();
}

ScopedTable::ScopedTable(Context& ctx, const std::string& path) : previous_(rt_select()) {
  why_ = open_table(ctx, path, "", area_);
}

ScopedTable::~ScopedTable() {
  if (area_ != 0) {
    select_area(area_);
    DbCloseArea();
  }
  select_area(previous_);
}

RtUsual area_value(std::string_view s) {
  if (all_digits(s) && s.size() > 1 && s.size() < 10) return rt_long(std::stoi(std::string(s)));
  return rt_string(s.data(), static_cast<uint32_t>(s.size()));
}

bool map_drive(std::string_view mapping) {
  if (mapping.size() < 3 || mapping[1] != '=' || !is_letter(mapping[0])) return false;
  return rt_map_drive(mapping[0], std::string(mapping.substr(2)).c_str()) == 0;
}

std::string os_path(const std::string& path) {
  char* resolved = rt_resolve_path(path.c_str(), 1);
  std::string out = resolved != nullptr ? resolved : path;
  rt_free(resolved);
  return out;
}

}  // namespace udf::host
