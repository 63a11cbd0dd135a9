// The effects-mixer interface models: channel counts, feature answers and
// the Values they produce, trim ranges, rate rules, monitor configurations,
// meters and the fixed bus assignments of the type-22 model.
#include <gtest/gtest.h>

#include <memory>

#include "framework/items/DoubleItem.h"
#include "mixer/model/fx/ValueSimpleConst.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/models/DevicePlenn16.h"
#include "mixer/model/models/DeviceTavrikmk3Hybrid.h"
#include "mixer/model/models/DeviceVavaraZo3.h"
#include "mixer/model/models/DeviceVuvuzara3Hybrid.h"
#include "mixer/model/models/DeviceZudovaDu3Hybrid.h"
#include "mixer/model/tests/ModelTestSupport.h"

using namespace model_test;

namespace {

class FXModels : public ::testing::Test {
 protected:
  void SetUp() override { UseLocalizedWords(); }
  static std::unique_ptr<DeviceFX> Make(int32_t type) {
    return CreateDeviceFX(TestDevice::MakeInfo(type));
  }
};

// The counts as the lookups see them: the last channel answers, the next
// does not.
uint32_t CountInputs(Device& d) {
  uint32_t n = 0;
  while (d.GetInputValue(n, kInput, kInputPhaseInv)) ++n;
  return n;
}
uint32_t CountMixes(Device& d) {
  uint32_t n = 0;
  while (d.GetBusValue(n, kMix, kBusFader)) ++n;
  return n;
}
uint32_t CountOutputs(Device& d) {
  uint32_t n = 0;
  while (d.GetOutputValue(n, kOutput, kOutputFader)) ++n;
  return n;
}

struct ModelCase {
  int32_t fType;
  const char* fClass;
  uint32_t fInputs;
  uint32_t fMixes;
  uint32_t fOutputs;
  uint32_t fMask;
};

const ModelCase kModels[] = {
    {12, "DeviceTavrikmk3", 28, 8, 30, 0x7005},
    {18, "DeviceTavrikmk3Hybrid", 28, 8, 30, 0x70C5},
    {24, "DeviceTavrikmk3Hybrid", 28, 8, 30, 0x70C5},
    {13, "DeviceVuvuzara3", 28, 8, 32, 0x7005},
    {20, "DeviceVuvuzara3Hybrid", 28, 8, 32, 0x70C5},
    {14, "DeviceZudovaDu3", 10, 8, 14, 0x7004},
    {16, "DeviceZudovaDu3Hybrid", 10, 8, 14, 0x70C4},
    {15, "DeviceVavaraZo3", 28, 8, 30, 0x7065},
    {22, "DevicePlenn16", 16, 8, 14, 0x70C4},
};

bool IsClass(Device* d, const char* name) {
  const std::string n = name;
  if (n == "DeviceTavrikmk3") return typeid(*d) == typeid(DeviceTavrikmk3);
  if (n == "DeviceTavrikmk3Hybrid") return typeid(*d) == typeid(DeviceTavrikmk3Hybrid);
  if (n == "DeviceVuvuzara3") return typeid(*d) == typeid(DeviceVuvuzara3);
  if (n == "DeviceVuvuzara3Hybrid") return typeid(*d) == typeid(DeviceVuvuzara3Hybrid);
  if (n == "DeviceZudovaDu3") return typeid(*d) == typeid(DeviceZudovaDu3);
  if (n == "DeviceZudovaDu3Hybrid") return typeid(*d) == typeid(DeviceZudovaDu3Hybrid);
  if (n == "DeviceVavaraZo3") return typeid(*d) == typeid(DeviceVavaraZo3);
  if (n == "DevicePlenn16") return typeid(*d) == typeid(DevicePlenn16);
  return false;
}

}  // namespace

TEST_F(FXModels, EachTypeGetsItsModelWithItsCounts) {
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.fType);
    auto device = Make(m.fType);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(IsClass(device.get(), m.fClass)) << m.fClass;
    EXPECT_EQ(CountInputs(*device), m.fInputs);
    EXPECT_EQ(CountMixes(*device), m.fMixes);
    EXPECT_EQ(CountOutputs(*device), m.fOutputs);
    EXPECT_EQ(device->DeviceType(), m.fType);
    // Mix inputs exist for every input of every mix.
    EXPECT_NE(device->GetBusInputValue(m.fMixes - 1, m.fInputs - 1, kInputFader), nullptr);
    EXPECT_EQ(device->GetBusInputValue(m.fMixes - 1, m.fInputs, kInputFader), nullptr);
  }
  for (int32_t type : {0, 2, 7, 9, 17, 19, 21, 23, 25}) EXPECT_EQ(Make(type), nullptr) << type;
}

// The mask is the union of the channels' answers for the bits it covers.
TEST_F(FXModels, FeatureMaskSummarisesTheChannelAnswers) {
  constexpr uint32_t kMaskBits[] = {1, 4, 0x20, 0x40, 0x80, 0x1000, 0x2000, 0x4000};
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.fType);
    auto device = Make(m.fType);
    uint32_t mask = 0;
    for (uint32_t c = 0; c < m.fInputs; ++c)
      for (uint32_t bit : kMaskBits)
        if (device->ChannelHasFeature(c, bit)) mask |= bit;
    EXPECT_EQ(mask, m.fMask);
    EXPECT_EQ(device->FeatureMask(), m.fMask);
  }
}

namespace {

// One row of the feature table: the model, a channel range and the exact
// set of single bits it answers true for.
struct FeatureCase {
  int32_t fType;
  uint32_t fFirst;
  uint32_t fLast;
  uint32_t fBits;
};

constexpr uint32_t kLine = 0x4 | 0x100 | 0x1000 | 0x2000 | 0x4000;
constexpr uint32_t kHybridMic = 0x40 | 0x80 | 0x400 | 0x800;

const FeatureCase kFeatures[] = {
    {12, 0, 1, 0x1 | kLine},
    {12, 2, 27, kLine},
    {18, 0, 1, 0x1 | kHybridMic | kLine},
    {18, 2, 27, kLine},
    {13, 0, 7, 0x1 | (kLine & ~0x4u)},
    {13, 8, 27, kLine},
    {20, 0, 7, 0x1 | 0x200 | kHybridMic | kLine},
    {20, 8, 27, kLine},
    {14, 0, 9, kLine},
    {16, 0, 1, 0x200 | kHybridMic | kLine},
    {16, 2, 9, kLine},
    {22, 0, 1, 0x200 | kHybridMic | kLine},
    {22, 2, 15, kLine},
    {15, 0, 3, 0x1 | 0x40 | kLine},
    {15, 4, 7, 0x20 | kLine},
    {15, 8, 27, kLine},
};

}  // namespace

TEST_F(FXModels, ChannelFeaturesPerModel) {
  for (const FeatureCase& f : kFeatures) {
    auto device = Make(f.fType);
    for (uint32_t c = f.fFirst; c <= f.fLast; ++c)
      for (uint32_t bit = 1; bit != 0x10000; bit <<= 1)
        EXPECT_EQ(device->ChannelHasFeature(c, bit), (f.fBits & bit) != 0)
            << "type " << f.fType << " channel " << c << " bit 0x" << std::hex << bit;
  }
}

// The optional input Values follow the feature answers.
TEST_F(FXModels, OptionalInputValuesFollowTheFeatures) {
  auto vuvuzara = Make(13);
  auto hybrid = Make(20);
  for (uint32_t c = 0; c < 8; ++c) {
    EXPECT_EQ(vuvuzara->GetInputValue(c, kInput, kInputTrim), nullptr) << c;
    EXPECT_NE(vuvuzara->GetInputValue(c, kInput, kLimit), nullptr) << c;
    Value* trim = hybrid->GetInputValue(c, kInput, kInputTrim);
    ASSERT_NE(trim, nullptr) << c;
    EXPECT_EQ(trim->GetMinimum(), 0.0f);
    EXPECT_EQ(trim->GetMaximum(), 53.0f);
  }
  EXPECT_NE(vuvuzara->GetInputValue(8, kInput, kInputTrim), nullptr);
  EXPECT_EQ(vuvuzara->GetInputValue(8, kInput, kLimit), nullptr);

  auto tavrik = Make(12);
  for (int32_t type : {18, 24}) {
    auto tavrikHybrid = Make(type);
    for (uint32_t c : {0u, 1u}) {
      EXPECT_EQ(tavrik->GetInputValue(c, kInput, kInputPad), nullptr);
      EXPECT_EQ(tavrik->GetInputValue(c, kInput, kPhantom), nullptr);
      EXPECT_NE(tavrikHybrid->GetInputValue(c, kInput, kInputPad), nullptr);
      EXPECT_NE(tavrikHybrid->GetInputValue(c, kInput, kPhantom), nullptr);
    }
    EXPECT_EQ(tavrikHybrid->GetInputValue(2, kInput, kInputPad), nullptr);
    // Bit 0x200 is not one of this hybrid's: no instrument trim.
    EXPECT_EQ(tavrikHybrid->GetInputValue(0, kInput, kInstrumentTrim), nullptr);
  }

  auto vavara = Make(15);
  for (uint32_t c = 0; c < 8; ++c) {
    const bool low = c < 4;
    EXPECT_EQ(vavara->GetInputValue(c, kInput, kInputP4M10Level) != nullptr, !low) << c;
    EXPECT_EQ(vavara->GetInputValue(c, kInput, kInputPad) != nullptr, low) << c;
    EXPECT_EQ(vavara->GetInputValue(c, kInput, kLimit) != nullptr, low) << c;
  }
}

namespace {

struct TrimCase {
  int32_t fType;
  uint32_t fChannel;
  bool fInstrument;
  float fMinimum;
  float fMaximum;
};

const TrimCase kTrims[] = {
    {12, 0, false, 0, 53},  {12, 1, true, 0, 53},    {12, 2, false, -96, 22},
    {12, 9, false, -96, 22}, {12, 10, false, 0, 12}, {18, 1, false, 0, 53},
    {13, 0, false, -96, 22}, {13, 7, false, -96, 22}, {13, 8, false, 0, 12},
    {20, 0, false, 0, 53},  {20, 7, true, 0, 53},    {20, 8, false, 0, 12},
    {14, 0, false, 0, 24},  {14, 1, true, 0, 24},    {14, 2, false, -96, 22},
    {14, 7, false, -96, 22}, {14, 8, false, 0, 12},
    {16, 0, false, 0, 60},  {16, 0, true, 0, 32},    {16, 1, true, 0, 32},
    {16, 2, true, -96, 22}, {16, 8, false, 0, 12},
    {15, 0, false, 0, 53},  {15, 3, false, 0, 53},   {15, 4, false, 0, 12},
    {15, 27, false, 0, 12},
    {22, 1, false, 0, 53},  {22, 2, false, 0, 22},   {22, 3, true, 0, 22},
    {22, 4, false, -96, 22}, {22, 7, false, -96, 22}, {22, 8, false, 0, 12},
};

}  // namespace

TEST_F(FXModels, TrimRanges) {
  for (const TrimCase& t : kTrims) {
    auto device = Make(t.fType);
    float minimum = 1.0f;
    float maximum = -1.0f;
    device->GetTrimRange(t.fChannel, &minimum, &maximum, t.fInstrument);
    EXPECT_EQ(minimum, t.fMinimum) << "type " << t.fType << " channel " << t.fChannel;
    EXPECT_EQ(maximum, t.fMaximum) << "type " << t.fType << " channel " << t.fChannel;
  }
  // The instrument trim Value takes the instrument range.
  auto zudova = Make(16);
  Value* instrument = zudova->GetInputValue(0, kInput, kInstrumentTrim);
  ASSERT_NE(instrument, nullptr);
  EXPECT_EQ(instrument->GetMaximum(), 32.0f);
  EXPECT_EQ(zudova->GetInputValue(0, kInput, kInputTrim)->GetMaximum(), 60.0f);
}

TEST_F(FXModels, SupportsAndFeaturesAvailableAtTheRate) {
  auto plenn = Make(22);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(plenn->Supports(n), n == 7) << n;

  // Each model's answers for features 0, 1, 4, 5 and 2 at a rate.
  struct RateCase {
    int32_t fType;
    float fRate;
    bool f0, f1, f4, f5;
  } cases[] = {
      {12, 48000, true, true, true, true},     {12, 96000, true, true, false, true},
      {12, 192000, false, false, false, false}, {18, 176400, false, false, false, false},
      {13, 88200, true, true, false, false},   {20, 44100, true, true, true, true},
      {13, 192000, false, false, false, false},
      {14, 192000, true, true, false, false},  {16, 96000, true, true, false, true},
      {15, 96000, true, true, false, false},   {15, 48000, true, true, true, true},
      {22, 192000, true, true, false, true},   {22, 96000, true, true, false, true},
  };
  for (const RateCase& r : cases) {
    SCOPED_TRACE(testing::Message() << "type " << r.fType << " rate " << r.fRate);
    auto device = Make(r.fType);
    device->GetDeviceValue(kSampleRate)->SetFromHardware(r.fRate);
    EXPECT_EQ(device->FeatureAvailableNow(0), r.f0);
    EXPECT_EQ(device->FeatureAvailableNow(1), r.f1);
    EXPECT_EQ(device->FeatureAvailableNow(4), r.f4);
    EXPECT_EQ(device->FeatureAvailableNow(5), r.f5);
    EXPECT_FALSE(device->FeatureAvailableNow(2));
    EXPECT_FALSE(device->FeatureAvailableNow(6));
    // What the pages and analysis windows ask: the same rate rules, and the
    // model's features elsewhere.
    EXPECT_EQ(device->SupportsFeatureAtRate(0), r.f0);
    EXPECT_EQ(device->SupportsFeatureAtRate(1), r.f1);
    EXPECT_EQ(device->SupportsFeatureAtRate(4), r.f4);
    EXPECT_EQ(device->SupportsFeatureAtRate(5), r.f5);
    for (int n : {2, 3, 6, 7, 8, 9}) EXPECT_EQ(device->SupportsFeatureAtRate(n), device->Supports(n)) << n;
  }
  // No analysis at 176.4 kHz on the Tavrikmk3; without a rate, none either.
  auto tavrik = Make(12);
  tavrik->GetDeviceValue(kSampleRate)->SetFromHardware(176400);
  EXPECT_FALSE(tavrik->SupportsFeatureAtRate(5));
  tavrik->GetDeviceValue(kSampleRate)->SetFromHardware(88200);
  EXPECT_TRUE(tavrik->SupportsFeatureAtRate(5));
}

TEST_F(FXModels, MonitorConfigurations) {
  auto outputsOf = [](Device& d, int configuration) {
    std::vector<uint32_t> outputs;
    for (uint32_t o = 0; o < 32; ++o)
      if (d.IsMonitorConfigurationOutput(configuration, o)) outputs.push_back(o);
    return outputs;
  };
  auto range = [](uint32_t first, uint32_t last) {
    std::vector<uint32_t> r;
    for (uint32_t o = first; o <= last; ++o) r.push_back(o);
    return r;
  };
  for (int32_t type : {12, 18, 24, 13, 20, 14, 16}) {
    SCOPED_TRACE(type);
    auto d = Make(type);
    for (int n = 0; n <= 8; ++n)
      EXPECT_EQ(d->HasMonitorConfiguration(n), n <= 4 || n == 6) << n;
    EXPECT_EQ(outputsOf(*d, 1), range(0, 1));
    EXPECT_EQ(outputsOf(*d, 2), range(2, 3));
    EXPECT_EQ(outputsOf(*d, 3), range(2, 5));
    EXPECT_EQ(outputsOf(*d, 4), range(2, 7));
    EXPECT_EQ(outputsOf(*d, 5), range(2, 8));
    EXPECT_EQ(outputsOf(*d, 6), range(2, 9));
    EXPECT_TRUE(outputsOf(*d, 7).empty());
  }
  auto vavara = Make(15);
  for (int n = 0; n <= 8; ++n)
    EXPECT_EQ(vavara->HasMonitorConfiguration(n), n == 0 || n == 1 || n == 3 || n == 4 || n == 6)
        << n;
  EXPECT_EQ(outputsOf(*vavara, 2), range(0, 1));
  EXPECT_EQ(outputsOf(*vavara, 3), range(0, 3));
  EXPECT_EQ(outputsOf(*vavara, 5), range(0, 6));
  EXPECT_EQ(outputsOf(*vavara, 6), range(0, 7));
  auto plenn = Make(22);
  for (int n = 0; n <= 8; ++n) {
    EXPECT_FALSE(plenn->HasMonitorConfiguration(n));
    EXPECT_TRUE(outputsOf(*plenn, n).empty());
  }
}

TEST_F(FXModels, MetersAndTheirFloor) {
  struct MeterCase {
    int32_t fType;
    uint32_t fLastLow;       // pre-fader meters on 0 .. fLastLow
    uint32_t fHighAbove;     // and above this
    uint32_t fLastSquelched;
  } cases[] = {{12, 1, 27, 9}, {24, 1, 27, 9}, {13, 7, 27, 7}, {20, 7, 27, 7},
               {14, 7, 27, 7}, {16, 7, 27, 7}, {15, 7, 27, 7}, {22, 7, 15, 7}};
  for (const MeterCase& m : cases) {
    auto d = Make(m.fType);
    for (uint32_t c = 0; c < 34; ++c) {
      SCOPED_TRACE(testing::Message() << "type " << m.fType << " channel " << c);
      EXPECT_EQ(d->ChannelHasMeter(c, 0, false), c <= m.fLastLow || c > m.fHighAbove);
      EXPECT_TRUE(d->ChannelHasMeter(c, 0, true));
      EXPECT_FALSE(d->ChannelHasMeter(c, 1, true));
      EXPECT_EQ(d->SquelchesMeterFloor(c, 0), c <= m.fLastSquelched);
      EXPECT_EQ(d->SquelchesMeterFloor(c, 1), c <= m.fLastSquelched);
    }
  }
}

TEST_F(FXModels, Plenn16TiesEachMixToOneBus) {
  CallLog log;
  RecordingCoreDevice core(&log);
  DevicePlenn16 device(TestDevice::MakeInfo(22));
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  for (uint32_t m = 0; m < 8; ++m) {
    SCOPED_TRACE(m);
    Value* assign = device.GetBusValue(m, kMix, kBusAssign);
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(typeid(*assign), typeid(ValueSimpleConst));
    EXPECT_EQ(assign->GetValue(), m < 7 ? float(m) : 254.0f);
    EXPECT_TRUE(assign->IsValid());
    EXPECT_TRUE(assign->IsStored());
    EXPECT_EQ(assign->GetItemKey(), UString(u"BusAssign"));
    EXPECT_EQ(assign->GetUndoName(), UString(u"Set Bus Assign"));
    EXPECT_EQ(assign->GetSurfaceAddress(), MakeSurfaceAddress(2, 1, int(m), 0));
    EXPECT_EQ(assign->GetParamID(), BuildParamID(kBusProperty, m, kMix, kBusAssign));
  }
  Value* last = device.GetBusValue(7, kMix, kBusAssign);
  last->SetFromControl(0.0f, 0, nullptr);
  last->SetFromHardware(3.0f);
  last->ApplyItem(Orvanta::DoubleItem::Create(UString(u"BusAssign"), 2.0), true);
  EXPECT_EQ(last->GetValue(), 254.0f);
  EXPECT_TRUE(Only(log, "core:set").empty());
  // A saved configuration still carries the constant.
  EXPECT_NE(last->MakeItem(), nullptr);
  EXPECT_EQ(device.GetReverbValue(0, kReverbEnable), nullptr);
  device.SetCoreDevice(nullptr);
}

// At 192,000 Hz the effects-mixer table keeps all eight mixes addressable
// while the console shows four.
TEST_F(FXModels, HighRatesHalveTheShownMixes) {
  for (const ModelCase& m : kModels) {
    auto d = Make(m.fType);
    d->GetDeviceValue(kSampleRate)->SetFromHardware(192000.0f);
    EXPECT_EQ(d->MixCount(), 4u) << m.fType;
    EXPECT_NE(d->GetBusValue(7, kMix, kBusFader), nullptr);
  }
}
