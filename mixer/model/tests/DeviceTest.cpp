// The Device base: lookups, ganging, copy and paste of a mix, the
// modification count, strips, active I/O and the version and model texts.
#include <gtest/gtest.h>

#include "mixer/model/device/DeviceTypeName.h"
#include "mixer/model/fx/ValuePanFX.h"
#include "mixer/model/tests/ModelTestSupport.h"

namespace {

using namespace model_test;

// A device with 8 inputs (0-1 a stereo strip), 4 mixes and 8 outputs whose
// tables the tests fill as they need.
class DeviceFixture : public ::testing::Test {
 protected:
  explicit DeviceFixture(int32_t type = 12) : fCore(&fLog), fDevice(type, 8, 4, 8, 2) {
    fCore.Lay(8, 8, {0});
    fDevice.SetCoreDevice(&fCore);
  }

  Value* Input(uint32_t c, uint32_t s, uint32_t p) {
    return fDevice.Add(new Value(&fDevice, BuildParamID(kInputProperty, c, s, p), -1, -1, -1, -1));
  }
  Value* MixInput(uint32_t m, uint32_t i, uint32_t p) {
    return fDevice.Add(
        new Value(&fDevice, BuildParamID(kBusInputProperty, m, i, p), -1, -1, -1, -1));
  }
  Value* Output(uint32_t o, uint32_t s, uint32_t p) {
    return fDevice.Add(
        new Value(&fDevice, BuildParamID(kOutputProperty, o, s, p), -1, -1, -1, -1));
  }
  Value* Bus(uint32_t m, uint32_t s, uint32_t p) {
    return fDevice.Add(new Value(&fDevice, BuildParamID(kBusProperty, m, s, p), -1, -1, -1, -1));
  }
  // The inputs' values of one parameter, channel by channel.
  std::vector<float> InputValues(uint32_t s, uint32_t p) {
    std::vector<float> values;
    for (uint32_t c = 0; c < 8; ++c) values.push_back(fDevice.GetInputValue(c, s, p)->GetValue());
    return values;
  }

  CallLog fLog;
  RecordingCoreDevice fCore;
  TestDevice fDevice;
};

TEST_F(DeviceFixture, LookupsByIDAndTheirRangeChecks) {
  Value* talkback = fDevice.Add(
      new Value(&fDevice, BuildParamID(kDeviceProperty, 0, 0, kTalkbackAttLevel), -1, -1, -1, -1));
  Value* host = fDevice.Add(
      new Value(&fDevice, BuildParamID(kHostInputProperty, 1, 0, kHostInputAssign), -1, -1, -1, -1));
  Value* mute = MixInput(3, 7, kInputMute);
  // Talkback and device parameters share the device table.
  EXPECT_EQ(fDevice.GetValueByID(BuildParamID(5, 0, 0, 24)), talkback);
  EXPECT_EQ(fDevice.GetValueByID(BuildParamID(6, 0, 0, 24)), talkback);
  EXPECT_EQ(fDevice.GetValueByID(BuildParamID(2, 3, 7, kInputMute)), mute);
  EXPECT_EQ(fDevice.GetValueByID(BuildParamID(9, 0, 0, 1)), nullptr);
  EXPECT_EQ(fDevice.GetValueByIDChecked(BuildParamID(8, 1, 0, 1)), host);
  EXPECT_EQ(fDevice.GetValueChecked(8, 2, 0, 1), nullptr);  // host input count is 2
  EXPECT_EQ(fDevice.GetValueChecked(2, 3, 7, kInputMute), mute);
  EXPECT_EQ(fDevice.GetValueChecked(2, 4, 7, kInputMute), nullptr);  // mix out of range
  EXPECT_EQ(fDevice.GetValueChecked(2, 3, 8, kInputMute), nullptr);  // input out of range
  EXPECT_EQ(fDevice.GetValueChecked(6, 0, 0, 24), talkback);
}

TEST_F(DeviceFixture, EvenAndOddChannelsByKind) {
  struct Case {
    ParamID id;
    bool even;
    bool odd;
  } cases[] = {{BuildParamID(1, 2, 0, 2), true, false}, {BuildParamID(4, 3, 0, 1), false, true},
               {BuildParamID(2, 1, 4, 3), true, false}, {BuildParamID(2, 0, 5, 3), false, true},
               {BuildParamID(3, 1, 0, 1), false, false}, {BuildParamID(6, 0, 0, 1), false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(fDevice.IsEvenChannel(c.id), c.even) << std::hex << c.id;
    EXPECT_EQ(fDevice.IsOddChannel(c.id), c.odd) << std::hex << c.id;
  }
}

TEST_F(DeviceFixture, TrimGangsToAllInputsOnlyWhenResetToZero) {
  for (uint32_t c = 0; c < 8; ++c) Input(c, kInput, kInputTrim)->SetFromHardware(5.0f);
  Value* trim3 = fDevice.GetInputValue(3, kInput, kInputTrim);
  trim3->SetFromControl(2.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(InputValues(kInput, kInputTrim),
            (std::vector<float>{5, 5, 5, 2, 5, 5, 5, 5}));
  trim3->SetFromControl(0.0f, Value::kGangAll, nullptr);
  // Channel 1 shares the stereo strip of channel 0 and is skipped.
  EXPECT_EQ(InputValues(kInput, kInputTrim), (std::vector<float>{0, 5, 0, 0, 0, 0, 0, 0}));
  // With per-channel trims the second channel of the strip is set too.
  fDevice.fFeatures[0] = 0x200;
  trim3->SetFromControl(1.0f, 0, nullptr);
  trim3->SetFromControl(0.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(InputValues(kInput, kInputTrim), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DeviceFixture, PhaseInvertGangsToEveryChannelOtherParametersSkipPartners) {
  for (uint32_t c = 0; c < 8; ++c) {
    Input(c, kInput, kInputPhaseInv);
    Input(c, kInput, kPhantom);
    Input(c, kInput, kInputPad);
  }
  fDevice.GetInputValue(4, kInput, kInputPhaseInv)->SetFromControl(1.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(InputValues(kInput, kInputPhaseInv), (std::vector<float>(8, 1.0f)));
  fDevice.GetInputValue(4, kInput, kPhantom)->SetFromControl(1.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(InputValues(kInput, kPhantom), (std::vector<float>{1, 0, 1, 1, 1, 1, 1, 1}));
  fDevice.fFeatures[0] = 0x800;  // phantom per channel; pad still shared
  fDevice.GetInputValue(4, kInput, kPhantom)->SetFromControl(0.5f, Value::kGangAll, nullptr);
  EXPECT_EQ(InputValues(kInput, kPhantom), (std::vector<float>(8, 0.5f)));
  fDevice.GetInputValue(4, kInput, kInputPad)->SetFromControl(1.0f, Value::kGangAll, nullptr);
  EXPECT_EQ(InputValues(kInput, kInputPad), (std::vector<float>{1, 0, 1, 1, 1, 1, 1, 1}));
}

TEST_F(DeviceFixture, PartnerGangsToTheOddEvenNeighbourOfAMonoStrip) {
  for (uint32_t c = 0; c < 8; ++c) Input(c, kComp, kCompThresh);
  fDevice.GetInputValue(5, kComp, kCompThresh)->SetFromControl(-10.0f, Value::kGangPartner, nullptr);
  EXPECT_EQ(InputValues(kComp, kCompThresh), (std::vector<float>{0, 0, 0, 0, -10, -10, 0, 0}));
  // A stereo strip without per-channel trims shares its values already.
  fDevice.GetInputValue(0, kComp, kCompThresh)->SetFromControl(-3.0f, Value::kGangPartner, nullptr);
  EXPECT_EQ(InputValues(kComp, kCompThresh), (std::vector<float>{-3, 0, 0, 0, -10, -10, 0, 0}));
}

TEST_F(DeviceFixture, EQBandEnableGangsAcrossSectionsTwoToEight) {
  for (uint32_t s = 1; s <= 9; ++s) {
    Input(2, s, kEQBandEnabled);
    Input(2, s, kEQGain);
    Output(2, s, kEQBandEnabled);
    Output(4, s, kEQBandEnabled);
  }
  fDevice.GetInputValue(2, 3, kEQBandEnabled)->SetFromControl(1.0f, Value::kGangAcross, nullptr);
  for (uint32_t s = 1; s <= 9; ++s)
    EXPECT_EQ(fDevice.GetInputValue(2, s, kEQBandEnabled)->GetValue(), s >= 2 && s <= 8 ? 1 : 0)
        << s;
  fDevice.GetInputValue(2, 3, kEQGain)->SetFromControl(6.0f, Value::kGangAcross, nullptr);
  for (uint32_t s = 1; s <= 9; ++s)
    EXPECT_EQ(fDevice.GetInputValue(2, s, kEQGain)->GetValue(), s == 3 ? 6 : 0) << s;
  // Outputs: with flag 1 as well, every first channel of an output pair.
  fDevice.GetOutputValue(2, 5, kEQBandEnabled)
      ->SetFromControl(1.0f, Value::kGangAcross | Value::kGangAll, nullptr);
  for (uint32_t s = 2; s <= 8; ++s) {
    EXPECT_EQ(fDevice.GetOutputValue(2, s, kEQBandEnabled)->GetValue(), 1.0f) << s;
    EXPECT_EQ(fDevice.GetOutputValue(4, s, kEQBandEnabled)->GetValue(), 1.0f) << s;
  }
  EXPECT_EQ(fDevice.GetOutputValue(4, 9, kEQBandEnabled)->GetValue(), 0.0f);
}

TEST_F(DeviceFixture, OutputGangsReachOnlyTheFirstChannelOfEachPair) {
  for (uint32_t o = 0; o < 8; ++o) Output(o, kOutput, kOutputFader);
  fDevice.GetOutputValue(3, kOutput, kOutputFader)->SetFromControl(0.5f, Value::kGangAll, nullptr);
  std::vector<float> values;
  for (uint32_t o = 0; o < 8; ++o)
    values.push_back(fDevice.GetOutputValue(o, kOutput, kOutputFader)->GetValue());
  EXPECT_EQ(values, (std::vector<float>{0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0}));
}

TEST_F(DeviceFixture, BusesGangAcrossMixes) {
  for (uint32_t m = 0; m < 4; ++m) Bus(m, kMix, kBusMute);
  fDevice.GetBusValue(1, kMix, kBusMute)->SetFromControl(1.0f, Value::kGangAcross, nullptr);
  for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(fDevice.GetBusValue(m, kMix, kBusMute)->GetValue(), 1);
}

TEST_F(DeviceFixture, MixInputGangsWithinAndAcrossMixes) {
  for (uint32_t m = 0; m < 4; ++m)
    for (uint32_t i = 0; i < 8; ++i) MixInput(m, i, kInputFader);
  auto mix = [&](uint32_t m) {
    std::vector<float> values;
    for (uint32_t i = 0; i < 8; ++i) values.push_back(fDevice.GetBusInputValue(m, i, kInputFader)->GetValue());
    return values;
  };
  fDevice.GetBusInputValue(1, 4, kInputFader)->SetFromControl(0.5f, Value::kGangAll, nullptr);
  EXPECT_EQ(mix(1), (std::vector<float>{0.5f, 0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(mix(0), std::vector<float>(8, 0.0f));
  fDevice.GetBusInputValue(2, 4, kInputFader)->SetFromControl(0.25f, Value::kGangPartner, nullptr);
  EXPECT_EQ(mix(2), (std::vector<float>{0, 0, 0, 0, 0.25f, 0.25f, 0, 0}));
  fDevice.GetBusInputValue(0, 6, kInputFader)->SetFromControl(0.75f, Value::kGangAcross, nullptr);
  for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(mix(m)[6], 0.75f) << m;
  EXPECT_EQ(mix(3)[7], 0.0f);
}

TEST_F(DeviceFixture, PartnerPansAreMirrored) {
  for (uint32_t i = 0; i < 8; ++i) MixInput(0, i, kInputPan);
  fDevice.GetBusInputValue(0, 2, kInputPan)->SetFromControl(0.25f, Value::kGangPartner, nullptr);
  EXPECT_EQ(fDevice.GetBusInputValue(0, 3, kInputPan)->GetValue(), -0.25f);  // type 12
  // Gang to all with the partner bit mirrors the inputs of the other parity.
  fDevice.GetBusInputValue(0, 4, kInputPan)
      ->SetFromControl(0.5f, Value::kGangAll | Value::kGangPartner, nullptr);
  EXPECT_EQ(fDevice.GetBusInputValue(0, 0, kInputPan)->GetValue(), 0.5f);
  EXPECT_EQ(fDevice.GetBusInputValue(0, 3, kInputPan)->GetValue(), -0.5f);
  EXPECT_EQ(fDevice.GetBusInputValue(0, 7, kInputPan)->GetValue(), -0.5f);
}

TEST_F(DeviceFixture, DisplayedPansGangOnlyToPansInTheSameMode) {
  std::vector<ValuePanFX*> pans;
  for (uint32_t i = 0; i < 8; ++i)
    pans.push_back(fDevice.Add(new ValuePanFX(
        &fDevice, BuildParamID(kBusInputProperty, 0, i, kChannelDisplayedPan), -1, -1, -1, -1)));
  for (uint32_t i = 2; i < 8; ++i) pans[i]->SetFromHardware(0.0f, i == 5 ? ValuePanFX::kWidthMode : 0);
  fDevice.GangMixInputsAll(pans[2]->GetParamID(), 0.5f, Value::kGangAll, pans[2]);
  EXPECT_EQ(pans[3]->GetValue(), 0.5f);
  EXPECT_EQ(pans[5]->GetValue(), 0.0f);  // width mode: untouched
}

TEST(DeviceMirrorPan, CentredOnZeroOrOnSixtyFour) {
  for (int32_t type = 0; type <= 24; ++type) {
    TestDevice device(type, 1, 1, 1);
    const bool zeroCentred = type == 12 || type == 13 || type == 14 || type == 15 ||
                             type == 16 || type == 18 || type == 20 || type == 22 || type == 24;
    EXPECT_EQ(device.MirrorPan(0.25f), zeroCentred ? -0.25f : 127.75f) << type;
  }
}

TEST_F(DeviceFixture, PasteSendsTheCopiedMixInsideOneBurst) {
  for (uint32_t m = 0; m < 4; ++m) {
    for (uint32_t i = 0; i < 8; ++i)
      for (uint32_t p = 1; p <= 7; ++p) MixInput(m, i, p);
    Bus(m, kMix, kBusMute);
    Bus(m, kMix, kBusFader);
    Bus(m, 1, kReverbSend);
    Bus(m, 1, kReverbReturn);
  }
  fDevice.ForAllValues(Device::kAttachCoreDevice);
  fDevice.PasteMix(2);  // nothing copied yet
  EXPECT_TRUE(fLog.empty());
  fDevice.GetBusInputValue(1, 3, kInputFader)->SetFromHardware(0.5f);
  fDevice.GetBusValue(1, kMix, kBusFader)->SetFromHardware(0.75f);
  fDevice.GetBusValue(1, 1, kReverbReturn)->SetFromHardware(0.125f);
  fDevice.CopyMix(9);  // out of range: ignored
  EXPECT_EQ(fDevice.CopySource(), Device::kNoMix);
  fDevice.CopyMix(1);
  EXPECT_EQ(fDevice.CopySource(), 1u);
  fDevice.PasteMix(4);  // out of range
  fDevice.PasteMix(255);
  EXPECT_TRUE(fLog.empty());
  fDevice.PasteMix(2);
  ASSERT_EQ(fLog.size(), 8u * 7u + 4u + 3u);
  EXPECT_EQ(fLog.front(), "core:begin");
  EXPECT_EQ(fLog[fLog.size() - 2], "core:end");
  EXPECT_EQ(fLog.back(), "core:commit");
  EXPECT_EQ(fDevice.GetBusInputValue(2, 3, kInputFader)->GetValue(), 0.5f);
  EXPECT_EQ(fDevice.GetBusValue(2, kMix, kBusFader)->GetValue(), 0.75f);
  EXPECT_EQ(fDevice.GetBusValue(2, 1, kReverbReturn)->GetValue(), 0.125f);
  fLog.clear();
  fDevice.CopyMix(255);  // cancels
  fDevice.PasteMix(3);
  EXPECT_TRUE(fLog.empty());
}

TEST_F(DeviceFixture, ChangeCountTellsTheOwner) {
  RecordingOwner owner(&fLog);
  fDevice.SetOwner(&owner);
  fDevice.ChangeCountStep(false);  // at 0: nobody told
  EXPECT_TRUE(fLog.empty());
  fDevice.ChangeCountStep(true);
  fDevice.ChangeCountStep(true);
  fDevice.ChangeCountStep(false);
  fDevice.ChangeCountStep(false);
  EXPECT_EQ(fLog, (CallLog{"owner:modified", "owner:modified", "owner:modified", "owner:clean"}));
}

TEST_F(DeviceFixture, ForAllValuesAttachesAndMarksEveryValue) {
  Value* a = Input(0, 0, 2);
  Value* b = Output(1, 0, 11);
  RecordingPlugInHost host(&fLog);
  UndoListManager undo;
  fDevice.SetPlugInHost(&host);
  fDevice.SetUndoListManager(&undo);
  fDevice.ForAllValues(Device::kAttachCoreDevice);
  fDevice.ForAllValues(Device::kAttachPlugInHost);
  fDevice.ForAllValues(Device::kAttachUndoListManager);
  for (Value* v : {a, b}) {
    EXPECT_EQ(v->GetCoreDevice(), &fCore);
    EXPECT_EQ(v->GetPlugInHost(), &host);
    EXPECT_EQ(v->GetUndoListManager(), &undo);
    EXPECT_TRUE(undo.IsRegistered(v));
  }
  a->SetFromHardware(3.0f);
  fDevice.ForAllValues(Device::kMarkSaved);
  EXPECT_EQ(a->GetSavedValue(), 3.0f);
  // A new manager takes the values over from the old one.
  UndoListManager second;
  fDevice.SetUndoListManager(&second);
  fDevice.ForAllValues(Device::kAttachUndoListManager);
  EXPECT_FALSE(undo.IsRegistered(a));
  EXPECT_TRUE(second.IsRegistered(a));
}

TEST_F(DeviceFixture, StripOperationsFollowTheCoreDevicesMaps) {
  EXPECT_EQ(fDevice.InputStripCount(), 7u);  // 0-1 stereo, 2..7 mono
  EXPECT_EQ(fDevice.OutputStripCount(), 8u);
  EXPECT_EQ(fDevice.InputStripOfChannel(1), 0u);
  EXPECT_EQ(fDevice.InputStripOfChannel(5), 4u);
  EXPECT_EQ(fDevice.InputStripOfChannel(40), Device::kNone);
  EXPECT_EQ(fDevice.InputStripChannel(1), 2u);
  EXPECT_EQ(fDevice.InputStripPartnerChannel(0), 1u);
  EXPECT_EQ(fDevice.InputStripPartnerChannel(2), 2u);  // channel 3's even neighbour
  EXPECT_EQ(fDevice.InputStripChannel(7), Device::kNone);
  EXPECT_TRUE(fDevice.IsStereoInputStrip(1));
  EXPECT_FALSE(fDevice.IsStereoInputStrip(2));
  int channel = -1;
  EXPECT_TRUE(fDevice.StripChannelFor(3, true, &channel));
  EXPECT_EQ(channel, 3);
  EXPECT_FALSE(fDevice.StripChannelFor(8, true, &channel));
  EXPECT_EQ(fDevice.InputStripListSize(), 8u);
  EXPECT_EQ(fDevice.InputStripListEntry(8), Device::kNone);
  EXPECT_EQ(fDevice.HostInputStripCount(), 8u);
  fDevice.fFeatures[2] = 0x40;
  EXPECT_TRUE(fDevice.InputStripHasFeature(1, 0x40));
  EXPECT_FALSE(fDevice.InputStripHasFeature(1, 0x80));
  EXPECT_FALSE(fDevice.InputStripHasFeature(9, 0x40));
}

TEST(DeviceWithoutCoreDevice, StripOperationsAnswerNothing) {
  TestDevice device(12, 8, 4, 8);
  EXPECT_EQ(device.InputStripCount(), 0u);
  EXPECT_EQ(device.OutputStripCount(), 0u);
  EXPECT_EQ(device.MixInputStripCount(), 0u);
  EXPECT_EQ(device.HostInputStripCount(), 0u);  // used to need a core device
  EXPECT_EQ(device.HostOutputStripCount(), 0u);
  EXPECT_EQ(device.InputStripListSize(), 0u);
  EXPECT_EQ(device.InputStripListEntry(0), Device::kNone);
  EXPECT_EQ(device.InputStripOfChannel(0), Device::kNone);
  EXPECT_EQ(device.OutputStripChannel(0), Device::kNone);
  EXPECT_EQ(device.InputStripPartnerChannel(0), Device::kNone);
  EXPECT_FALSE(device.IsStereoInputStrip(0));
  int channel = 7;
  EXPECT_FALSE(device.StripChannelFor(0, false, &channel));
  EXPECT_EQ(channel, 7);
}

TEST_F(DeviceFixture, ActiveIODecodesChannelAndSide) {
  EXPECT_FALSE(fDevice.GetActiveIO(nullptr, nullptr));
  EXPECT_FALSE(fDevice.IsActiveIOIDConsistent());
  EXPECT_EQ(fDevice.GetActiveIONameValue(true), nullptr);
  Value* active = fDevice.Add(
      new Value(&fDevice, BuildParamID(kDeviceProperty, 0, 0, kActiveIOID), -1, -1, -1, -1));
  Value* out4 = Output(4, kOutput, kOutputLongName);
  Value* out5 = Output(5, kOutput, kOutputLongName);
  Value* in3 = Input(3, kInput, kInputLongName);
  active->SetFromHardware(float(0xFF05));
  int channel = 0;
  bool isOutput = false;
  ASSERT_TRUE(fDevice.GetActiveIO(&channel, &isOutput));
  EXPECT_EQ(channel, 5);
  EXPECT_TRUE(isOutput);
  EXPECT_TRUE(fDevice.IsActiveIOIDConsistent());
  EXPECT_EQ(fDevice.GetActiveIONameValue(true), out4);
  EXPECT_EQ(fDevice.GetActiveIONameValue(false), out5);
  active->SetFromHardware(2.0f);
  EXPECT_EQ(fDevice.GetActiveIONameValue(false), in3);
  // Nonsense from the hardware decodes as channel 0 of the inputs.
  active->SetFromHardware(-1e30f);
  ASSERT_TRUE(fDevice.GetActiveIO(&channel, &isOutput));
  EXPECT_EQ(channel, 0);
  EXPECT_FALSE(isOutput);
}

TEST_F(DeviceFixture, ValueLabelsNameTheSide) {
  UseLocalizedWords();
  Value* in = Input(0, kInput, kInputLongName);
  in->SetStringSilently(UString(u"Mic"));
  in->SetFromHardware(0.0f);
  Value* out = Output(0, kOutput, kOutputLongName);
  out->SetStringSilently(UString(u"Main"));
  out->SetFromHardware(0.0f);
  Value* bus = Bus(0, kMix, kBusName);
  bus->SetStringSilently(UString(u"Mix 1"));
  bus->SetFromHardware(0.0f);
  EXPECT_EQ(fDevice.GetValueLabel(in), UString(u"Mic In"));
  EXPECT_EQ(fDevice.GetValueLabel(out), UString(u"Main Aus"));
  EXPECT_EQ(fDevice.GetValueLabel(bus), UString(u"Mix 1"));
}

TEST(DeviceTexts, DisplayNameAndVersions) {
  Device* named = nullptr;
  TestDevice two(17, 1, 1, 1);
  named = &two;
  EXPECT_EQ(named->DisplayName(), UString(u"Pennaplex"));
  struct Case {
    int32_t unit;
    const char16_t* name;
  } cases[] = {{2, u"Pennaplex - 2"}, {1, u"Pennaplex - 1"}, {0, u"Pennaplex"}, {-1, u"Pennaplex"}};
  for (const Case& c : cases) {
    class Unit : public TestDevice {
     public:
      explicit Unit(int32_t unit) : TestDevice(17, 1, 1, 1) { fDeviceInfo.fFound = unit; }
    } device(c.unit);
    EXPECT_EQ(device.DisplayName(), UString(c.name)) << c.unit;
  }
  EXPECT_EQ(Device::VersionToString(0x0105FFFF), UString(u"1.5"));
  EXPECT_EQ(Device::VersionToString(0xFF0A0000), UString(u"255.10"));
}

TEST(DeviceTexts, TypeNames) {
  const char16_t* names[] = {u"",          u"",         u"Tavrikmk2",        u"KeldorHD",
                             u"Ostrel",    u"",         u"Lorvak",           u"Vindle",
                             u"Sollen8",   u"Sollen8 USB", u"Quiven3",       u"Quiven4",
                             u"Tavrikmk3", u"Vuvuzara3", u"Vindle mk3",      u"Ostrel mk3",
                             u"Vindle mk3 Hybrid", u"Pennaplex", u"Tavrikmk3 Hybrid", u"PCI-KQR",
                             u"Vuvuzara3 Hybrid", u"Sollen4", u"Plenn16", u"Pennaplex II",
                             u"Tavrikx"};
  for (int32_t type = 0; type <= 24; ++type)
    EXPECT_EQ(DeviceTypeName(type), UString(names[type])) << type;
  EXPECT_EQ(DeviceTypeName(25), UString());
  EXPECT_EQ(DeviceTypeName(-1), UString());
}

TEST(DeviceTexts, FirmwareVersions) {
  EXPECT_EQ((FirmwareVersion{1, 5, 8, 0}).ToString(), UString(u"1.05"));
  EXPECT_EQ((FirmwareVersion{1, 5, 3, 2}).ToString(), UString(u"1.05.3.2"));
  EXPECT_EQ((FirmwareVersion{2, 123, 8, 9}).ToString(), UString(u"2.123"));
  const FirmwareVersion min{1, 2, 0, 0}, max{1, 9, 0, 0};
  EXPECT_TRUE(IsVersionInRange(min, max, {1, 2, 0, 0}));
  EXPECT_TRUE(IsVersionInRange(min, max, {1, 9, 0, 0}));
  EXPECT_TRUE(IsVersionInRange(min, max, {1, 5, 99, 99}));
  EXPECT_FALSE(IsVersionInRange(min, max, {1, 9, 0, 1}));
  EXPECT_FALSE(IsVersionInRange(min, max, {1, 1, 9, 9}));
  EXPECT_FALSE(IsVersionInRange(min, max, {0xFFFFFFFF, 0, 0, 0}));  // unsigned order
  EXPECT_TRUE(IsEven(4));
  EXPECT_FALSE(IsEven(7));
}

}  // namespace
