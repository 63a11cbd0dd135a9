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
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "the C library has no MACINTOSH charset";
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


// A plain reference of each direction, unit by unit: UTF-16 to UTF-8 with
// a replacement for each lone surrogate, and UTF-8 to UTF-16 with one
// replacement for each maximal subpart of an ill-formed sequence.
std::string ReferenceUtf8(const std::u16string& text) {
  std::string out;
  auto put = [&out](uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else {
      put(u >= 0xD800 && u <= 0xDFFF ? 0xFFFD : u);
    }
  }
  return out;
}

std::u16string ReferenceUtf16(const std::string& bytes) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    int len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 1) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    // The second byte's range after each lead; later bytes 80..BF.
    const uint8_t lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    const uint8_t hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    size_t j = i + 1;
    int got = 1;
    while (len > 0 && got < len && j < bytes.size()) {
      const auto c = static_cast<uint8_t>(bytes[j]);
      if (got == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
      ++j, ++got;
    }
    if (len == 0 || got < len) {
      out += u'\uFFFD';
      i = j;
      continue;
    }
    uint32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = i + 1; k < j; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[k]) & 0x3F);
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i = j;
  }
  return out;
}

// Texts of every kind of unit in runs long and short, lone surrogates at
// every place (the converters work eight or four units at a time and
// check the buffer's room in steps), both ways, against the references
// and glibc's iconv where the text is well-formed; the size query agrees
// with the conversion, and a buffer one short fails after what fitted.
TEST(CodePages, Utf8BothWaysAgreeWithAReferenceOnMixedTexts) {
  const char16_t pieces[] = {u'a', u' ', u'\u00E9', u'\u07FF', u'\u0800', u'\u30DF', u'\uFFFD', u'\uFFFF',
                             0xD83C, 0xDFB5, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, u'\u007F', u'\u0080'};
  iconv_t toUtf8 = iconv_open("UTF-8", "UTF-16LE");
  ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 600; ++round) {
    std::u16string text;
    const size_t length = 1 + next() % 90;
    const bool asciiHeavy = round % 3 != 0;
    while (text.size() < length) {
      if (asciiHeavy && next() % 4 != 0) {
        text.append(1 + next() % 12, static_cast<char16_t>(u'a' + next() % 26));
      } else {
        text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    SCOPED_TRACE(round);
    const std::string expected = ReferenceUtf8(text);
    EXPECT_EQ(ToBytes(CP_UTF8, text), expected);
    // Well-formed text: iconv agrees.
    if (ReferenceUtf16(expected) == text) {
      std::string viaIconv(text.size() * 3, '\0');
      char* in = reinterpret_cast<char*>(text.data());
      size_t inLeft = text.size() * 2, outLeft = viaIconv.size();
      char* put = viaIconv.data();
      ASSERT_NE(iconv(toUtf8, &in, &inLeft, &put, &outLeft), static_cast<size_t>(-1));
      viaIconv.resize(viaIconv.size() - outLeft);
      EXPECT_EQ(viaIconv, expected);
    }
    // One byte short: the bytes that fitted, then the failure.
    std::string shortBuffer(expected.size() - 1, '\x5A');
    if (!shortBuffer.empty()) {
      EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), shortBuffer.data(),
                                    static_cast<int>(shortBuffer.size()), nullptr, nullptr),
                0);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
      const size_t sure = shortBuffer.size() >= 3 ? shortBuffer.size() - 3 : 0;  // before the last character
      EXPECT_EQ(shortBuffer.substr(0, sure), expected.substr(0, sure));
    }
    // Back: the UTF-8 with some bytes broken, against the reference.
    std::string bytes = expected;
    if (round % 2 == 0 && !bytes.empty()) bytes[next() % bytes.size()] = static_cast<char>(0x80 | next() % 0x80);
    if (round % 5 == 0 && !bytes.empty()) bytes.resize(next() % bytes.size() + 1);
    EXPECT_EQ(ToWide(CP_UTF8, bytes), ReferenceUtf16(bytes));
    const int strict = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                           nullptr, 0);
    // Well-formed exactly when the bytes come back from the round trip.
    EXPECT_EQ(strict != 0, ReferenceUtf8(ReferenceUtf16(bytes)) == bytes);
  }
  iconv_close(toUtf8);
}

}  // namespace
