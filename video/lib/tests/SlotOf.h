// The vtable slot of a virtual member function: a pointer to it holds the
// slot's byte offset + 1 (in the primary vtable, with no adjustment).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

template <typename F>
size_t SlotOf(F member) {
  static_assert(sizeof(member) == 2 * sizeof(uintptr_t));
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof words);
  EXPECT_EQ(words[0] % sizeof(void*), 1u) << "a virtual member";
  EXPECT_EQ(words[1], 0u) << "in the primary vtable";
  return (words[0] - 1) / sizeof(void*);
}
