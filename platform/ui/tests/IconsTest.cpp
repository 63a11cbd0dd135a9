#include <gtest/gtest.h>

#include "platform/ui/icons.h"
#include "platform/win32/errors.h"

TEST(Icons, IntegerResourcesGiveOneStableHandleEach) {
  HICON large = LoadIconW(nullptr, MAKEINTRESOURCEW(107));
  HICON small = LoadIconW(nullptr, MAKEINTRESOURCEW(108));
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(large, small);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(107)), large);
  EXPECT_EQ(IconResourceID(large), 107);
  EXPECT_EQ(IconResourceID(small), 108);
  EXPECT_EQ(IconResourceID(nullptr), 0);
}

TEST(Icons, NamedResourcesAndZeroAreRefused) {
  SetLastError(0);
  EXPECT_EQ(LoadIconW(nullptr, u"APPICON"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(0)), nullptr);
}
