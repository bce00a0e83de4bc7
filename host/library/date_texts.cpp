#include "host/library/date_texts.hpp"

#include "host/common/status.hpp"
#include "host/library/session.hpp"

namespace udf::host {

std::string library_date_text(Session& s, uint32_t v) {
  const RtUsual number = rt_long(static_cast<int32_t>(v));
  const RtUsual no = rt_logic(0);
  const RtValue bits = s.call_function("UDF_GetHexaAndBits", {number, no});
  return std::string(s.call_function("_Bytes2Date", {bits.get()}).text());
}

int check_date_functions(Context& ctx) {
  if (ctx.session.call_function("_Bytes2Date", {}).tag() == RT_TAG_STRING &&
      ctx.session.call_function("UDF_GetHexaAndBits", {}).tag() == RT_TAG_STRING) {
    return kGoOn;
  }
  return ctx.lacks("_Bytes2Date or UDF_GetHexaAndBits");
}

PackedDateTexts::PackedDateTexts(Decode decode)
    : decode_(std::move(decode)),
      year_(std::size_t{1} << (24 - kLowBits)),
      md_(std::size_t{1} << kLowBits),
      low_(kSplit) {}

std::string PackedDateTexts::ask(uint32_t v) {
  ++calls_;
  return decode_(v);
}

std::string_view PackedDateTexts::text(uint32_t v) {
  if (text8(v, buf_.data())) return {buf_.data(), 8};
  const auto whole = [&]() -> std::string_view {
    auto it = irregular_.find(v);
    if (it == irregular_.end()) it = irregular_.emplace(v, ask(v)).first;
    return it->second;
  };
  // Learns the word of a text of eight characters, or marks it irregular.
  const auto learn = [](const std::string& t, std::size_t from, std::size_t n, auto& word) {
    word = kIrregular;
    if (t.size() == 8) std::memcpy(&word, t.data() + from, n);
  };
  if (v < kSplit) {
    if (low_[v] == kUnknown) learn(ask(v), 0, 8, low_[v]);
  } else {
    uint32_t& y = year_[v >> kLowBits];
    uint32_t& md = md_[v & kLowMask];
    if (y == kUnknown) learn(ask(v & ~kLowMask), 0, 4, y);
    if (md == kUnknown) learn(ask(kFlagBit | (v & kLowMask)), 4, 4, md);
  }
  if (text8(v, buf_.data())) return {buf_.data(), 8};
  return whole();
}

}  // namespace udf::host
