// Each export beside a baseline that makes a result of the same size with
// the standard library; the export's result is freed each iteration, as a
// caller would. Compare the two times of a pair in one run.
#include <benchmark/benchmark.h>

#include <bit>
#include <bitset>
#include <cstdio>
#include <string>

#include "dbf/packed_date.hpp"
#include "udf/udf.h"

namespace {

// ---- whole numbers --------------------------------------------------------

// A value of each width: 2, 4 and 8 hex digits.
constexpr int32_t kLongs[] = {5, 40000, 1193046};
constexpr int kDigits[] = {2, 4, 8};

void BM_LongHex_Baseline(benchmark::State& state) {
  const auto i = static_cast<std::size_t>(state.range(0));
  const auto v = static_cast<unsigned>(kLongs[i]);
  for ([[maybe_unused]] auto _ : state) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%0*X", kDigits[i], v);
    std::string s(buf, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_LongHex(benchmark::State& state) {
  RtUsual v = rt_long(kLongs[state.range(0)]);
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = UDF_GetHexaAndBits(&v, 1);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
}

template <std::size_t N>
std::string bits_of(unsigned long long v) {
  return std::bitset<N>(v).to_string();
}

// The bits of a whole number as the standard library writes them: always 32.
void BM_LongBits_Baseline(benchmark::State& state) {
  const auto v = static_cast<uint32_t>(kLongs[state.range(0)]);
  for ([[maybe_unused]] auto _ : state) {
    std::string s = bits_of<32>(v);
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_LongBits(benchmark::State& state) {
  RtUsual v = rt_long(kLongs[state.range(0)]);
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = UDF_GetHexaAndBits(&v, 0);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
}

BENCHMARK(BM_LongHex_Baseline)->DenseRange(0, 2);
BENCHMARK(BM_LongHex)->DenseRange(0, 2);
BENCHMARK(BM_LongBits_Baseline)->DenseRange(0, 2);
BENCHMARK(BM_LongBits)->DenseRange(0, 2);

// ---- numbers with decimals: 0 single (1.5), 1 double (1e39) ---------------

constexpr double kFloats[] = {1.5, 1e39};

void BM_FloatHex_Baseline(benchmark::State& state) {
  const double v = kFloats[state.range(0)];
  for ([[maybe_unused]] auto _ : state) {
    char buf[24];
    const int n =
        state.range(0) == 0
            ? std::snprintf(buf, sizeof buf, "%08X", std::bit_cast<uint32_t>(static_cast<float>(v)))
            : std::snprintf(buf, sizeof buf, "%016llX",
                            static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    std::string s(buf, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_FloatHex(benchmark::State& state) {
  RtUsual v = rt_float(kFloats[state.range(0)], 1);
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = UDF_GetHexaAndBits(&v, 1);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
}

void BM_FloatBits_Baseline(benchmark::State& state) {
  const double v = kFloats[state.range(0)];
  for ([[maybe_unused]] auto _ : state) {
    std::string s = state.range(0) == 0
                        ? bits_of<32>(std::bit_cast<uint32_t>(static_cast<float>(v)))
                        : bits_of<64>(std::bit_cast<uint64_t>(v));
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_FloatBits(benchmark::State& state) {
  RtUsual v = rt_float(kFloats[state.range(0)], 1);
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = UDF_GetHexaAndBits(&v, 0);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
}

BENCHMARK(BM_FloatHex_Baseline)->DenseRange(0, 1);
BENCHMARK(BM_FloatHex)->DenseRange(0, 1);
BENCHMARK(BM_FloatBits_Baseline)->DenseRange(0, 1);
BENCHMARK(BM_FloatBits)->DenseRange(0, 1);

// ---- a 1 MiB string ------------------------------------------------------

void string_bench(benchmark::State& state, int hexa) {
  std::string bytes(1 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  RtUsual v = rt_string(bytes.data(), static_cast<uint32_t>(bytes.size()));
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = UDF_GetHexaAndBits(&v, hexa);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  rt_clear(&v);
}

void BM_StringHex_1MiB(benchmark::State& state) { string_bench(state, 1); }
void BM_StringBits_1MiB(benchmark::State& state) { string_bench(state, 0); }
BENCHMARK(BM_StringHex_1MiB);
BENCHMARK(BM_StringBits_1MiB);

// ---- dates ----------------------------------------------------------------

void BM_DateText_Baseline(benchmark::State& state) {
  int year = 2024;
  int month = 3;
  int day = 15;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(year);
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    std::string s(buf, static_cast<std::size_t>(n));
    benchmark::DoNotOptimize(s.data());
  }
  benchmark::DoNotOptimize(month + day);
}

void BM_Bytes2Date(benchmark::State& state) {
  const std::string bits = "00000000101111111010000011101111";
  RtUsual v = rt_string(bits.data(), static_cast<uint32_t>(bits.size()));
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = _Bytes2Date(1, &v);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
  rt_clear(&v);
}

void BM_UnPackDate(benchmark::State& state) {
  RtUsual v = rt_string("\xBF\xA0\xEF", 3);
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = UnPackDate(1, &v);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
  rt_clear(&v);
}

void BM_ATAD(benchmark::State& state) {
  RtUsual v = rt_date(20240315);
  for ([[maybe_unused]] auto _ : state) {
    RtUsual r = ATAD(1, &v);
    benchmark::DoNotOptimize(r.v.s.ptr);
    rt_clear(&r);
  }
}

// The shared decoder the table readers use, with no string at all.
void BM_PackedToText(benchmark::State& state) {
  uint32_t v = 0xBFA0EF;
  for ([[maybe_unused]] auto _ : state) {
    char out[8];
    dbf::packed_to_text(v, out);
    benchmark::DoNotOptimize(out);
    v = (v + 0x9E3779U) & 0xFFFFFFU;
  }
}

BENCHMARK(BM_DateText_Baseline);
BENCHMARK(BM_Bytes2Date);
BENCHMARK(BM_UnPackDate);
BENCHMARK(BM_ATAD);
BENCHMARK(BM_PackedToText);

}  // namespace
