#pragma once
// What a fuzz target does when a promise is broken: says which one, then aborts, so that
// libFuzzer keeps the input as a crash file.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, ...)                                                       \
    do {                                                                            \
        if (!(cond)) {                                                              \
            std::fprintf(stderr, "%s:%d: broken: %s: ", __FILE__, __LINE__, #cond); \
            std::fprintf(stderr, __VA_ARGS__);                                      \
            std::fputc('\n', stderr);                                               \
            std::abort();                                                           \
        }                                                                           \
    } while (false)

// Checks of the harness itself that libFuzzer need not see: it is the code under test that
// should lead it.
#define MX8K_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
