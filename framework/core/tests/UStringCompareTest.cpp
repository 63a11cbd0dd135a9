// UString::Compare in the user's locale: the flag options, and with 0x20
// digit runs of any script ordered by their value, leading zeros first.
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/UString.h"
#include "platform/win32/locale.h"
#include "platform/win32/stringapiset.h"

namespace {

std::string Narrow(const UString& text) { return text.ToUTF8(); }

}  // namespace

TEST(UStringCompareTest, DigitRunsCompareByValue) {
  struct Case {
    UString a, b;
    int result;
  };
  const Case cases[] = {
      {u"a9", u"a10", -1},
      {u"a07", u"a7", -1},
      {u"a7b", u"a7b", 0},
      {u"a", u"a1", -1},
      {u"007", u"07", -1},
      {u"07", u"7", -1},
      {u"7", u"007", 1},
      {u"file10b", u"file10a", 1},
      {u"x2y10", u"x2y9", 1},
      {u"track 3 take 12", u"track 3 take 2", 1},
      {u"100", u"99", 1},
      {u"0", u"00", 1},
      {u"", u"", 0},
      {u"", u"1", -1},
      {u"b1", u"a2", 1},
      // Arabic-Indic digits fold before the runs are compared.
      {u"a\u0661\u0660", u"a9", 1},
      {u"a\u0669", u"a10", -1},
      {u"\u0667", u"7", 0},
      // A digit of another script carries an ASCII run on.
      {u"a1\u0665", u"a13", 1},
      {u"x\u0661", u"x1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.a) + " / " + Narrow(c.b));
    EXPECT_EQ(c.a.Compare(c.b, UString::kCompareDigitsAsNumbers), c.result);
    EXPECT_EQ(c.b.Compare(c.a, UString::kCompareDigitsAsNumbers), -c.result);
    EXPECT_EQ(c.a.IsLessThan(c.b, UString::kCompareDigitsAsNumbers), c.result < 0);
  }
}

TEST(UStringCompareTest, OptionsBecomeTheComparisonFlagsAndOtherBitsAreIgnored) {
  EXPECT_EQ(UString(u"abc").Compare(UString(u"ABC"), 0x01), 0);
  EXPECT_TRUE(UString(u"abc").EqualsIgnoringCase(UString(u"ABC")));
  EXPECT_FALSE(UString(u"abc").EqualsIgnoringCase(UString(u"abd")));
  EXPECT_NE(UString(u"abc").Compare(UString(u"ABC"), 0), 0);
  EXPECT_EQ(UString(u"caf\u00e9").Compare(UString(u"cafe"), 0x02), 0);
  EXPECT_NE(UString(u"caf\u00e9").Compare(UString(u"cafe"), 0x01), 0);
  EXPECT_EQ(UString(u"DVCPro-HD").Compare(UString(u"dvcprohd"), 0x11), 0);
  EXPECT_EQ(UString(u"abc").Compare(UString(u"ABC"), 0x01 | 0x40 | 0x80), 0);
  // Without 0x20 digits are characters.
  EXPECT_EQ(UString(u"a9").Compare(UString(u"a10"), 0), 1);
  // Case still counts inside the pieces between digit runs.
  EXPECT_EQ(UString(u"A1").Compare(UString(u"a1"), 0x20 | 0x01), 0);
  EXPECT_NE(UString(u"A1").Compare(UString(u"a1"), 0x20), 0);
}

TEST(UStringCompareTest, FoldDigitsSizesTheTargetByTheFirstCall) {
  UString target(u"old");
  const char16_t text[] = u"\u0661\u0662x\U0001D7D9";
  FoldDigits(text, 5, target);
  EXPECT_EQ(target, UString(u"12x1"));
  FoldDigits(text, 0, target);
  EXPECT_TRUE(target.IsEmpty());
}

// Names that part at a character the collation orders at its first level
// are answered without walking their pieces; every answer must be the
// walk's own, with the options that change what counts.
TEST(UStringCompareTest, TheFirstDifferenceAnswersAsTheWholeWalk) {
  const std::vector<UString> names = {
      u"",         u"Clip",      u"clip",      u"Clip9",     u"Clip10",     u"clip10",    u"Clip10b",   u"Clip10_07",
      u"Clip10_7", u"Clip010",   u"take 3",    u"take-3",    u"take3",      u"Take3",     u"track-12",  u"track 12",
      u"Scene 1",  u"Scene 01",  u"v2",        u"v2.1",      u"v2.10",      u"Reel",      u"Reel\u0663", u"Reel3",
      u"a\u0661\u0660", u"a10", u"a9b",      u"a9_",       u"_a",         u"a_",        u"ab",        u"aa",
      u"caf\u00e9 2", u"cafe 2", u"l\u00b7l", u"ll",      u"x\U0001D7D9", u"x1",       u"x1y",       u"X1Y"};
  const unsigned optionSets[] = {0x20, 0x21, 0x22, 0x30, 0x33};
  for (const char* locale : {"en-US", "da-DK", "sv-SE", "es-ES"}) {
    ASSERT_TRUE(platform::SetUserLocale(locale));
    for (unsigned options : optionSets)
      for (const UString& a : names)
        for (const UString& b : names) {
          platform::SetCollationShortcutForTesting(false);
          const int walked = a.Compare(b, options);
          platform::SetCollationShortcutForTesting(true);
          EXPECT_EQ(a.Compare(b, options), walked)
              << locale << " options " << options << ": " << Narrow(a) << " / " << Narrow(b);
        }
  }
  platform::SetCollationShortcutForTesting(true);
  ASSERT_TRUE(platform::SetUserLocale("en-US"));
}
