// The Lorvak family's core device on the real interface driver: a test unit
// of the type under test behind the control device, selector switch and
// driver host; the test edits the unit's mixer image as its front panel
// would and reads which operations reached the driver.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/Source/Device/tests/ImageCoreDeviceTestSupport.h"

using image_core_test::ChangedValues;
using image_core_test::SnapshotValues;
using Strings = std::vector<std::string>;

namespace {

class LorvakCoreDeviceTest : public image_core_test::ImageCoreDeviceTest<CoreDeviceLorvak> {
 protected:
  void Settle() {
    Tick(2);
    fSwitch.Clear();
  }
  UString Text(Value* value) { return value ? value->GetText() : UString(u"(none)"); }
};

TEST_F(LorvakCoreDeviceTest, StartsWithStereoOutputsMonoInputsAndTheRateAnnounced) {
  Start(6);
  EXPECT_EQ(fCore->OutputStripMap().StripCount(), 16u);
  for (uint32_t c = 0; c < 32; ++c) EXPECT_TRUE(fCore->OutputStripMap().IsStereoStrip(c)) << c;
  EXPECT_EQ(fCore->InputStripMap().StripCount(), 32u);
  for (uint32_t c = 0; c < 6; ++c) {
    EXPECT_FALSE(fCore->InputStripMap().IsStereoStrip(c));
    EXPECT_EQ(fDevice->GetInputValue(c, 0, kInputIsStereoPair)->GetValue(), 0.0f) << c;
  }
  // The model's channels, not the maps' 32, are shown.
  EXPECT_EQ(fCore->InputStripMap().VisibleStripCount(), 6u);
  EXPECT_EQ(fCore->OutputStripMap().VisibleStripCount(), 4u);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kSampleRate)->GetValue(), 44100.0f);
  EXPECT_TRUE(Sends().empty());
}

TEST_F(LorvakCoreDeviceTest, DefaultNamesOfChannelsAndOutputPairs) {
  Start(6);
  EXPECT_EQ(Text(fDevice->GetInputValue(0, 0, kInputLongName)), UString(u"Mic/Inst. 1"));
  EXPECT_EQ(Text(fDevice->GetInputValue(0, 0, kInputShort8CharName)), UString(u"Mic 1"));
  EXPECT_EQ(Text(fDevice->GetInputValue(0, 0, kInputShort4CharName)), UString(u"Mic 1"));
  EXPECT_EQ(Text(fDevice->GetOutputValue(0, 0, kOutputName)), UString(u"Main 1-2"));
  EXPECT_EQ(Text(fDevice->GetOutputValue(1, 0, kOutputName)), UString(u"Main 1-2"));
  EXPECT_EQ(Text(fDevice->GetOutputValue(6, 0, kOutputName)), UString(u"Phones 1-2"));
  EXPECT_EQ(fDevice->GetInputValue(3, 0, kInputIDName)->GetValue(), 2.0f);
}

// The ADAT inputs exist while the optical input is in ADAT mode; a
// settings flag re-reads the mode.
TEST_F(LorvakCoreDeviceTest, OpticalInputsAppearWhenTheUnitReportsADAT) {
  Start(9);
  EXPECT_EQ(fCore->InputStripMap().VisibleStripCount(), 8u);
  fUnit->opticalIn = 1;
  fCore->SetStatusFlags(kCoreStatusChanged);
  EXPECT_EQ(fCore->OpticalInputMode(), kOpticalADAT);
  EXPECT_EQ(fCore->InputStripMap().VisibleStripCount(), 16u);
}

TEST_F(LorvakCoreDeviceTest, ANoDeviceFlagDoesNotReconfigureAndStays) {
  Start(9);
  fUnit->opticalIn = 1;
  fSwitch.Clear();
  fCore->SetStatusFlags(kCoreStatusChanged | kCoreStatusNoDevice);
  EXPECT_TRUE(fSwitch.Calls().empty());
  EXPECT_EQ(fCore->InputStripMap().VisibleStripCount(), 8u);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusNoDevice);
  // With the device gone nothing reaches the driver, and the phones entry
  // still answers.
  fCore->SetParamValue(BuildParamID(kBusProperty, 0, 0, kBusMute), 1.0f, 0);
  EXPECT_TRUE(fSwitch.Calls().empty());
  PhonesAssignEntry entry;
  EXPECT_TRUE(fCore->GetPhonesAssignName(0, entry));
  StopCoreDevice();
  Start(9);
  fCore->SetStatusFlags(kCoreStatusDeviceAdded | kCoreStatusChanged);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);
}

// From another thread the flags are set at once and the reconfiguration
// waits for the UI thread's next look at the status word.
TEST_F(LorvakCoreDeviceTest, AFlagFromAnotherThreadReconfiguresOnTheNextTick) {
  Start(9);
  Settle();
  fUnit->opticalIn = 1;
  std::thread notifier([&] { fCore->SetStatusFlags(kCoreStatusChanged); });
  notifier.join();
  EXPECT_TRUE(fSwitch.Calls().empty());
  EXPECT_EQ(fCore->InputStripMap().VisibleStripCount(), 8u);
  EXPECT_EQ(fHost.fRefreshes, 0);
  Tick();
  EXPECT_EQ(fCore->InputStripMap().VisibleStripCount(), 16u);
  EXPECT_EQ(fHost.fRefreshes, 1);
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);
}

TEST_F(LorvakCoreDeviceTest, ThePhonesMenuAndFollowingTheActiveMix) {
  Start(6);
  const std::vector<PhonesAssignEntry> entries = PhonesAssignEntries(*fCore);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].fName, UString(kFollowActiveMix));
  EXPECT_EQ(entries[0].fValue, 255);
  EXPECT_EQ(entries[4].fName, UString(u"Phones 1-2"));
  EXPECT_EQ(entries[4].fValue, 1);
  StopCoreDevice();

  Start(21);
  Send(kDeviceProperty, 0, 0, kActiveBus, 2.0f);
  EXPECT_TRUE(Sends().empty());
  fCore->SetPhonesAssign(255);
  EXPECT_EQ(Sends(), (Strings{"SetPhonesAssign 7"}));
  fSwitch.Clear();
  Send(kDeviceProperty, 0, 0, kActiveBus, 1.0f);
  EXPECT_EQ(Sends(), (Strings{"SetPhonesAssign 6"}));
}

TEST_F(LorvakCoreDeviceTest, ValueChangesBecomeTheseOperations) {
  struct Case {
    const char* what;
    int32_t type;
    int32_t pair;  // inputs 2p and 2p + 1 paired on the unit; -1 none
    ParamID id;
    float value;
    Strings sends;
  };
  const std::vector<Case> cases = {
      {"trim of a pair shares the trim", 6, 1, BuildParamID(kInputProperty, 3, 0, kInputTrim), 20.7f,
       {"SetInputTrim 3 20", "SetInputTrim 2 20"}},
      {"an input with its own trim", 6, 0, BuildParamID(kInputProperty, 1, 0, kInputTrim), 20.0f,
       {"SetInputTrim 1 20"}},
      {"phase goes to the input only", 6, 1, BuildParamID(kInputProperty, 3, 0, kInputPhaseInv), 1.0f,
       {"SetInputFlagD 3 1"}},
      {"phantom needs the feature", 6, -1, BuildParamID(kInputProperty, 3, 0, kPhantom), 1.0f, {}},
      {"talkback output", 6, -1, BuildParamID(kOutputProperty, 6, kMaster, kTalkbackOutput), 1.0f,
       {"SetTalkbackOutput 4 1"}},
      {"active bus 17", 6, -1, BuildParamID(kDeviceProperty, 0, 0, kActiveBus), 17.0f, {}},
      {"kind 7", 6, -1, BuildParamID(7, 0, 0, 1), 1.0f, {}},
      {"kind 0", 6, -1, BuildParamID(0, 0, 0, 1), 1.0f, {}},
      {"balance of a pair", 6, 1, BuildParamID(kBusInputProperty, 1, 2, kChannelDisplayedPan), 100.0f,
       {"SetMixInputBalance 1 2 100", "SetMixInputBalance 1 3 100"}},
      {"pre/post", 6, -1, BuildParamID(kDeviceProperty, 0, 0, kInputPrePost), 1.0f,
       {"SetMixerEnabled 1", "CommitMixer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.type);
    fUnit->trimInputs = 0x3F;
    if (c.pair >= 0) {
      Panel().inputs[2 * c.pair].flags |= 1;
      Panel().inputs[2 * c.pair + 1].flags |= 1;
    }
    Settle();
    fCore->SetParamValue(c.id, c.value, 0);
    EXPECT_EQ(Sends(), c.sends);
    StopCoreDevice();
  }
}

// A pair shown by its width: the displayed pan moves the width of both
// channels and leaves their pans as they are.
TEST_F(LorvakCoreDeviceTest, AWidthModePairsDisplayedPanMovesOnlyItsWidth) {
  Start(6);
  Panel().inputs[2].flags |= 1;
  Panel().inputs[3].flags |= 1;
  Panel().mixes[1].entries[2].stereo = 1;  // width mode in mix 1
  Settle();
  ASSERT_EQ(Find(kBusInputProperty, 1, 2, kInputBalanceWidthPref)->GetValue(), 1.0f);
  const float pan = Find(kBusInputProperty, 1, 2, kInputPan)->GetValue();
  Send(kBusInputProperty, 1, 2, kChannelDisplayedPan, 100.0f);
  EXPECT_EQ(Sends(), (Strings{"SetMixInputWidth 1 2 100", "SetMixInputWidth 1 3 100"}));
  EXPECT_EQ(Find(kBusInputProperty, 1, 2, kInputWidth)->GetValue(), 100.0f);
  EXPECT_EQ(Find(kBusInputProperty, 1, 2, kInputPan)->GetValue(), pan);
}

// Pairing from the console merges the pair: the left channel's mute and
// solo go to the right one in every mix, both get the louder level.
TEST_F(LorvakCoreDeviceTest, PairingFromTheConsoleMergesThePair) {
  Start(6);
  fUnit->trimInputs = 0x3F;
  Panel().mixes[1].entries[2].bits = 1;
  Panel().mixes[1].entries[2].level = 1000;
  Panel().mixes[1].entries[3].level = 3000;
  Settle();
  Send(kInputProperty, 2, 0, kInputIsStereoPair, 1.0f);
  const Strings sends = Sends();
  ASSERT_FALSE(sends.empty());
  EXPECT_EQ(sends.front(), "SetInputPairing 2 1");
  EXPECT_NE(std::find(sends.begin(), sends.end(), "SetMixInputMute 1 3 1"), sends.end());
  EXPECT_NE(std::find(sends.begin(), sends.end(), "SetMixInputLevel 1 2 3000"), sends.end());
  EXPECT_EQ(Find(kBusInputProperty, 1, 3, kInputMute)->GetValue(), 1.0f);
  EXPECT_EQ(Find(kBusInputProperty, 1, 2, kInputFader)->GetValue(), 3000.0f);
  // Inside a burst only the pairing goes out.
  fSwitch.Clear();
  fCore->BeginParamBurst(false);
  Send(kInputProperty, 4, 0, kInputIsStereoPair, 1.0f);
  fCore->EndParamBurst();
  EXPECT_EQ(Sends(), (Strings{"SetInputPairing 4 1"}));
}

TEST_F(LorvakCoreDeviceTest, PairingOnTheUnitJoinsTheStripOnce) {
  Start(6);
  Settle();
  const int refreshes = fOwner.fRefreshes;
  Panel().inputs[2].flags |= 1;
  Tick();
  EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(2));
  EXPECT_EQ(fDevice->GetInputValue(3, 0, kInputIsStereoPair)->GetValue(), 1.0f);
  Tick();
  EXPECT_EQ(fOwner.fRefreshes, refreshes + 1);
  EXPECT_TRUE(Sends().empty());
}

TEST_F(LorvakCoreDeviceTest, InstrumentModeSetsTheTrimRange) {
  Start(21);
  Settle();
  Value* trim = fDevice->GetInputValue(0, 0, kInputTrim);
  ASSERT_NE(trim, nullptr);
  Panel().inputs[0].flags |= 0x10;
  Tick();
  EXPECT_EQ(fDevice->GetInputValue(0, 0, kInstrumentMode)->GetValue(), 1.0f);
  EXPECT_EQ(trim->GetMaximum(), 18.0f);
  Panel().inputs[0].flags &= ~0x10;
  Tick();
  EXPECT_EQ(trim->GetMaximum(), 60.0f);
}

TEST_F(LorvakCoreDeviceTest, AMixOutputChangedOnTheUnitIsNotTaken) {
  Start(6);
  Settle();
  const float fixed = Find(kBusProperty, 1, 0, kBusAssign)->GetValue();
  const auto before = SnapshotValues(*fDevice);
  Panel().mixes[1].output = 7;
  Tick();
  EXPECT_EQ(Find(kBusProperty, 1, 0, kBusAssign)->GetValue(), fixed);
  // Only the meters of the tick move.
  for (ParamID id : ChangedValues(before, SnapshotValues(*fDevice))) {
    const uint32_t p = ParameterOfParamID(id);
    EXPECT_TRUE(p == kPostFaderLevelMeter || p == kBusLevelMeterL || p == kBusLevelMeterR) << std::hex << id;
  }
}

// The meters of the active mix come from the driver's meter read: an
// unpaired input's level as the unit reports it.
TEST_F(LorvakCoreDeviceTest, MetersOfTheActiveMixComeFromTheDriver) {
  Start(6);
  Send(kDeviceProperty, 0, 0, kActiveBus, 2.0f);
  Tick();
  // The test unit answers byte n of the record with mix + n.
  auto word = [](uint32_t first) { return float(int32_t(first | (first + 1) << 8 | (first + 2) << 16 | (first + 3) << 24)); };
  EXPECT_EQ(Find(kBusInputProperty, 2, 1, kPostFaderLevelMeter)->GetValue(), word(2 + 4));
  EXPECT_EQ(Find(kBusProperty, 2, 0, kBusLevelMeterL)->GetValue(), word(2 + 128));
}

TEST_F(LorvakCoreDeviceTest, APairsMeterFollowsItsBalanceOrWidth) {
  Start(6);
  Panel().inputs[0].flags |= 1;
  Panel().mixes[0].entries[0].balance = 64;
  Tick();
  ASSERT_EQ(fDevice->GetInputValue(0, 0, kInputIsStereoPair)->GetValue(), 1.0f);
  Value* left = Find(kBusInputProperty, 0, 0, kPostFaderLevelMeter);
  Value* right = Find(kBusInputProperty, 0, 1, kPostFaderLevelMeter);
  fCore->SetPostFaderPair(0, 0, 1, 16384, 16384);
  EXPECT_FLOAT_EQ(left->GetValue(), 16384.0f);
  EXPECT_FLOAT_EQ(right->GetValue(), 16384.0f);
  Find(kBusInputProperty, 0, 0, kInputBalanceWidthPref)->SetFromHardware(1.0f);
  Find(kBusInputProperty, 0, 0, kInputWidth)->SetFromHardware(0.0f);
  fCore->SetPostFaderPair(0, 0, 1, 16384, 16384);
  EXPECT_NEAR(left->GetValue(), 19483.8f, 0.1f);
  EXPECT_NEAR(right->GetValue(), 19483.8f, 0.1f);
}

TEST(LorvakPairMeterGains, BalanceAndWidthLaws) {
  constexpr int32_t kUnity = 2097152;
  struct Case {
    bool balanceMode;
    int32_t balance;
    int32_t width;
    PairMeterGainSet gains;
  };
  const int32_t half = int32_t(0.70710677f * 16384.0f) * 128;
  for (const Case& c : {Case{true, 64, 0, {kUnity, kUnity, 0, 0}}, Case{true, 0, 0, {kUnity, 0, 0, 0}},
                        Case{true, 128, 0, {0, kUnity, 0, 0}}, Case{false, 0, 128, {kUnity, kUnity, 0, 0}},
                        Case{false, 0, 0, {half, half, half, half}}}) {
    const PairMeterGainSet g = CoreDeviceLorvak::PairMeterGains(c.balanceMode, c.balance, c.width);
    EXPECT_NEAR(g.fA, c.gains.fA, 256) << c.balance << " " << c.width;
    EXPECT_NEAR(g.fB, c.gains.fB, 256) << c.balance << " " << c.width;
    EXPECT_NEAR(g.fC, c.gains.fC, 256) << c.balance << " " << c.width;
    EXPECT_NEAR(g.fD, c.gains.fD, 256) << c.balance << " " << c.width;
  }
}

// An output belongs to one mix: routing a mix to an output another mix has
// takes it from that mix first, and each mix's output name follows.
TEST_F(LorvakCoreDeviceTest, RoutingAMixTakesTheOutputFromTheMixThatHadIt) {
  Start(9);
  Settle();
  Find(kBusProperty, 0, 0, kBusAssign)->SetValue(2.0f, 0, nullptr);
  EXPECT_EQ(Sends(), (Strings{"SetMixOutput 0 2"}));
  fSwitch.Clear();
  Find(kBusProperty, 1, 0, kBusAssign)->SetValue(2.0f, 0, nullptr);
  EXPECT_EQ(Sends(), (Strings{"SetMixOutput 0 0", "SetMixOutput 1 2"}));
  EXPECT_EQ(Find(kBusProperty, 0, 0, kBusAssign)->GetValue(), 0.0f);
  UString name;
  fCore->BusOutputName(0, name);
  EXPECT_EQ(name, UString(kDisabled));
  fCore->BusOutputName(1, name);
  EXPECT_EQ(name, UString(u"Phones 1-2"));
  EXPECT_EQ(Text(Find(kBusProperty, 1, 0, kBusOutputName)), name);
}

TEST_F(LorvakCoreDeviceTest, PresetsAndTheirNames) {
  Start(6);
  EXPECT_TRUE(fCore->SaveHardwarePreset(1, UString(u"ABCDEFGHIJKLMNOPQRST")));
  EXPECT_EQ(fUnit->presetNames[1], u"ABCDEFGHIJKLMNOP");
  std::vector<UString> names{UString(u"stale")};
  fCore->GetHardwarePresetNames(names);
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names[1], UString(u"ABCDEFG"));
}

TEST_F(LorvakCoreDeviceTest, ScopeSourcesSurviveTheCoreDevice) {
  Start(6);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kScopeLHostInID)->GetValue(), 0.0f);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kScopeRHostInID)->GetValue(), 1.0f);
  Find(kDeviceProperty, 0, 0, kScopeLHostInID)->SetFromHardware(3.0f);
  Find(kDeviceProperty, 0, 0, kScopeRHostInID)->SetFromHardware(5.0f);
  fCore.reset();
  Orvanta::Preference::ForgetTree();
  Find(kDeviceProperty, 0, 0, kScopeLHostInID)->SetFromHardware(0.0f);
  Find(kDeviceProperty, 0, 0, kScopeRHostInID)->SetFromHardware(0.0f);
  RebuildCoreDevice();
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kScopeLHostInID)->GetValue(), 3.0f);
  EXPECT_EQ(Find(kDeviceProperty, 0, 0, kScopeRHostInID)->GetValue(), 5.0f);
}

}  // namespace
