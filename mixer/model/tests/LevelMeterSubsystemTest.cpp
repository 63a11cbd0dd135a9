// The meter stream of the effects-mixer interfaces: framing at every rate
// factor, the level block's sections, ballistics and noise floor, the
// post-fader and compressor readings, and the silence reset on the manual
// clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "mixer/model/meters/LevelMeterSubsystemFX.h"
#include "mixer/model/meters/StereoMixGains.h"
#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

using namespace model_test;

namespace {

using Request = LevelMeterSubsystemFX::ReadRequest;

// The core device's side: a queue of meter bytes that answers a read only
// when all the wanted bytes are there, then drops what it is asked to.
class FakeMeterClient : public LevelMeterSubsystemFX::CoreDeviceClient {
 public:
  uint32_t GetInputCount() override { return fInputs; }
  bool IsStereoInput(uint32_t channel) override { return fStereo.count(channel) != 0; }
  void ReadMeterBytes(const Request& request, LevelMeterSubsystemFX::ReadReply& reply) override {
    fRequests.push_back(request);
    reply.fCount = 0;
    if (request.fWanted == 0 || fQueue.size() < request.fWanted) return;
    for (uint32_t n = 0; n < request.fWanted; ++n) {
      reply.fBytes[n] = fQueue.front();
      fQueue.pop_front();
    }
    reply.fCount = request.fWanted;
    for (uint32_t n = 0; n < request.fDrop && !fQueue.empty(); ++n) fQueue.pop_front();
  }

  uint32_t fInputs = 4;
  std::set<uint32_t> fStereo;
  std::deque<uint8_t> fQueue;
  std::vector<Request> fRequests;
};

// Four inputs, four outputs and two mixes metered, two clip indicators from
// input 0: a block of 2 + 28 + 8 + 16 = 54 floats.
MeterLayout SmallLayout() {
  MeterLayout l;
  l.fFirstClipInput = 0;
  l.fClipCount = 2;
  l.fMaxInputs = 4;
  l.fMaxOutputs = 4;
  l.fMaxMixChannels = 4;
  l.fInputs = 4;
  l.fOutputs = 4;
  l.fMixChannels = 4;
  l.fSkipCount = 3;
  std::memset(l.fInputPairMap, -1, sizeof l.fInputPairMap);
  std::memset(l.fOutputPairMap, -1, sizeof l.fOutputPairMap);
  std::memset(l.fInputPairTable, -1, sizeof l.fInputPairTable);
  for (int p = 0; p < 2; ++p) l.fInputPairMap[p] = l.fOutputPairMap[p] = l.fInputPairTable[p] = int8_t(p);
  l.fInputChannelCount = 4;
  return l;
}

// First float of each block section for SmallLayout (N 2, I 4, M 4, O 4).
enum Offset : uint32_t {
  kClip = 0, kInPre = 2, kMixLevel = 6, kInPost = 10, kOut = 14, kInPreRms = 18,
  kMixRms = 22, kInPostRms = 26, kOutRms = 30, kInCompIn = 34, kOutCompIn = 38,
  kInCompGain = 42, kOutCompGain = 46, kInLevGain = 48, kOutLevGain = 52, kFloats = 54
};

// A frame as the interface sends it: the marker and the block, each byte
// followed by rate factor - 1 filler bytes, then the filler the driver drops.
std::vector<uint8_t> Frame(const std::vector<float>& block, int rateFactor, uint32_t skip) {
  std::vector<uint8_t> bytes;
  auto put = [&](uint8_t b) {
    bytes.push_back(b);
    for (int n = 1; n < rateFactor; ++n) bytes.push_back(0x00);
  };
  for (int n = 0; n < 8; ++n) put(0xFF);
  for (float f : block) {
    uint32_t word;
    std::memcpy(&word, &f, sizeof word);
    for (int b = 0; b < 4; ++b) put(uint8_t(word >> (8 * b)));
  }
  for (uint32_t n = 0; n < uint32_t(rateFactor) * skip; ++n) bytes.push_back(0x5A);
  return bytes;
}

class Meters : public ::testing::Test {
 protected:
  Meters() : fDevice(12, 4, 8, 4), fLayout(SmallLayout()), fMeters(&fClient, &fDevice, &fLayout) {
    UseLocalizedWords();
  }

  Value* In(uint32_t c, uint32_t s, uint32_t p) {
    return fDevice.AddValue(BuildParamID(kInputProperty, c, s, p));
  }
  Value* MixIn(uint32_t m, uint32_t c, uint32_t p) {
    return fDevice.AddValue(BuildParamID(kBusInputProperty, m, c, p));
  }
  Value* Bus(uint32_t m, uint32_t p) { return fDevice.AddValue(BuildParamID(kBusProperty, m, kMix, p)); }
  Value* Out(uint32_t o, uint32_t s, uint32_t p) {
    return fDevice.AddValue(BuildParamID(kOutputProperty, o, s, p));
  }
  static void Set(Value* v, float x) { v->SetFromHardware(x); }

  void Queue(const std::vector<float>& block, int rateFactor = 1) {
    const auto bytes = Frame(block, rateFactor, fLayout.fSkipCount);
    fClient.fQueue.insert(fClient.fQueue.end(), bytes.begin(), bytes.end());
  }
  void Feed(const std::vector<float>& block) {
    Queue(block);
    fMeters.Poll();
  }

  // A mono mix input with its four settings, and its two meters.
  void MonoMixInput(uint32_t m, uint32_t c, float fader) {
    Set(MixIn(m, c, kInputMute), 0);
    Set(MixIn(m, c, kInputSolo), 0);
    Set(MixIn(m, c, kInputFader), fader);
    Set(MixIn(m, c, kInputPan), 0);
    MixIn(m, c, kPostFaderLevelMeter);
    MixIn(m, c, kPostFaderLevelMeterRms);
  }
  float MixMeter(uint32_t m, uint32_t c) { return fDevice.GetBusInputValue(m, c, kPostFaderLevelMeter)->GetValue(); }

  FakeMeterClient fClient;
  TestDevice fDevice;
  MeterLayout fLayout;
  LevelMeterSubsystemFX fMeters;
};

}  // namespace

// At the base rate the first read of a frame asks for the whole block; the
// second asks exactly for what the marker displaced and drops the filler.
TEST_F(Meters, AFrameAtTheBaseRateReachesTheInputMeters) {
  Value* pre = In(1, kInput, kInputLevelPre);
  Value* clip = In(1, kInput, kInputClipIndicator);
  std::vector<float> block(kFloats, 0.0f);
  block[kInPre + 1] = 0.5f;
  block[kClip + 1] = 1.0f;
  Queue(block);
  Queue(block);
  fMeters.Poll();

  EXPECT_FLOAT_EQ(pre->GetValue(), 0.5f);
  EXPECT_FLOAT_EQ(clip->GetValue(), 1.0f);
  EXPECT_EQ(fMeters.BlockSize(), 4 * int(kFloats));
  ASSERT_GE(fClient.fRequests.size(), 4u);
  EXPECT_EQ(fClient.fRequests[0].fWanted, 216u);
  // Still hunting: the read holds the marker, so no filler may be dropped.
  EXPECT_EQ(fClient.fRequests[0].fDrop, 0u);
  EXPECT_EQ(fClient.fRequests[1].fWanted, 8u);
  EXPECT_EQ(fClient.fRequests[1].fDrop, 3u);
  // Both frames were taken within one poll; nothing is left queued.
  EXPECT_TRUE(fClient.fQueue.empty());
  EXPECT_EQ(fMeters.FramingState(), 1);
}

// At 96 kHz every second byte carries the stream; a frame split over two
// polls is assembled, and its last read makes the driver drop twice the skip.
TEST_F(Meters, AtDoubleRateTheFrameIsInterleavedAndAssembledAcrossPolls) {
  fMeters.SetRateClass(2);
  EXPECT_EQ(fMeters.RateFactor(), 2);
  Value* post = In(2, kInput, kInputLevelPost);
  Value* out = Out(3, kOutput, kOutputLevel);
  std::vector<float> block(kFloats, 0.0f);
  block[kInPost + 2] = 0.25f;
  block[kOut + 3] = 0.75f;
  const auto bytes = Frame(block, 2, fLayout.fSkipCount);
  ASSERT_EQ(bytes.size(), 16u + 432u + 6u);
  fClient.fQueue.assign(bytes.begin(), bytes.begin() + 300);
  fMeters.Poll();
  EXPECT_EQ(post->GetValue(), 0.0f);
  EXPECT_EQ(fMeters.FramingState(), 2);

  fClient.fQueue.insert(fClient.fQueue.end(), bytes.begin() + 300, bytes.end());
  fClient.fRequests.clear();
  fMeters.Poll();
  ASSERT_FALSE(fClient.fRequests.empty());
  EXPECT_EQ(fClient.fRequests[0].fWanted, 432u - 240u);
  EXPECT_EQ(fClient.fRequests[0].fDrop, 6u);
  EXPECT_FLOAT_EQ(post->GetValue(), 0.25f);
  EXPECT_FLOAT_EQ(out->GetValue(), 0.75f);
  EXPECT_TRUE(fClient.fQueue.empty());
}

// Bytes that break the marker restart the hunt, so the frame is taken from
// the eight marker bytes that follow, not from a count carried over.
TEST_F(Meters, ANonMarkerByteAfterFiveMarkerBytesRestartsTheHunt) {
  Value* clip = In(0, kInput, kInputClipIndicator);
  std::vector<float> block(kFloats, 0.0f);
  block[kClip] = 0.125f;
  fClient.fQueue.assign({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01});
  Queue(block);
  fMeters.Poll();
  EXPECT_FLOAT_EQ(clip->GetValue(), 0.125f);
}

TEST_F(Meters, PeakHoldDecaysAndRmsIsClamped) {
  Value* pre = In(0, kInput, kInputLevelPre);
  Value* rms = In(0, kInput, kInputLevelPreRms);
  Value* outRms = Out(1, kOutput, kOutputLevelRms);
  std::vector<float> block(kFloats, 0.0f);
  block[kInPre] = 1.0f;
  block[kInPreRms] = 25.0f;
  block[kOutRms + 1] = -1.0f;
  Feed(block);
  EXPECT_FLOAT_EQ(pre->GetValue(), 1.0f);
  EXPECT_FLOAT_EQ(rms->GetValue(), 4.0f);
  EXPECT_EQ(outRms->GetValue(), 0.0f);

  std::vector<float> silent(kFloats, 0.0f);
  Feed(silent);
  EXPECT_FLOAT_EQ(pre->GetValue(), 0.955f);
  EXPECT_EQ(rms->GetValue(), 0.0f);  // RMS has no hold
  Feed(silent);
  EXPECT_NEAR(pre->GetValue(), 0.9118f, 1e-4);
  float last = pre->GetValue();
  for (int n = 0; n < 200 && last > 0; ++n) {
    Feed(silent);
    EXPECT_LT(pre->GetValue(), last);
    last = pre->GetValue();
  }
  EXPECT_EQ(last, 0.0f);  // the hold went negative; the silent level shows
}

// Channels without a metered pair show 0 whatever the block holds there.
TEST_F(Meters, AnUnmeteredPairShowsZero) {
  fLayout.fOutputPairMap[1] = MeterLayout::kNotMetered;
  Value* out2 = Out(2, kOutput, kOutputLevel);
  Value* out0 = Out(0, kOutput, kOutputLevel);
  std::vector<float> block(kFloats, 0.5f);
  Feed(block);
  EXPECT_EQ(out2->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(out0->GetValue(), 0.5f);
}

// The noise floor of the first model covers inputs below 10 only.
TEST(MeterNoiseFloor, SquelchesOnlyTheChannelsTheModelNames) {
  UseLocalizedWords();
  DeviceTavrikmk3 device{TestDevice::MakeInfo(12)};
  FakeMeterClient client;
  client.fInputs = 16;
  MeterLayout l = SmallLayout();
  l.fMaxInputs = l.fInputs = l.fInputChannelCount = 16;
  for (int p = 0; p < 8; ++p) l.fInputPairMap[p] = l.fInputPairTable[p] = int8_t(p);
  LevelMeterSubsystemFX meters(&client, &device, &l);
  Value* in3 = device.GetInputValue(3, kInput, kInputLevelPre);
  Value* in12 = device.GetInputValue(12, kInput, kInputLevelPre);
  ASSERT_NE(in3, nullptr);
  ASSERT_NE(in12, nullptr);
  std::vector<float> block(l.BlockFloats(), 0.0f);
  block[l.fClipCount + 3] = 0.00005f;
  block[l.fClipCount + 12] = 0.00005f;
  const auto bytes = Frame(block, 1, l.fSkipCount);
  client.fQueue.assign(bytes.begin(), bytes.end());
  meters.Poll();
  EXPECT_EQ(in3->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(in12->GetValue(), 0.00005f);
}

// Threshold 0 and ratio 4 give the knee term -0.75: the output level is
// 10^((trim + 0.75) / 20) x gain x input level.
TEST_F(Meters, TheCompressorOutputFollowsItsSettings) {
  Value* dynamics = In(0, kDynamics, kDynamicsEnable);
  Value* comp = In(0, kComp, kCompEnable);
  Set(In(0, kComp, kCompThresh), 0);
  Set(In(0, kComp, kCompRatio), 4);
  Set(In(0, kComp, kCompTrim), 0);
  Value* input = In(0, kComp, kCompInputLevel);
  Value* reduction = In(0, kComp, kCompGainReduction);
  Value* output = In(0, kComp, kCompOutputLevel);
  Set(dynamics, 1);
  Set(comp, 1);
  std::vector<float> block(kFloats, 0.0f);
  block[kInCompIn] = 0.25f;
  block[kInCompGain] = 0.5f;
  Feed(block);
  EXPECT_FLOAT_EQ(input->GetValue(), 0.5f);
  EXPECT_FLOAT_EQ(reduction->GetValue(), 0.5f);
  EXPECT_NEAR(output->GetValue(), std::pow(10.0, 0.75 * 0.05) * 0.5 * 0.5, 1e-5);

  Set(comp, 0);
  Feed(block);
  EXPECT_EQ(input->GetValue(), 0.0f);
  EXPECT_EQ(reduction->GetValue(), 0.0f);
  EXPECT_EQ(output->GetValue(), 0.0f);
}

// The odd channel of a stereo input reads its dynamics from the left one.
TEST_F(Meters, AStereoRightChannelUsesTheLeftChannelsLeveler) {
  fClient.fStereo = {0, 1};
  Set(In(0, kDynamics, kDynamicsEnable), 1);
  Set(In(0, kLeveler, kLevelerEnable), 1);
  Value* right = In(1, kLeveler, kLevelerGRLevel);
  std::vector<float> block(kFloats, 0.0f);
  block[kInLevGain] = 0.25f;      // the left channel's slot
  block[kInLevGain + 1] = 0.75f;  // not used for the right channel
  Feed(block);
  EXPECT_FLOAT_EQ(right->GetValue(), 0.75f);
}

TEST_F(Meters, SoloingOneInputOfAMixSilencesTheOthersOfThatMixOnly) {
  for (uint32_t m : {1u, 2u})
    for (uint32_t c = 0; c < 4; ++c) MonoMixInput(m, c, 0.5f);
  Set(MixIn(2, 1, kInputSolo), 1);
  std::vector<float> block(kFloats, 0.0f);
  for (uint32_t c = 0; c < 4; ++c) block[kInPost + c] = 0.8f;
  Feed(block);
  for (uint32_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    EXPECT_FLOAT_EQ(MixMeter(1, c), 0.4f);
    EXPECT_FLOAT_EQ(MixMeter(2, c), c == 1 ? 0.4f : 0.0f);
  }
}

TEST_F(Meters, AStereoInputAtWidthMinusOneSwapsItsSides) {
  fClient.fStereo = {0, 1};
  Set(MixIn(0, 0, kInputMute), 0);
  Set(MixIn(0, 0, kInputSolo), 0);
  Set(MixIn(0, 0, kInputFader), 1);
  Set(MixIn(0, 0, kInputBalanceWidthPref), 0);
  Set(MixIn(0, 0, kInputBalance), 0);
  Set(MixIn(0, 0, kInputWidth), -1);
  for (uint32_t c : {0u, 1u}) {
    MixIn(0, c, kPostFaderLevelMeter);
    MixIn(0, c, kPostFaderLevelMeterRms);
  }
  std::vector<float> block(kFloats, 0.0f);
  block[kInPost] = 0.2f;
  block[kInPost + 1] = 0.6f;
  block[kInPostRms] = 0.04f;
  block[kInPostRms + 1] = 0.36f;
  Feed(block);
  EXPECT_FLOAT_EQ(MixMeter(0, 0), 0.6f);
  EXPECT_FLOAT_EQ(MixMeter(0, 1), 0.2f);
  EXPECT_FLOAT_EQ(fDevice.GetBusInputValue(0, 0, kPostFaderLevelMeterRms)->GetValue(), 0.6f);
  EXPECT_FLOAT_EQ(fDevice.GetBusInputValue(0, 1, kPostFaderLevelMeterRms)->GetValue(), 0.2f);
}

TEST_F(Meters, MixLevelsFollowTheMixFaderAndMute) {
  Value* mute = Bus(1, kBusMute);
  Set(mute, 0);
  Set(Bus(1, kBusFader), 0.5f);
  Value* left = Bus(1, kBusLevelMeterL);
  Value* right = Bus(1, kBusLevelMeterRRms);
  std::vector<float> block(kFloats, 0.0f);
  block[kMixLevel + 2] = 0.8f;
  block[kMixRms + 3] = 0.64f;
  Feed(block);
  EXPECT_FLOAT_EQ(left->GetValue(), 0.4f);
  EXPECT_FLOAT_EQ(right->GetValue(), 0.4f);
  Set(mute, 1);
  Feed(block);
  EXPECT_FLOAT_EQ(right->GetValue(), 0.0f);
}

TEST_F(Meters, MetersFallToZeroAfterTwoSecondsWithoutBytes) {
  platform::testing::ScopedManualClock clock;
  Value* pre = In(0, kInput, kInputLevelPre);
  Value* out = Out(0, kOutput, kOutputLevel);
  std::vector<float> block(kFloats, 0.0f);
  block[kInPre] = 0.5f;
  block[kOut] = 0.5f;
  Feed(block);
  ASSERT_FLOAT_EQ(pre->GetValue(), 0.5f);
  platform::Clock::AdvanceMs(1900);
  fMeters.Poll();
  EXPECT_FLOAT_EQ(pre->GetValue(), 0.5f);
  platform::Clock::AdvanceMs(200);
  fMeters.Poll();
  EXPECT_EQ(pre->GetValue(), 0.0f);
  EXPECT_EQ(out->GetValue(), 0.0f);
}

TEST_F(Meters, SetMixInputMeterAnswersWhetherTheValueExists) {
  Value* meter = MixIn(3, 2, kPostFaderLevelMeter);
  EXPECT_TRUE(fMeters.SetMixInputMeter(3, 2, kPostFaderLevelMeter, 0.3f));
  EXPECT_FLOAT_EQ(meter->GetValue(), 0.3f);
  EXPECT_FALSE(fMeters.SetMixInputMeter(3, 3, kPostFaderLevelMeter, 0.3f));
}

// A layout too large for the collection buffer at quad rate is never read.
TEST_F(Meters, AnOversizedLayoutIsNotRead) {
  fLayout.fMaxInputs = 64;
  Feed(std::vector<float>(kFloats, 0.0f));
  EXPECT_TRUE(fClient.fRequests.empty());
}

TEST(StereoMixGainsTest, GainsOfEachMode) {
  struct Case {
    bool soloed, mixSoloed;
    float fader;
    bool balanceMode;
    float balance, width;
    float p, q, r, s;
  };
  const Case cases[] = {
      {false, true, 1, false, 0, 1, 0, 0, 0, 0},         // another input soloed
      {true, true, 1, false, 0, 1, 1, 1, 0, 0},          // this one soloed
      {false, false, 0, false, 0, 1, 0, 0, 0, 0},        // fader down
      {false, false, 1, true, 0.5f, 0, 0.75f, 1, 0, 0},  // balance right
      {false, false, 1, true, -0.5f, 0, 1, 0.75f, 0, 0}, // balance left
      {false, false, 0.5f, false, 0, 0, 0.375f, 0.375f, 0.375f, 0.375f},  // width 0
      {false, false, 1, false, 0, -1, 0, 0, 1, 1},       // swapped
  };
  for (const Case& c : cases) {
    const StereoGains g = StereoMixGains(c.soloed, c.mixSoloed, c.fader, c.balanceMode, c.balance, c.width);
    EXPECT_FLOAT_EQ(g.p, c.p);
    EXPECT_FLOAT_EQ(g.q, c.q);
    EXPECT_FLOAT_EQ(g.r, c.r);
    EXPECT_FLOAT_EQ(g.s, c.s);
  }
}

// At quad rate the frame spans several full reads; an unknown rate class
// counts as the base rate.
TEST_F(Meters, QuadRateFramesSpanSeveralReads) {
  fMeters.SetRateClass(4);
  EXPECT_EQ(fMeters.RateFactor(), 4);
  Value* out = Out(1, kOutput, kOutputLevel);
  std::vector<float> block(kFloats, 0.0f);
  block[kOut + 1] = 0.375f;
  Queue(block, 4);
  fMeters.Poll();
  EXPECT_FLOAT_EQ(out->GetValue(), 0.375f);
  ASSERT_GE(fClient.fRequests.size(), 4u);
  EXPECT_EQ(fClient.fRequests[3].fWanted, 4u * 216u - (256u - 32u) - 256u - 256u);
  EXPECT_EQ(fClient.fRequests[3].fDrop, 12u);
  EXPECT_TRUE(fClient.fQueue.empty());

  fMeters.SetRateClass(3);
  EXPECT_EQ(fMeters.RateFactor(), 1);
  EXPECT_EQ(fMeters.FramingState(), 1);  // a rate change keeps the framing state
}
