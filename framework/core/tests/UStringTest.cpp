#include "framework/core/UString.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "framework/core/UStringOutStream.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Bytes = std::string;
using Units = std::u16string;

Bytes B(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", b);
    text += pair;
  }
  return text;
}

std::string Hex(const Units& units) {
  std::string text;
  char quad[8];
  for (char16_t u : units) {
    std::snprintf(quad, sizeof quad, "%04X ", static_cast<unsigned>(u));
    text += quad;
  }
  return text;
}

// The strict decoder stops before the first bad sequence and says where.
struct DecodeCase {
  const char* what;
  Bytes bytes;
  Units units;
  size_t consumed;
};

TEST(Utf8ToWide, StopsBeforeIllegalOrTruncatedSequences) {
  const DecodeCase cases[] = {
      {"two-byte e acute", B({0x63, 0x61, 0x66, 0xC3, 0xA9}), u"caf\u00E9", 5},
      {"four-byte note", B({0xF0, 0x9F, 0x8E, 0xB5}), Units{0xD83C, 0xDFB5}, 4},
      {"lead without continuation", B({0x41, 0xC3, 0x41}), u"A", 1},
      {"three-byte cut at end", B({0x41, 0xE2, 0x82}), u"A", 1},
      {"over-long two-byte", B({0xC0, 0xAF}), u"", 0},
      {"over-long three-byte", B({0xE0, 0x80, 0xAF}), u"", 0},
      {"over-long four-byte", B({0xF0, 0x80, 0x80, 0xAF}), u"", 0},
      {"encoded surrogate stops", B({0x41, 0xED, 0xA0, 0x80}), u"A", 1},
      {"encoded surrogate pair stops", B({0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80}), u"", 0},
      {"last before the surrogates", B({0xED, 0x9F, 0xBF}), Units{0xD7FF}, 3},
      {"stray continuation", B({0x41, 0x80, 0x42}), u"A", 1},
      {"above U+10FFFF", B({0xF4, 0x90, 0x80, 0x80}), u"", 0},
      {"last code point", B({0xF4, 0x8F, 0xBF, 0xBF}), Units{0xDBFF, 0xDFFF}, 4},
      {"five-byte form", B({0xF8, 0x88, 0x80, 0x80, 0x80}), u"", 0},
      {"lead F5", B({0xF5, 0x80, 0x80, 0x80}), u"", 0},
      {"U+FFFF", B({0xEF, 0xBF, 0xBF}), Units{0xFFFF}, 3},
      {"zero byte is a character", B({0x41, 0x00, 0x42}), Units{0x41, 0x00, 0x42}, 3},
      {"empty", B({}), u"", 0},
  };
  for (const auto& c : cases) {
    Units out = u"stale";
    size_t consumed = Orvanta::Utf8ToWide(c.bytes.data(), c.bytes.size(), out);
    EXPECT_EQ(Hex(out), Hex(c.units)) << c.what;
    EXPECT_EQ(consumed, c.consumed) << c.what;
  }
}

TEST(IsLegalUtf8, BoundariesOfEachLength) {
  struct Case {
    Bytes bytes;
    bool legal;
  };
  const Case cases[] = {
      {B({0x7F}), true},          {B({0x80}), false},          {B({0xC2, 0x80}), true},
      {B({0xC1, 0xBF}), false},   {B({0xDF, 0xC0}), false},    {B({0xE0, 0xA0, 0x80}), true},
      {B({0xE0, 0x9F, 0x80}), false}, {B({0xED, 0x9F, 0xBF}), true}, {B({0xED, 0xA0, 0x80}), false},
      {B({0xED, 0xBF, 0xBF}), false}, {B({0xEF, 0xBF, 0x7F}), false},
      {B({0xF0, 0x90, 0x80, 0x80}), true}, {B({0xF0, 0x8F, 0x80, 0x80}), false},
      {B({0xF3, 0xBF, 0xBF, 0xBF}), true}, {B({0xF4, 0x8F, 0xBF, 0xBF}), true},
      {B({0xF4, 0x90, 0x80, 0x80}), false}, {B({0xF0, 0x90, 0x80, 0xC0}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Orvanta::IsLegalUtf8(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                   static_cast<int>(c.bytes.size())),
              c.legal)
        << Hex(c.bytes);
  }
  const unsigned char five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
  EXPECT_FALSE(Orvanta::IsLegalUtf8(five, 5));
}

struct EncodeCase {
  const char* what;
  Units units;
  Bytes bytes;
  std::u32string codePoints;
  size_t consumed;
};

TEST(WideToUtf8, PairsSurrogatesAndStopsAtUnpairedOnes) {
  const EncodeCase cases[] = {
      {"e acute", u"caf\u00E9", B({0x63, 0x61, 0x66, 0xC3, 0xA9}), U"caf\u00E9", 4},
      {"pair", Units{0xD83C, 0xDFB5}, B({0xF0, 0x9F, 0x8E, 0xB5}), std::u32string{0x1F3B5}, 2},
      {"lone low surrogate", Units{0x41, 0xDC00, 0x42}, B({0x41}), U"A", 1},
      {"high surrogate at end", Units{0x41, 0xD800}, B({0x41}), U"A", 1},
      {"high surrogate before a letter", Units{0xD800, 0x41}, B({}), U"", 0},
      {"two-byte limit", Units{0x07FF}, B({0xDF, 0xBF}), std::u32string{0x7FF}, 1},
      {"three-byte start", Units{0x0800}, B({0xE0, 0xA0, 0x80}), std::u32string{0x800}, 1},
      {"last code point", Units{0xDBFF, 0xDFFF}, B({0xF4, 0x8F, 0xBF, 0xBF}), std::u32string{0x10FFFF}, 2},
  };
  for (const auto& c : cases) {
    Bytes out = "stale";
    EXPECT_EQ(Orvanta::WideToUtf8(c.units.data(), c.units.size(), out), c.consumed) << c.what;
    EXPECT_EQ(Hex(out), Hex(c.bytes)) << c.what;
    std::u32string points = U"stale";
    EXPECT_EQ(Orvanta::Utf16ToUtf32(c.units.data(), c.units.size(), points), c.consumed) << c.what;
    EXPECT_EQ(points, c.codePoints) << c.what;
  }
}

// Texts built from bytes keep everything after a bad sequence: the bad
// sequence becomes one U+FFFD.
TEST(UStringFromUtf8, ReplacesBadSequencesAndKeepsTheRest) {
  const DecodeCase cases[] = {
      {"valid", B({0x63, 0x61, 0x66, 0xC3, 0xA9}), u"caf\u00E9", 0},
      {"lead without continuation", B({0x41, 0xC3, 0x41}), u"A\uFFFDA", 0},
      {"three-byte cut at end", B({0x41, 0xE2, 0x82}), u"A\uFFFD", 0},
      {"three-byte cut in the middle", B({0x41, 0xE2, 0x82, 0x42}), u"A\uFFFDB", 0},
      {"over-long", B({0xC0, 0xAF, 0x41}), u"\uFFFD\uFFFDA", 0},
      {"encoded surrogate", B({0xED, 0xA0, 0x80, 0x41}), u"\uFFFD\uFFFD\uFFFDA", 0},
      {"four-byte cut", B({0xF0, 0x9F, 0x8E, 0x41}), u"\uFFFDA", 0},
      {"invalid leads", B({0xFE, 0xFF, 0xF5, 0x41}), u"\uFFFD\uFFFD\uFFFDA", 0},
  };
  for (const auto& c : cases) {
    UString text(c.bytes.c_str(), UString::kUTF8);
    EXPECT_EQ(Hex(text.Units()), Hex(c.units)) << c.what;
    UString appended(u"<");
    appended.Append(c.bytes.data(), c.bytes.size(), UString::kUTF8);
    EXPECT_EQ(Hex(appended.Units()), Hex(u"<" + c.units)) << c.what;
  }
}

// The maximal-subpart rule on the Unicode standard's own examples: each
// maximal beginning of a well-formed sequence is one U+FFFD, every byte
// that cannot begin or continue one is one U+FFFD of its own.
TEST(Utf8ToWideReplacing, FollowsTheMaximalSubpartRule) {
  const Units R = u"\uFFFD";
  const struct {
    const char* what;
    Bytes bytes;
    Units units;
  } cases[] = {
      {"standard's mixed example", B({0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64}),
       u"a" + R + R + R + u"b" + R + u"c" + R + R + u"d"},
      {"non-shortest forms", B({0xC0, 0xAF, 0xE0, 0x80, 0xBF, 0xF0, 0x81, 0x82, 0x41}),
       R + R + R + R + R + R + R + R + u"A"},
      {"encoded surrogates", B({0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF, 0xED, 0xAF, 0x41}),
       R + R + R + R + R + R + R + R + u"A"},
      {"beyond U+10FFFF and bad bytes", B({0xF4, 0x91, 0x92, 0x93, 0xFF, 0x41, 0x80, 0xBF, 0x42}),
       R + R + R + R + R + u"A" + R + R + u"B"},
      {"truncated sequences", B({0xE1, 0x80, 0xE2, 0xF0, 0x91, 0x92, 0xF1, 0xBF, 0x41}), R + R + R + R + u"A"},
      {"ED A0 80", B({0xED, 0xA0, 0x80}), R + R + R},
      {"ED AC", B({0xED, 0xAC}), R + R},
      {"surrogate pair in three-byte forms", B({0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80}), R + R + R + R + R + R},
      {"F4 90 80 80", B({0xF4, 0x90, 0x80, 0x80}), R + R + R + R},
      {"C0 AF", B({0xC0, 0xAF}), R + R},
      {"E0 80 AF", B({0xE0, 0x80, 0xAF}), R + R + R},
      {"F0 80 80 AF", B({0xF0, 0x80, 0x80, 0xAF}), R + R + R + R},
      {"two of three at the end", B({0x41, 0xE2, 0x82}), u"A" + R},
      {"three of four at the end", B({0x41, 0xF0, 0x9F, 0x8E}), u"A" + R},
      {"lead alone at the end", B({0x41, 0xF4}), u"A" + R},
      {"ED 9F BF is U+D7FF", B({0xED, 0x9F, 0xBF}), Units{0xD7FF}},
  };
  for (const auto& c : cases) {
    Units out = u"stale";
    EXPECT_EQ(Orvanta::Utf8ToWideReplacing(c.bytes.data(), c.bytes.size(), out), c.units.size()) << c.what;
    EXPECT_EQ(Hex(out), Hex(c.units)) << c.what;
  }
}

TEST(UStringToUtf8, UnpairedSurrogatesBecomeReplacementCharacters) {
  UString text(Units{0x41, 0xDC00, 0x42, 0xD83C, 0xDFB5, 0xD800});
  EXPECT_EQ(Hex(text.ToUTF8()), Hex(B({0x41, 0xEF, 0xBF, 0xBD, 0x42, 0xF0, 0x9F, 0x8E, 0xB5, 0xEF, 0xBF, 0xBD})));
  EXPECT_EQ(text.ToUTF32(), (std::u32string{0x41, 0xFFFD, 0x42, 0x1F3B5, 0xFFFD}));
  EXPECT_EQ(text.ToBytes(UString::kUTF8, '?'), text.ToUTF8());
}

TEST(UStringUtf8, RoundTripsTheEdgeTexts) {
  UString cafe(B({0x63, 0x61, 0x66, 0xC3, 0xA9}).c_str(), UString::kUTF8);
  EXPECT_EQ(cafe.Units(), u"caf\u00E9");
  EXPECT_EQ(cafe.ToUTF8(), B({0x63, 0x61, 0x66, 0xC3, 0xA9}));
  UString note(B({0xF0, 0x9F, 0x8E, 0xB5}).c_str(), UString::kUTF8);
  EXPECT_EQ(note.Units(), (Units{0xD83C, 0xDFB5}));
  EXPECT_EQ(note.Length(), 2u);
  EXPECT_EQ(note.ToUTF8(), B({0xF0, 0x9F, 0x8E, 0xB5}));
  EXPECT_EQ(note.ToUTF32(), std::u32string{0x1F3B5});
}

// Every valid code point sample, against glibc's converter.
std::string IconvConvert(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
  std::string output(input.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return "<iconv failed>";
  output.resize(output.size() - outLeft);
  return output;
}

TEST(UStringUtf8, AgreesWithIconvOnValidText) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<uint32_t> anyPoint(0, 0x10FFFF);
  std::uniform_int_distribution<uint32_t> small(0, 0x7FF);
  Units units;
  for (int i = 0; i < 20000; ++i) {
    uint32_t c = (i % 3 == 0) ? small(random) : anyPoint(random);
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (c > 0xFFFF) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  std::string utf16le(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  std::string expectedUtf8 = IconvConvert("UTF-8", "UTF-16LE", utf16le);
  ASSERT_NE(expectedUtf8[0], '<') << expectedUtf8;

  std::string utf8;
  EXPECT_EQ(Orvanta::WideToUtf8(units.data(), units.size(), utf8), units.size());
  EXPECT_TRUE(utf8 == expectedUtf8);
  Units back;
  EXPECT_EQ(Orvanta::Utf8ToWide(expectedUtf8.data(), expectedUtf8.size(), back), expectedUtf8.size());
  EXPECT_TRUE(back == units);
}

// The replacement policy is the standard's maximal-subpart rule (a maximal
// bad sequence becomes one U+FFFD, encoded surrogates included); Python's
// "replace" error handler implements it.
TEST(UStringFromUtf8, ReplacementAgreesWithPython) {
  ASSERT_TRUE(std::ifstream("/usr/bin/python3").good()) << "no /usr/bin/python3 (scripts/setup installs it)";
  std::mt19937 random(99);
  const unsigned char alphabet[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                    0xE0, 0xE1, 0xEC, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFC, 0xFF};
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> length(1, 12);
  std::vector<Bytes> inputs;
  while (inputs.size() < 3000) {
    Bytes bytes;
    int n = length(random);
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(alphabet[pick(random)]));
    inputs.push_back(bytes);
  }
  const std::string folder = platform::testing::MakeTempFolder("utf8");
  {
    std::ofstream file(folder + "/in.txt");
    for (const auto& bytes : inputs) {
      for (unsigned char b : bytes) file << std::hex << static_cast<int>(b) / 16 << static_cast<int>(b) % 16;
      file << "\n";
    }
  }
  const std::string command =
      "/usr/bin/python3 -c \"import sys\n"
      "for line in open(sys.argv[1]):\n"
      "  print(bytes.fromhex(line.strip()).decode('utf-8','replace').encode('utf-16-le').hex())\" " +
      folder + "/in.txt";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ASSERT_EQ(pclose(pipe), 0);
  std::istringstream lines(output);
  std::string line;
  size_t index = 0;
  for (; std::getline(lines, line) && index < inputs.size(); ++index) {
    UString text = Orvanta::BytesToUString(inputs[index].data(), inputs[index].size(), UString::kUTF8);
    std::string mine;
    char quad[8];
    for (char16_t u : text) {
      std::snprintf(quad, sizeof quad, "%02x%02x", u & 0xFF, u >> 8);
      mine += quad;
    }
    ASSERT_EQ(mine, line) << "input " << Hex(inputs[index]);
  }
  EXPECT_EQ(index, inputs.size());
}

TEST(UStringAscii, OneUnitPerByteAndSubstituteForTheRest) {
  EXPECT_EQ(UString(u"A\u00E9\u4E2D").ToBytes(UString::kASCII, 'x'), "Axx");
  EXPECT_EQ(UString("\xE9", UString::kASCII).Units(), Units{0x00E9});
  EXPECT_EQ(UString("\xFF\x01", UString::kASCII).Units(), (Units{0x00FF, 0x0001}));
  // Unknown encodings behave as one byte per character.
  EXPECT_EQ(UString("\xE9", 7).Units(), Units{0x00E9});
  EXPECT_EQ(UString(u"\u00E9").ToBytes(-1, '#'), "#");
}

TEST(UStringMac, AllBytesRoundTripAndAgreeWithIconv) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  UString text(all.c_str(), UString::kMacCodePage);
  ASSERT_EQ(text.Length(), 255u);
  EXPECT_EQ(text.ToBytes(UString::kMacCodePage, 0), all);
  std::string utf16 = IconvConvert("UTF-16LE", "MACINTOSH", all);
  ASSERT_NE(utf16[0], '<') << "the C library's iconv has no MACINTOSH charset";
  Units expected(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size() / 2);
  ASSERT_EQ(expected.size(), 255u);
  // glibc follows a later revision of the table at three bytes: Greek
  // capital delta for the increment sign, the euro sign for the general
  // currency sign, and another private-use character at 0xF0.
  for (size_t i = 0; i < expected.size(); ++i) {
    const int byte = static_cast<int>(i) + 1;
    if (byte == 0xC6 || byte == 0xDB || byte == 0xF0) continue;
    EXPECT_EQ(text[i], expected[i]) << "byte " << byte;
  }
  EXPECT_EQ(text[0xC6 - 1], 0x2206);
  EXPECT_EQ(text[0xDB - 1], 0x00A4);
}

TEST(UStringMac, UnmappedUnitsBecomeOneDefaultCharacterEach) {
  std::string bytes = UString(u"A\u4E2D\u4E2DB").ToBytes(UString::kMacCodePage, 0);
  ASSERT_EQ(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[3], 'B');
  EXPECT_EQ(bytes[1], bytes[2]);
  EXPECT_NE(bytes[1], 0);
  EXPECT_EQ(UString("", UString::kMacCodePage).Length(), 0u);
}

TEST(UString, SubstringFindAndAppend) {
  const UString five(u"abcde");
  EXPECT_EQ(UString(five, 2, 100), UString(u"cde"));
  EXPECT_EQ(five.Substring(1, 2), UString(u"bc"));
  EXPECT_TRUE(UString(five, 5, 1).IsEmpty());
  EXPECT_THROW(UString(five, 6, 1), std::out_of_range);
  EXPECT_THROW(five.Substring(6, 0), std::out_of_range);

  EXPECT_EQ(five.Find(UString()), 0);
  EXPECT_EQ(five.Find(UString(u"cd")), 2);
  EXPECT_EQ(five.Find(UString(u"cd"), 3), -1);
  EXPECT_EQ(five.Find(UString(u"x")), -1);

  UString text(u"ab");
  text.Append("", 0, UString::kUTF8);
  text.Append("cd", 2, UString::kASCII);
  text.Append("\xC3\xA9", 2, UString::kUTF8);
  EXPECT_EQ(text.Units(), u"abcd\u00E9");
  EXPECT_EQ(text.CStr()[text.Length()], 0);
  EXPECT_EQ(UString(u"ab") + UString(u"cd"), UString(u"abcd"));
}

TEST(UString, OrdersByUnsignedUnitsShorterFirst) {
  EXPECT_LT(UString(u"a"), UString(u"\uFFFF"));
  EXPECT_LT(UString(u"ab"), UString(u"abc"));
  EXPECT_LT(UString(u"B"), UString(u"a"));
  EXPECT_FALSE(UString(u"a") == UString(u"A"));
  UString self(u"same");
  const UString& alias = self;
  self = alias;
  EXPECT_EQ(self, UString(u"same"));
}

TEST(UStringOutStream, AppendsTheStreamedBytesWhenFinished) {
  UString target(u"n=");
  {
    Orvanta::UStringOutStream out(target);
    out << -42 << ' ' << "x";
    EXPECT_EQ(target, UString(u"n="));
  }
  EXPECT_EQ(target, UString(u"n=-42 x"));
}

}  // namespace
