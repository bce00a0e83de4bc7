#include "host/shell/display.hpp"

#include <algorithm>
#include <string>

#include "host/shell/literal.hpp"

namespace udf::host {

void print_structure(std::FILE* out, std::string_view title) {
  const RtValue header(DbInfo(RT_DBI_HEADERSIZE));  // raises when no table is open
  if (header.tag() == RT_TAG_NIL) return;
  const auto info = [](uint32_t code) { return format_literal(RtValue(DbInfo(code)).get()); };
  const RtValue recsize(DbRecordInfo(RT_DBRI_RECSIZE));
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
    const std::string value = format_literal(RtValue(FieldGet(f.pos)).get());
    std::fprintf(out, "  %-*s  %s\n", static_cast<int>(name_w), f.name.c_str(), value.c_str());
  }
}

}  // namespace udf::host
