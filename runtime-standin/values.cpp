// Dynamic values: constructors, deep copy and release, arrays, symbols and
// the conversions that typed parameters go through.
#include "values.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dbf/ascii_case.hpp"
#include "internal.hpp"

namespace udfrt {
namespace {

// Interned names live for the process; node-based storage keeps them put.
std::unordered_set<std::string>& symbol_table() {
  // The table is never deleted, and an unordered_set does not move its nodes on rehash. So every
  // pointer that intern hands out stays valid until the process exits.
  static auto* table = new std::unordered_set<std::string>();
  return *table;
}

}  // namespace

// Names are stored in ASCII upper case, so "name" and "NAME" return the same pointer. It returns
// null only when the insert throws.
const char* intern(std::string_view name) noexcept {
  return guarded(
      [&]() -> const char* { return symbol_table().insert(dbf::ascii_upper(name)).first->c_str(); },
      []() -> const char* { return nullptr; });
}

RtUsual make_string(std::string_view bytes) noexcept {
  return rt_string(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Builds display text. A FLOAT's places are clamped to 0..20, and snprintf cuts anything past 63
// characters. A DATE of 0 is the empty date and shows as empty text; any other date prints as
// eight zero-padded digits.
std::string value_text(const RtUsual& value) {
  char buf[64];
  switch (value.tag) {
    case RT_TAG_NIL:
      return "NIL";
    case RT_TAG_LONG:
      std::snprintf(buf, sizeof buf, "%d", value.v.l);
      return buf;
    case RT_TAG_FLOAT:
      std::snprintf(buf, sizeof buf, "%.*f", value.decimals < 0 ? 0 : std::min(value.decimals, 20),
                    value.v.f);
      return buf;
    case RT_TAG_DATE:
      if (value.v.l == 0) return "";
      std::snprintf(buf, sizeof buf, "%08d", value.v.l);
      return buf;
    case RT_TAG_LOGIC:
      return value.v.l != 0 ? ".T." : ".F.";
    case RT_TAG_STRING:
      // The length test comes first because an empty string carries a null ptr, which
      // rt_string_alloc leaves in place.
      return value.v.s.len == 0 ? std::string() : std::string(value.v.s.ptr, value.v.s.len);
    case RT_TAG_SYMBOL:
      return value.v.sym != nullptr ? value.v.sym : "";
    case RT_TAG_ARRAY:
      return "{...}";
    case RT_TAG_OBJECT:
      return "OBJECT";
    case RT_TAG_CODEBLOCK:
      return "{||...}";
    case RT_TAG_PTR:
      std::snprintf(buf, sizeof buf, "%p", value.v.p);
      return buf;
    default:
      std::snprintf(buf, sizeof buf, "tag %u", value.tag);
      return buf;
  }
}

// Copies the three texts into members and points info_ at them, so the stored info no longer
// depends on the caller's buffers. The operation is interned instead, and a failed intern throws
// bad_alloc.
ErrorObject::ErrorObject(const RtErrorInfo& in)
    : subsystem_(in.subsystem != nullptr ? in.subsystem : ""),
      description_(in.description != nullptr ? in.description : ""),
      arg_(in.arg != nullptr ? in.arg : "") {
  info_ = in;
  info_.operation = intern(in.operation != nullptr ? in.operation : "");
  if (info_.operation == nullptr) throw std::bad_alloc();
  info_.subsystem = subsystem_.c_str();
  info_.description = description_.c_str();
  info_.arg = arg_.c_str();
}

}  // namespace udfrt

using udfrt::guarded;

namespace {
// A hook that returns nonzero makes rt_alloc refuse that request.
RtAllocHook g_alloc_hook = nullptr;  // tests only: refuses allocations
}  // namespace

// The opaque types of the header.
// Arrays are shared on copy and copied on their first change (rt_array_append
// is the only one), so a deep copy costs one count until someone writes.
struct RtArray {
  std::vector<RtUsual> items;
  // Counts the values that share this array, starting at 1 for its creator. rt_copy raises it, and
  // rt_clear lowers it and deletes the array when it reaches 0.
  uint32_t refs = 1;
  RtArray() = default;
  RtArray(const RtArray&) = delete;
  RtArray& operator=(const RtArray&) = delete;
  // Clears each element, which releases the strings, arrays, objects and blocks it holds.
  ~RtArray() {
    for (RtUsual& u : items) rt_clear(&u);
  }
};
struct RtObject : udfrt::ErrorObject {
  using ErrorObject::ErrorObject;
};
// rt_clear deletes only this pair; the context is never freed here.
struct RtBlock {
  RtBlockFn fn;
  void* context;
};

namespace udfrt {

// Can throw, so every caller shown here wraps it in guarded.
RtUsual make_object(const RtErrorInfo& info) {
  RtUsual u{};
  u.tag = RT_TAG_OBJECT;
  u.v.o = new RtObject(info);
  return u;
}

}  // namespace udfrt

extern "C" {

RtUsual rt_nil(void) { return RtUsual{}; }

RtUsual rt_long(int32_t value) {
  RtUsual u{};
  u.tag = RT_TAG_LONG;
  u.v.l = value;
  return u;
}

RtUsual rt_float(double value, int32_t decimals) {
  RtUsual u{};
  u.tag = RT_TAG_FLOAT;
  // A negative decimals value takes the current SetDecimal setting; with the default,
  // rt_float(1.5, -1) gets 2.
  u.decimals = decimals < 0 ? SetDecimal(-1) : decimals;
  u.v.f = value;
  return u;
}

RtUsual rt_logic(int value) {
  RtUsual u{};
  u.tag = RT_TAG_LOGIC;
  u.v.l = value != 0 ? 1 : 0;
  return u;
}

RtUsual rt_date(int32_t yyyymmdd) {
  RtUsual u{};
  u.tag = RT_TAG_DATE;
  u.v.l = yyyymmdd;
  return u;
}

// A length of 0 gives a STRING with a null ptr and allocates nothing. Otherwise one extra byte
// holds a terminator. A failed allocation returns NIL with *out left null.
RtUsual rt_string_alloc(uint32_t len, char** out) {
  if (out != nullptr) *out = nullptr;
  RtUsual u{};
  if (len == 0) {
    u.tag = RT_TAG_STRING;
    return u;
  }
  auto* block = static_cast<char*>(rt_alloc(static_cast<size_t>(len) + 1));
  if (block == nullptr) return u;
  block[len] = '\0';
  u.tag = RT_TAG_STRING;
  u.v.s.ptr = block;
  u.v.s.len = len;
  if (out != nullptr) *out = block;
  return u;
}

RtUsual rt_string(const void* bytes, uint32_t len) {
  char* dst = nullptr;
  RtUsual u = rt_string_alloc(len, &dst);
  if (dst != nullptr && bytes != nullptr) std::memcpy(dst, bytes, len);
  // Null bytes with a nonzero length give a zero-filled string.
  if (dst != nullptr && bytes == nullptr) std::memset(dst, 0, len);
  return u;
}

RtUsual rt_symbol(const char* name) {
  RtUsual u{};
  if (name == nullptr) return u;
  const char* sym = udfrt::intern(name);
  if (sym == nullptr) return u;
  u.tag = RT_TAG_SYMBOL;
  u.v.sym = sym;
  return u;
}

RtUsual rt_ptr(void* handle) {
  RtUsual u{};
  u.tag = RT_TAG_PTR;
  u.v.p = handle;
  return u;
}

RtUsual rt_uint32(uint32_t value) {
  // A value above INT32_MAX, such as 3000000000, becomes a float with 0 decimals.
  if (value <= 2147483647U) return rt_long(static_cast<int32_t>(value));
  return rt_float(static_cast<double>(value), 0);
}

RtUsual rt_array_new(void) {
  return guarded(
      [] {
        RtUsual u{};
        u.tag = RT_TAG_ARRAY;
        u.v.a = new RtArray();
        return u;
      },
      [] { return RtUsual{}; });
}

// The call takes ownership of item: every path either stores it or clears it. When the array is
// shared, this value gets a private copy of the elements and drops one reference to the shared
// array, so the other holders keep the old contents. If copying throws, the unique_ptr clears the
// partial copy.
void rt_array_append(RtUsual* array, RtUsual item) {
  if (array == nullptr || array->tag != RT_TAG_ARRAY || array->v.a == nullptr) {
    rt_clear(&item);
    return;
  }
  guarded(
      [&] {
        if (array->v.a->refs > 1) {
          auto own = std::make_unique<RtArray>();
          const auto& items = array->v.a->items;
          own->items.reserve(items.size() + 1);
          for (const RtUsual& shared : items) own->items.push_back(rt_copy(&shared));
          --array->v.a->refs;
          array->v.a = own.release();
        }
        array->v.a->items.push_back(item);
        return 0;
      },
      [&] {
        rt_clear(&item);
        return 0;
      });
}

uint32_t rt_array_len(const RtUsual* array) {
  if (array == nullptr || array->tag != RT_TAG_ARRAY || array->v.a == nullptr) return 0;
  return static_cast<uint32_t>(array->v.a->items.size());
}

// Positions start at 1, so 0 or a position past the end gives null. A push_back may reallocate, so
// the pointer can be invalidated by the next append.
const RtUsual* rt_array_at(const RtUsual* array, uint32_t pos) {
  if (pos == 0 || pos > rt_array_len(array)) return nullptr;
  return &array->v.a->items[pos - 1];
}

// A string is duplicated, an array is shared by raising refs, an object is rebuilt from its info,
// and a block becomes a new pair with the same context. Any other tag is copied bit for bit, and a
// failure gives NIL.
RtUsual rt_copy(const RtUsual* value) {
  if (value == nullptr) return RtUsual{};
  switch (value->tag) {
    case RT_TAG_STRING:
      return rt_string(value->v.s.ptr, value->v.s.len);
    case RT_TAG_ARRAY:
      if (value->v.a == nullptr) return RtUsual{};
      ++value->v.a->refs;
      return *value;
    case RT_TAG_OBJECT:
      if (value->v.o == nullptr) return RtUsual{};
      return guarded([&] { return udfrt::make_object(value->v.o->info()); },
                     [] { return RtUsual{}; });
    case RT_TAG_CODEBLOCK:
      if (value->v.b == nullptr) return RtUsual{};
      return rt_block(value->v.b->fn, value->v.b->context);
    default:
      return *value;
  }
}

// Resets the value to NIL, so clearing it twice does nothing more. A symbol is not freed because
// it lives in the intern table.
void rt_clear(RtUsual* value) {
  if (value == nullptr) return;
  switch (value->tag) {
    case RT_TAG_STRING:
      rt_free(value->v.s.ptr);
      break;
    case RT_TAG_ARRAY:
      if (value->v.a != nullptr && --value->v.a->refs == 0) delete value->v.a;
      break;
    case RT_TAG_OBJECT:
      delete value->v.o;
      break;
    case RT_TAG_CODEBLOCK:
      delete value->v.b;
      break;
    default:
      break;
  }
  *value = RtUsual{};
}

void* rt_alloc(size_t size) {
  if (g_alloc_hook != nullptr && g_alloc_hook(size) != 0) return nullptr;
  // A zero-byte request is served as one byte, so it still returns a block.
  return std::malloc(size == 0 ? 1 : size);
}
void rt_alloc_hook(RtAllocHook hook) { g_alloc_hook = hook; }
void rt_free(void* block) { std::free(block); }

// Returns "" with length 0, never a null ptr, for a missing value, a non-string or an empty
// string.
RtStrView rt_as_string(const RtUsual* value) {
  if (value == nullptr || value->tag != RT_TAG_STRING || value->v.s.len == 0)
    return RtStrView{"", 0};
  return RtStrView{value->v.s.ptr, value->v.s.len};
}

// A float is truncated toward zero and saturated: 3e9 gives 2147483647, -3e9 gives INT32_MIN, and
// NaN gives 0. Any other tag gives 0.
int32_t rt_as_long(const RtUsual* value) {
  if (value == nullptr) return 0;
  if (value->tag == RT_TAG_LONG) return value->v.l;
  if (value->tag != RT_TAG_FLOAT) return 0;
  const double f = value->v.f;
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0) return 2147483647;
  if (f <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(f);
}

int rt_as_logic(const RtUsual* value) {
  return (value != nullptr && value->tag == RT_TAG_LOGIC && value->v.l != 0) ? 1 : 0;
}

int32_t rt_as_date(const RtUsual* value) {
  return (value != nullptr && value->tag == RT_TAG_DATE) ? value->v.l : 0;
}

void* rt_as_ptr(const RtUsual* value) {
  if (value == nullptr) return nullptr;
  if (value->tag == RT_TAG_PTR) return value->v.p;
  // A handle passed as a number: the integer is the handle.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (value->tag == RT_TAG_LONG) return reinterpret_cast<void*>(static_cast<intptr_t>(value->v.l));
  return nullptr;
}

RtUsual rt_block(RtBlockFn fn, void* context) {
  if (fn == nullptr) return RtUsual{};
  // Uses nothrow new, so a failed allocation gives NIL rather than an exception.
  auto* b = new (std::nothrow) RtBlock{fn, context};
  if (b == nullptr) return RtUsual{};
  RtUsual u{};
  u.tag = RT_TAG_CODEBLOCK;
  u.v.b = b;
  return u;
}

RtUsual rt_eval(const RtUsual* block, uint32_t argc, const RtUsual* argv) {
  if (block == nullptr || block->tag != RT_TAG_CODEBLOCK || block->v.b == nullptr) return RtUsual{};
  // Evaluate a copy of the pair: the block may replace itself meanwhile.
  const RtBlock b = *block->v.b;
  // argv is passed as null when argc is 0.
  return b.fn(b.context, argc, argc == 0 ? nullptr : argv);
}

RtUsual rt_error_new(const RtErrorInfo* info) {
  // A null info builds an object with empty texts, whose operation is the interned "".
  const RtErrorInfo empty{};
  return guarded([&] { return udfrt::make_object(info != nullptr ? *info : empty); },
                 [] { return RtUsual{}; });
}

// The pointer lives as long as the object does, and rt_clear on the value deletes it.
const RtErrorInfo* rt_error_info(const RtUsual* value) {
  if (value == nullptr || value->tag != RT_TAG_OBJECT || value->v.o == nullptr) return nullptr;
  return &value->v.o->info();
}

}  // extern "C"
