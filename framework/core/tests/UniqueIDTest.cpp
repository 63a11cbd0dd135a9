#include "framework/core/UniqueID.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/core/UString.h"

namespace {

using Orvanta::UniqueID;

UniqueID Counting() {
  uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>(i);
  return UniqueID(bytes);
}

UniqueID Filled(uint8_t value) {
  uint8_t bytes[16];
  for (auto& b : bytes) b = value;
  return UniqueID(bytes);
}

TEST(UniqueID, TextFormAndItsReadings) {
  const UString text = Counting().ToString();
  EXPECT_EQ(text, UString(u"00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E-0F"));
  EXPECT_EQ(text.Length(), UniqueID::kTextLength);
  EXPECT_EQ(Filled(0xAB).ToString(), UString(u"AB-AB-AB-AB-AB-AB-AB-AB-AB-AB-AB-AB-AB-AB-AB-AB"));

  const char16_t* readable[] = {
      u"00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E-0F",
      u"000102030405060708090A0B0C0D0E0F",
      u"00-01-02-03-04-05-06-07-08-09-0a-0b-0c-0d-0e-0f",
      u"{00010203-0405-0607-0809-0A0B0C0D0E0F}",
      u"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F trailing",
  };
  for (const char16_t* t : readable) {
    UniqueID id;
    EXPECT_TRUE(UniqueID::FromString(UString(t), id)) << UString(t).ToUTF8();
    EXPECT_EQ(id, Counting()) << UString(t).ToUTF8();
  }
}

TEST(UniqueID, BadTextsGiveFalseAndZeroBytes) {
  const char16_t* bad[] = {
      u"000102030405060708090A0B0C0D0E0",             // 31 units
      u"0-00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E",  // a pair split by a dash
      u"00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E-0",  // ends inside the 16th pair
      u"00-01-02-03-04-05-06-07-08-09-0A-0B-0C-0D-0E----",  // only 15 pairs
      u"000102030405060708090A0B0C0D0E0F000102030405060708090A0B0C0D0E0F0",  // 65 units
      u"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
      u"",
  };
  for (const char16_t* t : bad) {
    UniqueID id = Filled(0x55);
    EXPECT_FALSE(UniqueID::FromString(UString(t), id)) << UString(t).ToUTF8();
    EXPECT_TRUE(id.IsNull()) << UString(t).ToUTF8();
  }
  // Digits must be ASCII in the whole unit, not only in its low byte.
  UString wide = Counting().ToString();
  wide[0] = 0x0130;
  UniqueID id = Filled(0x55);
  EXPECT_FALSE(UniqueID::FromString(wide, id));
  EXPECT_TRUE(id.IsNull());
}

TEST(UniqueID, GeneratedIdentifiersAreDistinctTimeBasedAndReadBack) {
  std::set<UniqueID> seen;
  for (int i = 0; i < 100; ++i) {
    UniqueID id = UniqueID::Generate();
    EXPECT_FALSE(id.IsNull());
    // The version of a time-based UUID is the high half of byte 6 in the
    // text-form byte order; the variant is 10 in the top bits of byte 8.
    EXPECT_EQ(id.Bytes()[6] >> 4, 1) << id.ToString().ToUTF8();
    EXPECT_EQ(id.Bytes()[8] >> 6, 2) << id.ToString().ToUTF8();
    UniqueID back;
    ASSERT_TRUE(UniqueID::FromString(id.ToString(), back));
    EXPECT_EQ(back, id);
    EXPECT_TRUE(seen.insert(id).second) << "repeated " << id.ToString().ToUTF8();
  }
}

TEST(EqualBytes, ComparesTheRangeOnly) {
  const uint8_t a[] = {1, 2, 3, 4};
  const uint8_t b[] = {1, 2, 3, 5};
  EXPECT_TRUE(Orvanta::EqualBytes(a, a + 3, b));
  EXPECT_FALSE(Orvanta::EqualBytes(a, a + 4, b));
  EXPECT_TRUE(Orvanta::EqualBytes(a, a, b));
  EXPECT_NE(Counting(), Filled(0));
  EXPECT_EQ(Counting(), Counting());
}

}  // namespace
