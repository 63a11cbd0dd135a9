// The parameter table of the older interfaces: its shape, representative
// rows, the aliases, the lookups' limits, the bus mapping of the types whose
// mixes follow the output strips, and the constants that depend on the type.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <typeinfo>

#include "mixer/model/fx/ValuePreemptive.h"
#include "mixer/model/fx/ValueSimpleConst.h"
#include "mixer/model/legacy/ValueLegacyBusAssign.h"
#include "mixer/model/legacy/ValueLegacyFader.h"
#include "mixer/model/legacy/ValueLegacyLevelMeter.h"
#include "mixer/model/legacy/ValueLegacyTrim.h"
#include "mixer/model/legacy/ValuePanLegacy.h"
#include "mixer/model/legacy/ValueTimerScaler.h"
#include "mixer/model/models/CreateDeviceLegacy.h"
#include "mixer/model/models/DeviceTavrikmk2.h"
#include "mixer/model/tables/DeviceLegacy.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/values/ValueString.h"
#include "mixer/model/values/ValueStringGetFromHW.h"
#include "mixer/model/values/ValueTimer.h"

using namespace model_test;

namespace {

// A model whose features the test chooses per channel; it records the
// feature questions the builder asks and makes a plain trim of 0 to 20 dB.
class TestLegacy : public DeviceLegacy {
 public:
  TestLegacy(int32_t type, uint32_t inputs, uint32_t buses, uint32_t outputs, uint32_t hosts,
             std::map<uint32_t, uint32_t> features = {})
      : DeviceLegacy(TestDevice::MakeInfo(type), inputs, buses, outputs, hosts),
        fFeatures(std::move(features)) {
    BuildValueTable();
  }

  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override {
    fQuestions.push_back(bits);
    const auto it = fFeatures.find(channel);
    return it != fFeatures.end() && (it->second & bits) != 0;
  }

  void CreateTrimValue(uint32_t channel) override {
    auto* trim = new ValueLegacyTrim(this, BuildParamID(kInputProperty, channel, 0, kInputTrim), 1,
                                     2, 0, int(channel));
    trim->SetMaximum(20.0f);
    InstallTrim(channel, trim);
    ++fTrimsMade;
  }

  std::map<uint32_t, uint32_t> fFeatures;
  std::vector<uint32_t> fQuestions;
  int fTrimsMade = 0;
};

// Every distinct Value the lookups reach, beyond the model's counts too.
std::set<Value*> ReachableValues(Device& device) {
  std::set<Value*> values;
  auto add = [&](Value* v) {
    if (v) values.insert(v);
  };
  for (uint32_t c = 0; c < 100; ++c)
    for (uint32_t p = 0; p < 32; ++p) {
      for (uint32_t s : {0u, 1u, 12u, 13u}) {
        add(device.GetInputValue(c, s, p));
        add(device.GetOutputValue(c, s, p));
      }
      add(device.GetHostInputValue(c, 0, p));
    }
  for (uint32_t b = 0; b < 50; ++b) {
    for (uint32_t p = 0; p < 16; ++p) {
      add(device.GetBusValue(b, 0, p));
      add(device.GetBusValue(b, 1, p));
    }
    for (uint32_t i = 0; i < 100; ++i)
      for (uint32_t p = 0; p < 16; ++p) add(device.GetBusInputValue(b, i, p));
  }
  for (uint32_t p = 0; p < 40; ++p) add(device.GetDeviceValue(p));
  return values;
}

ParamID In(uint32_t c, uint32_t p) { return BuildParamID(kInputProperty, c, 0, p); }
ParamID MixIn(uint32_t b, uint32_t i, uint32_t p) { return BuildParamID(kBusInputProperty, b, i, p); }
ParamID Bus(uint32_t b, uint32_t p) { return BuildParamID(kBusProperty, b, 0, p); }
ParamID Out(uint32_t o, uint32_t s, uint32_t p) { return BuildParamID(kOutputProperty, o, s, p); }
ParamID Dev(uint32_t p) { return BuildParamID(kDeviceProperty, 0, 0, p); }
ParamID Talk(uint32_t p) { return BuildParamID(kTalkbackProperty, 0, 0, p); }
ParamID Host(uint32_t h) { return BuildParamID(kHostInputProperty, h, 0, 2); }

template <class T>
bool Is(Value* v) {
  return v && typeid(*v) == typeid(T);
}

class DeviceLegacyTable : public ::testing::Test {
 protected:
  void SetUp() override { UseLocalizedWords(); }
};

}  // namespace

// The slot maps are one-to-one onto the records, and the records at full
// capacity add up to the table.
TEST(DeviceLegacyTableShape, SlotMapsFillTheRecords) {
  std::set<int> input, bus, mixInput, output, device;
  for (uint32_t p = 0; p < 64; ++p) {
    if (int s = DeviceLegacy::InputSlotOf(p); s >= 0) {
      EXPECT_TRUE(input.insert(s).second) << p;
    }
    if (int s = DeviceLegacy::BusSlotOf(p); s >= 0) {
      EXPECT_TRUE(bus.insert(s).second) << p;
    }
    if (int s = DeviceLegacy::MixInputSlotOf(p); s >= 0) {
      EXPECT_TRUE(mixInput.insert(s).second) << p;
    }
    if (int s = DeviceLegacy::DeviceSlotOf(p); s >= 0) {
      EXPECT_TRUE(device.insert(s).second) << p;
    }
    for (uint32_t section = 0; section < 16; ++section) {
      if (int s = DeviceLegacy::OutputSlotOf(section, p); s >= 0) {
        EXPECT_TRUE(output.insert(s).second) << section << "." << p;
      }
    }
  }
  EXPECT_EQ(input.size(), DeviceLegacy::kInputSlots);
  EXPECT_EQ(*input.rbegin(), 16);
  EXPECT_EQ(bus.size(), 8u);  // the ninth bus slot stays empty
  EXPECT_EQ(*bus.rbegin(), 7);
  EXPECT_EQ(mixInput.size(), DeviceLegacy::kMixInputSlots);
  EXPECT_EQ(output.size(), DeviceLegacy::kOutputSlots);
  EXPECT_EQ(device.size(), DeviceLegacy::kDeviceSlots);
  EXPECT_EQ(*device.rbegin(), 19);
  EXPECT_EQ(96u * 17 + 48u * (9 + 96 * 11) + 96u * 7 + 96 + 20, DeviceLegacy::kTableSize);

  struct Map {
    int fGot;
    int fWant;
  } maps[] = {
      {DeviceLegacy::InputSlotOf(7), 15},   {DeviceLegacy::InputSlotOf(21), 7},
      {DeviceLegacy::InputSlotOf(23), 2},   {DeviceLegacy::InputSlotOf(29), 16},
      {DeviceLegacy::InputSlotOf(22), -1},  {DeviceLegacy::InputSlotOf(15), -1},
      {DeviceLegacy::InputSlotOf(0), -1},   {DeviceLegacy::BusSlotOf(6), -1},
      {DeviceLegacy::BusSlotOf(7), -1},     {DeviceLegacy::BusSlotOf(10), 7},
      {DeviceLegacy::MixInputSlotOf(11), -1}, {DeviceLegacy::MixInputSlotOf(12), 10},
      {DeviceLegacy::OutputSlotOf(0, 12), 4}, {DeviceLegacy::OutputSlotOf(13, 3), 6},
      {DeviceLegacy::OutputSlotOf(0, 4), -1}, {DeviceLegacy::OutputSlotOf(13, 1), -1},
      {DeviceLegacy::DeviceSlotOf(7), 3},   {DeviceLegacy::DeviceSlotOf(5), 4},
      {DeviceLegacy::DeviceSlotOf(16), 18}, {DeviceLegacy::DeviceSlotOf(28), 17},
      {DeviceLegacy::DeviceSlotOf(2), -1},  {DeviceLegacy::DeviceSlotOf(18), -1},
      {DeviceLegacy::DeviceSlotOf(29), -1},
  };
  for (size_t n = 0; n < std::size(maps); ++n) EXPECT_EQ(maps[n].fGot, maps[n].fWant) << n;
}

// Counted by hand for the type-2 model: inputs 20 × 6 + 10 stereo switches
// + 8 channels × (boost, reference level); mix inputs 4 × (20 × 7 + 10 × 3);
// buses 4 × 8; outputs 22 × 6; device 7 talkback + 3 plain + 2 scope +
// pre/post + follows-console.
TEST_F(DeviceLegacyTable, Tavrikmk2HoldsTheValuesItsAnswersCallFor) {
  DeviceTavrikmk2 device(TestDevice::MakeInfo(2));
  EXPECT_EQ(ReachableValues(device).size(), 146u + 680u + 32u + 132u + 14u);
}

// The same count for models with host inputs, constant bus assignments and
// the card's additions, all counted by hand from the rows:
// type 6: inputs 6 × 8 + 3 + 2 × 3, mix inputs 4 × (6 × 7 + 3 × 3), buses
// 4 × 8, outputs 8 × 6, 8 host inputs, device 7 + 3 + 2 + pre/post;
// type 9: inputs 16 × 6 + 8 + 8 × 5, mix inputs 4 × (16 × 7 + 8 × 3), buses
// 4 × 8, outputs 12 × 6, 18 host inputs, device 13;
// type 10: inputs 32 × 6 + 16, mix inputs 16 × (32 × 7 + 16 × 3), buses
// 16 × 8, outputs 32 × 6, device 12;
// type 19: inputs 96 × 10 + 48, mix inputs 48 × (96 × 8 + 48 × 3), buses
// 48 × 8, outputs 96 × 7, 96 host inputs, device 12 + 6.
TEST_F(DeviceLegacyTable, EveryModelHoldsTheValuesItsAnswersCallFor) {
  struct Count {
    int32_t fType;
    size_t fValues;
  } counts[] = {{6, 57 + 204 + 32 + 48 + 8 + 13},
                {9, 144 + 544 + 32 + 72 + 18 + 13},
                {10, 208 + 4352 + 128 + 192 + 12},
                {19, 1008 + 43776 + 384 + 672 + 96 + 18}};
  for (const Count& c : counts) {
    auto device = CreateDeviceLegacy(TestDevice::MakeInfo(c.fType));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(ReachableValues(*device).size(), c.fValues) << c.fType;
  }
}

TEST_F(DeviceLegacyTable, ForAllValuesReachesEveryValue) {
  CallLog log;
  RecordingCoreDevice core(&log);
  TestLegacy device(6, 6, 4, 8, 8, {{0, 0x3FF}, {3, 0x3FF}});
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  const std::set<Value*> values = ReachableValues(device);
  ASSERT_GT(values.size(), 300u);
  for (Value* v : values) ASSERT_EQ(v->GetCoreDevice(), &core) << v->GetParamID();
  device.SetCoreDevice(nullptr);
}

namespace {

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

const RowCase kRows[] = {
    {"input mute", In(3, 1), Is<Value>, u"InputMute", u"Set Input Mute", kNotMapped, 0, false},
    {"trim", In(3, kInputTrim), Is<ValueLegacyTrim>, u"Trim", u"Adjust Trim",
     MakeSurfaceAddress(1, 2, 0, 3), 0, false},
    {"instrument mode", In(3, kInstrumentMode), Is<ValuePreemptive>, nullptr, nullptr, kNotMapped,
     0, false},
    {"pad", In(3, kInputPad), Is<ValueTimer>, u"Pad", u"Set Pad", MakeSurfaceAddress(1, 8, 0, 3),
     0, false},
    {"boost", In(3, kInputBoost), Is<ValueTimer>, u"Boost", u"Set Boost",
     MakeSurfaceAddress(1, 4, 0, 3), 0, false},
    {"level", In(3, kInputP4M10Level), Is<ValueTimer>, u"InputLevel", u"Set Reference Level",
     MakeSurfaceAddress(1, 8, 0, 3), 0, false},
    {"phase", In(3, kInputPhaseInv), Is<ValueTimer>, u"PhaseInvert", u"Set Phase",
     MakeSurfaceAddress(1, 8, 0, 3), 0, false},
    {"phantom", In(3, kPhantom), Is<ValueTimer>, u"Phantom", u"Set Phantom", kNotMapped, 0, false},
    {"long name", In(3, kInputLongName), Is<ValueStringGetFromHW>, u"ChannelName",
     u"Edit Channel Name", MakeSurfaceAddress(1, 0x100, 0, 3), 0, true},
    {"default name", In(3, kInputDefaultName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     kNotMapped, 0, true},
    {"short 8", In(3, kInputShort8CharName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     MakeSurfaceAddress(1, 0x200, 0, 3), 0, true},
    {"short 4", In(3, kInputShort4CharName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     MakeSurfaceAddress(1, 0x400, 0, 3), 0, true},
    {"category", In(3, kInputCategoryName), Is<ValueStringGetFromHW>, nullptr, nullptr, kNotMapped,
     0, true},
    {"id name", In(3, kInputIDName), Is<Value>, nullptr, nullptr, kNotMapped, 0, true},
    {"stereo pair", In(2, kInputIsStereoPair), Is<ValueTimer>, u"StereoPair", u"Set Stereo Pair",
     kNotMapped, 0, false},
    {"solo", MixIn(1, 3, kInputSolo), Is<ValueTimer>, u"Solo", u"Set Solo",
     MakeSurfaceAddress(1, 0x20, 1, 3), 0, false},
    {"mute", MixIn(1, 3, kInputMute), Is<ValueTimer>, u"Mute", u"Set Mute",
     MakeSurfaceAddress(1, 0x40, 1, 3), 0, false},
    {"pan", MixIn(1, 3, kInputPan), Is<ValueTimerScaler>, u"Pan", u"Adjust Pan", kNotMapped, 0,
     false},
    {"fader", MixIn(1, 3, kInputFader), Is<ValueLegacyFader>, u"Fader", u"Move Fader", kNotMapped,
     0, false},
    {"balance", MixIn(1, 2, kInputBalance), Is<ValueTimerScaler>, u"Balance", u"Adjust Pan",
     kNotMapped, 0, false},
    {"width", MixIn(1, 2, kInputWidth), Is<ValueTimerScaler>, u"Width", u"Adjust Pan", kNotMapped,
     0, false},
    {"bal/width pref", MixIn(1, 2, kInputBalanceWidthPref), Is<ValueTimer>, u"BalWidthPref",
     u"Set Balance/Width Preference", kNotMapped, 0, false},
    {"displayed pan", MixIn(1, 3, kChannelDisplayedPan), Is<ValuePanLegacy>, nullptr,
     u"Adjust Pan", MakeSurfaceAddress(1, 0x10, 1, 3), 64, false},
    {"displayed fader", MixIn(1, 3, kChannelDisplayedFader), Is<ValueLegacyFader>, nullptr,
     u"Move Fader", MakeSurfaceAddress(1, 0x80, 1, 3), 0, false},
    {"post meter", MixIn(1, 3, kPostFaderLevelMeter), Is<ValueLegacyLevelMeter>, nullptr, nullptr,
     kNotMapped, 0, false},
    {"bus assign", Bus(2, kBusAssign), Is<ValueLegacyBusAssign>, u"BusAssign", u"Set Bus Assign",
     MakeSurfaceAddress(2, 1, 2, 0), 0, false},
    {"bus mute", Bus(2, kBusMute), Is<ValueTimer>, u"BusMute", u"Set Bus Mute",
     MakeSurfaceAddress(2, 2, 2, 0), 0, false},
    {"bus fader", Bus(2, kBusFader), Is<ValueLegacyFader>, u"BusFader", u"Move Bus Fader",
     MakeSurfaceAddress(2, 4, 2, 0), 0, false},
    {"bus meter R", Bus(2, kBusLevelMeterR), Is<ValueLegacyLevelMeter>, nullptr, nullptr,
     kNotMapped, 0, false},
    {"bus name", Bus(2, kBusName), Is<ValueStringGetFromHW>, u"BusName", u"Edit Bus Name",
     kNotMapped, 0, true},
    {"bus default name", Bus(2, kBusNameDefault), Is<ValueStringGetFromHW>, nullptr, nullptr,
     kNotMapped, 0, true},
    {"bus output name", Bus(2, kBusOutputName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     kNotMapped, 0, true},
    {"output name", Out(5, 0, kOutputName), Is<ValueStringGetFromHW>, nullptr, nullptr, kNotMapped,
     0, true},
    {"output category", Out(5, 0, kOutputCategoryName), Is<ValueStringGetFromHW>, nullptr, nullptr,
     kNotMapped, 0, true},
    {"output id name", Out(5, 0, kOutputIDName), Is<Value>, nullptr, nullptr, kNotMapped, 0, true},
    {"output assign", Out(5, 0, kOutputAssignID), Is<ValueSimpleConst>, nullptr, nullptr,
     kNotMapped, 0, false},
    {"talkback output", Out(5, kMaster, kTalkbackOutput), Is<ValueTimer>, u"TBOutput",
     u"Enable Talkback Output", kNotMapped, 0, false},
    {"listenback output", Out(5, kMaster, kListenbackOutput), Is<ValueTimer>, u"LBOutput",
     u"Enable Listenback Output", kNotMapped, 0, false},
    {"host input", Host(6), Is<ValueString>, nullptr, nullptr, kNotMapped, 0, false},
    {"active bus", Dev(kActiveBus), Is<Value>, nullptr, nullptr, kNotMapped, 0, false},
    {"peak hold", Dev(kPeakHoldTime), Is<Value>, nullptr, nullptr, kNotMapped, 0, false},
    {"sample rate", Dev(kSampleRate), Is<Value>, nullptr, nullptr, kNotMapped, 0, false},
    {"talkback input", Talk(kTalkbackInput), Is<ValueTimer>, u"TBInput", u"Set Talkback Input",
     kNotMapped, 0, false},
    {"listenback input", Talk(kListenbackInput), Is<ValueTimer>, u"LBInput",
     u"Set Listenback Input", kNotMapped, 0, false},
    {"talkback att", Talk(kTalkbackAttLevel), Is<ValueTimerScaler>, u"TBAttLevel",
     u"Set Talkback Att. Level", kNotMapped, 128, false},
    {"listenback att", Talk(kListenbackAttLevel), Is<ValueTimerScaler>, u"LBAttLevel",
     u"Set Listenback Att. Level", kNotMapped, 128, false},
    {"talkback enable", Talk(kTalkbackEnable), Is<ValueTimer>, nullptr, nullptr,
     MakeSurfaceAddress(2, 0x80, 0, 0), 0, false},
    {"listenback enable", Talk(kListenbackEnable), Is<ValueTimer>, nullptr, nullptr,
     MakeSurfaceAddress(2, 0x100, 0, 0), 0, false},
    {"talkback link", Talk(kTalkbackLink), Is<ValueTimer>, u"TBLink", nullptr,
     MakeSurfaceAddress(2, 0x200, 0, 0), 0, false},
    {"scope left", Dev(kScopeLHostInID), Is<ValuePreemptive>, u"ScopeLHostInID",
     u"Set Scope Input", kNotMapped, 0, false},
    {"scope right", Dev(kScopeRHostInID), Is<ValuePreemptive>, u"ScopeRHostInID",
     u"Set Scope Input", kNotMapped, 0, false},
};

}  // namespace

TEST_F(DeviceLegacyTable, RepresentativeRowsHaveTheirClassKeyUndoNameAndAddress) {
  TestLegacy device(2, 6, 4, 8, 8, {{3, 0x3FF}});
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

TEST_F(DeviceLegacyTable, RangesAndStartingValues) {
  TestLegacy device(2, 6, 4, 8, 8);
  Value* att = device.GetDeviceValue(kTalkbackAttLevel);
  ASSERT_NE(att, nullptr);
  EXPECT_EQ(att->GetMinimum(), 1.0f);
  EXPECT_EQ(att->GetMaximum(), 128.0f);
  EXPECT_EQ(att->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(att->PositionFromValue(128.0f), 1.0f);
  for (uint32_t p : {uint32_t(kInputPan), uint32_t(kInputBalance), uint32_t(kInputWidth)}) {
    Value* pan = device.GetBusInputValue(0, 0, p);
    EXPECT_EQ(pan->GetMinimum(), 0.0f) << p;
    EXPECT_EQ(pan->GetMaximum(), 128.0f) << p;
    EXPECT_FLOAT_EQ(pan->PositionFromValue(64.0f), 0.5f) << p;
  }
  EXPECT_EQ(device.GetBusInputValue(0, 0, kInputFader)->GetValue(), 32768.0f);
  EXPECT_EQ(device.GetBusValue(0, kMix, kBusAssign)->GetValue(), -1.0f);
  // The constants are no modification of the configuration.
  EXPECT_EQ(device.ChangeCount(), 0u);
}

// An odd channel shares its even partner's stereo switch, and an odd mix
// input its partner's balance, width and preference; the rest is its own.
TEST_F(DeviceLegacyTable, OddChannelsShareTheirPartnersPairValues) {
  TestLegacy device(2, 6, 4, 8, 0);
  ASSERT_NE(device.GetInputValue(2, 0, kInputIsStereoPair), nullptr);
  EXPECT_EQ(device.GetInputValue(3, 0, kInputIsStereoPair), device.GetInputValue(2, 0, kInputIsStereoPair));
  EXPECT_NE(device.GetInputValue(5, 0, kInputIsStereoPair), device.GetInputValue(3, 0, kInputIsStereoPair));
  EXPECT_NE(device.GetInputValue(3, 0, kInputLongName), device.GetInputValue(2, 0, kInputLongName));
  for (uint32_t p = kInputSolo; p <= kPostFaderLevelMeter; ++p) {
    SCOPED_TRACE(p);
    Value* odd = device.GetBusInputValue(1, 3, p);
    Value* even = device.GetBusInputValue(1, 2, p);
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(even, nullptr);
    if (p >= kInputBalance && p <= kInputBalanceWidthPref) {
      EXPECT_EQ(odd, even);
      EXPECT_EQ(odd->GetParamID(), MixIn(1, 2, p));
    } else {
      EXPECT_NE(odd, even);
      EXPECT_EQ(odd->GetParamID(), MixIn(1, 3, p));
    }
  }
}

TEST_F(DeviceLegacyTable, LookupsOutsideTheTableAnswerNothing) {
  TestLegacy device(2, 6, 4, 8, 8, {{0, 0x3FF}});
  struct Miss {
    const char* fWhat;
    Value* fValue;
  } misses[] = {
      {"input past count", device.GetInputValue(6, 0, kInputLongName)},
      {"input section 1", device.GetInputValue(0, 1, kInputLongName)},
      {"input 22", device.GetInputValue(0, 0, 22)},
      {"input 30", device.GetInputValue(0, 0, 30)},
      {"input 14 (model only)", device.GetInputValue(0, 0, 14)},
      {"input 29 (model only)", device.GetInputValue(0, 0, 29)},
      {"no trim without feature 4", device.GetInputValue(1, 0, kInputTrim)},
      {"bus past count", device.GetBusValue(4, 0, kBusFader)},
      {"bus rms meter", device.GetBusValue(1, 0, kBusLevelMeterLRms)},
      {"bus 7", device.GetBusValue(1, 0, 7)},
      {"bus 11", device.GetBusValue(1, 0, 11)},
      {"bus section 1", device.GetBusValue(1, 1, kReverbSend)},
      {"mix input past inputs", device.GetBusInputValue(0, 6, kInputFader)},
      {"mix input past buses", device.GetBusInputValue(4, 0, kInputFader)},
      {"mix input rms", device.GetBusInputValue(0, 0, kPostFaderLevelMeterRms)},
      {"mix input 12 (model only)", device.GetBusInputValue(0, 0, 12)},
      {"output long name", device.GetOutputValue(0, 0, kOutputLongName)},
      {"output level (model only)", device.GetOutputValue(0, 0, kOutputLevel)},
      {"output past count", device.GetOutputValue(8, 0, kOutputName)},
      {"output master enable", device.GetOutputValue(0, kMaster, kMasterFaderEnable)},
      {"output section 12", device.GetOutputValue(0, 12, 2)},
      {"host past count", device.GetHostInputValue(8, 0, 2)},
      {"host parameter 1", device.GetHostInputValue(0, 0, 1)},
      {"host section 1", device.GetHostInputValue(0, 1, 2)},
      {"device 2", device.GetDeviceValue(kActiveIOID)},
      {"device 4 (model only)", device.GetDeviceValue(kHWFollowsConsole)},
      {"device 7 (model only)", device.GetDeviceValue(kInputPrePost)},
      {"device 10 (card only)", device.GetDeviceValue(10)},
      {"device 29", device.GetDeviceValue(29)},
      {"device 0", device.GetDeviceValue(0)},
      {"reverb", device.GetReverbValue(0, 1)},
      {"checked host", device.GetValueChecked(kHostInputProperty, 8, 0, 2)},
  };
  for (const Miss& miss : misses) EXPECT_EQ(miss.fValue, nullptr) << miss.fWhat;
  EXPECT_NE(device.GetValueChecked(kHostInputProperty, 7, 0, 2), nullptr);
}

TEST_F(DeviceLegacyTable, TalkbackAndDeviceKindsShareTheDeviceTable) {
  TestLegacy device(2, 2, 4, 2, 0);
  Value* att = device.GetValueByID(Talk(kTalkbackAttLevel));
  ASSERT_NE(att, nullptr);
  EXPECT_EQ(device.GetValueByID(Dev(kTalkbackAttLevel)), att);
  EXPECT_EQ(device.GetDeviceValue(kTalkbackAttLevel), att);
  EXPECT_EQ(att->GetParamID(), Talk(kTalkbackAttLevel));
  EXPECT_EQ(device.GetValueByID(Talk(kSampleRate)), device.GetDeviceValue(kSampleRate));
}

// The builder asks the features in its order, once per channel each, and
// creates exactly the Values whose feature is present.
TEST_F(DeviceLegacyTable, FeaturesDecideTheOptionalInputValues) {
  TestLegacy device(2, 3, 1, 2, 0, {{0, 2 | 4}, {1, 8 | 16 | 32}, {2, 64 | 128 | 512}});
  const std::vector<uint32_t> order = {2, 64, 128, 4, 8, 16, 32, 512};
  ASSERT_EQ(device.fQuestions.size(), 3 * order.size());
  for (size_t n = 0; n < device.fQuestions.size(); ++n)
    EXPECT_EQ(device.fQuestions[n], order[n % order.size()]) << n;
  EXPECT_EQ(device.fTrimsMade, 1);

  struct Row {
    uint32_t fParameter;
    uint32_t fChannelWithIt;
  } rows[] = {{1, 0},  {kInputTrim, 0},  {kInputPhaseInv, 1}, {kInputBoost, 1},
              {kInputP4M10Level, 1}, {kInputPad, 2}, {kPhantom, 2}, {kInstrumentMode, 2}};
  for (const Row& row : rows)
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_EQ(device.GetInputValue(c, 0, row.fParameter) != nullptr, c == row.fChannelWithIt)
          << "parameter " << row.fParameter << " channel " << c;
}

TEST_F(DeviceLegacyTable, AnswersOfTheTable) {
  TestLegacy device(2, 2, 4, 2, 0);
  for (int code = -1; code < 20; ++code) EXPECT_EQ(device.Supports(code), code == 8 || code == 16) << code;
  EXPECT_EQ(device.FeatureMask(), 0u);
  EXPECT_TRUE(device.EnablesDeviceMenuCommands());
  EXPECT_EQ(device.HostInputCount(), 0u);
  // The pan view centres widths where code 16 is supported.
  Value* pan = device.GetBusInputValue(0, 0, kChannelDisplayedPan);
  pan->SetFromHardware(100.0f, ValuePanLegacy::kWidthMode);
  EXPECT_EQ(pan->GetDefault(), 64.0f);
}

// The mixes of types 10, 11 and 19 follow the core device's output strips:
// none without a core device, one per shown strip with it; every other type
// has 4 whatever the core device shows.
TEST_F(DeviceLegacyTable, MixCountAndBusMappingByType) {
  for (int32_t type : {10, 11, 19}) {
    SCOPED_TRACE(type);
    TestLegacy device(type, 4, 16, 32, 0);
    EXPECT_EQ(device.MixCount(), 0u);
    EXPECT_EQ(device.BusToMix(3), 0u);
    EXPECT_EQ(device.MixToBus(1), Device::kNone);
    // The lookups keep the table's own bus count.
    EXPECT_NE(device.GetBusValue(15, 0, kBusFader), nullptr);

    CallLog log;
    RecordingCoreDevice core(&log);
    core.Lay(4, 32);
    core.fOutputs.JoinPair(core.fOutputs.StripOfChannel(0));  // outputs 0-1 one strip
    core.fOutputs.Refresh();
    device.SetCoreDevice(&core);
    EXPECT_EQ(device.MixCount(), 31u);
    EXPECT_EQ(device.BusToMix(0), 0u);  // first channel 0
    EXPECT_EQ(device.BusToMix(1), 1u);  // channel 2
    EXPECT_EQ(device.BusToMix(2), 1u);  // channel 3
    EXPECT_EQ(device.BusToMix(3), 2u);  // channel 4
    EXPECT_EQ(device.BusToMix(31), 0u);  // past the strips
    EXPECT_EQ(device.MixToBus(0), 0u);
    EXPECT_EQ(device.MixToBus(2), 3u);  // channel 4 is the fourth strip
    EXPECT_EQ(device.GetBusValueForBus(3, 0, kBusFader), device.GetBusValue(2, 0, kBusFader));
    EXPECT_EQ(device.GetBusInputValueForBus(3, 1, kInputFader),
              device.GetBusInputValue(2, 1, kInputFader));
    device.SetCoreDevice(nullptr);
  }
  for (int32_t type : {2, 3, 4, 6, 7, 8, 9, 21}) {
    SCOPED_TRACE(type);
    TestLegacy device(type, 4, 4, 8, 0);
    EXPECT_EQ(device.MixCount(), 4u);
    CallLog log;
    RecordingCoreDevice core(&log);
    core.Lay(4, 2);
    device.SetCoreDevice(&core);
    EXPECT_EQ(device.MixCount(), 4u);
    EXPECT_EQ(device.BusToMix(3), 3u);
    EXPECT_EQ(device.MixToBus(3), 3u);
    EXPECT_EQ(device.GetBusValueForBus(3, 0, kBusFader), device.GetBusValue(3, 0, kBusFader));
    device.SetCoreDevice(nullptr);
  }
}

namespace {

struct AssignCase {
  int32_t fType;
  bool fConstantBus;          // else a ValueLegacyBusAssign, or nothing
  bool fHasBusAssign;
  float fBus[3];              // buses 0..2
  bool fOutputHasValue;
  float fOutput[5];           // outputs 0..4
};

const AssignCase kAssigns[] = {
    {2, false, true, {}, true, {1, 1, 2, 2, 3}},
    {3, false, true, {}, true, {1, 1, 2, 2, 3}},
    {4, false, true, {}, true, {1, 1, 2, 2, 3}},
    {7, false, true, {}, true, {1, 1, 2, 2, 3}},
    {8, false, true, {}, true, {1, 1, 2, 2, 3}},
    {9, false, true, {}, true, {1, 1, 2, 2, 3}},
    {6, true, true, {1, 2, 3}, true, {1, 1, 2, 2, 3}},
    {10, true, true, {1, 2, 3}, true, {1, 1, 2, 2, 3}},
    {11, true, true, {1, 2, 3}, true, {1, 1, 2, 2, 3}},
    {21, true, true, {1, 2, 3}, true, {1, 1, 2, 2, 3}},
    {19, true, true, {0, 2, 4}, true, {0, 0, 2, 2, 4}},
    {12, false, false, {}, false, {}},
    {0, false, false, {}, false, {}},
};

}  // namespace

TEST_F(DeviceLegacyTable, BusAndOutputAssignmentsDependOnTheType) {
  for (const AssignCase& c : kAssigns) {
    SCOPED_TRACE(c.fType);
    TestLegacy device(c.fType, 2, 3, 5, 0);
    for (uint32_t b = 0; b < 3; ++b) {
      Value* assign = device.GetBusValue(b, 0, kBusAssign);
      ASSERT_EQ(assign != nullptr, c.fHasBusAssign);
      if (!assign) continue;
      EXPECT_EQ(assign->GetSurfaceAddress(), MakeSurfaceAddress(2, 1, int(b), 0));
      if (c.fConstantBus) {
        EXPECT_TRUE(Is<ValueSimpleConst>(assign));
        EXPECT_EQ(assign->GetValue(), c.fBus[b]);
        EXPECT_TRUE(assign->IsValid());
        EXPECT_FALSE(assign->IsStored());
      } else {
        EXPECT_TRUE(Is<ValueLegacyBusAssign>(assign));
        EXPECT_TRUE(assign->IsStored());
      }
    }
    for (uint32_t o = 0; o < 5; ++o) {
      Value* assign = device.GetOutputValue(o, 0, kOutputAssignID);
      ASSERT_TRUE(Is<ValueSimpleConst>(assign));
      EXPECT_EQ(assign->IsValid(), c.fOutputHasValue);
      if (c.fOutputHasValue) {
        EXPECT_EQ(assign->GetValue(), c.fOutput[o]) << o;
      }
    }
  }
}

// A constant assignment stays what the table made it, whatever a control,
// the hardware or a loaded configuration says.
TEST_F(DeviceLegacyTable, ConstantAssignmentsCannotBeMoved) {
  CallLog log;
  RecordingCoreDevice core(&log);
  TestLegacy device(19, 2, 3, 4, 0);
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  Value* bus = device.GetBusValue(2, 0, kBusAssign);
  bus->SetFromControl(0.0f, 0, nullptr);
  bus->SetFromHardware(7.0f);
  EXPECT_EQ(bus->GetValue(), 4.0f);
  Value* output = device.GetOutputValue(3, 0, kOutputAssignID);
  output->SetFromHardware(9.0f);
  EXPECT_EQ(output->GetValue(), 2.0f);
  EXPECT_TRUE(Only(log, "core:set").empty());
  device.SetCoreDevice(nullptr);
}

TEST_F(DeviceLegacyTable, StripLookupsResolveThroughTheCoreDevice) {
  TestLegacy device(2, 6, 4, 8, 0);
  EXPECT_EQ(device.GetInputStripValue(0, 0, kInputLongName, 0), nullptr);
  EXPECT_EQ(device.GetOutputStripValue(0, 0, kOutputName, 0), nullptr);
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(6, 8, {2});  // inputs 2-3 one strip
  device.SetCoreDevice(&core);
  EXPECT_EQ(device.GetInputStripValue(2, 0, kInputLongName, 0), device.GetInputValue(2, 0, kInputLongName));
  EXPECT_EQ(device.GetInputStripValue(2, 0, kInputLongName, 1), device.GetInputValue(3, 0, kInputLongName));
  EXPECT_EQ(device.GetInputStripValue(3, 0, kInputLongName, 0), device.GetInputValue(4, 0, kInputLongName));
  EXPECT_EQ(device.GetInputStripValue(2, 0, kInputLongName, 2), nullptr);
  EXPECT_EQ(device.GetInputStripValue(9, 0, kInputLongName, 0), nullptr);
  EXPECT_EQ(device.GetBusInputStripValue(1, 2, kInputMute, 1), device.GetBusInputValue(1, 3, kInputMute));
  EXPECT_EQ(device.GetBusInputStripValueForBus(1, 2, kInputMute, 0),
            device.GetBusInputValue(1, 2, kInputMute));
  EXPECT_EQ(device.GetOutputStripValue(3, 0, kOutputName, 1), device.GetOutputValue(4, 0, kOutputName));
  EXPECT_EQ(device.GetOutputStripValue(3, 0, kOutputName, 2), nullptr);
  device.SetCoreDevice(nullptr);
}

// The Device gangs on the legacy table: a trim set to 0 dB with flag 1
// reaches every trim, any other trim value stays on its channel; a pan with
// flag 2 mirrors around 64 on the partner input.
TEST_F(DeviceLegacyTable, GangsReachTheTablesValues) {
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(4, 8);
  TestLegacy device(2, 4, 4, 8, 0, {{0, 4}, {1, 4}, {2, 4}, {3, 4}});
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  for (uint32_t c = 0; c < 4; ++c) device.GetInputValue(c, 0, kInputTrim)->SetFromHardware(9.0f);

  device.GetInputValue(1, 0, kInputTrim)->SetFromControl(0.5f, Value::kGangAll, nullptr);
  for (uint32_t c = 0; c < 4; ++c)
    EXPECT_EQ(device.GetInputValue(c, 0, kInputTrim)->GetValue(), c == 1 ? 10.0f : 9.0f) << c;
  device.GetInputValue(1, 0, kInputTrim)->SetFromControl(0.0f, Value::kGangAll, nullptr);
  for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(device.GetInputValue(c, 0, kInputTrim)->GetValue(), 0.0f) << c;

  device.GetBusInputValue(2, 0, kInputPan)->SetFromControl(0.75f, Value::kGangPartner, nullptr);
  EXPECT_EQ(device.GetBusInputValue(2, 0, kInputPan)->GetValue(), 96.0f);
  EXPECT_EQ(device.GetBusInputValue(2, 1, kInputPan)->GetValue(), 32.0f);
  EXPECT_EQ(device.GetBusInputValue(1, 1, kInputPan)->GetValue(), 0.0f);
  device.SetCoreDevice(nullptr);
}

// A mix copied and pasted on the legacy table carries its inputs' faders
// and the bus fader and mute inside one burst; the absent reverb sends are
// skipped.
TEST_F(DeviceLegacyTable, CopyAndPasteAMix) {
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(4, 8);
  TestLegacy device(2, 4, 4, 8, 0);
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  device.GetBusInputValue(1, 3, kInputFader)->SetFromHardware(8192.0f);
  device.GetBusValue(1, 0, kBusMute)->SetFromHardware(1.0f);
  device.CopyMix(1);
  log.clear();
  device.PasteMix(2);
  EXPECT_EQ(device.GetBusInputValue(2, 3, kInputFader)->GetValue(), 8192.0f);
  EXPECT_EQ(device.GetBusValue(2, 0, kBusMute)->GetValue(), 1.0f);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "core:begin");
  EXPECT_EQ(log.back(), "core:commit");
  device.SetCoreDevice(nullptr);
}

// The host-input texts exist only up to the model's count; the walk of the
// table stops there too.
TEST_F(DeviceLegacyTable, HostInputTexts) {
  TestLegacy device(9, 2, 1, 2, 3);
  for (uint32_t h = 0; h < 3; ++h) {
    Value* text = device.GetHostInputValue(h, 0, 2);
    ASSERT_TRUE(Is<ValueString>(text)) << h;
    EXPECT_EQ(text->GetKind(), Value::kTextKind);
    EXPECT_EQ(text->GetParamID(), Host(h));
    EXPECT_EQ(device.GetValue(kHostInputProperty, h, 0, 2), text);
  }
  EXPECT_EQ(device.GetHostInputValue(3, 0, 2), nullptr);
  EXPECT_EQ(device.HostInputCount(), 3u);
}
