#include "framework/core/NumberTexts.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "framework/core/UString.h"

namespace {

using Orvanta::UStringToInt;

TEST(OSType, CodesAndTexts) {
  EXPECT_EQ(Orvanta::OSTypeToUString(0x58534554), UString(u"XSET"));
  EXPECT_TRUE(Orvanta::OSTypeToUString(0).IsEmpty());
  EXPECT_TRUE(Orvanta::OSTypeToUString(0x00414243).IsEmpty());
  EXPECT_EQ(Orvanta::OSTypeToUString(0x41420043), UString(u"AB"));
  EXPECT_EQ(Orvanta::OSTypeToUString(0xA9FF2020).Units(), (std::u16string{0xA9, 0xFF, 0x20, 0x20}));

  EXPECT_EQ(Orvanta::UStringToOSType(UString(u"DBLE")), 0x44424C45u);
  EXPECT_EQ(Orvanta::UStringToOSType(UString(u"DBLEXX")), 0x44424C45u);
  // Only the low 8 bits of each unit count.
  EXPECT_EQ(Orvanta::UStringToOSType(UString(u"\u0141BCD")), 0x41424344u);
  for (uint32_t code : {0x58534554u, 0x20202020u, 0x7F80FEFFu})
    EXPECT_EQ(Orvanta::UStringToOSType(Orvanta::OSTypeToUString(code)), code);
}

// A short text must not be read past its end: missing units are zero.
TEST(OSType, ShortTextsCountMissingUnitsAsZero) {
  EXPECT_EQ(Orvanta::UStringToOSType(UString()), 0u);
  EXPECT_EQ(Orvanta::UStringToOSType(UString(u"A")), 0x41000000u);
  EXPECT_EQ(Orvanta::UStringToOSType(UString(u"ABC")), 0x41424300u);
  // A substring of a longer text has its own end.
  UString longer(u"WXYZ");
  EXPECT_EQ(Orvanta::UStringToOSType(longer.Substring(0, 2)), 0x57580000u);
}

TEST(IntTexts, Formatting) {
  EXPECT_EQ(Orvanta::IntToUString(INT_MIN), UString(u"-2147483648"));
  EXPECT_EQ(Orvanta::IntToUString(INT_MAX), UString(u"2147483647"));
  EXPECT_EQ(Orvanta::IntToUString(0), UString(u"0"));
  EXPECT_EQ(Orvanta::IntToUString(-7), UString(u"-7"));
  EXPECT_EQ(Orvanta::IntToUString(1234567), UString(u"1234567"));
  // Hexadecimal is lower case, without prefix or padding, of the 32 bits.
  struct {
    int32_t value;
    bool decimal;
    const char16_t* text;
  } cases[] = {{255, false, u"ff"}, {0, false, u"0"}, {0x5, false, u"5"}, {-1, false, u"ffffffff"},
               {0xABC, false, u"abc"}, {255, true, u"255"}, {-7, true, u"-7"}};
  for (const auto& c : cases) EXPECT_EQ(Orvanta::IntToUString(c.value, c.decimal), UString(c.text)) << c.value;
}

TEST(IntTexts, Parsing) {
  struct Case {
    const char16_t* text;
    int32_t value;
  };
  const Case cases[] = {
      {u" 42abc", 42},
      {u"abc", 0},
      {u"", 0},
      {u"-17", -17},
      {u"+5", 5},
      {u"\t\n\r 9", 9},
      {u"-", 0},
      {u"- 3", 0},
      {u"007", 7},
      {u"12 34", 12},
      {u"0x1F", 0},
      // Units beyond 7 bits read as blanks.
      {u"\u00A012", 12},
      {u"1\u06602", 1},
      // Out of range: the nearest 32-bit limit.
      {u"2147483647", INT_MAX},
      {u"-2147483648", INT_MIN},
      {u"2147483648", INT_MAX},
      {u"-2147483649", INT_MIN},
      {u"99999999999999999999999", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(UStringToInt(UString(c.text)), c.value) << UString(c.text).ToUTF8();
}

TEST(DoubleTexts, WholeValuesWithoutDecimalsOthersWithSix) {
  struct Case {
    double value;
    const char16_t* text;
  };
  const Case cases[] = {
      {2.0, u"2"},          {0.5, u"0.500000"}, {-1.25, u"-1.250000"}, {1e-7, u"0.000000"},
      {0.0, u"0"},          {-3.0, u"-3"},      {1e15, u"1000000000000000"},
      {0.1234567, u"0.123457"},
  };
  for (const auto& c : cases) EXPECT_EQ(Orvanta::DoubleToUString(c.value), UString(c.text)) << c.value;
}

TEST(DoubleTexts, HugeValuesPrintInFull) {
  UString text = Orvanta::DoubleToUString(DBL_MAX);
  ASSERT_EQ(text.Length(), 309u);
  EXPECT_EQ(text.Substring(0, 6), UString(u"179769"));
  for (char16_t unit : text) ASSERT_TRUE(unit >= u'0' && unit <= u'9');
  EXPECT_EQ(Orvanta::DoubleToUString(-DBL_MAX).Length(), 310u);
}

TEST(HexText, ReadsDigitPairsSkippingOtherUnits) {
  unsigned char buffer[8];
  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(Orvanta::HexTextToBytes(UString(u"0a 1B\nff"), buffer, sizeof buffer), 3u);
  EXPECT_EQ(buffer[0], 0x0A);
  EXPECT_EQ(buffer[1], 0x1B);
  EXPECT_EQ(buffer[2], 0xFF);
  EXPECT_EQ(buffer[3], 0xEE);

  ASSERT_EQ(Orvanta::HexTextToBytes(UString(u"abc"), buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 0xAB);
  // Digits split by other units still pair up; only the low byte of a unit counts.
  ASSERT_EQ(Orvanta::HexTextToBytes(UString(u"1-2 \u0141\u0142"), buffer, sizeof buffer), 2u);
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], 0xAB);
  EXPECT_EQ(Orvanta::HexTextToBytes(UString(u"xyz"), buffer, sizeof buffer), 0u);
}

TEST(HexText, WritesNothingBeyondTheBuffer) {
  unsigned char buffer[4];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(Orvanta::HexTextToBytes(UString(u"0102030405060708"), buffer, 2), 2u);
  EXPECT_EQ(buffer[0], 0x01);
  EXPECT_EQ(buffer[1], 0x02);
  EXPECT_EQ(buffer[2], 0xEE);
  EXPECT_EQ(Orvanta::HexTextToBytes(UString(u"0102"), buffer, 0), 0u);
  EXPECT_EQ(buffer[0], 0x01);
}

TEST(Utf8String, DecodesUtf8) {
  EXPECT_EQ(Orvanta::Utf8StringToUString("caf\xC3\xA9"), UString(u"caf\u00E9"));
  EXPECT_EQ(Orvanta::Utf8StringToUString(std::string("a\0b", 3)).Length(), 3u);
  EXPECT_EQ(Orvanta::Utf8StringToUString("a\xC3z"), UString(u"a\uFFFDz"));
}

}  // namespace
