#pragma once

#include <cstdio>
#include <cstdlib>

/// Stops the run with a report when an invariant does not hold: libFuzzer then keeps the input
/// that broke it.
#define FUZZ_CHECK(condition)                                                            \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__, \
                         __LINE__);                                                      \
            std::abort();                                                                \
        }                                                                                \
    } while (false)
