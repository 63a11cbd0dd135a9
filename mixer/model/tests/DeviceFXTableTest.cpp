// The effects-mixer parameter table: its shape, representative rows, the
// aliases, the guarded lookups and the answers DeviceFX gives for every
// model.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeinfo>

#include "mixer/model/fx/ValueBalWidthPrefFX.h"
#include "mixer/model/fx/ValueCompAttack.h"
#include "mixer/model/fx/ValueFaderFX.h"
#include "mixer/model/fx/ValueLevelMeterFX.h"
#include "mixer/model/fx/ValuePanFX.h"
#include "mixer/model/fx/ValuePreemptive.h"
#include "mixer/model/fx/ValuePreemptiveScaler.h"
#include "mixer/model/fx/ValuePreemptiveScalerWidthInverting.h"
#include "mixer/model/fx/ValuePreemptiveSimpleEffectsEnable.h"
#include "mixer/model/fx/ValueReverbPrimaryTime.h"
#include "mixer/model/fx/ValueReverbReflectionsSize.h"
#include "mixer/model/fx/ValueReverbSendReturnFX.h"
#include "mixer/model/fx/ValueTrimFX.h"
#include "mixer/model/models/DevicePlenn16.h"
#include "mixer/model/models/DeviceTavrikmk3Hybrid.h"
#include "mixer/model/models/DeviceVuvuzara3Hybrid.h"
#include "mixer/model/points/ValueFreq.h"
#include "mixer/model/points/ValueQ.h"
#include "mixer/model/points/ValueReverbCrossover.h"
#include "mixer/model/points/ValueReverbTime.h"
#include "mixer/model/values/ValueMultiplexor.h"
#include "mixer/model/values/ValueStringGetFromHW.h"
#include "mixer/model/tests/ModelTestSupport.h"

using namespace model_test;

namespace {

// Every distinct Value a model's lookups reach, over the whole capacity of
// the table (channels, mixes and outputs past the model's counts included).
std::set<Value*> ReachableValues(Device& device) {
  std::set<Value*> values;
  auto add = [&](Value* v) {
    if (v) values.insert(v);
  };
  for (uint32_t c = 0; c < 40; ++c)
    for (uint32_t s = 0; s < 16; ++s)
      for (uint32_t p = 0; p < 40; ++p) {
        add(device.GetInputValue(c, s, p));
        add(device.GetOutputValue(c, s, p));
      }
  for (uint32_t m = 0; m < 10; ++m) {
    for (uint32_t s = 0; s < 4; ++s)
      for (uint32_t p = 0; p < 16; ++p) add(device.GetBusValue(m, s, p));
    for (uint32_t i = 0; i < 40; ++i)
      for (uint32_t p = 0; p < 16; ++p) add(device.GetBusInputValue(m, i, p));
  }
  for (uint32_t p = 0; p < 40; ++p) {
    add(device.GetDeviceValue(p));
    add(device.GetReverbValue(0, p));
  }
  return values;
}

}  // namespace

// The entry maps of the five blocks are one-to-one onto the table: every
// accepted pair has its own entry, except the parameter-9 alias of a mix
// input, and the blocks add up to 7,760 entries.
TEST(DeviceFXTableShape, EntryMapsFillTheTableExactly) {
  std::set<int> input, output, bus, mixInput, device;
  int inputPairs = 0;
  for (uint32_t s = 0; s < 20; ++s)
    for (uint32_t p = 0; p < 40; ++p) {
      if (int e = DeviceFX::InputEntry(s, p); e >= 0) {
        EXPECT_TRUE(input.insert(e).second) << s << "." << p;
        ++inputPairs;
      }
      if (int e = DeviceFX::OutputEntry(s, p); e >= 0) {
        EXPECT_TRUE(output.insert(e).second) << s << "." << p;
      }
      if (int e = DeviceFX::BusEntry(s, p); e >= 0) {
        EXPECT_TRUE(bus.insert(e).second);
      }
    }
  int mixInputPairs = 0;
  for (uint32_t p = 0; p < 40; ++p) {
    if (int e = DeviceFX::MixInputEntry(p); e >= 0) {
      mixInput.insert(e);
      ++mixInputPairs;
    }
    if (int e = DeviceFX::DeviceEntry(p); e >= 0) {
      EXPECT_TRUE(device.insert(e).second) << p;
    }
  }
  EXPECT_EQ(inputPairs, 84);
  EXPECT_EQ(mixInputPairs, 11);  // parameter 9 shares the fader's entry
  ASSERT_EQ(input.size(), DeviceFX::kInputEntries);
  ASSERT_EQ(output.size(), DeviceFX::kOutputEntries);
  ASSERT_EQ(bus.size(), DeviceFX::kBusEntries);
  ASSERT_EQ(mixInput.size(), DeviceFX::kMixInputEntries);
  ASSERT_EQ(device.size(), DeviceFX::kDeviceEntries);
  // Dense: the largest index is the count minus one.
  EXPECT_EQ(*input.rbegin(), 83);
  EXPECT_EQ(*output.rbegin(), 73);
  EXPECT_EQ(*bus.rbegin(), 12);
  EXPECT_EQ(*mixInput.rbegin(), 9);
  EXPECT_EQ(*device.rbegin(), 24);
  EXPECT_EQ(DeviceFX::kMaxInputs * input.size() +
                DeviceFX::kMaxMixes * (bus.size() + DeviceFX::kMaxInputs * mixInput.size()) +
                DeviceFX::kMaxOutputs * output.size() + device.size() + DeviceFX::kReverbEntries,
            7760u);
  EXPECT_EQ(DeviceFX::kTableSize, 7760u);
  EXPECT_EQ(DeviceFX::MixInputEntry(kChannelDisplayedFader), DeviceFX::MixInputEntry(kInputFader));
  // Device parameters 4, 7 and 11 to 15 are not accepted.
  for (uint32_t p : {0u, 4u, 7u, 11u, 12u, 13u, 14u, 15u, 33u}) EXPECT_LT(DeviceFX::DeviceEntry(p), 0);
}

class DeviceFXTable : public ::testing::Test {
 protected:
  void SetUp() override { UseLocalizedWords(); }
  static DeviceInfo Info(int32_t type) { return TestDevice::MakeInfo(type); }
};

// The number of Values a type-12 model holds, counted by hand from the rows:
// inputs 28 × 66 + 14 even × 4 + 2 limiter channels × 4 = 1912; mix inputs
// 8 × (28 × 7 + 14 × 3) = 1904; buses 8 × 12 = 96; outputs 30 × 68 = 2040;
// talkback 7, device-wide 7 + 4, reverb 15.
TEST_F(DeviceFXTable, Tavrikmk3HoldsTheValuesItsAnswersCallFor) {
  DeviceTavrikmk3 device(Info(12));
  EXPECT_EQ(ReachableValues(device).size(), 1912u + 1904u + 96u + 2040u + 7u + 11u + 15u);
}

// Every Value the walk links is reached by the lookups and vice versa:
// attaching the core device through ForAllValues reaches all of them.
TEST_F(DeviceFXTable, ForAllValuesReachesEveryValue) {
  CallLog log;
  RecordingCoreDevice core(&log);
  DeviceVuvuzara3Hybrid device(Info(20));
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  const std::set<Value*> values = ReachableValues(device);
  ASSERT_GT(values.size(), 5000u);
  for (Value* v : values) ASSERT_EQ(v->GetCoreDevice(), &core) << v->GetParamID();
}

namespace {

template <class T>
bool Is(Value* v) {
  return v && typeid(*v) == typeid(T);
}

struct RowCase {
  const char* fName;
  ParamID fID;
  std::function<bool(Value*)> fClass;
  const char16_t* fKey;       // null: not stored
  const char16_t* fUndoName;  // null: none
  SurfaceAddress fSurface;
  float fDefault;
  bool fOnDemand;
};

ParamID In(uint32_t c, uint32_t s, uint32_t p) { return BuildParamID(kInputProperty, c, s, p); }
ParamID MixIn(uint32_t m, uint32_t i, uint32_t p) { return BuildParamID(kBusInputProperty, m, i, p); }
ParamID Bus(uint32_t m, uint32_t s, uint32_t p) { return BuildParamID(kBusProperty, m, s, p); }
ParamID Out(uint32_t o, uint32_t s, uint32_t p) { return BuildParamID(kOutputProperty, o, s, p); }
ParamID Dev(uint32_t p) { return BuildParamID(kDeviceProperty, 0, 0, p); }
ParamID Talk(uint32_t p) { return BuildParamID(kTalkbackProperty, 0, 0, p); }
ParamID Rev(uint32_t p) { return BuildParamID(kReverbProperty, 0, 0, p); }

const RowCase kRows[] = {
    {"trim", In(3, 0, kInputTrim), Is<ValueTrimFX>, u"Trim", u"Adjust Trim", kNotMapped, 0, false},
    {"trim multiplexor", In(3, 0, kInputTrimMultiplexor), Is<ValueMultiplexor>, nullptr, nullptr,
     MakeSurfaceAddress(1, 2, 0, 3), 0, false},
    {"phase", In(5, 0, kInputPhaseInv), Is<ValuePreemptive>, u"PhaseInvert", u"Set Phase",
     MakeSurfaceAddress(1, 0x1000, 0, 5), 0, false},
    {"long name", In(4, 0, kInputLongName), Is<ValueStringGetFromHW>, u"ChannelName",
     u"Edit Channel Name", MakeSurfaceAddress(1, 0x100, 0, 4), 0, false},
    {"short name", In(4, 0, kInputShort4CharName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     MakeSurfaceAddress(1, 0x400, 0, 4), 0, true},
    {"id name", In(4, 0, kInputIDName), Is<ValuePreemptive>, nullptr, nullptr, kNotMapped, 0, true},
    {"stereo width", In(2, 0, kStereoWidth), Is<ValuePreemptive>, u"StereoWidth",
     u"Set Stereo Width", kNotMapped, 1.0f, false},
    {"limit", In(1, 0, kLimit), Is<ValuePreemptive>, u"Limit", u"Set Limit", kNotMapped, 0, false},
    {"clip", In(0, 0, kInputClipIndicator), Is<ValueLevelMeterFX>, nullptr, nullptr, kNotMapped, 0,
     false},
    {"pre meter", In(20, 0, kInputLevelPre), Is<ValueLevelMeterFX>, nullptr, nullptr, kNotMapped,
     0, false},
    {"eq enable", In(7, kEQ, kEQEnable), Is<ValuePreemptiveSimpleEffectsEnable>, u"EQEnable",
     u"Set EQ Enable", kNotMapped, 0, false},
    {"hpf freq", In(7, kEQ_HPF, kEQFreq), Is<ValueFreq>, u"EQFreq", u"Set EQ Frequency",
     kNotMapped, 20.0f, false},
    {"hf freq", In(7, kEQ_HF, kEQFreq), Is<ValueFreq>, u"EQFreq", u"Set EQ Frequency", kNotMapped,
     18000.0f, false},
    {"mf q", In(7, kEQ_MF, kEQQ), Is<ValueQ>, u"EQQ", u"Set EQ Q", kNotMapped, 1.0f, false},
    {"comp attack", In(9, kComp, kCompAttack), Is<ValueCompAttack>, u"CompAttack",
     u"Set Compressor Attack", kNotMapped, 10.0f, false},
    {"comp knee", In(9, kComp, kCompKnee), Is<ValuePreemptiveScaler>, u"CompKnee",
     u"Set Compressor Knee", kNotMapped, 0, false},
    {"comp 12", In(9, kComp, 12), Is<ValuePreemptive>, nullptr, nullptr, kNotMapped, 0, false},
    {"leveler gain", In(9, kLeveler, kLevelerGain), Is<ValuePreemptiveScaler>,
     u"LevelerMakeupGain", u"Set Leveler Makeup Gain", kNotMapped, 20.0f, false},
    {"reverb send", In(9, kRevSend, kReverbSend), Is<ValueReverbSendReturnFX>, u"RevSend",
     u"Set Reverb Send", kNotMapped, 0, false},
    {"solo", MixIn(2, 6, kInputSolo), Is<ValuePreemptive>, u"Solo", u"Set Solo",
     MakeSurfaceAddress(1, 0x20, 2, 6), 0, false},
    {"fader", MixIn(2, 6, kInputFader), Is<ValueFaderFX>, u"Fader", u"Move Fader",
     MakeSurfaceAddress(1, 0x80, 2, 6), 0, false},
    {"bal/width pref", MixIn(2, 6, kInputBalanceWidthPref), Is<ValueBalWidthPrefFX>,
     u"BalWidthPref", u"Set Balance/Width Preference", kNotMapped, 0, false},
    {"displayed pan", MixIn(2, 6, kChannelDisplayedPan), Is<ValuePanFX>, nullptr, u"Adjust Pan",
     MakeSurfaceAddress(1, 0x10, 2, 6), 0, false},
    {"bus fader", Bus(5, kMix, kBusFader), Is<ValueFaderFX>, u"BusFader", u"Move Bus Fader",
     MakeSurfaceAddress(2, 4, 5, 0), 0, false},
    {"bus name", Bus(5, kMix, kBusName), Is<ValueStringGetFromHW>, u"BusName", u"Edit Bus Name",
     MakeSurfaceAddress(2, 8, 5, 0), 0, true},
    {"bus output name", Bus(5, kMix, kBusOutputName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     MakeSurfaceAddress(2, 8, 5, 0), 0, true},
    {"bus return", Bus(5, BusSection::kRevSendReturn, kReverbReturn), Is<ValuePreemptive>,
     u"RevReturn", u"Set Reverb Return", kNotMapped, 0, false},
    {"output mute", Out(9, kOutput, 10), Is<ValuePreemptive>, u"OutputMute", u"Set Output Mute",
     kNotMapped, 0, false},
    {"output name", Out(9, kOutput, kOutputName), Is<ValueStringGetFromHW>, u"OutputName",
     u"Edit Output Name", kNotMapped, 0, true},
    {"output long name", Out(9, kOutput, kOutputLongName), Is<ValueStringGetFromHW>, nullptr,
     nullptr, kNotMapped, 0, false},
    {"output assign", Out(9, kOutput, kOutputAssignID), Is<ValuePreemptive>, nullptr, nullptr,
     kNotMapped, 0, true},
    {"output return", Out(9, OutputSection::kRevSendReturn, kReverbReturn),
     Is<ValueReverbSendReturnFX>, u"RevReturn", u"Set Reverb Return", kNotMapped, 0, false},
    {"monitor enable", Out(9, kMaster, kMasterFaderEnable), Is<ValuePreemptive>,
     u"MasterFaderEnable", u"Set Monitor Enable", kNotMapped, 0, false},
    {"talkback enable", Talk(kTalkbackEnable), Is<ValuePreemptive>, nullptr, nullptr,
     MakeSurfaceAddress(2, 0x80, 0, 0), 0, false},
    {"talkback link", Talk(kTalkbackLink), Is<ValuePreemptive>, u"TBLink", nullptr,
     MakeSurfaceAddress(2, 0x200, 0, 0), 0, false},
    {"talkback att", Talk(kTalkbackAttLevel), Is<ValuePreemptive>, u"TBAttLevel",
     u"Set Talkback Att. Level", kNotMapped, 0.70710683f, false},
    {"monitor level", Dev(kMonitorLevel), Is<ValueFaderFX>, u"MonitorLevel",
     u"Set Monitor Level", kNotMapped, 0, false},
    {"firmware", Dev(kFirmwareVersion), Is<ValuePreemptive>, nullptr, nullptr, kNotMapped, 0,
     false},
    {"reverb time", Rev(kReverbTime), Is<ValueReverbPrimaryTime>, u"RevTime", u"Set Reverb Time",
     kNotMapped, 500.0f, false},
    {"reverb refs size", Rev(kReverbRefsSize), Is<ValueReverbReflectionsSize>, u"RevRefsSize",
     u"Set Reverb Reflections Size", kNotMapped, 100.0f, false},
    {"reverb hi mult", Rev(kReverbHiMult), Is<ValueReverbTime>, u"RevTimeHi", u"Set Reverb Time",
     kNotMapped, 25.0f, false},
    {"reverb hi freq", Rev(kReverbHiFreq), Is<ValueReverbCrossover>, u"RevFreqHi",
     u"Set Reverb Frequency", kNotMapped, 2000.0f, false},
    {"reverb width", Rev(kReverbWidth), Is<ValuePreemptiveScalerWidthInverting>, u"RevWidth",
     u"Set Reverb Width", kNotMapped, 1.0f, false},
};

}  // namespace

TEST_F(DeviceFXTable, RepresentativeRowsHaveTheirClassKeyUndoNameAndAddress) {
  DeviceTavrikmk3 device(Info(12));
  for (const RowCase& row : kRows) {
    SCOPED_TRACE(row.fName);
    Value* v = device.GetValueByID(row.fID);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetParamID(), row.fID);
    EXPECT_TRUE(row.fClass(v)) << typeid(*v).name();
    EXPECT_EQ(v->IsStored(), row.fKey != nullptr);
    EXPECT_EQ(v->GetItemKey(), UString(row.fKey ? row.fKey : u""));
    EXPECT_EQ(v->GetUndoName(), UString(row.fUndoName ? row.fUndoName : u""));
    EXPECT_EQ(v->GetSurfaceAddress(), row.fSurface);
    EXPECT_EQ(v->GetDefault(), row.fDefault);
    EXPECT_EQ(v->IsReadOnDemand(), row.fOnDemand);
  }
}

TEST_F(DeviceFXTable, RangesAndInitialValuesOfTheRows) {
  DeviceTavrikmk3 device(Info(12));
  Value* trim = device.GetInputValue(0, kInput, kInputTrim);
  ASSERT_NE(trim, nullptr);
  EXPECT_EQ(trim->GetMinimum(), 0.0f);
  EXPECT_EQ(trim->GetMaximum(), 53.0f);
  Value* lineTrim = device.GetInputValue(12, kInput, kInputTrim);
  EXPECT_EQ(lineTrim->GetMaximum(), 12.0f);
  EXPECT_FLOAT_EQ(device.GetInputValue(0, kRevSend, kReverbSendPan)->PositionFromValue(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(device.GetReverbValue(0, kReverbCutFreq)->PositionFromValue(1000.0f), 0.0f);
  EXPECT_EQ(device.GetInputValue(0, kComp, kCompKnee)->TextOfValue(6.0f), UString(u"6.00 dB"));

  Value* assign = device.GetBusValue(3, kMix, kBusAssign);
  EXPECT_EQ(assign->GetValue(), -1.0f);
  EXPECT_TRUE(assign->IsValid());
  Value* inactive = device.GetDeviceValue(kFirstIDWInactiveEffects);
  EXPECT_EQ(inactive->GetValue(), 65535.0f);
  EXPECT_TRUE(inactive->IsValid());
  // The initial values are no modification of the configuration.
  EXPECT_EQ(device.ChangeCount(), 0u);
  EXPECT_FALSE(device.GetDeviceValue(kSampleRate)->IsValid());
}

TEST_F(DeviceFXTable, StereoAliasesShareTheEvenChannelsValue) {
  DeviceTavrikmk3 device(Info(12));
  for (uint32_t p : {uint32_t(kInputIsStereoPair), uint32_t(kOddIsMidOrLeft),
                     uint32_t(kStereoMode), uint32_t(kStereoWidth)}) {
    ASSERT_NE(device.GetInputValue(0, kInput, p), nullptr);
    EXPECT_EQ(device.GetInputValue(1, kInput, p), device.GetInputValue(0, kInput, p)) << p;
    EXPECT_NE(device.GetInputValue(3, kInput, p), device.GetInputValue(1, kInput, p)) << p;
  }
  EXPECT_EQ(device.GetInputValue(1, kInput, kStereoWidth)->GetDefault(), 1.0f);
  // Other parameters of the odd channel are its own.
  EXPECT_NE(device.GetInputValue(1, kInput, kInputPhaseInv),
            device.GetInputValue(0, kInput, kInputPhaseInv));

  for (uint32_t p : {uint32_t(kInputBalance), uint32_t(kInputWidth),
                     uint32_t(kInputBalanceWidthPref)}) {
    Value* even = device.GetBusInputValue(3, 4, p);
    ASSERT_NE(even, nullptr);
    EXPECT_EQ(device.GetBusInputValue(3, 5, p), even) << p;
    EXPECT_EQ(even->GetParamID(), MixIn(3, 4, p));
  }
  Value* fader = device.GetBusInputValue(3, 5, kInputFader);
  EXPECT_EQ(device.GetBusInputValue(3, 5, kChannelDisplayedFader), fader);
  EXPECT_EQ(fader->GetParamID(), MixIn(3, 5, kInputFader));
  EXPECT_NE(device.GetBusInputValue(3, 5, kInputPan), device.GetBusInputValue(3, 4, kInputPan));
}

TEST_F(DeviceFXTable, LookupsOutsideTheTableAnswerNothing) {
  DeviceTavrikmk3 device(Info(12));
  struct Miss {
    const char* fWhat;
    Value* fValue;
  } misses[] = {
      {"boost", device.GetInputValue(2, kInput, kInputBoost)},
      {"input 14", device.GetInputValue(2, kInput, 14)},
      {"input 0.30", device.GetInputValue(2, kInput, 30)},
      {"input past count", device.GetInputValue(28, kInput, kInputPhaseInv)},
      {"input section 13", device.GetInputValue(2, 13, 1)},
      {"hpf gain", device.GetInputValue(2, kEQ_HPF, kEQGain)},
      {"lpf q", device.GetInputValue(2, kEQ_LPF, kEQQ)},
      {"input 12.2 never built", device.GetInputValue(2, kRevSend, kReverbReturn)},
      {"bus 1.3 never built", device.GetBusValue(2, BusSection::kRevSendReturn, kReverbSendPan)},
      {"bus past count", device.GetBusValue(8, kMix, kBusFader)},
      {"bus section 2", device.GetBusValue(2, 2, 1)},
      {"mix input past inputs", device.GetBusInputValue(2, 28, kInputFader)},
      {"mix input 12", device.GetBusInputValue(2, 2, 12)},
      {"output bus assign", device.GetOutputValue(2, kOutput, kOutputBusAssign)},
      {"output past count", device.GetOutputValue(30, kOutput, kOutputFader)},
      {"output 13.4", device.GetOutputValue(2, kMaster, 4)},
      {"reverb flag", device.GetReverbValue(1, kReverbTime)},
      {"reverb 16", device.GetReverbValue(0, 16)},
      {"device 7", device.GetDeviceValue(kInputPrePost)},
      {"device 6 unsupported", device.GetDeviceValue(6)},
      {"device 33", device.GetDeviceValue(33)},
  };
  for (const Miss& miss : misses) EXPECT_EQ(miss.fValue, nullptr) << miss.fWhat;
  // The EQ high-pass band has frequency, enable and type only.
  EXPECT_NE(device.GetInputValue(2, kEQ_HPF, kEQFreq), nullptr);
  EXPECT_NE(device.GetInputValue(2, kEQ_HPF, kEQBandEnabled), nullptr);
  EXPECT_NE(device.GetInputValue(2, kEQ_HPF, kEQType), nullptr);
  EXPECT_NE(device.GetOutputValue(2, kEQ_LMF, kEQGain), nullptr);
}

TEST_F(DeviceFXTable, TalkbackAndDeviceKindsShareTheDeviceBlock) {
  DeviceTavrikmk3 device(Info(12));
  Value* input = device.GetDeviceValue(kTalkbackInput);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(device.GetValueByID(Talk(kTalkbackInput)), input);
  EXPECT_EQ(device.GetValueByID(Dev(kTalkbackAttLevel)), device.GetValueByID(Talk(kTalkbackAttLevel)));
}

TEST_F(DeviceFXTable, MixCountFollowsTheSampleRateButLookupsKeepEveryMix) {
  DeviceTavrikmk3 device(Info(12));
  Value* rate = device.GetDeviceValue(kSampleRate);
  rate->SetFromHardware(96000.0f);
  EXPECT_EQ(device.MixCount(), 8u);
  rate->SetFromHardware(176400.0f);
  EXPECT_EQ(device.MixCount(), 4u);
  Value* fader = device.GetBusValue(6, kMix, kBusFader);
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(fader->GetParamID(), Bus(6, kMix, kBusFader));
}

TEST_F(DeviceFXTable, HasMeterNamesInputMixInputAndMixMetersOnly) {
  DeviceTavrikmk3 device(Info(12));
  EXPECT_TRUE(device.HasMeter(In(0, 0, kInputLevelPre)));
  EXPECT_FALSE(device.HasMeter(In(5, 0, kInputLevelPre)));  // pre-fader only on 0-1 and 28+
  EXPECT_FALSE(device.HasMeter(In(5, 0, kInputLevelPreRms)));
  EXPECT_TRUE(device.HasMeter(In(5, 0, kInputLevelPost)));
  EXPECT_TRUE(device.HasMeter(In(5, 0, kInputLevelPostRms)));
  EXPECT_FALSE(device.HasMeter(In(28, 0, kInputLevelPost)));
  EXPECT_FALSE(device.HasMeter(In(5, 0, kInputClipIndicator)));
  EXPECT_TRUE(device.HasMeter(MixIn(7, 27, kPostFaderLevelMeter)));
  EXPECT_TRUE(device.HasMeter(MixIn(7, 27, kPostFaderLevelMeterRms)));
  EXPECT_FALSE(device.HasMeter(MixIn(8, 0, kPostFaderLevelMeter)));
  EXPECT_FALSE(device.HasMeter(MixIn(0, 28, kPostFaderLevelMeter)));
  for (uint32_t p = kBusLevelMeterL; p <= kBusLevelMeterRRms; ++p)
    EXPECT_TRUE(device.HasMeter(Bus(7, kMix, p)));
  EXPECT_FALSE(device.HasMeter(Bus(7, kMix, kBusFader)));
  for (uint32_t p : {uint32_t(kOutputLevel), uint32_t(kOutputLevelRms)}) {
    ASSERT_NE(device.GetOutputValue(3, kOutput, p), nullptr);
    EXPECT_FALSE(device.HasMeter(Out(3, kOutput, p)));
  }
}

TEST_F(DeviceFXTable, TrimMultiplexorFollowsTheInstrumentModeSelector) {
  DeviceVuvuzara3Hybrid device(Info(20));
  auto* mux = dynamic_cast<ValueMultiplexor*>(device.GetInputValue(0, kInput, kInputTrimMultiplexor));
  ASSERT_NE(mux, nullptr);
  Value* trim = device.GetInputValue(0, kInput, kInputTrim);
  Value* instrument = device.GetInputValue(0, kInput, kInstrumentTrim);
  Value* mode = device.GetInputValue(0, kInput, kInstrumentMode);
  ASSERT_TRUE(trim && instrument && mode);
  EXPECT_EQ(mux->Active(), trim);
  mode->SetFromHardware(1.0f);
  EXPECT_EQ(mux->Active(), instrument);
  // A channel without trim or instrument features still has a multiplexor,
  // with no source to show.
  DeviceVuvuzara3 plain(Info(13));
  auto* bare = dynamic_cast<ValueMultiplexor*>(plain.GetInputValue(0, kInput, kInputTrimMultiplexor));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->Active(), nullptr);
  // A change of the active source reaches the multiplexor and its listeners.
  CallLog log;
  RecordingListener listener(&log, "mux");
  mux->AddListener(&listener);
  mode->SetFromHardware(0.0f);
  trim->SetValue(12.0f, 0, nullptr);
  EXPECT_EQ(mux->GetValue(), 12.0f);
  EXPECT_FALSE(Only(log, "listener:mux").empty());
  mux->RemoveListener(&listener);
}

TEST_F(DeviceFXTable, StripLookupsAndStereoAnswersNeedTheCoreDevice) {
  DeviceTavrikmk3 device(Info(12));
  EXPECT_EQ(device.GetInputStripValue(0, kInput, kInputPhaseInv, 0), nullptr);
  EXPECT_FALSE(device.IsStereoParam(In(1, 0, kInputPhaseInv)));
  EXPECT_TRUE(device.IsPrimaryParam(In(1, 0, kInputPhaseInv)));

  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(28, 30, {0});  // inputs 0-1 one stereo strip
  device.SetCoreDevice(&core);
  EXPECT_EQ(device.GetInputStripValue(0, kInput, kInputPhaseInv, 0),
            device.GetInputValue(0, kInput, kInputPhaseInv));
  EXPECT_EQ(device.GetInputStripValue(0, kInput, kInputPhaseInv, 1),
            device.GetInputValue(1, kInput, kInputPhaseInv));
  EXPECT_EQ(device.GetInputStripValue(1, kInput, kInputPhaseInv, 0),
            device.GetInputValue(2, kInput, kInputPhaseInv));
  EXPECT_EQ(device.GetInputStripValue(0, kInput, kInputPhaseInv, 2), nullptr);
  EXPECT_EQ(device.GetBusInputStripValue(4, 0, kInputMute, 1), device.GetBusInputValue(4, 1, kInputMute));
  EXPECT_EQ(device.GetOutputStripValue(3, kOutput, kOutputFader, 1),
            device.GetOutputValue(device.OutputStripChannel(3) + 1, kOutput, kOutputFader));
  EXPECT_EQ(device.GetOutputStripValue(3, kOutput, kOutputFader, 2), nullptr);

  EXPECT_TRUE(device.IsStereoParam(In(1, 0, kInputPhaseInv)));
  EXPECT_FALSE(device.IsPrimaryParam(In(1, 0, kInputPhaseInv)));
  EXPECT_TRUE(device.IsPrimaryParam(In(0, 0, kInputPhaseInv)));
  EXPECT_FALSE(device.IsStereoParam(In(3, 0, kInputPhaseInv)));
  EXPECT_FALSE(device.IsPrimaryParam(MixIn(2, 1, kInputFader)));
  EXPECT_TRUE(device.IsPrimaryParam(MixIn(2, 3, kInputFader)));
  EXPECT_FALSE(device.IsStereoParam(Out(1, kOutput, kOutputFader)));
  device.SetCoreDevice(nullptr);
}

TEST_F(DeviceFXTable, CommonAnswersOfTheEffectsMixer) {
  DeviceTavrikmk3 device(Info(12));
  for (int n = 0; n <= 8; ++n) EXPECT_TRUE(device.Supports(n)) << n;
  for (int n : {-1, 9, 11, 12}) EXPECT_FALSE(device.Supports(n)) << n;
  for (uint32_t bit : {1u, 2u, 4u}) EXPECT_TRUE(device.OutputHasFeature(5, bit));
  for (uint32_t bit : {8u, 16u, 0u}) EXPECT_FALSE(device.OutputHasFeature(5, bit));
  EXPECT_EQ(device.GetValueChecked(kInputProperty, 28, 0, kInputPhaseInv), nullptr);
}

// Scope host-input selectors exist exactly where feature 6 is missing, and
// the whole reverb block exists only with feature 4.
TEST_F(DeviceFXTable, OptionalDeviceBlocksFollowTheModelsAnswers) {
  DeviceTavrikmk3 tavrik(Info(12));
  DevicePlenn16 plenn(Info(22));
  EXPECT_EQ(tavrik.GetDeviceValue(kScopeLHostInID), nullptr);
  EXPECT_NE(plenn.GetDeviceValue(kScopeLHostInID), nullptr);
  EXPECT_NE(plenn.GetDeviceValue(kScopeRHostInID), nullptr);
  EXPECT_NE(tavrik.GetReverbValue(0, kReverbEnable), nullptr);
  EXPECT_EQ(plenn.GetReverbValue(0, kReverbEnable), nullptr);
  EXPECT_EQ(plenn.GetInputValue(0, kRevSend, kReverbSend), nullptr);
  EXPECT_EQ(plenn.GetBusValue(0, BusSection::kRevSendReturn, kReverbSend), nullptr);
  EXPECT_EQ(plenn.GetDeviceValue(kTalkbackInput), nullptr);
  EXPECT_EQ(plenn.GetOutputValue(0, kMaster, kTalkbackOutput), nullptr);
  EXPECT_NE(plenn.GetOutputValue(0, kMaster, kMasterFaderEnable), nullptr);
  EXPECT_EQ(tavrik.GetDeviceValue(kSineFreq), nullptr);
}

// The Device gangs work on the real table: a band switch with flag 4 reaches
// all seven bands of the channel and nothing else; a fader change with flag
// 1 skips the second input of a stereo strip.
TEST_F(DeviceFXTable, GangsReachTheTablesValues) {
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(28, 30, {0});
  DeviceTavrikmk3 device(Info(12));
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);

  device.GetInputValue(5, kEQ_LMF, kEQBandEnabled)->SetFromControl(1.0f, Value::kGangAcross, nullptr);
  for (uint32_t s = kEQ_HPF; s <= kEQ_LPF; ++s)
    EXPECT_EQ(device.GetInputValue(5, s, kEQBandEnabled)->GetValue(), 1.0f) << s;
  EXPECT_EQ(device.GetInputValue(4, kEQ_LMF, kEQBandEnabled)->GetValue(), 0.0f);
  EXPECT_EQ(device.GetOutputValue(5, kEQ_LMF, kEQBandEnabled)->GetValue(), 0.0f);

  device.GetBusInputValue(2, 4, kInputFader)->SetFromControl(0.5f, Value::kGangAll, nullptr);
  for (uint32_t i = 0; i < 28; ++i)
    EXPECT_EQ(device.GetBusInputValue(2, i, kInputFader)->GetValue(), i == 1 ? 0.0f : 0.25f) << i;
  EXPECT_EQ(device.GetBusInputValue(3, 4, kInputFader)->GetValue(), 0.0f);
  device.SetCoreDevice(nullptr);
}

// A mix copied and pasted on the real table carries its inputs' levels and
// the bus fader inside one parameter burst.
TEST_F(DeviceFXTable, CopyAndPasteAMix) {
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(28, 30);
  DeviceTavrikmk3 device(Info(12));
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  device.GetBusInputValue(1, 9, kInputFader)->SetFromHardware(0.36f);
  device.GetBusValue(1, kMix, kBusFader)->SetFromHardware(0.81f);
  device.CopyMix(1);
  log.clear();
  device.PasteMix(6);
  EXPECT_FLOAT_EQ(device.GetBusInputValue(6, 9, kInputFader)->GetValue(), 0.36f);
  EXPECT_FLOAT_EQ(device.GetBusValue(6, kMix, kBusFader)->GetValue(), 0.81f);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "core:begin");
  EXPECT_EQ(log[log.size() - 2], "core:end");
  EXPECT_EQ(log.back(), "core:commit");
  device.SetCoreDevice(nullptr);
}
