// The older FireWire and video interfaces' core device on the real interface
// driver: a test unit of the type under test behind the control device,
// selector switch and driver host. The test edits the unit's mixer image as
// its front panel would and reads which operations reached the driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/Source/Device/tests/ImageCoreDeviceTestSupport.h"

using image_core_test::ChangedValues;
using image_core_test::SnapshotValues;
using Strings = std::vector<std::string>;

namespace {

class LegacyCoreDeviceTest : public image_core_test::ImageCoreDeviceTest<CoreDeviceWinFWLegacy> {
 protected:
  // Settles the first ticks (the model's defaults meet the image) and
  // forgets what was sent so far.
  void Settle() {
    Tick(2);
    fSwitch.Clear();
  }
  // Inputs 2p and 2p + 1 paired on the unit (in its pairing word and its
  // input records), seen by the console.
  void PairOnUnit(uint32_t p) {
    Panel().pairingWord |= 1u << p;
    Panel().inputs[2 * p].flags |= 1;
    Panel().inputs[2 * p + 1].flags |= 1;
    Tick();
    ASSERT_TRUE(fCore->InputStripMap().IsStereoStrip(2 * p));
    fSwitch.Clear();
  }
  std::vector<uint32_t> EnabledOutputs() {
    std::vector<uint32_t> channels;
    const ChannelStripMap& map = fCore->OutputStripMap();
    for (uint32_t i = 0; i < map.EnabledChannelCount(); ++i) channels.push_back(map.EnabledChannelAt(i));
    return channels;
  }
};

std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> r;
  for (uint32_t c = first; c <= last; ++c) r.push_back(c);
  return r;
}

size_t CountOf(const Strings& calls, const std::string& prefix) {
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// Construction only reads: the optical modes, the rate, one channel question
// per input and the image; a stored active bus past the mixes is ignored.
TEST_F(LegacyCoreDeviceTest, ConstructionReadsOnlyAndIgnoresAnActiveBusPastTheMixes) {
  {
    Orvanta::Preference prefs(UString(u"IMAGE-UNIT-1"));
    prefs.SetSInt32(UString(u"ActiveBus"), 16);
  }
  Start(2);
  const Strings calls = fSwitch.Calls();
  EXPECT_TRUE(Sends().empty()) << Sends().front();
  EXPECT_EQ(CountOf(calls, "GetOpticalSource"), 1u);
  EXPECT_EQ(CountOf(calls, "GetOpticalDest"), 1u);
  EXPECT_EQ(CountOf(calls, "GetSampleRate"), 1u);
  EXPECT_EQ(CountOf(calls, "GetDeviceParameter"), 32u);
  EXPECT_EQ(CountOf(calls, "GetMixerState"), 1u);
  EXPECT_EQ(CountOf(calls, "GetMainConfigWord"), 0u);
  EXPECT_EQ(fCore->ActiveBus(), 0u);
}

TEST_F(LegacyCoreDeviceTest, TheVideoFamilyAsksTheConfigurationWordForItsOutputs) {
  Start(10);
  EXPECT_TRUE(Sends().empty());
  EXPECT_EQ(CountOf(fSwitch.Calls(), "GetMainConfigWord"), 32u);
}

// A settings flag makes the next look at the status word re-read the
// optical modes and the rate first.
TEST_F(LegacyCoreDeviceTest, ChangedFlagReReadsTheConfigurationBeforeTheWordIsAnswered) {
  Start(3);
  EXPECT_EQ(fCore->OpticalOutputMode(), kOpticalOff);
  fUnit->opticalOut = 1;
  SetRate(96000);
  fSwitch.Clear();
  fCore->SetStatusFlags(kCoreStatusChanged);
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusChanged);
  EXPECT_EQ(CountOf(fSwitch.Calls(), "GetOpticalDest"), 1u);
  EXPECT_EQ(fCore->OpticalOutputMode(), kOpticalADAT);
  EXPECT_EQ(fCore->SampleRate(), 96000u);
  fCore->ClearStatusFlags();
  fSwitch.Clear();
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);
  EXPECT_TRUE(fSwitch.Calls().empty());
}

TEST_F(LegacyCoreDeviceTest, MixCountsFollowTheModelAndTheRate) {
  struct Case {
    int32_t type;
    uint32_t rate;
    uint32_t mixes;
  };
  for (const Case& c : {Case{4, 192000, 4}, Case{2, 176400, 2}, Case{2, 96000, 4}, Case{10, 192000, 16}}) {
    Start(c.type);
    SetRate(c.rate);
    fCore->SetStatusFlags(kCoreStatusChanged);
    fCore->GetStatusFlags();
    EXPECT_EQ(fCore->MixCount(), c.mixes) << "type " << c.type << " at " << c.rate;
    StopCoreDevice();
  }
}

TEST_F(LegacyCoreDeviceTest, OutputChannelsByModelRateAndOpticalMode) {
  struct Case {
    int32_t type;
    uint32_t rate;
    uint32_t opticalCode;  // as the driver reports it
    uint32_t configWord;
    std::vector<uint32_t> channels;
  };
  std::vector<uint32_t> video = Range(0, 7);
  for (uint32_t c : Range(16, 23)) video.push_back(c);
  const std::vector<Case> cases = {
      {3, 96000, 1, 0, Range(0, 17)},  {3, 44100, 1, 0, Range(0, 21)}, {3, 192000, 1, 0, Range(0, 9)},
      {3, 192000, 0, 0, Range(0, 9)},  {3, 44100, 2, 0, Range(0, 13)}, {8, 44100, 0, 0, Range(0, 3)},
      {8, 44100, 1, 0, Range(0, 11)},  {10, 48000, 0, 0x500, video},
  };
  for (const Case& c : cases) {
    Start(c.type);
    fUnit->opticalOut = c.opticalCode;
    fUnit->mainConfigWord = c.configWord;
    SetRate(c.rate);
    fCore->SetStatusFlags(kCoreStatusChanged);
    fCore->GetStatusFlags();
    EXPECT_EQ(EnabledOutputs(), c.channels) << "type " << c.type << " at " << c.rate << " code " << c.opticalCode;
    StopCoreDevice();
  }
}

TEST_F(LegacyCoreDeviceTest, DriverOpticalCodesBecomeConsoleModes) {
  Start(2);
  for (const auto& [code, mode] : {std::pair{1u, 2}, std::pair{2u, 1}, std::pair{7u, -1}, std::pair{0u, 0}}) {
    fUnit->opticalIn = code;
    fCore->SetStatusFlags(kCoreStatusChanged);
    fCore->GetStatusFlags();
    EXPECT_EQ(fCore->OpticalInputMode(), mode) << "code " << code;
  }
}

// ---------------------------------------------------------------- refresh

TEST_F(LegacyCoreDeviceTest, AMutePressedOnTheUnitSetsOnlyThatValue) {
  Start(2);
  Settle();
  const auto before = SnapshotValues(*fDevice);
  Panel().mixes[1].entries[3].bits |= 1;
  Tick();
  const auto changed = ChangedValues(before, SnapshotValues(*fDevice));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], BuildParamID(kBusInputProperty, 1, 3, kInputMute));
  EXPECT_EQ(Find(kBusInputProperty, 1, 3, kInputMute)->GetValue(), 1.0f);
  EXPECT_TRUE(Sends().empty());
}

// Pairing follows the unit's input records, or its pairing word while the
// hardware follows the console.
TEST_F(LegacyCoreDeviceTest, PairingOnTheUnitJoinsTheStripAndRefreshesTheOwnerOnce) {
  for (const bool follows : {false, true}) {
    SCOPED_TRACE(follows ? "pairing word" : "input records");
    Start(2);
    Find(kDeviceProperty, 0, 0, kHWFollowsConsole)->SetFromHardware(follows ? 1.0f : 0.0f);
    Settle();
    const int refreshes = fOwner.fRefreshes;
    // The other source says nothing.
    if (follows)
      Panel().inputs[6].flags |= 1;
    else
      Panel().pairingWord |= 1u << 3;
    Tick();
    EXPECT_FALSE(fCore->InputStripMap().IsStereoStrip(6));
    if (follows)
      Panel().pairingWord |= 1u << 3;
    else
      Panel().inputs[6].flags |= 1;
    Tick();
    EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(6));
    EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(7));
    EXPECT_EQ(fDevice->GetInputValue(6, 0, kInputIsStereoPair)->GetValue(), 1.0f);
    EXPECT_EQ(fOwner.fRefreshes, refreshes + 1);
    Tick();
    EXPECT_EQ(fOwner.fRefreshes, refreshes + 1);
    StopCoreDevice();
  }
}

TEST_F(LegacyCoreDeviceTest, APairsDisplayedPanAndFaderFollowItsModeAndLouderChannel) {
  Start(2);
  Settle();
  PairOnUnit(2);
  MixEntry& left = Panel().mixes[0].entries[4];
  MixEntry& right = Panel().mixes[0].entries[5];
  left.stereo = right.stereo = 1;
  left.width = right.width = 30;
  left.level = 1000;
  right.level = 3000;
  Tick();
  Value* pan = Find(kBusInputProperty, 0, 4, kChannelDisplayedPan);
  float shown = 0.0f;
  int mode = 0;
  pan->GetValueAndExtra(&shown, &mode);
  EXPECT_EQ(shown, 30.0f);
  EXPECT_EQ(mode, 0x20000);
  EXPECT_EQ(Find(kBusInputProperty, 0, 4, kChannelDisplayedFader)->GetValue(), 3000.0f);
  EXPECT_EQ(Find(kBusInputProperty, 0, 5, kChannelDisplayedFader)->GetValue(), 3000.0f);
  // Only the mode changes: the Value follows all the same.
  left.stereo = right.stereo = 0;
  left.balance = 30;
  Tick();
  pan->GetValueAndExtra(&shown, &mode);
  EXPECT_EQ(shown, 30.0f);
  EXPECT_EQ(mode, 0x10000);
}

TEST_F(LegacyCoreDeviceTest, TheVideoFamilysMixOutputsAreNotRefreshed) {
  Start(10);
  Settle();
  Value* assign = Find(kBusProperty, 0, 0, kBusAssign);
  ASSERT_NE(assign, nullptr);
  const float fixed = assign->GetValue();
  Panel().mixes[0].output = 5;
  Panel().mixes[0].fader = 1234;
  Tick();
  EXPECT_EQ(assign->GetValue(), fixed);
  EXPECT_EQ(Find(kBusProperty, 0, 0, kBusFader)->GetValue(), 1234.0f);
}

// The talkback state and the active mix's meters come from the driver on
// every tick.
TEST_F(LegacyCoreDeviceTest, TalkbackStateAndMetersOfTheActiveMix) {
  Start(2);
  fUnit->talkbackRecord.talkbackInput = 5;
  fUnit->talkbackRecord.listenbackDimLevel = 40;
  fUnit->talkbackRecord.talkbackOutputs[3] = 1;
  fUnit->SetTalkback(true);
  Send(kDeviceProperty, 0, 0, kActiveBus, 1.0f);
  Tick();
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kTalkbackInput)->GetValue(), 5.0f);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kListenbackAttLevel)->GetValue(), 40.0f);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kTalkbackEnable)->GetValue(), 1.0f);
  EXPECT_EQ(Find(kOutputProperty, 6, kMaster, kTalkbackOutput)->GetValue(), 1.0f);
  EXPECT_EQ(Find(kOutputProperty, 4, kMaster, kTalkbackOutput)->GetValue(), 0.0f);
  // The test unit answers byte n of the meter record with mix + n.
  auto word = [](uint32_t b) { return float(int32_t(b | (b + 1) << 8 | (b + 2) << 16 | (b + 3) << 24)); };
  EXPECT_EQ(Find(kBusInputProperty, 1, 2, kPostFaderLevelMeter)->GetValue(), word(1 + 8));
  EXPECT_EQ(Find(kBusProperty, 1, 0, kBusLevelMeterR)->GetValue(), word(1 + 132));
  EXPECT_EQ(Find(kBusInputProperty, 0, 2, kPostFaderLevelMeter)->GetValue(), 0.0f);
}

TEST_F(LegacyCoreDeviceTest, ChannelNamesFromTheirConnectors) {
  Start(2);
  UString text = UString(u"stale");
  fCore->GetParamText(BuildParamID(kInputProperty, 0, 0, kInputLongName), text);
  const ChannelDescriptor first = DescribeChannel(2, 0, 0, 0, 0, 0, 0, false);
  EXPECT_EQ(text, ConnectorKindName(first.kind) + UString(u" 1"));
  fCore->GetParamText(BuildParamID(kInputProperty, 0, 0, kInputShort4CharName), text);
  EXPECT_EQ(text, ConnectorKindName3(first.kind) + UString(u" 1"));
  // A channel the model does not have has no name.
  fCore->GetParamText(BuildParamID(kInputProperty, 30, 0, kInputLongName), text);
  EXPECT_EQ(text, UString());
  float number = -1.0f;
  fCore->GetParamValue(BuildParamID(kInputProperty, 1, 0, kInputIDName), number);
  EXPECT_EQ(number, float(DescribeChannel(2, 0, 0, 0, 0, 0, 1, false).number));
  fCore->SetParamText(BuildParamID(kBusProperty, 2, 0, kBusName), UString(u"Drums"));
  fCore->GetParamText(BuildParamID(kBusProperty, 2, 0, kBusName), text);
  EXPECT_EQ(text, UString(u"Drums"));
}

// On the video family the active bus is an output strip: when it is no
// longer shown the first shown strip takes its place.
TEST_F(LegacyCoreDeviceTest, AVideoUnitsActiveBusMovesToAShownStrip) {
  Start(10);
  fUnit->mainConfigWord = 0xF00;
  fCore->SetStatusFlags(kCoreStatusChanged);
  fCore->GetStatusFlags();
  Send(kDeviceProperty, 0, 0, kActiveBus, 5.0f);
  ASSERT_EQ(fCore->ActiveBus(), 5u);
  fUnit->mainConfigWord = 0x200;  // outputs 8-15: strips 4 to 7
  fCore->SetStatusFlags(kCoreStatusChanged);
  fCore->GetStatusFlags();
  EXPECT_EQ(fCore->ActiveBus(), 5u);
  fUnit->mainConfigWord = 0x100;  // outputs 0-7: strips 0 to 3
  fCore->SetStatusFlags(kCoreStatusChanged);
  fCore->GetStatusFlags();
  EXPECT_EQ(fCore->ActiveBus(), 0u);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kActiveBus)->GetValue(), 0.0f);
}

// ------------------------------------------------------------------ sends

struct SendCase {
  const char* what;
  int32_t type;
  int32_t pairOnUnit;  // pair index, -1 none
  uint32_t rate;
  ParamID id;
  float value;
  Strings sends;
};

TEST_F(LegacyCoreDeviceTest, ValueChangesBecomeTheseOperations) {
  const std::vector<SendCase> cases = {
      {"trim on type 2", 2, -1, 48000, BuildParamID(kInputProperty, 1, 0, kInputTrim), 20.0f, {}},
      {"trim on type 4, stereo", 4, 0, 48000, BuildParamID(kInputProperty, 1, 0, kInputTrim), 20.0f,
       {"SetInputTrim 1 20", "SetInputTrim 0 20"}},
      {"trim on type 4 input 5", 4, -1, 48000, BuildParamID(kInputProperty, 5, 0, kInputTrim), 20.0f, {}},
      {"solo of a linked input", 2, 2, 48000, BuildParamID(kBusInputProperty, 0, 5, kInputSolo), 1.0f,
       {"SetMixInputSolo 0 5 1", "SetMixInputSolo 0 4 1"}},
      {"pan of a linked input", 2, 1, 48000, BuildParamID(kBusInputProperty, 1, 3, kInputPan), 20.0f,
       {"SetMixInputPan 1 3 20"}},
      {"displayed pan unlinked", 2, -1, 48000, BuildParamID(kBusInputProperty, 1, 3, kChannelDisplayedPan), 20.0f,
       {"SetMixInputPan 1 3 20"}},
      {"balance", 2, -1, 48000, BuildParamID(kBusInputProperty, 0, 4, kInputBalance), 70.0f,
       {"SetMixInputBalance 0 4 70", "SetMixInputBalance 0 5 70"}},
      {"talkback output on type 2", 2, -1, 48000, BuildParamID(kOutputProperty, 6, kMaster, kTalkbackOutput), 1.0f,
       {"SetTalkbackOutput 4 1"}},
      {"talkback output on type 10", 10, -1, 48000, BuildParamID(kOutputProperty, 6, kMaster, kTalkbackOutput),
       1.0f, {"SetTalkbackOutput 3 1"}},
      {"talkback input commits", 2, -1, 48000, BuildParamID(kTalkbackProperty, 0, 0, kTalkbackInput), 3.0f,
       {"SetTalkbackInput 3", "ApplyTalkbackConfig", "CommitMixer"}},
      {"active bus 16", 2, -1, 48000, BuildParamID(kDeviceProperty, 0, 0, kActiveBus), 16.0f, {}},
      {"mix 3 at 192 kHz", 2, -1, 192000, BuildParamID(kBusProperty, 3, 0, kBusMute), 1.0f, {}},
      {"mix 1 at 192 kHz", 2, -1, 192000, BuildParamID(kBusProperty, 1, 0, kBusMute), 1.0f, {"SetMixMute 1 1"}},
      {"unpairing a mono input", 2, -1, 48000, BuildParamID(kInputProperty, 4, 0, kInputIsStereoPair), 0.0f, {}},
      {"pre/post", 2, -1, 48000, BuildParamID(kDeviceProperty, 0, 0, kInputPrePost), 1.0f,
       {"SetMixerEnabled 1", "CommitMixer"}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.type);
    SetRate(c.rate);
    fCore->SetStatusFlags(kCoreStatusChanged);
    fCore->GetStatusFlags();
    Settle();
    if (c.pairOnUnit >= 0) PairOnUnit(uint32_t(c.pairOnUnit));
    fCore->SetParamValue(c.id, c.value, 0);
    EXPECT_EQ(Sends(), c.sends);
    StopCoreDevice();
  }
}

// A solo sent through the driver reaches the unit's own mixer at the commit.
TEST_F(LegacyCoreDeviceTest, ASoloReachesTheUnitAtTheCommit) {
  Start(2);
  Settle();
  PairOnUnit(2);
  Value* solo = Find(kBusInputProperty, 0, 5, kInputSolo);
  solo->SetValue(1.0f, 0, nullptr);
  EXPECT_EQ(Panel().mixes[0].entries[5].bits & 2, 0);
  fCore->CommitEdit(true);
  EXPECT_EQ(Panel().mixes[0].entries[5].bits & 2, 2);
  EXPECT_EQ(Panel().mixes[0].entries[4].bits & 2, 2);
}

// ----------------------------------------------------------- stereo pairs

TEST(LegacyBalanceLaw, LevelsOfABalanceAndBack) {
  struct Levels {
    uint8_t balance;
    uint16_t level;
    uint16_t left;
    uint16_t right;
  };
  for (const Levels& c : {Levels{64, 20000, 20000, 20000}, Levels{96, 32768, 24576, 32768},
                          Levels{0, 32768, 32768, 0}, Levels{128, 32768, 0, 32768}, Levels{200, 1000, 1000, 1000}}) {
    const auto levels = BalanceToLevels(c.balance, c.level);
    EXPECT_EQ(levels.first, c.left) << int(c.balance);
    EXPECT_EQ(levels.second, c.right) << int(c.balance);
  }
  struct Balance {
    uint8_t current;
    uint16_t a;
    uint16_t c;
    uint8_t balance;
  };
  for (const Balance& b : {Balance{64, 16384, 16384, 64}, Balance{64, 8192, 32768, 120}, Balance{64, 0, 0, 64},
                           Balance{64, 32768, 8192, 8}, Balance{96, 24576, 32768, 96}, Balance{250, 16000, 16000, 64}})
    EXPECT_EQ(LevelsToBalance(b.current, b.a, b.c), b.balance) << b.a << " " << b.c;
}

TEST_F(LegacyCoreDeviceTest, AMuteOnOneChannelOfAPairIsRepeatedOnTheOtherOnce) {
  Start(2);
  Find(kDeviceProperty, 0, 0, kHWFollowsConsole)->SetFromHardware(1.0f);
  Settle();
  PairOnUnit(0);
  Tick();
  fSwitch.Clear();
  Panel().mixes[0].entries[1].bits |= 1;
  Tick();
  EXPECT_EQ(Sends(), (Strings{"SetMixInputMute 0 0 1", "ApplyTalkbackConfig", "CommitMixer"}));
  EXPECT_EQ(Panel().mixes[0].entries[0].bits & 1, 1);
  fSwitch.Clear();
  Tick();
  EXPECT_TRUE(Sends().empty());
}

TEST_F(LegacyCoreDeviceTest, InBalanceWidthModeAPanOnTheRightChannelBecomesTheWidth) {
  Start(2);
  Find(kDeviceProperty, 0, 0, kHWFollowsConsole)->SetFromHardware(1.0f);
  Settle();
  PairOnUnit(0);
  MixEntry& left = Panel().mixes[0].entries[0];
  MixEntry& right = Panel().mixes[0].entries[1];
  left.stereo = right.stereo = 1;
  left.pan = 64;
  right.pan = 64;
  Tick();
  fSwitch.Clear();
  right.pan = 40;
  Tick();
  EXPECT_EQ(Sends(), (Strings{"SetMixInputPan 0 0 88", "SetMixInputWidth 0 0 88", "SetMixInputWidth 0 1 88",
                              "ApplyTalkbackConfig", "CommitMixer"}));
}

TEST_F(LegacyCoreDeviceTest, FollowingTheConsoleWaitsForAValidImage) {
  Start(2);
  Send(kDeviceProperty, 0, 0, kHWFollowsConsole, 1.0f);
  EXPECT_TRUE(Sends().empty());
  Tick();
  fSwitch.Clear();
  Send(kDeviceProperty, 0, 0, kHWFollowsConsole, 1.0f);
  EXPECT_EQ(Sends(), (Strings{"ApplyTalkbackConfig", "CommitMixer"}));
}

// Pairing from the console copies the left channel's settings to the right
// one before the pairing goes out; on type 4 switch B and the trim go only
// to the inputs that have them.
TEST_F(LegacyCoreDeviceTest, PairingFromTheConsoleCopiesTheLeftChannelFirst) {
  struct Case {
    int32_t type;
    uint32_t left;
    Strings copies;
  };
  // Inputs from 8 on have no switches: only the mixes' mute and solo are
  // copied where they differ.
  for (const Case& c : {Case{4, 0, {"SetInputSwitchA 1 1", "SetInputTrim 1 9"}},
                        Case{4, 4, {"SetInputSwitchA 5 1", "SetInputSwitchB 5 1"}},
                        Case{2, 8, {"SetMixInputMute 0 9 1"}}}) {
    SCOPED_TRACE(c.left);
    Start(c.type);
    if (c.left < 8) Panel().flagWord = 1u << c.left | 1u << (8 + c.left);  // switches A and B
    Panel().inputs[c.left].trim = 9;
    Panel().mixes[0].entries[c.left].bits |= 1;  // muted in mix 0
    Panel().mixes[0].entries[c.left + 1].bits &= ~1;
    Settle();
    Send(kInputProperty, c.left, 0, kInputIsStereoPair, 1.0f);
    const Strings sends = Sends();
    ASSERT_GE(sends.size(), c.copies.size() + 1);
    EXPECT_EQ(Strings(sends.begin(), sends.begin() + long(c.copies.size())), c.copies);
    EXPECT_EQ(sends.back(), "SetInputPairing " + std::to_string(c.left) + " 1");
    if (c.left >= 8) {
      for (const std::string& s : sends) EXPECT_EQ(s.find("SetInputSwitch"), std::string::npos) << s;
    }
    StopCoreDevice();
  }
}

// ------------------------------------------------ phones, routing, presets

TEST_F(LegacyCoreDeviceTest, ThePhonesMenuStartsWithFollowActiveMixAndEndsWithTheDriversList) {
  Start(2);
  fUnit->phonesNames = {u"Analog 1-2", u"Analog 3-4"};
  const std::vector<PhonesAssignEntry> entries = PhonesAssignEntries(*fCore);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].fName, UString(kFollowActiveMix));
  EXPECT_EQ(entries[0].fValue, 255);
  EXPECT_FALSE(entries[0].fSelected);
  EXPECT_EQ(entries[1].fName, UString(u"Analog 1-2"));
  EXPECT_EQ(entries[1].fValue, 1);
  EXPECT_EQ(entries[2].fValue, 2);
}

TEST_F(LegacyCoreDeviceTest, FollowingTheActiveMixSendsItsOutput) {
  Start(2);
  Panel().mixes[2].output = 3;
  Settle();
  Send(kDeviceProperty, 0, 0, kActiveBus, 2.0f);
  EXPECT_TRUE(Sends().empty());
  fCore->SetPhonesAssign(255);
  EXPECT_EQ(Sends(), (Strings{"SetPhonesAssign 3"}));
  // The unit moves the active mix to another output: the phones follow on
  // the same tick.
  fSwitch.Clear();
  Panel().mixes[2].output = 6;
  Tick();
  EXPECT_EQ(Sends(), (Strings{"SetPhonesAssign 6"}));
  // The console routes it: the phones go first.
  fSwitch.Clear();
  Find(kBusProperty, 2, 0, kBusAssign)->SetValue(5.0f, 0, nullptr);
  EXPECT_EQ(Sends(), (Strings{"SetPhonesAssign 5", "SetMixOutput 2 5"}));
}

TEST_F(LegacyCoreDeviceTest, RoutingAMixTakesTheOutputFromTheMixThatHadIt) {
  Start(2);
  fUnit->phonesNames = {u"Analog 1-2", u"Analog 3-4", u"Analog 5-6", u"Analog 7-8"};
  Panel().mixes[0].output = 4;
  Settle();
  Find(kBusProperty, 1, 0, kBusAssign)->SetValue(4.0f, 0, nullptr);
  EXPECT_EQ(Sends(), (Strings{"SetMixOutput 0 0", "SetMixOutput 1 4"}));
  EXPECT_EQ(Find(kBusProperty, 0, 0, kBusAssign)->GetValue(), 0.0f);
  UString name;
  fCore->BusOutputName(0, name);
  EXPECT_EQ(name, UString(kDisabled));
  fCore->BusOutputName(1, name);
  EXPECT_EQ(name, UString(u"Analog 7-8"));
  // Output 0 never touches the other mixes.
  fSwitch.Clear();
  Find(kBusProperty, 2, 0, kBusAssign)->SetValue(0.0f, 0, nullptr);
  EXPECT_EQ(Sends(), (Strings{"SetMixOutput 2 0"}));
}

TEST_F(LegacyCoreDeviceTest, PresetNamesAreStoredWithSixteenCharacters) {
  Start(2);
  EXPECT_TRUE(fCore->SaveHardwarePreset(3, UString(u"ABCDEFGHIJKLMNOPQRST")));
  EXPECT_EQ(fUnit->presetNames[3], u"ABCDEFGHIJKLMNOP");
  EXPECT_TRUE(fCore->LoadHardwarePreset(3));
  EXPECT_EQ(fUnit->LastCall(), "RecallHardwarePreset 3");
  std::vector<UString> names;
  fCore->GetHardwarePresetNames(names);
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names[3], UString(u"ABCDEFG"));  // the unit's slot keeps 7
}

// A driver that fills the whole 32-character buffer without a terminator
// gives a name of 32 characters, nothing past the buffer.
TEST_F(LegacyCoreDeviceTest, AnUnterminatedPhonesNameIsReadToTheBuffersEnd) {
  Start(2);
  fSwitch.AnswerText(78, [](char16_t* buffer, uint32_t capacity) {
    for (uint32_t i = 0; i < capacity; ++i) buffer[i] = u'A' + char16_t(i % 26);
    return 1u;
  });
  PhonesAssignEntry entry;
  ASSERT_TRUE(fCore->GetPhonesAssignName(1, entry));
  EXPECT_EQ(entry.fName.Length(), 32u);
  EXPECT_EQ(entry.fName.CStr()[31], u'A' + 5);
  fSwitch.AnswerText(78, nullptr);
}

// ------------------------------------------------------------ preferences

TEST_F(LegacyCoreDeviceTest, ActiveBusAndPhonesFollowingSurviveTheCoreDevice) {
  Start(2);
  Panel().mixes[3].output = 2;
  Settle();
  Send(kDeviceProperty, 0, 0, kActiveBus, 3.0f);
  fCore->SetPhonesAssign(255);
  fCore.reset();
  // Read back from the machine root's preference file.
  Orvanta::Preference::ForgetTree();
  Find(kDeviceProperty, 0, 0, kActiveBus)->SetFromHardware(0.0f);
  RebuildCoreDevice();
  EXPECT_EQ(fCore->ActiveBus(), 3u);
  EXPECT_TRUE(fCore->FollowsActiveMix());
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kActiveBus)->GetValue(), 3.0f);
}

TEST_F(LegacyCoreDeviceTest, AFailedConstructionLeavesTheModelUnlinked) {
  Start(2);
  fCore.reset();
  DeviceInfo missing;
  missing.fDeviceType = 2;
  missing.fDeviceID = 0x999;
  missing.fUniqueID = UString(u"IMAGE-UNIT-1");
  EXPECT_THROW(std::make_unique<CoreDeviceWinFWLegacy>(&fOwner, fDevice.get(), missing), CnslException);
  EXPECT_EQ(fDevice->GetCoreDevice(), nullptr);
}

}  // namespace
