// The card mixer on a DSP memory of the test's own: the gain law and its
// ramps, which cells and monitors get voices, the voice pool at each rate
// multiple, the voice input map, the trims and the program hand-over
// words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <vector>

#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/MeterBank.h"
#include "drivers/pcicard/MixerProgram.h"
#include "platform/win32/clock.h"

namespace {

using namespace sl;

constexpr uint32_t kBlock = 0x1000;
constexpr uint32_t kMap = 0x2000, kGains = 0x3000, kRamps = 0x4000, kTrims = 0x5000;
constexpr uint32_t kSlot0 = 0x6000, kSlot1 = 0x9000;
constexpr uint32_t kBus = 0x7700000;

// The DSP's side of the control block: a copy is taken once +116 asks for
// it (unless told not to) and a switch acknowledged, at once or after a
// delay on the clock; everything written is kept.
class FakeCard : public CardMixerHost {
 public:
  FakeCard() {
    fWords[kBlock + kVoiceMapWord] = kMap;
    fWords[kBlock + kGainTableWord] = kGains;
    fWords[kBlock + kRampTableWord] = kRamps;
    fWords[kBlock + kTrimTableWord] = kTrims;
    fWords[kBlock + kProgramSlot0Word] = kSlot0;
    fWords[kBlock + kProgramSlot1Word] = kSlot1;
    fWords[kBlock + kSwitchHandshakeWord] = 1;
    fWords[kBlock + 28] = 0xA000;
    fWords[kBlock + 32] = 0xA100;
    fWords[kBlock + 36] = 0xA200;
    fWords[kBlock + 40] = 0xA300;
    for (auto& a : fActiveIn) a = true;
    for (auto& a : fActiveOut) a = true;
    for (auto& t : fTrim) t = 64;
  }
  uint32_t ReadControl(uint32_t offset) override { return ReadDsp(kBlock + offset); }
  void WriteControl(uint32_t offset, uint32_t value) override { WriteDsp(kBlock + offset, value); }
  uint32_t ReadDsp(uint32_t address) override {
    if (address == kBlock + kSwitchHandshakeWord && fSwitchDue && platform::Clock::Now() >= fSwitchDue) {
      fWords[address] = 1;
      fSwitchDue = 0;
    }
    return fWords.count(address) ? fWords[address] : 0;
  }
  void WriteDsp(uint32_t address, uint32_t value) override {
    fWords[address] = value;
    fWrites.push_back({address, value});
    const uint32_t length = fWords[kBlock + kCopyLengthWord];
    if ((address == kBlock + kCopyLengthWord || address == kBlock + kCopyRequestWord) && fTakes && length &&
        fWords[kBlock + kCopyRequestWord] == 1) {
      ++fCopies;
      fWords[kBlock + kCopyLengthWord] = 0;
    }
    if (address == kBlock + kSwitchWord) {
      if (fSwitchDelay) fSwitchDue = platform::Clock::Now() + fSwitchDelay;
      else fWords[kBlock + kSwitchHandshakeWord] = 1;
    }
    if (address == kBlock + kRampStartWord && value) fRampRequests++;
    if (address == kBlock + 124) {
      // A meter request: the peaks go to the result list its toggle names.
      const uint32_t results = fWords[kBlock + 32 - 4 * (value & 1)];
      for (uint32_t w = 0; w < 26; ++w) fWords[results + 4 * w] = fMeterResults[w];
      fMapUsed = fWords[kBlock + 40 - 4 * ((value >> 1) & 1)];
      ++fMeterRequests;
    }
  }
  // Slot s's peak sits in halfword s XOR 1.
  void SetPeak(uint32_t slot, uint16_t value) {
    const uint32_t h = slot ^ 1;
    uint32_t& w = fMeterResults[h / 2];
    w = h & 1 ? (w & 0xFFFF) | (static_cast<uint32_t>(value) << 16) : (w & 0xFFFF0000u) | value;
  }
  uint8_t MapByte(uint32_t slot) { return static_cast<uint8_t>(ReadDsp(fMapUsed + 4 * ((slot ^ 3) / 4)) >> (8 * ((slot ^ 3) % 4))); }
  uint32_t fMeterResults[26] = {};
  uint32_t fMapUsed = 0;
  int fMeterRequests = 0;
  uint32_t* ProgramBuffer() override { return fProgram.data(); }
  uint32_t ProgramBusAddress() override { return kBus; }
  uint32_t MixerRateMultiple() override { return fMultiple; }
  void PostMixerEvent(uint32_t code) override { fEvents.push_back(code); }
  bool IsInputActive(uint32_t input) override { return fActiveIn[input]; }
  uint32_t InputPairRole(uint32_t input) override { return fRole[input]; }
  bool IsOutputActive(uint32_t output) override { return fActiveOut[output]; }
  bool IsOutputListed(uint32_t) override { return false; }
  bool HostMonitoring() override { return fHostMonitoring; }
  bool MonitorOn(uint32_t input) override { return fMonitorOn[input]; }
  int32_t MonitorOutput(uint32_t input) override { return fMonitorOut[input]; }
  uint8_t MonitorGain(uint32_t) override { return 128; }
  uint8_t MonitorPan(uint32_t) override { return 64; }
  uint8_t Trim(uint32_t input) override { return fTrim[input]; }
  bool InputSwitch(uint32_t input) override { return fSwitch[input]; }
  void SetMeterScale(uint32_t channel, uint8_t scale) override { fScale[channel] = scale; }
  uint8_t fScale[96] = {};

  // The DSP's ramp: 240 steps of each word's increment (halves of the
  // ramp word, in units of 1024).
  void RunRamps() {
    for (uint32_t v = 0; v < 180; ++v) {
      const uint32_t ramp = ReadDsp(kRamps + 4 * v);
      if (!ramp) continue;
      const int32_t a = static_cast<int16_t>(ramp >> 16), b = static_cast<int16_t>(ramp & 0xFFFF);
      for (int i = 0; i < 240; ++i) {
        fWords[kGains + 8 * v] += static_cast<uint32_t>(a) * 1024u;
        fWords[kGains + 8 * v + 4] += static_cast<uint32_t>(b) * 1024u;
      }
    }
    fWords[kBlock + kRampStartWord] = 0;
  }
  std::vector<std::pair<uint32_t, uint32_t>> WritesTo(uint32_t low, uint32_t high) const {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (auto& w : fWrites)
      if (w.first >= low && w.first < high) out.push_back(w);
    return out;
  }
  bool Wrote(uint32_t offset) const {
    for (auto& w : fWrites)
      if (w.first == kBlock + offset) return true;
    return false;
  }

  std::map<uint32_t, uint32_t> fWords;
  std::vector<std::pair<uint32_t, uint32_t>> fWrites;
  std::vector<uint32_t> fProgram = std::vector<uint32_t>(kProgramWords);
  std::vector<uint32_t> fEvents;
  bool fTakes = true;
  int fCopies = 0;
  platform::Ticks fSwitchDelay = 0, fSwitchDue = 0;
  int fRampRequests = 0;
  uint32_t fMultiple = 1;
  bool fActiveIn[96], fActiveOut[96];
  uint32_t fRole[96] = {};
  bool fHostMonitoring = false;
  bool fMonitorOn[96] = {};
  int32_t fMonitorOut[96] = {};
  uint8_t fTrim[96];
  bool fSwitch[96] = {};
};

class CardMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    CardMixer::DefaultCells(fCells.data());
    fMixer.reset(new (std::nothrow) CardMixer(&fCard, fCells.data(), 96));
    fMixer->SetHardwareRateMultiple(1);
    for (auto& m : fCard.fMonitorOut) m = -1;
  }
  void TearDown() override { platform::Clock::SetManual(false); }
  void Route(uint32_t pair, uint32_t input) {
    fMixer->SetPairMute(pair, false);
    fMixer->SetCellMute(pair, input, false);
  }
  uint32_t Gain(uint32_t voice, int side) { return fCard.ReadDsp(kGains + 8 * voice + 4 * side); }

  FakeCard fCard;
  std::vector<uint8_t> fCells = std::vector<uint8_t>(48 * CardMixer::kPairBytes);
  std::unique_ptr<CardMixer> fMixer;
};

TEST(CardMixerGainLaw, PanLawAndLevels) {
  struct Case {
    uint32_t level, fader, pan, left, right;
  };
  const Case cases[] = {
      {0x8000, 0x8000, 64, 0x60000000, 0x60000000}, {0x8000, 0x8000, 0, 0x80000000, 0},
      {0x8000, 0x8000, 128, 0, 0x80000000},         {0, 0x8000, 64, 0, 0},
      {0x8000, 0, 64, 0, 0},                        {0x4000, 0x8000, 0, 0x20000000, 0},
  };
  for (const auto& c : cases) {
    uint32_t left = 1, right = 1;
    CardMixer::GainPair(c.level, c.fader, c.pan, &left, &right);
    EXPECT_EQ(left, c.left) << c.level << " " << c.fader << " " << c.pan;
    EXPECT_EQ(right, c.right) << c.level << " " << c.fader << " " << c.pan;
  }
}

TEST_F(CardMixerTest, RoutedCellGetsAVoiceAtTheGainLaw) {
  Route(0, 5);
  fMixer->ScheduleMixer();
  ASSERT_TRUE(fMixer->HasCellVoice(0, 5));
  const uint32_t v = fMixer->CellVoice(0, 5);
  EXPECT_EQ(Gain(v, 0), 0x60000000u);
  EXPECT_EQ(Gain(v, 1), 0x60000000u);
  // The voice input map: the voice's byte at index v XOR 3 names the input.
  EXPECT_EQ((fCard.ReadDsp(kMap + 4 * ((v ^ 3) / 4)) >> (8 * ((v ^ 3) % 4))) & 0xFF, 5u);
  EXPECT_EQ(fMixer->LiveCells(), 1u);
  EXPECT_EQ(fMixer->GetBusLiveInputCount(0), 1u);
  EXPECT_EQ(fCard.fEvents.back(), 8u);
  // The program went over, into the slot not running, and was switched to.
  EXPECT_EQ(fCard.fCopies, 1);
  EXPECT_EQ(fCard.ReadControl(kCopySourceWord), kBus);
  EXPECT_EQ(fCard.ReadControl(kCopyDestinationWord), kSlot1);
  EXPECT_EQ(fCard.ReadControl(kRunSlotWord), kSlot1);
  EXPECT_EQ(fCard.ReadControl(kSwitchWord), 1u);
}

TEST_F(CardMixerTest, TheProgramIsHandedOverAsTheDspAsksForIt) {
  Route(0, 5);
  fCard.fWrites.clear();
  fMixer->ScheduleMixer();
  // Source, destination and length, then the request that starts the copy
  // and, once the DSP cleared the length, the request taken back; only
  // then the switch.
  std::vector<std::pair<uint32_t, uint32_t>> handOver;
  for (auto& w : fCard.fWrites)
    for (uint32_t offset : {kCopySourceWord, kCopyDestinationWord, kCopyLengthWord, kCopyRequestWord, kSwitchWord})
      if (w.first == kBlock + offset) handOver.push_back({offset, offset == kCopyLengthWord ? 0 : w.second});
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {kCopySourceWord, kBus}, {kCopyDestinationWord, kSlot1}, {kCopyLengthWord, 0},
      {kCopyRequestWord, 1},   {kCopyRequestWord, 0},          {kSwitchWord, 1}};
  EXPECT_EQ(handOver, expected);
  EXPECT_EQ(fCard.fCopies, 1);
}

TEST_F(CardMixerTest, RampsReachTheTargetsThenStop) {
  Route(0, 5);
  fMixer->ScheduleMixer();
  const uint32_t v = fMixer->CellVoice(0, 5);
  fMixer->SetCellLevel(0, 5, 0x2000);
  fMixer->SetCellPan(0, 5, 20);
  fMixer->ApplyMixCell(true, false);
  fMixer->CommitMixer();
  EXPECT_EQ(fCard.fRampRequests, 1);
  EXPECT_NE(fCard.ReadDsp(kRamps + 4 * v), 0u);
  fCard.RunRamps();
  uint32_t left, right;
  CardMixer::GainPair(0x8000, 0x2000, 20, &left, &right);
  EXPECT_EQ(Gain(v, 0), left);
  EXPECT_EQ(Gain(v, 1), right);
  // Nothing left to ramp: the ramp word goes to 0 and no ramp starts.
  fMixer->ApplyMixCell(true, false);
  fMixer->CommitMixer();
  EXPECT_EQ(fCard.ReadDsp(kRamps + 4 * v), 0u);
  EXPECT_EQ(fCard.fRampRequests, 1);
  // Muting the cell frees its voice.
  fMixer->SetCellMute(0, 5, true);
  fMixer->ApplyMixCell(false, true);
  fMixer->CommitMixer();
  EXPECT_FALSE(fMixer->HasCellVoice(0, 5));
  EXPECT_EQ(fMixer->Model().fGroups[0].voiceCount, 0);
}

TEST_F(CardMixerTest, CellsPastThePoolHaveNoVoiceAndAreOutsideCapacity) {
  // 96 cells of pair 0 and 85 of pair 1: 181 wanted, 180 voices.
  for (uint32_t j = 0; j < 96; ++j) Route(0, j);
  for (uint32_t j = 0; j < 85; ++j) Route(1, j);
  fMixer->ScheduleMixer();
  EXPECT_TRUE(fMixer->HasCellVoice(1, 83));
  EXPECT_FALSE(fMixer->HasCellVoice(1, 84));
  EXPECT_TRUE(fMixer->IsMixCellWithinCapacity(1, 83));
  EXPECT_FALSE(fMixer->IsMixCellWithinCapacity(1, 84));
  EXPECT_FALSE(fMixer->IsMixCellWithinCapacity(2, 0));
  EXPECT_EQ(fMixer->LiveCells(), 181u);
  EXPECT_EQ(fMixer->GetBusLiveInputCount(1), 85u);
}

TEST_F(CardMixerTest, SoloMutesEveryOtherCellOfThePair) {
  for (uint32_t j = 0; j < 4; ++j) {
    Route(0, j);
    Route(1, j);
  }
  fMixer->SetCellSolo(0, 2, true);
  fMixer->ScheduleMixer();
  EXPECT_TRUE(fMixer->IsSoloActive(0));
  for (uint32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(fMixer->HasCellVoice(0, j), j == 2) << j;
    EXPECT_TRUE(fMixer->HasCellVoice(1, j)) << j;
  }
  // A solo on an input that is not active does not count.
  fMixer->SetCellSolo(0, 2, false);
  fMixer->SetCellSolo(0, 3, true);
  fCard.fActiveIn[3] = false;
  EXPECT_FALSE(fMixer->IsSoloActive(0));
}

TEST(CardMixerPool, RateMultiplesResizeThePool) {
  platform::Clock::SetManual(true);
  struct Case {
    uint32_t stride;
    uint32_t sizes[3];
  };
  for (const Case& c : {Case{96, {180, 96, 48}}, Case{180, {180, 180, 90}}}) {
    FakeCard card;
    std::vector<uint8_t> cells(48 * CardMixer::kPairBytes);
    CardMixer mixer(&card, cells.data(), c.stride);
    mixer.SetHardwareRateMultiple(1);
    const uint32_t multiples[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
      const size_t events = card.fEvents.size();
      const uint32_t before = mixer.PoolSize();
      mixer.SetHardwareRateMultiple(multiples[i]);
      EXPECT_EQ(mixer.PoolSize(), c.sizes[i]) << c.stride << " " << multiples[i];
      EXPECT_EQ(card.fEvents.size(), events + (before != c.sizes[i] ? 1 : 0)) << c.stride << " " << multiples[i];
    }
  }
  platform::Clock::SetManual(false);
}

TEST_F(CardMixerTest, DoubleRatePairTakesTwoVoicesSixGroupsApart) {
  fCard.fMultiple = 4;
  fMixer->SetHardwareRateMultiple(4);
  fCard.fRole[30] = 1;
  Route(2, 30);
  fMixer->ScheduleMixer();
  const uint32_t v = fMixer->CellVoice(2, 30);
  ASSERT_LT(v, 48u);
  const uint32_t partner = v + 48;
  EXPECT_EQ(fMixer->Model().fVoices[v].group, 2);
  EXPECT_EQ(fMixer->Model().fVoices[partner].group, 8);
  EXPECT_EQ(fMixer->Model().fVoices[partner].state, MixerVoice::kActive);
  // Input 42 is channel 42 + 42 / 24 = 43 in the map.
  EXPECT_EQ((fCard.ReadDsp(kMap + 4 * ((partner ^ 3) / 4)) >> (8 * ((partner ^ 3) % 4))) & 0xFF, 43u);
  EXPECT_EQ((fCard.ReadDsp(kMap + 4 * ((v ^ 3) / 4)) >> (8 * ((v ^ 3) % 4))) & 0xFF, 31u);
  // The crossfade step at multiple 4: D = 0x10000 / 1920.
  EXPECT_EQ(fCard.ReadControl(kCrossfadeWord), (34u << 16) | (0x10000u - 34));
}

TEST_F(CardMixerTest, OnlyChangedVoiceMapWordsAreWritten) {
  Route(0, 1);
  fMixer->ScheduleMixer();
  fCard.fWrites.clear();
  Route(0, 60);
  fMixer->ScheduleMixer();
  const auto writes = fCard.WritesTo(kMap, kMap + 180);
  ASSERT_EQ(writes.size(), 1u);
  const uint32_t v = fMixer->CellVoice(0, 60);
  EXPECT_EQ(writes[0].first, kMap + 4 * ((v ^ 3) / 4));
}

TEST_F(CardMixerTest, TrimsGoAsHalfwordDifferences) {
  fMixer->ApplyInputTrims();
  EXPECT_TRUE(fCard.WritesTo(kTrims, kTrims + 200).empty());
  EXPECT_FALSE(fCard.Wrote(kTrimUpdateWord));
  fCard.fTrim[0] = 100;
  fCard.fSwitch[1] = true;
  fCard.fTrim[24] = 70;  // channel 24 is byte 25
  fMixer->ApplyInputTrims();
  const auto writes = fCard.WritesTo(kTrims, kTrims + 200);
  ASSERT_EQ(writes.size(), 50u);
  EXPECT_EQ(fCard.ReadDsp(kTrims), (36u << 16) | 0xFFC0u);  // +36 in halfword 1, -64 in halfword 0
  EXPECT_EQ(fCard.ReadDsp(kTrims + 4 * 12), 6u);            // byte 25: halfword 0 of word 12
  EXPECT_EQ(fCard.ReadControl(kTrimUpdateWord), 256u);
  EXPECT_EQ(fMixer->TrimBytes()[1], 0);
  // The meters scale by what the DSP applies: a switched input reads 0.
  EXPECT_EQ(fCard.fScale[0], 100);
  EXPECT_EQ(fCard.fScale[1], 0);
  EXPECT_EQ(fCard.fScale[2], 64);
  fCard.fWrites.clear();
  fMixer->ApplyInputTrims();
  EXPECT_TRUE(fCard.WritesTo(kTrims, kTrims + 200).empty());
}

TEST_F(CardMixerTest, ProgramTheDspNeverTakesLeavesTheOldOne) {
  Route(0, 5);
  fMixer->ScheduleMixer();
  ASSERT_EQ(fCard.ReadControl(kRunSlotWord), kSlot1);
  fCard.fWrites.clear();
  fCard.fTakes = false;
  EXPECT_FALSE(fMixer->UploadProgram());
  EXPECT_TRUE(fCard.Wrote(kCopyLengthWord));
  EXPECT_EQ(fCard.ReadControl(kCopyRequestWord), 0u);
  for (uint32_t w : {kSwitchWord, kRunSlotWord, kCrossfadeWord, kSwitchHandshakeWord})
    EXPECT_FALSE(fCard.Wrote(w)) << w;
  // The next program still goes into the slot that does not run.
  fCard.fTakes = true;
  EXPECT_TRUE(fMixer->UploadProgram());
  EXPECT_EQ(fCard.ReadControl(kCopyDestinationWord), kSlot0);
  EXPECT_EQ(fCard.ReadControl(kRunSlotWord), kSlot0);
  EXPECT_EQ(fCard.ReadControl(kCrossfadeWord), (136u << 16) | (0x10000u - 136));
  // Each failure is told once; a program the DSP took is none.
  fCard.fTakes = false;
  EXPECT_FALSE(fMixer->UploadProgram());
  EXPECT_TRUE(fMixer->TakeProgramFailure());
  EXPECT_FALSE(fMixer->TakeProgramFailure());
  fCard.fTakes = true;
  EXPECT_TRUE(fMixer->UploadProgram());
  EXPECT_FALSE(fMixer->TakeProgramFailure());
}

TEST_F(CardMixerTest, RateMultipleChangeFreesEveryVoice) {
  for (uint32_t j = 0; j < 10; ++j) Route(3, j);
  fMixer->ScheduleMixer();
  EXPECT_EQ(fMixer->LiveCells(), 10u);
  // The DSP takes the switch to the program without voices 1.5 ticks
  // later: the change returns only once it has seen the handshake.
  fCard.fSwitchDelay = platform::kTicksPerSecond / 40;
  const platform::Ticks start = platform::Clock::Now();
  fMixer->ApplyRateMultiple();
  EXPECT_EQ(fCard.fSwitchDue, 0);  // read back after it came
  EXPECT_GE(platform::Clock::Now() - start, fCard.fSwitchDelay);
  fCard.fSwitchDelay = 0;
  for (uint32_t j = 0; j < 10; ++j) EXPECT_FALSE(fMixer->HasCellVoice(3, j));
  for (auto& v : fMixer->Model().fVoices) EXPECT_EQ(v.state, MixerVoice::kFree);
  // Afterwards the cells come back.
  fMixer->ScheduleMixer();
  EXPECT_EQ(fMixer->LiveCells(), 10u);
}

TEST_F(CardMixerTest, MonitorsTakeVoicesInTheirOutputsPair) {
  fCard.fHostMonitoring = true;
  fCard.fMonitorOn[7] = true;
  fCard.fMonitorOut[7] = 13;
  fCard.fMonitorOn[8] = true;
  fCard.fMonitorOut[8] = 200;  // no such output: no voice
  fMixer->ScheduleMixer();
  EXPECT_EQ(fMixer->LiveMonitors(), 1u);
  const MixerVoice* found = nullptr;
  for (auto& v : fMixer->Model().fVoices)
    if (v.state == MixerVoice::kActive) found = &v;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->group, 6);
  EXPECT_EQ(found->flag, 1);
}

TEST_F(CardMixerTest, TalkbackAndListenbackDimTheirPairs) {
  fMixer->RecomputeDimGains();
  for (uint32_t p = 0; p < 48; ++p) EXPECT_EQ(fMixer->DimGain(p), 256u);
  fMixer->fTalkback = {true, 4095, 40, {}};
  fMixer->fTalkback.outputs[3] = true;
  fMixer->fListenback = {true, 4095, 20, {}};
  fMixer->fListenback.outputs[3] = true;
  fMixer->fListenback.outputs[5] = true;
  fMixer->RecomputeDimGains();
  EXPECT_EQ(fMixer->DimGain(3), 40u);  // the lower level, twice
  EXPECT_EQ(fMixer->DimGain(5), 40u);
  EXPECT_EQ(fMixer->DimGain(4), 256u);
  // The voices of a talkback pair ramp to the dimmed level; the talkback
  // input itself is on there even with its cell muted, undimmed.
  fMixer->fListenback.engaged = false;
  fMixer->fTalkback.input = 9;
  fMixer->fTalkback.level = 64;
  Route(3, 2);
  fMixer->ScheduleMixer();
  ASSERT_TRUE(fMixer->HasCellVoice(3, 9));
  fMixer->RebuildMixerGains();
  fCard.RunRamps();
  uint32_t left, right;
  CardMixer::GainPair(0x8000, 0x4000, 64, &left, &right);
  EXPECT_EQ(Gain(fMixer->CellVoice(3, 2), 0), left);
  EXPECT_EQ(Gain(fMixer->CellVoice(3, 9), 0), 0x60000000u);
}

TEST(MeterBankTest, LevelsDecayClipAndTakeSlotsMostRecentFirst) {
  platform::Clock::SetManual(true);
  FakeCard card;
  MeterBank bank(&card, 24);
  for (uint32_t c : {5u, 30u, 7u}) bank.MarkUsed(c);
  int64_t now = 1000;
  bank.Update(now);
  // Slots come from the free vector's end; the map names channel + c / 24.
  EXPECT_EQ(bank.Slot(7), 23);
  EXPECT_EQ(bank.Slot(30), 22);
  EXPECT_EQ(bank.Slot(5), 21);
  EXPECT_EQ(card.MapByte(22), 31);
  EXPECT_EQ(card.MapByte(23), 7);
  // Level: the square root of peak x gain.
  card.SetPeak(23, 0x4000);
  card.SetPeak(22, 0x7FFF);
  card.SetPeak(24, 0x2000);           // bus meter 0
  card.SetPeak(25, 0x8000 | 0x100);   // bus meter 1 clipped
  bank.Update(now);
  EXPECT_EQ(bank.Level(7), static_cast<uint16_t>(std::sqrt(0x4000 * 32768.0)));
  EXPECT_EQ(bank.Level(30), 0x7FFF);
  EXPECT_EQ(bank.ClipState(30, now), 1u);
  EXPECT_EQ(bank.ClipState(7, now), 0u);
  EXPECT_EQ(bank.BusLevel(0), static_cast<uint16_t>(std::sqrt(0x2000 * 32768.0)));
  EXPECT_EQ(bank.BusClipState(1, now), 1u);
  // 546 a tick, and at most the level.
  std::fill(std::begin(card.fMeterResults), std::end(card.fMeterResults), 0);
  const uint16_t before = bank.Level(7);
  bank.Update(now + 10);
  EXPECT_EQ(bank.Level(7), before - 5460);
  EXPECT_EQ(bank.ClipState(30, now + 10), 1u);
  bank.Update(now + 11);
  EXPECT_EQ(bank.ClipState(30, now + 11), 2u);
  EXPECT_EQ(bank.ClipState(30, now + 299), 2u);
  EXPECT_EQ(bank.ClipState(30, now + 300), 0u);
  bank.Update(now + 71);
  EXPECT_EQ(bank.Level(30), 0u);
  // Unread for 60 ticks the decay is the whole scale, not 60 x 546 (which leaves 7).
  card.SetPeak(22, 0x7FFF);
  bank.Update(now + 72);
  EXPECT_EQ(bank.Level(30), 0x7FFF);
  std::fill(std::begin(card.fMeterResults), std::end(card.fMeterResults), 0);
  bank.Update(now + 132);
  EXPECT_EQ(bank.Level(30), 0u);
  // A gain of 0 (the cell muted in the metered pair) keeps the meter down.
  bank.SetGain(7, 0);
  card.SetPeak(23, 0x7000);
  bank.Update(now + 133);
  EXPECT_EQ(bank.Level(7), 0u);
  // More meters than slots: the least recent gives its slot back.
  for (uint32_t c = 40; c < 63; ++c) bank.MarkUsed(c);
  bank.Update(now + 134);
  EXPECT_EQ(bank.Slot(5), -1);
  EXPECT_GE(bank.Slot(62), 0);
  platform::Clock::SetManual(false);
}

}  // namespace
