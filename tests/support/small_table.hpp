// A small valid table in memory, to spoil one structural byte at a time:
// fields A C(3) and B N(4,1), two records (the second deleted), language
// driver 0x57 (ANSI).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace udf::test {

inline std::vector<uint8_t> small_table() {
  std::vector<uint8_t> t(32, 0);
  t[0] = 0x03;
  t[4] = 2;   // records
  t[8] = 97;  // header size: 32 + 2 * 32 + 1
  t[10] = 8;  // record size: 1 + 3 + 4
  t[29] = 0x57;
  auto field = [&t](const char* name, char type, uint8_t width, uint8_t decimals) {
    std::vector<uint8_t> d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = static_cast<uint8_t>(type);
    d[16] = width;
    d[17] = decimals;
    t.insert(t.end(), d.begin(), d.end());
  };
  field("A", 'C', 3, 0);
  field("B", 'N', 4, 1);
  t.push_back(0x0D);
  for (const char* rec : {" abc 1.5", "*xyz-2.0"}) t.insert(t.end(), rec, rec + 8);
  return t;
}

}  // namespace udf::test
