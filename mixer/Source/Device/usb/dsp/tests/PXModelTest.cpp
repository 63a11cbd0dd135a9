// The two models' operations on their address plans: what each setter
// appends, in order, and what it leaves out.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "mixer/Source/Device/usb/dsp/PX1.h"
#include "mixer/Source/Device/usb/dsp/PX2.h"
#include "mixer/Source/Device/usb/dsp/PXAddressPlans.h"
#include "mixer/Source/Device/usb/dsp/PXCoefficients.h"

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
constexpr uint32_t Dsp(uint32_t parameter) { return 0xF0000000u + parameter; }
constexpr uint32_t kPlusOne = 536870912;
constexpr uint32_t kMinusOne = uint32_t(-536870912);

Pairs PairsOf(const ParamWriteList& list) {
  Pairs pairs;
  for (size_t k = 0; k < list.Size(); ++k) pairs.emplace_back(list.fAddresses[k], list.fValues[k]);
  return pairs;
}

std::vector<uint32_t> AddressesOf(const ParamWriteList& list) { return list.fAddresses; }

class PXModel : public ::testing::Test {
 protected:
  Pennaplex1::PX1 fFirst;
  Pennaplex2::PX2 fSecond;
  ParamWriteList fList;
};

TEST_F(PXModel, TheFactoryMakesEachModelByDeviceType) {
  EXPECT_NE(dynamic_cast<Pennaplex1::PX1*>(Pennaplex::MakePX(17).get()), nullptr);
  EXPECT_NE(dynamic_cast<Pennaplex2::PX2*>(Pennaplex::MakePX(23).get()), nullptr);
  EXPECT_EQ(Pennaplex::MakePX(9), nullptr);
  EXPECT_TRUE(fFirst.QueryCapability(0, 0, 0, 0));
  EXPECT_FALSE(fSecond.QueryCapability(1, 2, 3, 4));
}

TEST_F(PXModel, ARateChangeRewritesEverySmoothingParameterInListOrder) {
  fFirst.SetSampleRate(48000, fList);
  ASSERT_EQ(fList.Size(), 61u);
  EXPECT_EQ(fList.fAddresses.front(), Dsp(0xB));
  EXPECT_EQ(fList.fAddresses.back(), Dsp(0x3AF));
  for (uint32_t v : fList.fValues) EXPECT_EQ(v, Pennaplex::dsp::SmoothingWord(48000));
  fList.Clear();
  fSecond.SetSampleRate(96000, fList);
  ASSERT_EQ(fList.Size(), 62u);
  EXPECT_EQ(fList.fAddresses.front(), Dsp(0x50F));
  EXPECT_EQ(fList.fAddresses[1], Dsp(0x1));
  EXPECT_EQ(fList.fAddresses.back(), Dsp(0x62));
  EXPECT_EQ(fList.fValues.back(), Pennaplex::dsp::SmoothingWord(96000));
  EXPECT_EQ(fSecond.SampleRate(), 96000);
  // Rate-dependent words take the stored rate.
  fList.Clear();
  fSecond.SetSineFrequency(1000, fList);
  EXPECT_EQ(fList.fValues[0], Pennaplex::dsp::SineFrequencyWord(1000, 96000));
}

TEST_F(PXModel, SendsOutsideTheMatrixAppendNothing) {
  for (auto [input, bus] : {std::pair{6u, 0u}, std::pair{0u, 10u}}) {
    fFirst.SetMonoSend(input, bus, 1, false, 1, 0, false, false, false, fList);
    EXPECT_TRUE(fList.Empty()) << input << " " << bus;
  }
  fFirst.SetMonoSend(5, 9, 1, false, 1, -1, false, false, false, fList);
  // The first model's send matrix starts at 0x185: bus 9, input 5 and its
  // right word six further.
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x185 + 108 + 5), kPlusOne}, {Dsp(0x185 + 108 + 11), 0}}));
  fList.Clear();
  fSecond.SetMonoSend(0, 8, 1, false, 1, 0, false, false, false, fList);
  EXPECT_TRUE(fList.Empty()) << "the second model has eight buses";
  fSecond.SetStereoSend(1, 3, 1, false, 1, 0, 1, false, false, false, false, fList);
  const uint32_t e = Dsp(0x22) + 36 + 2;
  EXPECT_EQ(AddressesOf(fList), (std::vector<uint32_t>{e, e + 6, e + 1, e + 7}));
  EXPECT_EQ(fList.fValues[0], kPlusOne) << "full width: left to left";
  EXPECT_EQ(fList.fValues[1], 0u);
  fList.Clear();
  fSecond.SetStereoSend(4, 0, 1, false, 1, 0, 1, false, false, false, false, fList);
  EXPECT_TRUE(fList.Empty());
}

TEST_F(PXModel, PreampWords) {
  // Steps of 3 dB from 1, never below 1 or above 18.
  for (auto [gain, steps] : {std::pair{0.0, 1u}, std::pair{60.0, 18u}, std::pair{-10.0, 1u}, std::pair{7.0, 3u}}) {
    fList.Clear();
    fFirst.SetPreamp(gain, false, false, fList);
    EXPECT_EQ(PairsOf(fList), (Pairs{{0xC1C, 0x200800u | steps}})) << gain;
  }
  fList.Clear();
  fFirst.SetPreamp(12, true, true, fList);
  EXPECT_EQ(fList.fValues[0], 0x200405u);
  fList.Clear();
  fSecond.SetPreamp(-2.5, false, true, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{0xC1C, uint32_t(-3)}, {0xC1D, 11}}));
}

TEST_F(PXModel, PolarityWordsInvertOppositelyInTheTwoModels) {
  struct Row {
    bool muted, invert;
    uint32_t first, second;
  };
  for (const Row& r : {Row{true, false, 0, 0}, Row{true, true, 0, 0}, Row{false, false, kMinusOne, kPlusOne},
                       Row{false, true, kPlusOne, kMinusOne}}) {
    ParamWriteList a, b;
    fFirst.SetPreampPolarity(r.muted, r.invert, a);
    fSecond.SetPreampPolarity(r.muted, r.invert, b);
    EXPECT_EQ(PairsOf(a), (Pairs{{Dsp(0xC6), r.first}})) << r.muted << r.invert;
    EXPECT_EQ(PairsOf(b), (Pairs{{Dsp(0x392), r.second}})) << r.muted << r.invert;
  }
  fFirst.SetPolarity(true, fList);
  fSecond.SetPolarity(true, fList);
  fSecond.SetInputPolarity(true, fList);
  EXPECT_EQ(fList.fValues, (std::vector<uint32_t>{kPlusOne, kMinusOne, kPlusOne}));
}

TEST_F(PXModel, OutputPairGains) {
  fFirst.SetOutputPairGain(0, 1.0, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x3B0), kMinusOne}, {Dsp(0x3B1), kMinusOne}}));
  fList.Clear();
  fFirst.SetOutputPairGain(3, 0.5, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x3B6), kPlusOne / 2}, {Dsp(0x3B7), kPlusOne / 2}}));
  fList.Clear();
  fSecond.SetOutputPairGain(0, 1.0, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{0xC1E, kPlusOne}}));
  fList.Clear();
  fSecond.SetOutputPairGain(2, 2.0, fList);
  fSecond.SetOutputPairGain(1, 1.0, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{0xC1F, 0x40000000u}, {Dsp(0x103), kMinusOne}, {Dsp(0x104), kMinusOne}}));
  fList.Clear();
  fSecond.SetOutputPairGain(4, 1.0, fList);
  EXPECT_TRUE(fList.Empty());
}

TEST_F(PXModel, EqEnablesFollowThePairing) {
  fFirst.SetInputEQEnable(2, 3, true, 1, 0, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x3), 1}, {Dsp(0x2), 1}}));
  fList.Clear();
  fFirst.SetInputEQEnable(2, 3, false, 1, 0, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x3), 1}, {Dsp(0x2), 0}}));
  fList.Clear();
  fFirst.SetInputEQEnable(2, 4, false, 1, 0, fList);
  fFirst.SetOutputEQEnable(3, 1, fList);
  EXPECT_TRUE(fList.Empty());
  fSecond.SetOutputEQEnable(2, 1, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x18D), 1}}));
}

TEST_F(PXModel, CompressorBlocks) {
  fFirst.SetInputPairCompressor(0, false, 0, 0, 1, 0, 10, 100, true, 0, 0, 1, 0, 10, 100, true, fList);
  EXPECT_TRUE(fList.Empty()) << "only input pair 1 has a pair compressor";

  const auto a = Pennaplex::dsp::CompressorWords(-10, 2, 4, 3, 5, 80, true, 48000);
  const auto b = Pennaplex::dsp::CompressorWords(-20, 0, 2, 0, 1, 50, false, 48000);
  fSecond.SetInputPairCompressor(1, false, -10, 2, 4, 3, 5, 80, true, -20, 0, 2, 0, 1, 50, false, fList);
  ASSERT_EQ(fList.Size(), 20u);
  EXPECT_EQ(fList.fAddresses[0], Dsp(0x49D));
  EXPECT_EQ(fList.fValues[5], a[5]);
  EXPECT_EQ(fList.fAddresses[8], Dsp(0x4B7));
  EXPECT_EQ(fList.fValues[8], b[0]);
  EXPECT_EQ(PairsOf(fList)[16], (std::pair{Dsp(0x4AE), 1u}));
  EXPECT_EQ(PairsOf(fList)[17], (std::pair{Dsp(0x4AF), 3u}));
  EXPECT_EQ(PairsOf(fList)[18], (std::pair{Dsp(0x4A8), 1u}));
  EXPECT_EQ(PairsOf(fList)[19], (std::pair{Dsp(0x4BF), 0u}));

  fList.Clear();
  fFirst.SetInputPairCompressor(1, true, -10, 2, 4, 3, 5, 80, true, -20, 0, 2, 0, 1, 50, false, fList);
  ASSERT_EQ(fList.Size(), 6u + 2 + 2 + 2 + 6 + 6);
  EXPECT_EQ(fList.fAddresses[0], Dsp(0xAF));
  EXPECT_EQ(PairsOf(fList)[6], (std::pair{Dsp(0x174), a[6]}));
  EXPECT_EQ(PairsOf(fList)[7], (std::pair{Dsp(0x175), a[6]}));
  EXPECT_EQ(PairsOf(fList)[10], (std::pair{Dsp(0xBE), 3u}));
  EXPECT_EQ(PairsOf(fList)[11], (std::pair{Dsp(0xBF), 4u}));
  EXPECT_EQ(PairsOf(fList)[12], (std::pair{Dsp(0x5C), a[0]}));
  EXPECT_EQ(PairsOf(fList)[18], (std::pair{Dsp(0xB7), b[0]}));

  fList.Clear();
  fSecond.SetOutputCompressor(2, -10, 2, 4, 3, 5, 80, true, fList);
  ASSERT_EQ(fList.Size(), 17u);
  EXPECT_EQ(fList.fAddresses[0], Dsp(0x4F6));
  EXPECT_EQ(fList.fAddresses[8], Dsp(0x507));
  EXPECT_EQ(PairsOf(fList)[16], (std::pair{Dsp(0x502), 1u}));
  fList.Clear();
  fFirst.SetInputCompressor(2, 0, 0, 1, 0, 1, 1, true, fList);
  fSecond.SetOutputCompressor(3, 0, 0, 1, 0, 1, 1, true, fList);
  EXPECT_TRUE(fList.Empty());
}

TEST_F(PXModel, OutputSourcesAndRouting) {
  fFirst.SetOutputSource(1, 2, fList);
  fFirst.SetRouteSource(3, 35, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x1C4), 3}, {Dsp(0x1C5), 4}, {Dsp(0x3AD), 36}}));
  fList.Clear();
  fSecond.SetOutputSource(2, 3, fList);
  fSecond.SetOutputSource(0, 7, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x514), 5}, {Dsp(0x515), 6}, {Dsp(0x6), 5}, {Dsp(0x7), 6},
                                   {Dsp(0x2), 11}, {Dsp(0x3), 12}}));
  fList.Clear();
  fFirst.SetOutputSource(6, 0, fList);
  fFirst.SetOutputSource(0, 13, fList);
  fFirst.SetRouteSource(4, 0, fList);
  fSecond.SetRouteSource(5, 46, fList);
  EXPECT_TRUE(fList.Empty());
}

TEST_F(PXModel, AddressPlans) {
  fFirst.SetSineLevel(-6, fList);
  EXPECT_EQ(AddressesOf(fList), (std::vector<uint32_t>{Dsp(0x182)}));
  fList.Clear();
  fFirst.SetInputShelf(2, false, false, 8000, 3, 1, 0, true, fList);
  EXPECT_EQ(AddressesOf(fList), (std::vector<uint32_t>{Dsp(0x32), Dsp(0x37), Dsp(0x3C), Dsp(0x2D), Dsp(0x2E)}));
  EXPECT_EQ(fList.fValues[4], 0x20000000u);
  // A stereo pair's even channel sets both sides; its odd channel nothing.
  fList.Clear();
  fFirst.SetInputShelf(0, true, true, 100, 3, 1, 0, true, fList);
  EXPECT_EQ(AddressesOf(fList), (std::vector<uint32_t>{Dsp(0xE9), Dsp(0xEE), Dsp(0xF3), Dsp(0xE1), Dsp(0xE2),
                                                       Dsp(0x13B), Dsp(0x140), Dsp(0x145), Dsp(0x133),
                                                       Dsp(0x134)}));
  fList.Clear();
  fFirst.SetInputBand(1, true, 2, 100, 3, 1, 0, true, fList);
  fFirst.SetInputPassFilter(3, true, true, 100, 2, true, fList);
  fFirst.SetInputPassFilter(4, false, true, 100, 2, true, fList);
  fFirst.SetInputBand(0, false, 5, 100, 3, 1, 0, true, fList);
  EXPECT_TRUE(fList.Empty());
  fFirst.SetInputBand(3, false, 4, 100, 3, 1, 0, true, fList);
  EXPECT_EQ(AddressesOf(fList), (std::vector<uint32_t>{Dsp(0x87), Dsp(0x8C), Dsp(0x91)}));
  fList.Clear();
  fSecond.SetInputPassFilter(1, false, false, 100, 2, true, fList);
  ASSERT_EQ(fList.Size(), 9u);
  EXPECT_EQ(fList.fAddresses[0], Dsp(0x3B1));
  EXPECT_EQ(fList.fAddresses[8], Dsp(0x3B9));
  fList.Clear();
  fSecond.SetOutputPassFilter(2, true, 100, 2, true, fList);
  fSecond.SetOutputShelf(0, false, 8000, 3, 1, 4, true, fList);
  fSecond.SetOutputBand(1, 3, 1000, 3, 1, 0, true, fList);
  ASSERT_EQ(fList.Size(), 18u + 10 + 6);
  EXPECT_EQ(fList.fAddresses[0], Dsp(0x35A));
  EXPECT_EQ(fList.fAddresses[9], Dsp(0x336));
  EXPECT_EQ(fList.fAddresses[18], Dsp(0x23C));
  EXPECT_EQ(fList.fAddresses[21], Dsp(0x11D));
  EXPECT_EQ(fList.fAddresses[22], Dsp(0x11E));
  EXPECT_EQ(fList.fAddresses[23], Dsp(0x264));
  EXPECT_EQ(fList.fAddresses[28], Dsp(0x291));
  EXPECT_EQ(fList.fAddresses[33], Dsp(0x2C3));
  fList.Clear();
  fSecond.SetTimeConstants(700, 300, 1000, fList);
  fSecond.SetTrimRegister(40.4, fList);
  fFirst.SetGainSmoothing(false, fList);
  fSecond.WriteControlByte(0x5A, fList);
  EXPECT_EQ(PairsOf(fList), (Pairs{{Dsp(0x69), Pennaplex::dsp::TimeConstantWords(700, 300, 1000, 48000)[0]},
                                   {Dsp(0x6A), Pennaplex::dsp::TimeConstantWords(700, 300, 1000, 48000)[1]},
                                   {Dsp(0x6B), 3000},
                                   {Dsp(0x6C), 0},
                                   {0xC20, 32},
                                   {Dsp(0xC5), 0x7FFFFFFF},
                                   {0xB20, 0x5A}}));
}

TEST_F(PXModel, TheTablesAreTheInterfacesMaps) {
  // Spot checks across each table, its registers and its size.
  EXPECT_EQ(Pennaplex1::kAddressTable[2], 0xC20u);
  EXPECT_EQ(Pennaplex1::kAddressTable[128], Dsp(0x23F));
  EXPECT_EQ(Pennaplex1::kAddressTable[206], Dsp(0x3B8));
  EXPECT_EQ(Pennaplex1::kModelTable[0], 0xC1Cu);
  EXPECT_EQ(Pennaplex1::kModelTable[37], Dsp(0x40C));
  EXPECT_EQ(Pennaplex2::kAddressTable[2], 0xC20u);
  EXPECT_EQ(Pennaplex2::kAddressTable[205], Dsp(0x101));
  EXPECT_EQ(Pennaplex2::kModelTable[1], 0xC1Eu);
  EXPECT_EQ(Pennaplex2::kModelTable[52], Dsp(0x4FD));
  EXPECT_EQ(fFirst.MeterBase(), Dsp(0x42D));
  EXPECT_EQ(fFirst.MeterMap().size(), 8u);
  EXPECT_EQ(fSecond.MeterBase(), Dsp(0x6D));
  EXPECT_EQ(fSecond.MeterMap(), (std::vector<uint32_t>{Dsp(0x484), Dsp(0x494), Dsp(0x4A4), Dsp(0x4BE), Dsp(0x4CB),
                                                       Dsp(0x4E4), Dsp(0x4FD)}));
  size_t registers = 0;
  for (uint32_t a : Pennaplex1::kAddressTable) registers += a < 4096;
  for (uint32_t a : Pennaplex2::kAddressTable) registers += a < 4096;
  EXPECT_EQ(registers, 2u);
}

}  // namespace
