#include "mixer/Source/Device/CoreDeviceHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/core/UString.h"
#include "mixer/Source/Device/CoreDevice.h"

namespace {

TEST(CoreDeviceHelpers, DeviceFamilyOfEveryType) {
  // Index = device type 0 .. 25.
  const int kFamilies[] = {-1, -1, 2, 2, 2, -1, 6, 2, 2, 6, 3, 3, 4,
                           4,  4,  4, 4, 5,  4, 1, 4, 6, 4, 5, 4, -1};
  for (int type = 0; type < 26; ++type)
    EXPECT_EQ(DeviceFamilyOfType(type), kFamilies[type]) << "type " << type;
  EXPECT_EQ(DeviceFamilyOfType(-1), -1);
  EXPECT_EQ(DeviceFamilyOfType(1000), -1);
}

TEST(CoreDeviceHelpers, SampleRates) {
  const struct {
    uint32_t rate;
    int32_t index;
    uint32_t multiplier;
  } kCases[] = {{44100, 0, 1}, {48000, 1, 1},  {88200, 2, 2}, {96000, 3, 2},
                {176400, 4, 4}, {192000, 5, 4}, {22050, -1, 0}, {0, -1, 0}};
  for (const auto& c : kCases) {
    EXPECT_EQ(SampleRateToIndex(c.rate), c.index) << c.rate;
    EXPECT_EQ(SampleRateMultiplier(c.index), c.multiplier) << c.rate;
  }
  EXPECT_EQ(SampleRateMultiplier(6), 0u);

  EXPECT_TRUE(IsBaseSampleRate(44100.0f));
  EXPECT_TRUE(IsBaseSampleRate(48000.0f));
  EXPECT_TRUE(IsBaseSampleRate(48000.7f));  // truncated to 48000
  EXPECT_FALSE(IsBaseSampleRate(47999.9f));  // truncated to 47999
  EXPECT_FALSE(IsBaseSampleRate(96000.0f));
  EXPECT_FALSE(IsBaseSampleRate(-44100.0f));
  EXPECT_FALSE(IsBaseSampleRate(NAN));
  EXPECT_FALSE(IsBaseSampleRate(1e20f));
}

TEST(CoreDeviceHelpers, FormatLevelDB) {
  const struct {
    float level;
    const char16_t* text;
  } kCases[] = {{1.0f, u"0.0"},        {0.5f, u"-6.0"},    {0.0f, u"-inf"},
                {2.0f, u"6.0"},        {0.1f, u"-20.0"},   {INFINITY, u"inf"},
                {1e-30f, u"-600.0"},   {3e38f, u"769.5"}};
  for (const auto& c : kCases)
    EXPECT_EQ(FormatLevelDB(c.level), UString(c.text)) << c.level;
}

TEST(CoreDeviceHelpers, MeterFractions) {
  EXPECT_FLOAT_EQ(LevelToMeterFraction(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFraction(8.0f), 1.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFraction(0.25f), std::ceil(0.5 * 67) / 67);  // 34 segments
  EXPECT_FLOAT_EQ(LevelToMeterFractionWithOverload(1.0f), 58.0f / 67.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFractionWithOverload(0.25f), 29.0f / 67.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFractionWithOverload(2.0f), 61.0f / 67.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFractionWithOverload(1.1f), 59.0f / 67.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFractionWithOverload(4.0f), 1.0f);
  EXPECT_FLOAT_EQ(LevelToMeterFractionWithOverload(100.0f), 1.0f);
  // At or below -144 dB, and for no level at all, nothing is lit.
  for (float silent : {0.0f, 6e-8f, 6.309573e-8f, -1.0f, NAN}) {
    EXPECT_EQ(LevelToMeterFraction(silent), 0.0f) << silent;
    EXPECT_EQ(LevelToMeterFractionWithOverload(silent), 0.0f) << silent;
  }
  // Just above the floor one segment lights.
  EXPECT_FLOAT_EQ(LevelToMeterFraction(1e-7f), 1.0f / 67.0f);
}

TEST(CoreDeviceHelpers, MixInputGains) {
  StereoGains centre = MixInputGains(false, false, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(centre.fLeft, 0.75f);
  EXPECT_FLOAT_EQ(centre.fRight, 0.75f);
  StereoGains hardLeft = MixInputGains(false, false, 0.5f, -1.0f);
  EXPECT_FLOAT_EQ(hardLeft.fLeft, 0.5f);
  EXPECT_FLOAT_EQ(hardLeft.fRight, 0.0f);
  StereoGains muted = MixInputGains(false, true, 1.0f, 0.0f);  // another input soloed
  EXPECT_EQ(muted.fLeft, 0.0f);
  EXPECT_EQ(muted.fRight, 0.0f);
  StereoGains soloed = MixInputGains(true, true, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(soloed.fLeft, 0.0f);
  EXPECT_FLOAT_EQ(soloed.fRight, 1.0f);

  PairGains balance = MixInputPairGains(false, false, 2.0f, true, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(balance.fLeftDirect, 1.5f);
  EXPECT_FLOAT_EQ(balance.fRightDirect, 2.0f);
  EXPECT_EQ(balance.fCrossA, 0.0f);
  EXPECT_EQ(balance.fCrossB, 0.0f);
  PairGains balanceLeft = MixInputPairGains(false, false, 1.0f, true, -0.5f, 0.0f);
  EXPECT_FLOAT_EQ(balanceLeft.fLeftDirect, 1.0f);
  EXPECT_FLOAT_EQ(balanceLeft.fRightDirect, 0.75f);
  PairGains width = MixInputPairGains(false, false, 1.0f, false, 0.0f, 0.0f);  // mono width
  EXPECT_FLOAT_EQ(width.fLeftDirect, 0.75f);
  EXPECT_FLOAT_EQ(width.fCrossA, 0.75f);
  PairGains full = MixInputPairGains(false, false, 1.0f, false, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(full.fRightDirect, 1.0f);
  EXPECT_FLOAT_EQ(full.fCrossB, 0.0f);
  PairGains silent = MixInputPairGains(true, true, 0.0f, false, 0.0f, 1.0f);
  EXPECT_EQ(silent.fLeftDirect, 0.0f);
}

TEST(CoreDeviceHelpers, ParamIDFields) {
  constexpr ParamID id = MakeParamID(4, 0x1F, 2, 0x80);
  static_assert(id == 0x041F0280);
  EXPECT_EQ(ParamKind(id), 4);
  EXPECT_EQ(ParamChannel(id), 0x1F);
  EXPECT_EQ(ParamSection(id), 2);
  EXPECT_EQ(ParamNumber(id), 0x80);
}

TEST(CoreDeviceHelpers, DriverEventFlagsFirstMatchWins) {
  const struct {
    uint32_t code;
    uint32_t flags;
    bool rescan;
  } kCases[] = {
      {8, 0x14, true},      {16, 0x84, true},     {8 | 16, 0x14, true},
      {32, 0x04, false},    {256, 0x04, false},   {512, 0x04, false},
      {1024, 0x04, false},  {2048, 0x204, false}, {2048 | 32, 0x04, false},
      {16 | 2048, 0x84, true}, {1, 0, false},     {4096, 0, false},
  };
  for (const auto& c : kCases) {
    const DriverEventFlags result = StatusFlagsForDriverEvent(c.code);
    EXPECT_EQ(result.fFlags, c.flags) << c.code;
    EXPECT_EQ(result.fRescan, c.rescan) << c.code;
  }
}

TEST(CoreDeviceHelpers, ThrowIfApiError) {
  CnslException record("CoreDeviceWinFWFX", 412);
  EXPECT_NO_THROW(ThrowIfApiError(record));

  // A driver text filling all 80 bytes still reads as a terminated text.
  std::memset(record.text, 'E', sizeof record.text);
  record.code = 27;
  try {
    ThrowIfApiError(record);
    FAIL() << "no exception";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.code, 27u);
    EXPECT_STREQ(e.file, "CoreDeviceWinFWFX");
    EXPECT_EQ(e.line, 412u);
    EXPECT_EQ(strnlen(e.text, sizeof e.text), 79u);
  }
}

}  // namespace
