// The user's locale as the language code of the resource folders asks it.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/locale.h"

namespace {

class LocaleTest : public ::testing::Test {
 protected:
  ~LocaleTest() override { platform::SetUserLocale(fSaved); }
  std::string fSaved = platform::UserLocaleName();
};

// The four-letter code as the resource locator builds it: two 3-byte calls.
std::string LanguageCode(LANGID id) {
  char language[3], country[3];
  LCID lcid = MAKELCID(id, SORT_DEFAULT);
  if (!GetLocaleInfoA(lcid, LOCALE_SISO639LANGNAME, language, 3)) return {};
  if (!GetLocaleInfoA(lcid, LOCALE_SISO3166CTRYNAME, country, 3)) return {};
  return std::string(language) + country;
}

TEST_F(LocaleTest, AnswersTheConfiguredLocale) {
  ASSERT_TRUE(platform::SetUserLocale("en-US"));
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(LanguageCode(GetUserDefaultUILanguage()), "enUS");
  ASSERT_TRUE(platform::SetUserLocale("de_DE.UTF-8"));
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407);
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  EXPECT_EQ(LanguageCode(GetUserDefaultUILanguage()), "deDE");
  EXPECT_EQ(LanguageCode(0x0809), "enGB");  // any known locale by its ID
  EXPECT_EQ(LanguageCode(0x0C07), "deAT");
  EXPECT_EQ(LanguageCode(0x0001), "");      // one the machine does not know
  EXPECT_FALSE(platform::SetUserLocale("xx-YY"));
  EXPECT_EQ(platform::UserLocaleName(), "de-DE");

  WCHAR name[16];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE, name, 16), 7);
  EXPECT_EQ(std::u16string(name), u"German");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, name, 16), 2);
  EXPECT_EQ(std::u16string(name), u",");
  DWORD codePage = 0;
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&codePage), 2),
            2);
  EXPECT_EQ(codePage, 1252u);
}

TEST_F(LocaleTest, SizeQueryAndShortBuffers) {
  ASSERT_TRUE(platform::SetUserLocale("en-US"));
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, nullptr, 0), 14);  // "United States"
  char two[2] = {'#', '#'};
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, two, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  char buffer[8];
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x7777, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, buffer, 8), 5);
  EXPECT_EQ(std::string(buffer), "0409");
}

// A test makes one field answer empty or fail for every locale, as a
// system without it does; clearing gives the locale's own again.
TEST_F(LocaleTest, AFieldSetToAnswerEmptyOrToFail) {
  ASSERT_TRUE(platform::SetUserLocale("fr-CA"));
  struct Restore {
    ~Restore() { platform::ClearLocaleFieldOverrides(); }
  } restore;
  WCHAR text[9] = {u'#'};
  platform::SetLocaleFieldOverride(LOCALE_SISO3166CTRYNAME, "");
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME, text, 9), 1) << "the terminator only";
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, text, 9), 3) << "other fields as they were";
  EXPECT_EQ(std::u16string(text), u"fr");
  platform::SetLocaleFieldOverride(LOCALE_SISO639LANGNAME, "", true);
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, text, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(LanguageCode(0x0409), "") << "for every locale";
  platform::ClearLocaleFieldOverrides();
  EXPECT_EQ(LanguageCode(GetUserDefaultUILanguage()), "frCA");
}

}  // namespace
