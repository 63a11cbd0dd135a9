// The short text routines: fader gain texts, name-pair abbreviations and
// the letter-dropping rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/core/UString.h"
#include "mixer/analysis/ShortText.h"

namespace analysis {
namespace {

TEST(ShortTextTest, FaderGainTexts) {
  struct Case {
    int32_t position;
    const char* text;
  };
  for (const Case c : {Case{32768, "0.0"}, Case{16384, "-12.0"}, Case{65536, "+12.0"}, Case{1, "-inf"},
                       Case{0, "-inf"}, Case{-5, "-inf"}, Case{32800, "0.0"}, Case{3276, "-40"},
                       Case{4000, "-36.5"}, Case{327680, "+40"}, Case{7, "-inf"}, Case{200, "-89"}}) {
    char out[8];
    std::memset(out, 'x', sizeof out);
    FormatFaderGainText(c.position, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.position;
  }
}

TEST(ShortTextTest, DropOneLetterFromTheEnd) {
  struct Case {
    const char* in;
    bool dropped;
    const char* out;
  };
  for (const Case c : {Case{"XYZZ", true, "XYZ"}, Case{"BCAD", true, "BCD"}, Case{"BCD", false, "BCD"},
                       Case{"ab/c", true, "abc"}, Case{"", false, ""}, Case{"Mix y", true, "Mix "}}) {
    char text[16] = {};
    std::strcpy(text, c.in);
    size_t length = std::strlen(text);
    EXPECT_EQ(DropOneLetter(text, length), c.dropped) << c.in;
    EXPECT_STREQ(text, c.out) << c.in;
    EXPECT_EQ(length, std::strlen(c.out));
  }
}

TEST(ShortTextTest, AbbreviateNamePairs) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    int32_t n;
    const char16_t* text;
  };
  for (const Case c : {Case{u"Analog 1", u"L", 8, u"Analog1L"}, Case{u"Analog 1", u"L", 4, u"AnlL"},
                       Case{u"SPDIF", u"Right", 4, u"SPRi"}, Case{u"", u"L", 8, u"L"},
                       Case{u"Bus", u"", 8, u"Bus"}, Case{u"Ad\u00e9la", u"R", 8, u"Ad laR"}}) {
    UString out(u"old");
    AbbreviateNamePair(out, UString(c.first), UString(c.second), c.n);
    EXPECT_EQ(out.ToUTF8(), UString(c.text).ToUTF8()) << UString(c.first).ToUTF8() << " " << c.n;
  }
  // Names longer than the 128-byte work buffers are cut, not overrun.
  const std::u16string longName(4000, u'Q');
  UString out;
  AbbreviateNamePair(out, UString(longName), UString(longName), 8);
  EXPECT_EQ(out.ToUTF8(), "QQQQQQQQ");
}

}  // namespace
}  // namespace analysis
