// Bounded formatting: never a byte past the buffer, Windows sizes for "l",
// wide strings in wide formats, and the _s string helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/format.h"

namespace {

constexpr char kGuard = '\x5A';

// A 16-byte buffer inside guard bytes.
struct Guarded {
  char bytes[48];
  Guarded() { std::memset(bytes, kGuard, sizeof bytes); }
  char* buffer() { return bytes + 16; }
  bool intact() const {
    for (int i = 0; i < 16; ++i)
      if (bytes[i] != kGuard || bytes[32 + i] != kGuard) return false;
    return true;
  }
};

TEST(Format, SixteenByteBuffersNeverOverflow) {
  struct Case {
    double value;
    int expectedResult;
    const char* expectedText;
  } cases[] = {
      {1.5, 4, "1.50"},
      {-123456789.0, 13, "-123456789.00"},
      {1e20, -1, "100000000000000"},  // 21 characters: cut to 15 and the zero
      {1e300, -1, "100000000000000"},
      {-1e300, -1, "-10000000000000"},
  };
  for (const auto& c : cases) {
    Guarded g;
    EXPECT_EQ(sprintf_s(g.buffer(), 16, "%0.2f", c.value), c.expectedResult);
    EXPECT_STREQ(g.buffer(), c.expectedText);
    EXPECT_TRUE(g.intact());
  }
  // Long strings, wide widths and _snprintf: cut, always terminated.
  Guarded g;
  EXPECT_EQ(sprintf_s(g.buffer(), 16, "%s", "a text much longer than sixteen bytes"), -1);
  EXPECT_EQ(std::strlen(g.buffer()), 15u);
  EXPECT_TRUE(g.intact());
  EXPECT_EQ(sprintf_s(g.buffer(), 16, "%*d", 100000, 1), -1);
  EXPECT_TRUE(g.intact());
  EXPECT_EQ(_snprintf(g.buffer(), 16, "%d-%d-%d-%d", 1000, 2000, 3000, 4000), -1);
  EXPECT_STREQ(g.buffer(), "1000-2000-3000-");
  EXPECT_TRUE(g.intact());
  // A cut never splits a UTF-8 sequence.
  EXPECT_EQ(sprintf_s(g.buffer(), 16, "%s", "abcdefghijklmn\xC3\xA9"), -1);
  EXPECT_STREQ(g.buffer(), "abcdefghijklmn");
  char array[16];
  EXPECT_EQ(sprintf_s(array, "%d.%02d", 1, 5), 4);
  EXPECT_STREQ(array, "1.05");
  EXPECT_EQ(sprintf_s(nullptr, 16, "x"), -1);
}

TEST(Format, ConversionsMatchTheCLibrary) {
  // Where the conversions are the C library's own, the output must be too.
  const char* formats[] = {"%+.1f dB", "%+.0f", "%0.0f%%", "%1.3f", "%e", "%g", "%10.4f|%-8.2f|"};
  for (const char* format : formats) {
    char ours[64], theirs[64];
    sprintf_s(ours, sizeof ours, format, -12.04, 3.5);
    std::snprintf(theirs, sizeof theirs, format, -12.04, 3.5);
    EXPECT_STREQ(ours, theirs) << format;
  }
  char out[64];
  sprintf_s(out, sizeof out, "%02X-%02X|%5s|%-5s|%.2s|%c|%u|%o|%#x", 0xAB, 7, "ab", "cd", "xyz", 'q', 4000000000u,
            8u, 255u);
  EXPECT_STREQ(out, "AB-07|   ab|cd   |xy|q|4000000000|10|0xff");
  // "l" is 32 bits, as on Windows; I64 and ll 64.
  long long big = 0x1122334455667788LL;
  sprintf_s(out, sizeof out, "%lx %I64x %lld %ld", 0xDEADBEEFu, big, big, static_cast<int32_t>(-5));
  EXPECT_STREQ(out, "deadbeef 1122334455667788 1234605616436508552 -5");
  // Wide strings in a narrow format arrive as UTF-8; null strings say so.
  sprintf_s(out, sizeof out, "%ls|%S|%s", u"caf\u00e9", u"x", static_cast<const char*>(nullptr));
  EXPECT_STREQ(out, "caf\xC3\xA9|x|(null)");
  EXPECT_EQ(_scprintf("%d", INT_MIN), 11);
}

TEST(Format, WideFormatting) {
  WCHAR out[32];
  EXPECT_EQ(swprintf(out, 32, u"%s=%d %hs %.3f %c", u"n\u00e9", -42, "b\xE9", 0.5, u'\u00fc'), 17);
  EXPECT_EQ(std::u16string(out), u"n\u00e9=-42 b\u00e9 0.500 \u00fc");
  EXPECT_EQ(swprintf(out, 32, u"%-4s|%4ls|%x", u"ab", u"c", 255u), 12);
  EXPECT_EQ(std::u16string(out), u"ab  |   c|ff");
  // Cut to the units given, terminated, -1; never half a surrogate pair.
  WCHAR small[6];
  EXPECT_EQ(swprintf(small, 6, u"%s", u"abcd\U0001F3B5"), -1);
  EXPECT_EQ(std::u16string(small), u"abcd");
  EXPECT_EQ(swprintf_s(small, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(small), u"12345");
}

TEST(Format, StringHelpersReportInsteadOfOverflowing) {
  WCHAR dst[6];
  EXPECT_EQ(wcscpy_s(dst, u"abc"), 0);
  EXPECT_EQ(wcscat_s(dst, u"de"), 0);
  EXPECT_EQ(std::u16string(dst), u"abcde");
  EXPECT_EQ(wcscat_s(dst, u"f"), ERANGE);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(wcsncpy_s(dst, 6, u"abcdefgh", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(dst), u"abcde");
  EXPECT_EQ(wcsncpy_s(dst, 6, u"abcdefgh", 3), 0);
  EXPECT_EQ(std::u16string(dst), u"abc");
  EXPECT_EQ(wcscpy_s(dst, 6, nullptr), EINVAL);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(wcslen16(u"\u00e9t\u00e9"), 3u);
  EXPECT_EQ(_wcsicmp(u"Caf\u00c9", u"cAF\u00e9"), 0);
  EXPECT_LT(_wcsicmp(u"abc", u"ABD"), 0);
  EXPECT_EQ(_wcsnicmp(u"Prefs.XML", u"prefs.txt", 6), 0);
  EXPECT_EQ(_wtoi(u"  -42abc"), -42);
  EXPECT_EQ(_wtoi(u"x1"), 0);
  EXPECT_EQ(_wtoi(u"99999999999"), INT_MAX);
  char narrow[4];
  EXPECT_EQ(strcpy_s(narrow, "abcd"), ERANGE);
  EXPECT_EQ(narrow[0], 0);
  EXPECT_EQ(_stricmp("ASIO", "asio"), 0);
}

}  // namespace
