#include "host/date_texts.hpp"

#include <algorithm>

namespace udf::host {

PackedDateTexts::PackedDateTexts(Decode decode)
    : decode_(std::move(decode)),
      year_(1U << (24 - kLowBits)),
      year_state_(1U << (24 - kLowBits), kUnknown),
      md_(1U << kLowBits),
      md_state_(1U << kLowBits, kUnknown),
      low_(kSplit),
      low_state_(kSplit, kUnknown) {}

std::string PackedDateTexts::ask(uint32_t v) {
  ++calls_;
  return decode_(v);
}

std::string_view PackedDateTexts::slow(uint32_t v) {
  const auto whole = [&]() -> std::string_view {
    auto it = irregular_.find(v);
    if (it == irregular_.end()) it = irregular_.emplace(v, ask(v)).first;
    return it->second;
  };
  if (v < kSplit) {
    if (low_state_[v] == kIrregular) return whole();
    const std::string t = ask(v);
    if (t.size() != 8) {
      low_state_[v] = kIrregular;
      return irregular_.emplace(v, t).first->second;
    }
    std::copy_n(t.data(), 8, low_[v].data());
    low_state_[v] = kKnown;
    return {low_[v].data(), 8};
  }
  const uint32_t hi = v >> kLowBits;
  const uint32_t lo = v & kLowMask;
  if (year_state_[hi] == kUnknown) {
    const std::string t = ask(hi << kLowBits);
    year_state_[hi] = t.size() == 8 ? kKnown : kIrregular;
    if (t.size() == 8) std::copy_n(t.data(), 4, year_[hi].data());
  }
  if (md_state_[lo] == kUnknown) {
    const std::string t = ask(kFlagBit | lo);
    md_state_[lo] = t.size() == 8 ? kKnown : kIrregular;
    if (t.size() == 8) std::copy_n(t.data() + 4, 4, md_[lo].data());
  }
  if (year_state_[hi] != kKnown || md_state_[lo] != kKnown) return whole();
  return text(v);
}

}  // namespace udf::host
