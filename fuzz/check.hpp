// The fuzz targets' one assertion: an invariant that the input broke traps,
// and libFuzzer keeps the input.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(cond)                                 \
  do {                                                   \
    if (!(cond)) {                                       \
      std::fprintf(stderr, "check failed: %s\n", #cond); \
      __builtin_trap();                                  \
    }                                                    \
  } while (0)
