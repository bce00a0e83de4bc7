// udf dates: the packed dates of named fields of every record, one CSV line
// per record in the fixed export's line format, at the speed of the disk:
// the table is read in large blocks, each date text comes from the
// library's decoding (PackedDateTexts), the output goes out in large blocks.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/commands.hpp"
#include "host/date_texts.hpp"
#include "host/output.hpp"

namespace udf::host {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
// A field narrower than three bytes lets the read run on into what follows.
constexpr std::size_t kDateBytes = 3;

// _Bytes2Date(UDF_GetHexaAndBits(V, .F.)) through the library.
std::string library_date_text(Session& s, uint32_t v) {
  const RtUsual number = rt_long(static_cast<int32_t>(v));
  const RtUsual no = rt_logic(0);
  const udf::rt::Value bits = s.call_export("UDF_GetHexaAndBits", {number, no});
  const udf::rt::Value text = s.call_export("_Bytes2Date", {bits.get()});
  return std::string(udf::rt::as_string(text.ptr()));
}

// Reads count bytes, or to the end of the file; the rest is zero bytes.
void read_block(RtHandle file, char* to, std::size_t count, int64_t at) {
  const uint32_t got = rt_read_at(file, to, static_cast<uint32_t>(count), at);
  std::fill(to + got, to + count, '\0');
}

}  // namespace

int run_dates(Context& ctx, const DatesArgs& a) {
  const CommandTable t(ctx, a.table);
  if (!t.ok()) return bad_input(a.table, t.why());
  std::vector<FieldInfo> fields;
  if (std::string why; !resolve_fields(a.fields, fields, why)) return bad_input(a.table, why);
  if (!ctx.load_library()) return kExitBadInput;
  if (ctx.session.call_export("_Bytes2Date", {}).tag() != RT_TAG_STRING ||
      ctx.session.call_export("UDF_GetHexaAndBits", {}).tag() != RT_TAG_STRING) {
    return bad_input(ctx.lib.empty() ? default_library_path() : ctx.lib,
                     "the library lacks _Bytes2Date or UDF_GetHexaAndBits");
  }

  const udf::rt::Value handle_v(DbInfo(RT_DBI_FILEHANDLE));
  const auto file = reinterpret_cast<RtHandle>(rt_as_ptr(handle_v.ptr()));
  const udf::rt::Value header_v(DbInfo(RT_DBI_HEADERSIZE));
  const udf::rt::Value recsize_v(DbRecordInfo(RT_DBRI_RECSIZE));
  const auto header = static_cast<int64_t>(rt_as_long(header_v.ptr()));
  const auto recsize = static_cast<std::size_t>(rt_as_long(recsize_v.ptr()));
  const uint32_t count = RecCount();

  AtomicOutput out(a.output);
  if (const std::string why = out.open(); !why.empty()) return bad_input(a.output, why);

  // "D1","D2",... CR LF: a quote, the text, a quote and a comma per field.
  std::string line_head;
  if (a.header) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      line_head += (i > 0 ? ",\"" : "\"") + fields[i].name + "\"";
    }
    line_head += "\r\n";
    out.write(line_head.data(), line_head.size());
  }

  PackedDateTexts texts([&](uint32_t v) { return library_date_text(ctx.session, v); });
  const std::size_t per_block =
      std::max<std::size_t>(1, kBlockBytes / std::max<std::size_t>(recsize, 1));
  const std::unique_ptr<char[]> block(new char[per_block * recsize + kDateBytes]);
  // Room for a block's lines when every text has eight characters; a line
  // goes out early when less than a whole one fits, and so before a longer
  // text (which three bytes never give).
  const std::size_t line_max = fields.size() * (8 + 3) + 2;
  const std::size_t out_size = per_block * line_max;
  const std::unique_ptr<char[]> text(new char[out_size]);
  const char* const text_end = text.get() + out_size;
  char* p = text.get();
  const auto flush = [&] {
    const bool ok = out.write(text.get(), static_cast<std::size_t>(p - text.get()));
    p = text.get();
    return ok;
  };

  Progress progress("udf dates", count, 200000);
  bool ok = true;
  for (uint32_t first = 0; first < count && ok; first += static_cast<uint32_t>(per_block)) {
    const std::size_t n = std::min<std::size_t>(per_block, count - first);
    read_block(file, block.get(), n * recsize + kDateBytes,
               header + static_cast<int64_t>(first) * static_cast<int64_t>(recsize));
    for (std::size_t r = 0; r < n; ++r) {
      const auto* rec = reinterpret_cast<const unsigned char*>(block.get() + r * recsize);
      if (static_cast<std::size_t>(text_end - p) < line_max) ok = ok && flush();
      for (std::size_t f = 0; f < fields.size(); ++f) {
        const unsigned char* b = rec + fields[f].offset;
        const uint32_t v = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
        if (f > 0) *p++ = ',';
        *p++ = '"';
        if (texts.text8(v, p)) {
          p += 8;
        } else {
          // A text of another length: the buffer was sized for eight.
          const std::string_view d = texts.text(v);
          if (static_cast<std::size_t>(text_end - p) < d.size() + 4 + line_max) ok = ok && flush();
          std::memcpy(p, d.data(), d.size());
          p += d.size();
        }
        *p++ = '"';
      }
      *p++ = '\r';
      *p++ = '\n';
    }
    ok = ok && flush();
    progress.update(first + n);
  }
  // A failed write leaves the temporary file to be removed, never renamed.
  if (!ok) {
    return bad_input(a.output.empty() ? "standard output" : a.output,
                     "cannot write: " + errno_text(errno));
  }
  if (const std::string why = out.commit(); !why.empty()) {
    return bad_input(a.output.empty() ? "standard output" : a.output, "cannot write: " + why);
  }
  return kExitOk;
}

}  // namespace udf::host
