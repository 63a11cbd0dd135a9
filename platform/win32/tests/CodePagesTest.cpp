// Code page conversions: the Macintosh table against the C library's own,
// UTF-8 and the ANSI code page, and the size-query protocol.
#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>

#include "platform/win32/codepages.h"
#include "platform/win32/errors.h"

namespace {

std::u16string ToWide(UINT codePage, const std::string& bytes, int length = -2) {
  int n = length == -2 ? static_cast<int>(bytes.size()) : length;
  int units = MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0);
  std::u16string out(static_cast<size_t>(units), u'\0');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), n, out.data(), units), units);
  return out;
}

std::string ToBytes(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr) {
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                              usedDefault);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                usedDefault),
            n);
  return out;
}

TEST(CodePages, MacTableRoundTripsAndAgreesWithTheCLibrary) {
  iconv_t cd = iconv_open("UTF-16LE", "MACINTOSH");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the C library has no MACINTOSH charset";
  // Where the C library's table and the Windows code page 10000 part ways,
  // the code page follows Windows.
  const std::map<int, std::pair<char16_t, char16_t>> kKnownDifferences = {
      // byte: {Windows, C library}
      {0xC6, {0x2206, 0x0394}},  // increment sign / Greek capital delta
      {0xDB, {0x00A4, 0x20AC}},  // currency sign / euro sign
      {0xF0, {0xF8FF, 0xE01E}},  // the logo, in different private-use points
  };
  int compared = 0;
  for (int b = 0; b < 256; ++b) {
    std::string byte(1, static_cast<char>(b));
    std::u16string wide = ToWide(CP_MACCP, byte);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(ToBytes(CP_MACCP, wide), byte) << "byte " << b;

    char in = static_cast<char>(b);
    char16_t out[4] = {};
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    ASSERT_NE(r, static_cast<size_t>(-1)) << "byte " << b;
    char16_t library = out[0];
    auto known = kKnownDifferences.find(b);
    if (known != kKnownDifferences.end()) {
      EXPECT_EQ(wide[0], known->second.first) << "byte " << b;
      EXPECT_EQ(library, known->second.second) << "byte " << b;
    } else {
      EXPECT_EQ(wide[0], library) << "byte " << b;
    }
    ++compared;
  }
  iconv_close(cd);
  EXPECT_EQ(compared, 256);
  // Two points where versions of the table differ: here as on Windows.
  EXPECT_EQ(ToWide(CP_MACCP, "\xDB"), u"\u00A4");
  EXPECT_EQ(ToWide(CP_MACCP, "\xF0"), u"\uF8FF");
  EXPECT_EQ(ToWide(10000, "caf\x8E"), u"caf\u00E9");
}

TEST(CodePages, AnsiCodePageIsWindows1252) {
  EXPECT_EQ(GetACP(), 1252u);
  struct Case {
    const char* bytes;
    std::u16string wide;
  } cases[] = {
      {"\x80", u"\u20AC"}, {"\x8A", u"\u0160"}, {"\x99", u"\u2122"}, {"\x9F", u"\u0178"},
      {"\x81", u"\u0081"}, {"\x9D", u"\u009D"}, {"\xE9", u"\u00E9"}, {"\xA0", u"\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToWide(CP_ACP, c.bytes), c.wide);
    EXPECT_EQ(ToBytes(CP_ACP, c.wide), c.bytes);
  }
  BOOL used = FALSE;
  EXPECT_EQ(ToBytes(CP_ACP, u"a\u4E2Db\U0001F3B5", &used), "a?b?");  // a pair is one character
  EXPECT_TRUE(used);
  char out[4] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", 1, out, 4, "#", &used), 1);
  EXPECT_EQ(out[0], '#');
  used = TRUE;
  ToBytes(CP_ACP, u"plain", &used);
  EXPECT_FALSE(used);
}

TEST(CodePages, Utf8SizeQueryThenConvert) {
  // -1 counts the terminating zero.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "caf\xC3\xA9", -1, nullptr, 0), 5);
  EXPECT_EQ(ToWide(CP_UTF8, "caf\xC3\xA9"), u"caf\u00E9");
  EXPECT_EQ(ToWide(CP_UTF8, "\xF0\x9F\x8E\xB5"), u"\xD83C\xDFB5");
  EXPECT_EQ(ToBytes(CP_UTF8, u"\xD83C\xDFB5"), "\xF0\x9F\x8E\xB5");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u00E9", -1, nullptr, 0, nullptr, nullptr), 3);
  // Ill-formed input becomes U+FFFD, or fails when asked to.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(ToWide(CP_UTF8, "a\xE2\x82"), u"a\uFFFD");
  EXPECT_EQ(ToWide(CP_UTF8, "\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(ToBytes(CP_UTF8, u"x\xD800y"), "x\xEF\xBF\xBDy");
  // Errors Windows gives.
  WCHAR small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  BOOL used;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
