#include "mixer/Source/Device/ChannelEnabledMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixer/Source/Device/ChannelEnabledMaps.h"

namespace {

using Positions = std::vector<int>;  // per pair: its position, -1 when absent

Positions InputPositions(const ChannelEnabledMap& map) {
  Positions result;
  for (uint32_t pair = 0; pair < map.InputChannelCount() / 2; ++pair) {
    const uint8_t p = map.InputPairPosition(pair);
    result.push_back(p == ChannelEnabledMap::kAbsent ? -1 : p);
  }
  return result;
}

Positions OutputPositions(const ChannelEnabledMap& map) {
  Positions result;
  for (uint32_t pair = 0; pair < map.OutputChannelCount() / 2; ++pair) {
    const uint8_t p = map.OutputPairPosition(pair);
    result.push_back(p == ChannelEnabledMap::kAbsent ? -1 : p);
  }
  return result;
}

struct PresenceCase {
  const char* what;
  int32_t type;
  int32_t rate;
  int32_t inA, inB, outA, outB;
  Positions inputs;
  Positions outputs;
};

TEST(ChannelEnabledMap, PresenceByModelRateAndOpticalModes) {
  const PresenceCase kCases[] = {
      {"Tavrikmk3 48 kHz, both inputs ADAT", 12, 1, 2, 2, 0, 0,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       {0, 1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"Tavrikmk3 96 kHz, both inputs ADAT", 12, 3, 2, 2, 0, 0,
       {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, 8, 9, -1, -1},
       {0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"Tavrikmk3 176.4 kHz: outputs 1-4 only, optical off", 12, 4, 2, 1, 1, 2,
       {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {-1, 0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"Tavrikmk3 44.1 kHz, TOSLink in A, ADAT out B", 12, 0, 1, 0, 0, 2,
       {0, 1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1},
       {0, 1, 2, 3, 4, 5, 6, -1, -1, -1, -1, 7, 8, 9, 10}},
      {"Tavrikmk3Hybrid 44.1 kHz, output A TOSLink", 18, 0, 0, 0, 1, 0,
       {0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1},
       {1, 2, 3, 4, 5, 0, 6, 7, -1, -1, -1, -1, -1, -1, -1}},
      {"Tavrikx 96 kHz", 24, 3, 0, 0, 0, 0,
       {0, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1},
       {1, 2, 3, 4, 5, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"Tavrikmk3Hybrid 192 kHz", 18, 5, 1, 1, 1, 1,
       {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"Vuvuzara3 44.1 kHz, no optical outputs", 13, 0, 0, 0, 0, 0,
       {0, 1, 2, 3, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1},
       {1, 2, 3, 4, 5, 6, 0, 7, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"Vuvuzara3Hybrid 88.2 kHz, ADAT everywhere", 20, 2, 2, 2, 2, 2,
       {0, 1, 2, 3, 5, 4, 6, 7, -1, -1, 8, 9, -1, -1},
       {1, 2, 3, 4, 5, 6, 0, -1, 7, 8, -1, -1, 9, 10, -1, -1}},
      {"Vuvuzara3 192 kHz", 13, 5, 2, 2, 2, 2,
       {0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {0, 1, 2, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"VavaraZo3 48 kHz, outputs B ADAT", 15, 1, 0, 0, 0, 2,
       {0, 1, 2, 3, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1},
       {1, 2, 3, 4, 5, 0, 6, -1, -1, -1, -1, 7, 8, 9, 10}},
      {"VavaraZo3 176.4 kHz", 15, 4, 0, 0, 0, 0,
       {0, 1, 2, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
       {0, 1, 2, 3, -1, -1, 4, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"ZudovaDu3 44.1 kHz ignores optical modes", 14, 0, 2, 2, 2, 2, {0, 1, 2, 3, 4},
       {1, 2, 3, 4, 5, 0, 6}},
      {"ZudovaDu3Hybrid 192 kHz", 16, 5, 0, 0, 0, 0, {0, 1, 2, 3, -1},
       {0, 1, 2, 3, 4, -1, 5}},
      {"Plenn16 44.1 kHz, ADAT both ways", 22, 0, 2, 0, 2, 0, {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 2, 1, 3, 4, 5, 6}},
      {"Plenn16 96 kHz, TOSLink both ways", 22, 3, 1, 0, 1, 0, {0, 1, 2, 3, 4, -1, -1, -1},
       {0, 2, 1, 3, -1, -1, -1}},
  };
  for (const PresenceCase& c : kCases) {
    std::unique_ptr<ChannelEnabledMap> map = ChannelEnabledMap::ForDeviceType(c.type);
    ASSERT_NE(map, nullptr) << c.what;
    map->Update(c.rate, c.inA, c.inB, c.outA, c.outB);
    EXPECT_EQ(InputPositions(*map), c.inputs) << c.what;
    EXPECT_EQ(OutputPositions(*map), c.outputs) << c.what;
    // The counts and the presence test agree with the tables.
    uint32_t inputs = 0, outputs = 0;
    for (int p : c.inputs) inputs += p >= 0;
    for (int p : c.outputs) outputs += p >= 0;
    EXPECT_EQ(map->InputPairsPresent(), inputs) << c.what;
    EXPECT_EQ(map->OutputPairsPresent(), outputs) << c.what;
    for (uint32_t ch = 0; ch < 34; ++ch) {
      const bool in = ch / 2 < c.inputs.size() && c.inputs[ch / 2] >= 0;
      const bool out = ch / 2 < c.outputs.size() && c.outputs[ch / 2] >= 0;
      EXPECT_EQ(map->IsInputPresent(ch), in) << c.what << " input " << ch;
      EXPECT_EQ(map->IsOutputPresent(ch), out) << c.what << " output " << ch;
    }
  }
}

TEST(ChannelEnabledMap, Plenn16IgnoresThePortBModes) {
  ChannelEnabledMapPlenn16 withB, withoutB;
  EXPECT_EQ(withB.Update(0, 1, 2, 1, 2), withoutB.Update(0, 1, 0, 1, 0));
  EXPECT_EQ(InputPositions(withB), InputPositions(withoutB));
  EXPECT_EQ(OutputPositions(withB), OutputPositions(withoutB));
}

TEST(ChannelEnabledMap, UpdateForgetsTheEarlierState) {
  ChannelEnabledMapTavrikmk3 map;
  map.Update(0, 2, 2, 2, 2);
  map.Update(4, 0, 0, 0, 0);
  EXPECT_EQ(map.InputPairsPresent(), 5u);
  EXPECT_EQ(map.OutputPairsPresent(), 4u);
  EXPECT_FALSE(map.IsOutputPresent(0));
  EXPECT_TRUE(map.IsOutputPresent(2));
}

TEST(ChannelEnabledMap, AnUnknownRateIsLaidOutAsTheBaseRate) {
  for (int32_t type : {12, 13, 15, 18, 22}) {
    std::unique_ptr<ChannelEnabledMap> unknown = ChannelEnabledMap::ForDeviceType(type);
    std::unique_ptr<ChannelEnabledMap> base = ChannelEnabledMap::ForDeviceType(type);
    for (int32_t index : {-1, 6, 99}) {
      EXPECT_EQ(unknown->Update(index, 2, 1, 2, 1), base->Update(0, 2, 1, 2, 1)) << type;
      EXPECT_EQ(InputPositions(*unknown), InputPositions(*base)) << type;
      EXPECT_EQ(OutputPositions(*unknown), OutputPositions(*base)) << type;
      EXPECT_EQ(unknown->Layout().fExtraCount, base->Layout().fExtraCount) << type;
    }
  }
}

TEST(ChannelEnabledMap, OnlyEffectsMixerTypesHaveAMap) {
  for (int32_t type : {0, 2, 5, 10, 11, 17, 19, 21, 23, 25})
    EXPECT_EQ(ChannelEnabledMap::ForDeviceType(type), nullptr) << type;
}

TEST(ChannelEnabledMap, MeterLayout) {
  ChannelEnabledMapTavrikmk3 map;
  // 44.1 kHz without optical pairs: (1470 - 4 x 176) + 3 = 769, rounded to 768.
  EXPECT_EQ(map.Update(0, 0, 0, 0, 0), 768);
  const MeterStreamLayout& layout = map.Layout();
  EXPECT_EQ(layout.fTrailingBytes, 768);
  EXPECT_EQ(layout.fPresentInputs, 12u);
  EXPECT_EQ(layout.fPresentOutputs, 14u);
  EXPECT_EQ(layout.fExtraCount, 16u);
  EXPECT_EQ(layout.fMaxInputs, 28u);
  EXPECT_EQ(layout.fMaxOutputs, 30u);
  EXPECT_EQ(layout.fExtraWords, 2u);
  for (int pair = 0; pair < 32; ++pair) {
    EXPECT_EQ(layout.fInputPairOrder[pair], pair < 6 ? pair : 0xFF) << pair;
    EXPECT_EQ(layout.fOutputPairOrder[pair], pair < 7 ? pair : 0xFF) << pair;
  }

  // 192 kHz: q = 5, p = 4, d = 8: (6400 - 16 x 122) / 4 + 3 = 1115, rounded to 1112.
  EXPECT_EQ(map.Update(5, 0, 0, 0, 0), 1112);
  EXPECT_EQ(map.Layout().fExtraCount, 8u);
  EXPECT_EQ(map.Layout().fOutputPairOrder[0], 0xFF);
  EXPECT_EQ(map.Layout().fOutputPairOrder[1], 0);
  EXPECT_EQ(map.Layout().fOutputPairOrder[4], 3);
  EXPECT_EQ(map.Layout().fOutputPairOrder[5], 0xFF);

  // The Plenn16's double-rate extra count is 12; its output order is 0, 2, 1.
  ChannelEnabledMapPlenn16 plenn;
  // 96 kHz: q = 5, p = 4, d = 12: (3200 - 8 x 130) / 2 + 3 = 1083, rounded to 1080.
  EXPECT_EQ(plenn.Update(3, 1, 0, 1, 0), 1080);
  EXPECT_EQ(plenn.Layout().fExtraCount, 12u);
  EXPECT_EQ(plenn.Layout().fOutputPairOrder[1], 2);
  EXPECT_EQ(plenn.Layout().fOutputPairOrder[2], 1);
}

TEST(ChannelEnabledMap, TrailingBytesAreANonNegativeMultipleOfFourInEveryState) {
  for (int32_t type : {12, 13, 14, 15, 16, 18, 20, 22, 24}) {
    std::unique_ptr<ChannelEnabledMap> map = ChannelEnabledMap::ForDeviceType(type);
    for (int32_t rate = 0; rate < 6; ++rate) {
      for (int32_t mode = 0; mode < 3; ++mode) {
        const int32_t trailing = map->Update(rate, mode, mode, mode, mode);
        EXPECT_EQ(trailing % 4, 0) << type << " " << rate << " " << mode;
        EXPECT_GE(trailing, 0) << type << " " << rate << " " << mode;
        EXPECT_EQ(map->Layout().fTrailingBytes, trailing);
      }
    }
  }
}

}  // namespace
