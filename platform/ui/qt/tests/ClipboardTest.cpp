// The clipboard over the system clipboard, and the global memory blocks
// that carry its data.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <cstring>
#include <string>
#include <thread>

#include "platform/ui/clipboard.h"
#include "platform/ui/qt/qt_application.h"
#include "platform/win32/errors.h"

namespace {

HGLOBAL UnicodeBlock(const std::u16string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
  auto* units = static_cast<char16_t*>(GlobalLock(block));
  std::memcpy(units, text.c_str(), (text.size() + 1) * 2);
  GlobalUnlock(block);
  return block;
}

std::u16string ReadUnicode() {
  std::u16string text;
  if (!OpenClipboard(nullptr)) return u"<not opened>";
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    auto* units = static_cast<const char16_t*>(GlobalLock(block));
    if (units) text = units;
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::ui::qt::EnsureGuiApplication()); }
  void TearDown() override {
    while (CloseClipboard()) {
    }
  }
};

TEST_F(ClipboardTest, UnicodeTextGoesToTheSystemClipboardAndBack) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = UnicodeBlock(u"Caf\u00E9 \u266B");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"Caf\u00E9 \u266B"))
      << "other programs see the text";
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(ReadUnicode(), u"Caf\u00E9 \u266B");
}

TEST_F(ClipboardTest, TextFromAnotherProgramReadsInBothTextFormats) {
  QGuiApplication::clipboard()->setText(QString::fromUtf16(u"na\u00EFve"));
  EXPECT_EQ(ReadUnicode(), u"na\u00EFve");
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(ansi)), "na\xEFve") << "the ANSI code page";
  GlobalUnlock(ansi);
  CloseClipboard();
}

TEST_F(ClipboardTest, EmptyingLeavesNoText) {
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  CloseClipboard();
}

TEST_F(ClipboardTest, EveryCallButOpenNeedsTheClipboardOpen) {
  HGLOBAL block = UnicodeBlock(u"x");
  SetLastError(0);
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_EQ(GlobalFree(block), nullptr) << "a refused block stays the caller's";
}

TEST_F(ClipboardTest, AnotherThreadCannotOpenItMeanwhile) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  BOOL opened = TRUE;
  DWORD error = 0;
  std::thread other([&] {
    opened = OpenClipboard(nullptr);
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(opened);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(OpenClipboard(nullptr)) << "the same thread may open it again";
  ASSERT_TRUE(CloseClipboard());
  std::thread after([&] {
    opened = OpenClipboard(nullptr);
    if (opened) CloseClipboard();
  });
  after.join();
  EXPECT_TRUE(opened);
}

TEST_F(ClipboardTest, TextWithoutTerminatorEndsAtTheBlock) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
  auto* units = static_cast<char16_t*>(GlobalLock(block));
  units[0] = u'a';
  units[1] = u'b';
  units[2] = u'c';
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  CloseClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
}

TEST(GlobalMemoryTest, LocksCountAndFreedHandlesAreRefused) {
  HGLOBAL block = GlobalAlloc(GHND, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 16u);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "GMEM_ZEROINIT";
  EXPECT_EQ(GlobalLock(block), bytes) << "a movable block stays put while locked";
  EXPECT_TRUE(GlobalUnlock(block)) << "one lock remains";
  SetLastError(1);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalFree(block), block) << "freeing twice is refused";
  EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr) << "unknown flags";
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_T(1) << 40), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

}  // namespace
