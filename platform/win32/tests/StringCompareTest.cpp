// CompareStringW in the user's locale with its three flags, and
// FoldStringW's digit folding with its length query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/errors.h"
#include "platform/win32/locale.h"
#include "platform/win32/stringapiset.h"

namespace {

int Compare(DWORD flags, const std::u16string& a, const std::u16string& b) {
  return CompareStringW(LOCALE_USER_DEFAULT, flags, a.c_str(), static_cast<int>(a.size()), b.c_str(),
                        static_cast<int>(b.size()));
}

}  // namespace

TEST(CompareStringTest, FlagsDecideWhichDifferencesCount) {
  struct Case {
    DWORD flags;
    std::u16string a, b;
    int result;
  };
  const Case cases[] = {
      {0, u"abc", u"abc", CSTR_EQUAL},
      {0, u"abc", u"ABC", CSTR_LESS_THAN},
      {0, u"abd", u"abc", CSTR_GREATER_THAN},
      {NORM_IGNORECASE, u"abc", u"ABC", CSTR_EQUAL},
      {NORM_IGNORECASE, u"r\u00e9sum\u00e9", u"RESUME", CSTR_GREATER_THAN},
      {NORM_IGNORENONSPACE, u"r\u00e9sum\u00e9", u"resume", CSTR_EQUAL},
      {NORM_IGNORENONSPACE, u"R\u00e9sum\u00e9", u"resume", CSTR_GREATER_THAN},
      {NORM_IGNORECASE | NORM_IGNORENONSPACE, u"R\u00c9SUM\u00c9", u"resume", CSTR_EQUAL},
      {0, u"a-b", u"ab", CSTR_LESS_THAN},
      {NORM_IGNORESYMBOLS, u"a-b c!", u"abc", CSTR_EQUAL},
      {NORM_IGNORESYMBOLS, u"a-b", u"ac", CSTR_LESS_THAN},
      // Digits compare as characters: a run is not a number here.
      {0, u"a9", u"a10", CSTR_GREATER_THAN},
      {0, u"", u"a", CSTR_LESS_THAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " / " + std::string(c.b.begin(), c.b.end()));
    EXPECT_EQ(Compare(c.flags, c.a, c.b), c.result) << "flags " << c.flags;
    const int reversed = 4 - c.result;
    EXPECT_EQ(Compare(c.flags, c.b, c.a), reversed);
  }
}

TEST(CompareStringTest, LengthsLimitTheTextsAndMinusOneReadsToTheZero) {
  const char16_t* a = u"abcdef";
  const char16_t* b = u"abcxyz";
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, a, 3, b, 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, a, 4, b, 4), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, a, -1, b, 3), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, a, -1, u"abcdef", -1), CSTR_EQUAL);
}

TEST(CompareStringTest, TheUserLocaleOrdersItsOwnLetters) {
  // Swedish sorts the letter with a ring after z; English beside a.
  ASSERT_TRUE(platform::SetUserLocale("en-US"));
  EXPECT_EQ(Compare(0, u"\u00e5", u"z"), CSTR_LESS_THAN);
  ASSERT_TRUE(platform::SetUserLocale("sv-SE"));
  EXPECT_EQ(Compare(0, u"\u00e5", u"z"), CSTR_GREATER_THAN);
  ASSERT_TRUE(platform::SetUserLocale("en-US"));
}

TEST(CompareStringTest, BadArgumentsAnswerZeroWithTheReason) {
  SetLastError(0);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, 1, u"a", 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"a", -2, u"a", 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0x100, u"a", 1, u"a", 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(FoldStringTest, EveryDecimalDigitBecomesItsAsciiDigit) {
  struct Case {
    std::u16string source, folded;
  };
  const Case cases[] = {
      {u"a\u0661\u0660b", u"a10b"},                 // Arabic-Indic
      {u"\u06f7\u0967\uff19", u"719"},              // Extended Arabic-Indic, Devanagari, full width
      {u"x\U0001D7D8y", u"x0y"},                    // mathematical double-struck zero: two units in, one out
      {u"\u00b2\u2163 7", u"\u00b2\u2163 7"},       // superscript two and Roman four are no decimal digits
  };
  for (const Case& c : cases) {
    const int needed = FoldStringW(MAP_FOLDDIGITS, c.source.c_str(), static_cast<int>(c.source.size()), nullptr, 0);
    ASSERT_EQ(needed, static_cast<int>(c.folded.size()));
    std::u16string out(static_cast<size_t>(needed), u'?');
    ASSERT_EQ(FoldStringW(MAP_FOLDDIGITS, c.source.c_str(), static_cast<int>(c.source.size()), out.data(), needed),
              needed);
    EXPECT_EQ(out, c.folded);
  }
}

TEST(FoldStringTest, AZeroEndedSourceCountsItsZeroAndASmallTargetIsRefused) {
  const char16_t* source = u"\u0663\u0664";
  EXPECT_EQ(FoldStringW(MAP_FOLDDIGITS, source, -1, nullptr, 0), 3);
  char16_t target[3] = {u'x', u'x', u'x'};
  SetLastError(0);
  EXPECT_EQ(FoldStringW(MAP_FOLDDIGITS, source, -1, target, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(target[0], u'x');
  EXPECT_EQ(FoldStringW(MAP_FOLDDIGITS, source, -1, target, 3), 3);
  EXPECT_EQ(std::u16string(target, 3), std::u16string(u"34\0", 3));
  EXPECT_EQ(FoldStringW(0x40, source, -1, target, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(FoldStringW(MAP_FOLDDIGITS, source, 0, target, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// ASCII texts that part at their first level are ordered from a table of
// the collator's weights: every answer must be the collator's own, in each
// locale (contractions such as Danish "aa" included) and with each flag set.
TEST(CompareStringTest, TheWeightTableAnswersAsTheCollatorInEveryLocaleAndFlagSet) {
  std::vector<std::u16string> texts = {u"",      u"aa",   u"Aa",     u"ab",   u"ch",   u"ll",   u"l",
                                       u"L",     u"n",    u"Clip",   u"clip", u"take", u"track-", u"Scene ",
                                       u"v",     u"Reel", u"a-b",    u"a b",  u"_",    u"b_",   u"\u00e5",
                                       u"l\u00b7", u"a\u0301", u"\u00e9t\u00e9", u"z\u0308"};
  for (char16_t c = 0x20; c < 0x7F; ++c) texts.push_back(std::u16string(1, c));
  const char* const locales[] = {"en-US", "de-DE", "fr-FR", "es-ES", "sv-SE", "da-DK", "fi-FI", "ja-JP"};
  const DWORD flagSets[] = {0,
                            NORM_IGNORECASE,
                            NORM_IGNORENONSPACE,
                            NORM_IGNORESYMBOLS,
                            NORM_IGNORECASE | NORM_IGNORENONSPACE,
                            NORM_IGNORECASE | NORM_IGNORESYMBOLS,
                            NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS};
  for (const char* locale : locales) {
    ASSERT_TRUE(platform::SetUserLocale(locale));
    for (DWORD flags : flagSets) {
      int differences = 0;
      for (const std::u16string& a : texts)
        for (const std::u16string& b : texts) {
          platform::SetCollationShortcutForTesting(false);
          const int byCollator = Compare(flags, a, b);
          platform::SetCollationShortcutForTesting(true);
          const int byTable = Compare(flags, a, b);
          if (byTable != byCollator && ++differences <= 5)
            ADD_FAILURE() << locale << " flags " << flags << ": " << std::string(a.begin(), a.end()) << " / "
                          << std::string(b.begin(), b.end()) << " gave " << byTable << ", the collator "
                          << byCollator;
        }
      EXPECT_EQ(differences, 0) << locale << " flags " << flags;
    }
  }
  platform::SetCollationShortcutForTesting(true);
  ASSERT_TRUE(platform::SetUserLocale("en-US"));
}
