// Thread-local slots: values per thread, bad indexes refused, a freed and
// reallocated slot reading null in every thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace {

TEST(ThreadLocalSlotsTest, EachThreadSeesItsOwnValue) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  std::thread other([&] {
    EXPECT_EQ(TlsGetValue(slot), nullptr);  // a new thread starts empty
    EXPECT_TRUE(TlsSetValue(slot, &theirs));
    EXPECT_EQ(TlsGetValue(slot), &theirs);
  });
  other.join();
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_TRUE(TlsFree(slot));
}

TEST(ThreadLocalSlotsTest, FreedSlotsAreRefusedAndComeBackEmpty) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int value = 5;
  ASSERT_TRUE(TlsSetValue(slot, &value));
  ASSERT_TRUE(TlsFree(slot));
  const struct {
    DWORD index;
  } bad[] = {{slot}, {TLS_OUT_OF_INDEXES}, {100000}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_EQ(TlsGetValue(b.index), nullptr) << b.index;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << b.index;
    EXPECT_FALSE(TlsSetValue(b.index, &value)) << b.index;
    EXPECT_FALSE(TlsFree(b.index)) << b.index;
  }
  // The lowest free slot is handed out again, without the old value.
  EXPECT_EQ(TlsAlloc(), slot);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_TRUE(TlsFree(slot));
}

TEST(ThreadLocalSlotsTest, SlotsRunOutAtTheProcessLimit) {
  std::vector<DWORD> slots;
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(slot);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_GE(slots.size(), TLS_MINIMUM_AVAILABLE);
  EXPECT_LT(slots.size(), 100000u);
  for (DWORD slot : slots) EXPECT_TRUE(TlsFree(slot));
}

}  // namespace
