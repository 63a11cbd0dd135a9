// Skips that depend on the machine the tests run on. A case that cannot run
// here for want of root (namespaces of its own, a small file system) skips
// on a developer's machine; with ZARN_NO_SKIP=1, as CI sets it, it fails with
// its reason instead, so every case runs where the suite is judged. A case
// whose checking tool is missing never skips: the tool is in
// scripts/packages.txt and the case fails with its reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace platform::testing {

inline bool NoSkipAllowed() {
  const char* value = std::getenv("ZARN_NO_SKIP");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace platform::testing

// Skips the case with its reason, or fails it with that reason under
// ZARN_NO_SKIP=1. A statement, like GTEST_SKIP().
#define ZARN_SKIP_UNLESS_NO_SKIP(reason)                                                     \
  do {                                                                                       \
    if (::platform::testing::NoSkipAllowed()) {                                              \
      GTEST_FAIL() << reason << " (ZARN_NO_SKIP=1 allows no skip)";                          \
    } else {                                                                                 \
      GTEST_SKIP() << reason;                                                                \
    }                                                                                        \
  } while (0)
