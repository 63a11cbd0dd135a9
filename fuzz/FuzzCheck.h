// What every fuzz target includes: the entry libFuzzer calls and the check
// that turns a broken property into a crash the fuzzer (or the corpus
// replay test) reports with its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The corpus replay names the seed file it is running (libFuzzer names
// the input it saves itself).
extern "C" const char* ZarnFuzzCurrentInput() __attribute__((weak));

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      if (ZarnFuzzCurrentInput) std::fprintf(stderr, "input: %s\n", ZarnFuzzCurrentInput());  \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)
