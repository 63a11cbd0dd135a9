// The models of the older interfaces: counts, feature answers and the Values
// they produce, trims, device-wide answers, the values each constructor
// adds, the console-made bus names and the scope selectors.
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "mixer/model/display/StringDisplayScalerPrintf.h"
#include "mixer/model/fx/ValuePreemptiveScaler.h"
#include "mixer/model/legacy/ValueLegacyLevelMeter.h"
#include "mixer/model/legacy/ValueLegacyTrim.h"
#include "mixer/model/legacy/ValueLegacyTrimSollen8USB.h"
#include "mixer/model/legacy/ValuePanLegacy.h"
#include "mixer/model/models/CreateDeviceLegacy.h"
#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/models/DeviceKeldorHD.h"
#include "mixer/model/models/DeviceLorvak.h"
#include "mixer/model/models/DeviceOstrel.h"
#include "mixer/model/models/DeviceQuiven3.h"
#include "mixer/model/models/DeviceSollen4.h"
#include "mixer/model/models/DeviceSollen8.h"
#include "mixer/model/models/DeviceSollen8USB.h"
#include "mixer/model/models/DeviceTavrikmk2.h"
#include "mixer/model/models/DeviceVindle.h"
#include "mixer/app/BusNames.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/values/ValueString.h"
#include "mixer/model/values/ValueTimer.h"

using namespace model_test;

namespace {

// Installs a localised-strings table in which "Mix" reads "Mischung", so a
// bus name shows that the word was looked up.
void UseWordsWithMix() {
  WCHAR programFiles[260] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles);
  const UString resources = UString(programFiles) + UString(u"\\ZARN\\ModelTests\\Resources");
  SHCreateDirectoryExW(nullptr, resources.CStr(), nullptr);
  auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
  table->AddUString(UString(u"Out"), UString(u"Aus"));
  table->AddUString(UString(u"Mix"), UString(u"Mischung"));
  Orvanta::WriteItemFile(
      Orvanta::FileSpecification(resources + UString(u"\\LocalizableStrings.xml")), table);
  Orvanta::ResourceAccess::Instance().Initialize(UString(u"ModelTests"));
  Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
  Orvanta::ForgetLocalizableStrings();
}

class LegacyModels : public ::testing::Test {
 protected:
  void SetUp() override { UseLocalizedWords(); }
  static std::unique_ptr<DeviceLegacy> Make(int32_t type) {
    return CreateDeviceLegacy(TestDevice::MakeInfo(type));
  }
};

template <class T>
bool Is(Value* v) {
  return v && typeid(*v) == typeid(T);
}

// The counts as the lookups see them.
uint32_t CountInputs(Device& d) {
  uint32_t n = 0;
  while (d.GetInputValue(n, 0, kInputLongName)) ++n;
  return n;
}
uint32_t CountBuses(Device& d) {
  uint32_t n = 0;
  while (d.GetBusValue(n, 0, kBusFader)) ++n;
  return n;
}
uint32_t CountOutputs(Device& d) {
  uint32_t n = 0;
  while (d.GetOutputValue(n, 0, kOutputName)) ++n;
  return n;
}
uint32_t CountHostInputs(Device& d) {
  uint32_t n = 0;
  while (d.GetHostInputValue(n, 0, 2)) ++n;
  return n;
}

struct ModelCase {
  int32_t fType;
  const std::type_info* fClass;
  uint32_t fInputs;
  uint32_t fBuses;
  uint32_t fOutputs;
  uint32_t fHostInputs;
  uint32_t fMask;
  std::vector<int> fSupports;  // the codes answered true
  bool fPrePost;
  bool fFollowsConsole;
};

const ModelCase kModels[] = {
    {2, &typeid(DeviceTavrikmk2), 20, 4, 22, 0, 0, {8, 16}, true, true},
    {3, &typeid(DeviceKeldorHD), 18, 4, 22, 0, 0, {8, 16}, true, true},
    {4, &typeid(DeviceOstrel), 20, 4, 22, 0, 0, {8, 16}, true, true},
    {7, &typeid(DeviceVindle), 10, 4, 14, 0, 0, {8, 16}, true, true},
    {8, &typeid(DeviceSollen8), 16, 4, 12, 0, 0, {8, 16}, true, true},
    {10, &typeid(DeviceQuiven3), 32, 16, 32, 0, 0, {8, 9, 16}, false, false},
    {11, &typeid(DeviceQuiven3), 32, 16, 32, 0, 0, {8, 9, 16}, false, false},
    {6, &typeid(DeviceLorvak), 6, 4, 8, 8, 0xCC, {5, 8, 9}, true, false},
    {21, &typeid(DeviceSollen4), 6, 4, 8, 8, 0xCC, {5, 8, 9}, true, false},
    {9, &typeid(DeviceSollen8USB), 16, 4, 12, 18, 0xCC, {5, 8}, true, false},
    {19, &typeid(DeviceKQR), 96, 48, 96, 96, 0x18106, {5, 13, 14, 15, 16}, false, false},
};

}  // namespace

TEST_F(LegacyModels, EachTypeGetsItsModelWithItsCountsAndAnswers) {
  for (const ModelCase& m : kModels) {
    SCOPED_TRACE(m.fType);
    auto device = Make(m.fType);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(typeid(*device), *m.fClass);
    EXPECT_EQ(device->DeviceType(), m.fType);
    EXPECT_EQ(CountInputs(*device), m.fInputs);
    EXPECT_EQ(CountBuses(*device), m.fBuses);
    EXPECT_EQ(CountOutputs(*device), m.fOutputs);
    EXPECT_EQ(CountHostInputs(*device), m.fHostInputs);
    EXPECT_EQ(device->HostInputCount(), m.fHostInputs);
    EXPECT_NE(device->GetBusInputValue(m.fBuses - 1, m.fInputs - 1, kInputFader), nullptr);
    EXPECT_EQ(device->FeatureMask(), m.fMask);
    for (int code = -1; code <= 20; ++code) {
      const bool want = std::find(m.fSupports.begin(), m.fSupports.end(), code) != m.fSupports.end();
      EXPECT_EQ(device->Supports(code), want) << code;
    }
    EXPECT_EQ(device->GetDeviceValue(kInputPrePost) != nullptr, m.fPrePost);
    EXPECT_EQ(device->GetDeviceValue(kHWFollowsConsole) != nullptr, m.fFollowsConsole);
    EXPECT_EQ(device->EnablesDeviceMenuCommands(), m.fType != 19);
    // No model answers code 6, so every one has the scope selectors.
    EXPECT_NE(device->GetDeviceValue(kScopeLHostInID), nullptr);
  }
  for (int32_t type : {0, 1, 5, 12, 13, 17, 18, 20, 22, 23, 24, 25})
    EXPECT_EQ(Make(type), nullptr) << type;
}

TEST_F(LegacyModels, DeviceValuesTheConstructorsAdd) {
  auto tavrik = Make(2);
  Value* prePost = tavrik->GetDeviceValue(kInputPrePost);
  EXPECT_TRUE(Is<ValueTimer>(prePost));
  EXPECT_EQ(prePost->GetParamID(), BuildParamID(kDeviceProperty, 0, 0, kInputPrePost));
  EXPECT_FALSE(prePost->IsStored());
  EXPECT_EQ(prePost->GetSurfaceAddress(), kNotMapped);
  Value* follows = tavrik->GetDeviceValue(kHWFollowsConsole);
  EXPECT_TRUE(Is<Value>(follows));
  EXPECT_EQ(follows->GetParamID(), BuildParamID(kDeviceProperty, 0, 0, kHWFollowsConsole));
  EXPECT_FALSE(follows->IsStored());
  EXPECT_TRUE(Is<ValueTimer>(Make(6)->GetDeviceValue(kInputPrePost)));
}

namespace {

// A model, a channel range and the exact set of single bits it answers.
struct FeatureCase {
  int32_t fType;
  uint32_t fFirst;
  uint32_t fLast;
  uint32_t fBits;
};

const FeatureCase kFeatures[] = {
    {2, 0, 7, 16 | 32},       {2, 8, 19, 0},
    {3, 0, 17, 0},            {8, 0, 15, 0},          {10, 0, 31, 0},
    {4, 0, 3, 4 | 64},        {4, 4, 7, 16 | 32},     {4, 8, 19, 0},
    {7, 0, 9, 4 | 8},
    {6, 0, 1, 4 | 8 | 64 | 128 | 512},  {6, 2, 5, 4 | 8},
    {21, 0, 3, 4 | 8 | 64 | 128 | 512}, {21, 4, 5, 4 | 8},
    {9, 0, 7, 4 | 8 | 64 | 128 | 512},  {9, 8, 15, 0},
    {19, 0, 95, 2 | 4},
};

}  // namespace

TEST_F(LegacyModels, ChannelFeaturesPerModel) {
  for (const FeatureCase& f : kFeatures) {
    auto device = Make(f.fType);
    for (uint32_t c = f.fFirst; c <= f.fLast; ++c)
      for (uint32_t bit = 1; bit != 0x10000; bit <<= 1)
        EXPECT_EQ(device->ChannelHasFeature(c, bit), (f.fBits & bit) != 0)
            << "type " << f.fType << " channel " << c << " bit " << bit;
  }
}

// Which optional input Values exist follows the answers, parameter by
// parameter.
TEST_F(LegacyModels, OptionalInputValuesFollowTheFeatures) {
  struct Param {
    uint32_t fParameter;
    uint32_t fFeature;
  } params[] = {{1, 2},           {kInputTrim, 4},        {kInputPhaseInv, 8},
                {kInputBoost, 16}, {kInputP4M10Level, 32}, {kInputPad, 64},
                {kPhantom, 128},   {kInstrumentMode, 512}};
  for (const ModelCase& m : kModels) {
    if (m.fType == 11) continue;  // the same model as type 10
    auto device = Make(m.fType);
    for (uint32_t c = 0; c < m.fInputs; ++c)
      for (const Param& p : params)
        EXPECT_EQ(device->GetInputValue(c, 0, p.fParameter) != nullptr,
                  device->ChannelHasFeature(c, p.fFeature))
            << "type " << m.fType << " channel " << c << " parameter " << p.fParameter;
  }
  // The named cases: a Keldor HD input has none of them; an Ostrel's
  // channel 4 has boost and reference level but no trim, channel 3 the
  // trim and pad but no boost.
  auto keldor = Make(3);
  for (uint32_t c = 0; c < 18; ++c)
    for (uint32_t p : {uint32_t(kInputTrim), uint32_t(kInputPad), uint32_t(kInputPhaseInv),
                       uint32_t(kInputBoost), uint32_t(kInputP4M10Level)})
      EXPECT_EQ(keldor->GetInputValue(c, 0, p), nullptr);
  auto ostrel = Make(4);
  EXPECT_NE(ostrel->GetInputValue(4, 0, kInputBoost), nullptr);
  EXPECT_NE(ostrel->GetInputValue(4, 0, kInputP4M10Level), nullptr);
  EXPECT_EQ(ostrel->GetInputValue(4, 0, kInputTrim), nullptr);
  EXPECT_NE(ostrel->GetInputValue(3, 0, kInputPad), nullptr);
  EXPECT_EQ(ostrel->GetInputValue(3, 0, kInputBoost), nullptr);
  Value* trim = ostrel->GetInputValue(3, 0, kInputTrim);
  ASSERT_NE(trim, nullptr);
  EXPECT_EQ(trim->GetMinimum(), 0.0f);
  EXPECT_EQ(trim->GetMaximum(), 53.0f);
}

namespace {

struct TrimCase {
  int32_t fType;
  uint32_t fChannel;
  const std::type_info* fClass;  // null: no trim
  float fMaximum;
};

const TrimCase kTrims[] = {
    {2, 0, nullptr, 0},   {3, 0, nullptr, 0},  {8, 5, nullptr, 0},  {10, 0, nullptr, 0},
    {4, 0, &typeid(ValueLegacyTrim), 53},      {4, 3, &typeid(ValueLegacyTrim), 53},
    {7, 0, &typeid(ValueLegacyTrim), 24},      {7, 1, &typeid(ValueLegacyTrim), 24},
    {7, 2, &typeid(ValueLegacyTrim), 18},      {7, 7, &typeid(ValueLegacyTrim), 18},
    {7, 8, &typeid(ValueLegacyTrim), 12},      {7, 9, &typeid(ValueLegacyTrim), 12},
    {6, 0, &typeid(ValueLegacyTrim), 60},      {6, 1, &typeid(ValueLegacyTrim), 60},
    {6, 2, &typeid(ValueLegacyTrim), 22},      {6, 3, &typeid(ValueLegacyTrim), 22},
    {6, 4, &typeid(ValueLegacyTrim), 12},      {6, 5, &typeid(ValueLegacyTrim), 12},
    {21, 0, &typeid(ValueLegacyTrim), 60},     {21, 3, &typeid(ValueLegacyTrim), 60},
    {21, 4, &typeid(ValueLegacyTrim), 12},     {21, 5, &typeid(ValueLegacyTrim), 12},
    {9, 0, &typeid(ValueLegacyTrimSollen8USB), 48}, {9, 7, &typeid(ValueLegacyTrimSollen8USB), 48},
    {9, 8, nullptr, 0},
    {19, 0, &typeid(ValuePreemptiveScaler), 255}, {19, 95, &typeid(ValuePreemptiveScaler), 255},
};

}  // namespace

TEST_F(LegacyModels, TrimsPerModel) {
  for (const TrimCase& t : kTrims) {
    SCOPED_TRACE(testing::Message() << "type " << t.fType << " channel " << t.fChannel);
    auto device = Make(t.fType);
    Value* trim = device->GetInputValue(t.fChannel, 0, kInputTrim);
    if (!t.fClass) {
      EXPECT_EQ(trim, nullptr);
      continue;
    }
    ASSERT_NE(trim, nullptr);
    EXPECT_EQ(typeid(*trim), *t.fClass);
    EXPECT_EQ(trim->GetParamID(), BuildParamID(kInputProperty, t.fChannel, 0, kInputTrim));
    EXPECT_EQ(trim->GetSurfaceAddress(), MakeSurfaceAddress(1, 2, 0, int(t.fChannel)));
    EXPECT_EQ(trim->GetItemKey(), UString(u"Trim"));
    EXPECT_EQ(trim->GetUndoName(), UString(u"Adjust Trim"));
    EXPECT_TRUE(trim->IsStored());
    EXPECT_EQ(trim->GetMinimum(), t.fType == 19 ? 64.0f : 0.0f);
    EXPECT_EQ(trim->GetMaximum(), t.fMaximum);
    EXPECT_EQ(trim->GetValue(), 0.0f);
    EXPECT_EQ(trim->GetDefault(), t.fType == 19 ? 64.0f : 0.0f);
  }
  EXPECT_EQ(DeviceVindle::TrimTopOfChannel(10), 0.0f);
  DeviceLorvak lorvak(TestDevice::MakeInfo(6));
  EXPECT_EQ(lorvak.MaxTrimOfChannel(6), 0.0f);
  DeviceSollen8USB sollen(TestDevice::MakeInfo(9));
  EXPECT_EQ(sollen.MaxTrimOfChannel(15), 48.0f);
  EXPECT_EQ(sollen.MaxTrimOfChannel(16), 0.0f);
}

// The Sollen8 USB trim moves in 3 dB steps: positions 0.5 and 0.52 both
// store 24 dB; the whole-dB trims of the other models keep 26.
TEST_F(LegacyModels, TrimStepsOfTheModels) {
  auto sollen = Make(9);
  Value* trim = sollen->GetInputValue(0, 0, kInputTrim);
  trim->SetFromControl(0.5f, 0, nullptr);
  EXPECT_EQ(trim->GetValue(), 24.0f);
  trim->SetFromControl(0.52f, 0, nullptr);
  EXPECT_EQ(trim->GetValue(), 24.0f);
  trim->SetFromControl(1.0f, 0, nullptr);
  EXPECT_EQ(trim->GetValue(), 48.0f);

  auto ostrel = Make(4);
  Value* whole = ostrel->GetInputValue(0, 0, kInputTrim);
  whole->SetFromControl(0.5f, 0, nullptr);
  EXPECT_EQ(whole->GetValue(), 26.0f);
  EXPECT_EQ(whole->TextOfValue(whole->GetValue()), UString(u"+26"));
}

// The card's trim runs over the hardware numbers 64 to 255, shown as 0 to
// 12 dB, and resets to 64.
TEST_F(LegacyModels, KQRTrimShowsDecibels) {
  auto kqr = Make(19);
  Value* trim = kqr->GetInputValue(5, 0, kInputTrim);
  ASSERT_NE(trim, nullptr);
  EXPECT_NE(dynamic_cast<StringDisplayScalerPrintf*>(trim->GetStringDisplay()), nullptr);
  EXPECT_EQ(trim->TextOfValue(255.0f), UString(u"12 dB"));
  EXPECT_EQ(trim->TextOfValue(64.0f), UString(u"0 dB"));
  EXPECT_FLOAT_EQ(trim->PositionFromValue(64.0f), 0.0f);
  EXPECT_FLOAT_EQ(trim->PositionFromValue(255.0f), 1.0f);
  EXPECT_EQ(trim->GetDefault(), 64.0f);
  EXPECT_FLOAT_EQ(trim->ValueFromPosition(trim->DefaultPosition()), 64.0f);
}

TEST_F(LegacyModels, KQRAdditions) {
  auto kqr = Make(19);
  for (uint32_t i : {0u, 95u}) {
    SCOPED_TRACE(i);
    Value* clip = kqr->GetInputValue(i, 0, kInputClipIndicator);
    ASSERT_TRUE(Is<Value>(clip));
    EXPECT_FALSE(clip->IsStored());
    EXPECT_EQ(clip->GetSurfaceAddress(), kNotMapped);
    Value* text = kqr->GetInputValue(i, 0, 14);
    ASSERT_TRUE(Is<ValueString>(text));
    EXPECT_EQ(text->GetParamID(), BuildParamID(kInputProperty, i, 0, 14));
    EXPECT_FALSE(kqr->GetInputValue(i, 0, kInputIDName)->IsReadOnDemand());
    EXPECT_FALSE(kqr->GetInputValue(i, 0, kInputCategoryName)->IsReadOnDemand());
    EXPECT_TRUE(kqr->GetInputValue(i, 0, kInputDefaultName)->IsReadOnDemand());
    Value* mute = kqr->GetInputValue(i, 0, 1);
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(mute->IsStored());

    Value* meter = kqr->GetOutputValue(i, 0, kOutputLevel);
    ASSERT_TRUE(Is<ValueLegacyLevelMeter>(meter));
    EXPECT_EQ(meter->GetParamID(), BuildParamID(kOutputProperty, i, 0, kOutputLevel));
    EXPECT_FALSE(kqr->GetOutputValue(i, 0, kOutputIDName)->IsReadOnDemand());
    EXPECT_FALSE(kqr->GetOutputValue(i, 0, kOutputCategoryName)->IsReadOnDemand());
    EXPECT_TRUE(kqr->GetOutputValue(i, 0, kOutputName)->IsReadOnDemand());
  }
  for (uint32_t b : {0u, 47u})
    for (uint32_t i : {0u, 1u, 95u}) {
      Value* v = kqr->GetBusInputValue(b, i, 12);
      ASSERT_TRUE(Is<Value>(v)) << b << " " << i;
      EXPECT_EQ(v->GetValue(), 1.0f);
      EXPECT_TRUE(v->IsValid());
      EXPECT_EQ(v->GetParamID(), BuildParamID(kBusInputProperty, b, i, 12));
    }
  for (uint32_t p = 10; p <= 15; ++p) {
    Value* v = kqr->GetDeviceValue(p);
    ASSERT_TRUE(Is<Value>(v)) << p;
    EXPECT_EQ(v->GetParamID(), BuildParamID(kDeviceProperty, 0, 0, p));
    EXPECT_FALSE(v->IsStored());
  }
  EXPECT_EQ(kqr->ChangeCount(), 0u);
  // Only the card has the model-specific values.
  for (const ModelCase& m : kModels) {
    if (m.fType == 19) continue;
    auto device = Make(m.fType);
    EXPECT_EQ(device->GetBusInputValue(0, 0, 12), nullptr) << m.fType;
    EXPECT_EQ(device->GetInputValue(0, 0, kInputClipIndicator), nullptr) << m.fType;
    EXPECT_EQ(device->GetOutputValue(0, 0, kOutputLevel), nullptr) << m.fType;
    EXPECT_EQ(device->GetDeviceValue(10), nullptr) << m.fType;
  }
}

// The card's buses are tied to output pairs 2·b and its outputs to their
// even channel; its mixes follow the core device's output strips.
TEST_F(LegacyModels, KQRMixLayout) {
  auto kqr = Make(19);
  EXPECT_EQ(kqr->GetBusValue(0, 0, kBusAssign)->GetValue(), 0.0f);
  EXPECT_EQ(kqr->GetBusValue(1, 0, kBusAssign)->GetValue(), 2.0f);
  EXPECT_EQ(kqr->GetBusValue(47, 0, kBusAssign)->GetValue(), 94.0f);
  EXPECT_EQ(kqr->GetOutputValue(5, 0, kOutputAssignID)->GetValue(), 4.0f);
  EXPECT_EQ(kqr->GetOutputValue(95, 0, kOutputAssignID)->GetValue(), 94.0f);
  EXPECT_EQ(kqr->MixCount(), 0u);
  CallLog log;
  RecordingCoreDevice core(&log);
  core.Lay(32, 8);
  for (uint32_t c : {0u, 2u, 4u, 6u}) core.fOutputs.JoinPair(core.fOutputs.StripOfChannel(c));
  core.fOutputs.Refresh();
  kqr->SetCoreDevice(&core);
  EXPECT_EQ(kqr->MixCount(), 4u);
  EXPECT_EQ(kqr->BusToMix(3), 3u);
  EXPECT_EQ(kqr->MixToBus(3), 3u);
  kqr->SetCoreDevice(nullptr);
}

// The three models with host inputs make their bus names themselves and do
// not read their category and ID names from the hardware.
TEST_F(LegacyModels, LorvakTypesMakeTheirBusNames) {
  UseWordsWithMix();
  for (int32_t type : {6, 21, 9}) {
    SCOPED_TRACE(type);
    CallLog log;
    RecordingCoreDevice core(&log);
    core.fHardwareText = UString(u"from the hardware");
    auto device = Make(type);
    device->SetCoreDevice(&core);
    device->ForAllValues(Device::kAttachCoreDevice);
    const char16_t* names[] = {u"Mischung 1", u"Mischung 2", u"Mischung 3", u"Mischung 4"};
    for (uint32_t b = 0; b < 4; ++b) {
      const UString want(names[b]);
      Value* name = device->GetBusValue(b, 0, kBusName);
      Value* defaultName = device->GetBusValue(b, 0, kBusNameDefault);
      EXPECT_FALSE(name->IsReadOnDemand());
      EXPECT_FALSE(defaultName->IsReadOnDemand());
      EXPECT_EQ(name->GetText(), want);
      EXPECT_EQ(defaultName->GetText(), want);
      // The output name of the bus is still the hardware's.
      EXPECT_TRUE(device->GetBusValue(b, 0, kBusOutputName)->IsReadOnDemand());
    }
    EXPECT_EQ(core.fTextReads, 0);
    for (uint32_t i = 0; i < CountInputs(*device); ++i) {
      EXPECT_FALSE(device->GetInputValue(i, 0, kInputCategoryName)->IsReadOnDemand());
      EXPECT_FALSE(device->GetInputValue(i, 0, kInputIDName)->IsReadOnDemand());
      EXPECT_TRUE(device->GetInputValue(i, 0, kInputLongName)->IsReadOnDemand());
    }
    for (uint32_t o = 0; o < CountOutputs(*device); ++o) {
      EXPECT_FALSE(device->GetOutputValue(o, 0, kOutputCategoryName)->IsReadOnDemand());
      EXPECT_FALSE(device->GetOutputValue(o, 0, kOutputIDName)->IsReadOnDemand());
    }
    // The configuration still stores the bus name under its key.
    EXPECT_TRUE(device->GetBusValue(2, 0, kBusName)->IsStored());
    device->SetCoreDevice(nullptr);
  }
  // The other models ask the hardware.
  auto tavrik = Make(2);
  EXPECT_TRUE(tavrik->GetBusValue(2, 0, kBusName)->IsReadOnDemand());
  EXPECT_TRUE(tavrik->GetInputValue(2, 0, kInputCategoryName)->IsReadOnDemand());
  EXPECT_TRUE(tavrik->GetOutputValue(2, 0, kOutputIDName)->IsReadOnDemand());
}

TEST_F(LegacyModels, DefaultBusNamesCountFromOne) {
  UseWordsWithMix();
  EXPECT_EQ(BusNames::MakeMixDefaultName(0), UString(u"Mischung 1"));
  EXPECT_EQ(BusNames::MakeMixDefaultName(11), UString(u"Mischung 12"));
  EXPECT_EQ(BusNames::MakeBusDefaultName(2), UString(u"Bus 3"));
}

// The pan views of models without code 16 show a width from 0 to 128.
TEST_F(LegacyModels, PanViewsFollowCode16) {
  for (int32_t type : {2, 10, 19, 6, 21, 9}) {
    auto device = Make(type);
    auto* pan = dynamic_cast<ValuePanLegacy*>(device->GetBusInputValue(0, 0, kChannelDisplayedPan));
    ASSERT_NE(pan, nullptr) << type;
    pan->SetFromHardware(100.0f, ValuePanLegacy::kWidthMode);
    EXPECT_EQ(pan->GetDefault(), device->Supports(16) ? 64.0f : 128.0f) << type;
  }
}

// The scope selectors pick host-input texts; a selector at or past the
// shown host inputs leaves the caller's pointer alone.
TEST_F(LegacyModels, ScopeInputValuesPickHostInputs) {
  for (int32_t type : {6, 21, 9, 19}) {
    SCOPED_TRACE(type);
    CallLog log;
    RecordingCoreDevice core(&log);
    core.Lay(6, 8);  // the host-input list of this core device has 6 entries
    auto device = Make(type);
    device->SetCoreDevice(&core);
    Value sentinelLeft(device.get(), 0, -1, -1, -1, -1);
    Value sentinelRight(device.get(), 0, -1, -1, -1, -1);
    Value* left = &sentinelLeft;
    Value* right = &sentinelRight;
    device->GetDeviceValue(kScopeLHostInID)->SetFromHardware(6.0f);
    device->GetDeviceValue(kScopeRHostInID)->SetFromHardware(3.0f);
    device->ScopeInputValues(&left, &right);
    EXPECT_EQ(left, &sentinelLeft);
    EXPECT_EQ(right, device->GetHostInputValue(3, 0, 2));
    ASSERT_NE(right, nullptr);

    // A negative selector names no host input.
    device->GetDeviceValue(kScopeLHostInID)->SetFromHardware(-4.0f);
    device->ScopeInputValues(&left, nullptr);
    EXPECT_EQ(left, &sentinelLeft);
    device->GetDeviceValue(kScopeLHostInID)->SetFromHardware(0.0f);
    device->ScopeInputValues(&left, nullptr);
    EXPECT_EQ(left, device->GetHostInputValue(0, 0, 2));
    device->SetCoreDevice(nullptr);
  }
  // Without the override the pointers are left as they are.
  auto tavrik = Make(2);
  Value* left = nullptr;
  Value* right = nullptr;
  tavrik->GetDeviceValue(kScopeLHostInID)->SetFromHardware(0.0f);
  tavrik->ScopeInputValues(&left, &right);
  EXPECT_EQ(left, nullptr);
  EXPECT_EQ(right, nullptr);
}

// The largest model fills the table to its capacity and gives it all back.
TEST_F(LegacyModels, KQRFillsTheWholeTable) {
  CallLog log;
  RecordingCoreDevice core(&log);
  auto kqr = Make(19);
  kqr->SetCoreDevice(&core);
  kqr->ForAllValues(Device::kAttachCoreDevice);
  EXPECT_EQ(kqr->GetBusInputValue(47, 95, kInputFader)->GetCoreDevice(), &core);
  EXPECT_EQ(kqr->GetHostInputValue(95, 0, 2)->GetCoreDevice(), &core);
  EXPECT_EQ(kqr->GetOutputValue(95, kMaster, kListenbackOutput)->GetCoreDevice(), &core);
  EXPECT_EQ(kqr->GetDeviceValue(15)->GetCoreDevice(), &core);
  kqr->SetCoreDevice(nullptr);
  kqr.reset();
}
