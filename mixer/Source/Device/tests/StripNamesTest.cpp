#include "mixer/Source/Device/StripNames.h"

#include <gtest/gtest.h>

#include "framework/core/FileSpecification.h"
#include "framework/core/UString.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/Source/Device/tests/FakeCoreDevice.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "platform/win32/shell.h"

namespace {

class Listener : public UIControl {
 public:
  void PositionChanged(Value*, float) override {}
};

// A device with a mono input "Mic 1" (channel 0), a bare mono input
// (channel 1), a stereo input Analog 1-2 (channels 2-3, strip position 2),
// stereo outputs Main 1-2 (channels 0-1) and an output pair without numbers
// (channels 2-3).
class StripNames : public ::testing::Test {
 protected:
  // The localised words come from a table that translates one of them, so
  // the lookup is seen at work and every other word falls back to its key.
  static void SetUpTestSuite() {
    WCHAR programFiles[260] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles), 0);
    const UString resources =
        UString(programFiles) + UString(u"\\ZARN\\CoreDeviceTests\\Resources");
    SHCreateDirectoryExW(nullptr, resources.CStr(), nullptr);
    auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
    table->AddUString(UString(u"Outs"), UString(u"Ausg"));
    Orvanta::WriteItemFile(
        Orvanta::FileSpecification(resources + UString(u"\\LocalizableStrings.xml")), table);
    Orvanta::ResourceAccess::Instance().Initialize(UString(u"CoreDeviceTests"));
    Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
    Orvanta::ForgetLocalizableStrings();
  }

  StripNames() : fDevice(12, 32, 8, 32) {
    fDevice.SetCoreDevice(&fCore);
    fCore.fInputs.JoinPair(2);
    fCore.fOutputs.JoinPair(0);
    fCore.fOutputs.JoinPair(1);
    fCore.EnableInputs(0, 4);
    fCore.EnableOutputs(0, 4);
    Input(0, 0.0f, u"Mic 1", u"Mic 1", u"Mic", 1);
    SetInput(1, kInputIsStereoPair, 0.0f);
    Input(2, 1.0f, u"Analog 1", u"Analog 1", u"Analog", 1);
    Input(3, 1.0f, u"Analog 2", u"Analog 2", u"Analog", 2);
    Output(0, u"Main 1", u"Main", 1);
    Output(1, u"Main 2", u"Main", 2);
    OutputText(2, kOutputLongName, u"Spare");
    OutputText(3, kOutputLongName, u"Spare");
  }

  Value* SetInput(uint8_t channel, uint8_t parameter, float value) {
    Value* v = fDevice.AddValue(MakeParamID(kInputProperty, channel, 0, parameter));
    v->SetFromHardware(value);
    return v;
  }
  void InputText(uint8_t channel, uint8_t parameter, const char16_t* text) {
    fDevice.AddValue(MakeParamID(kInputProperty, channel, 0, parameter))
        ->SetStringSilently(UString(text));
  }
  void OutputText(uint8_t channel, uint8_t parameter, const char16_t* text) {
    fDevice.AddValue(MakeParamID(kOutputProperty, channel, 0, parameter))
        ->SetStringSilently(UString(text));
  }
  void Input(uint8_t channel, float stereo, const char16_t* longName, const char16_t* defaultName,
             const char16_t* category, int number) {
    SetInput(channel, kInputIsStereoPair, stereo);
    InputText(channel, kInputLongName, longName);
    InputText(channel, kInputDefaultName, defaultName);
    InputText(channel, kInputCategoryName, category);
    SetInput(channel, kInputIDName, float(number));
  }
  void Output(uint8_t channel, const char16_t* name, const char16_t* category, int number) {
    OutputText(channel, kOutputLongName, name);
    OutputText(channel, kOutputDefaultName, name);
    OutputText(channel, kOutputCategoryName, category);
    fDevice.AddValue(MakeParamID(kOutputProperty, channel, 0, kOutputIDName))
        ->SetFromHardware(float(number));
  }
  Value* InputLongName(uint8_t channel) {
    return fDevice.GetInputValue(channel, 0, kInputLongName);
  }
  Value* OutputLongName(uint8_t channel) {
    return fDevice.GetOutputValue(channel, 0, kOutputLongName);
  }

  FakeCoreDevice fCore;
  model_test::TestDevice fDevice;
};

struct NameCase {
  bool output;
  uint32_t position;
  int style;
  int prefix;
  const char16_t* name;
};

void ExpectNames(Device* device, const std::vector<NameCase>& cases, const char* what) {
  for (const NameCase& c : cases) {
    UString name(u"stale");
    if (c.output)
      ChannelStripMap::OutputStripName(device, c.position, c.style, c.prefix, name);
    else
      ChannelStripMap::InputStripName(device, c.position, c.style, c.prefix, name);
    EXPECT_EQ(name.ToUTF8(), UString(c.name).ToUTF8())
        << what << ": " << (c.output ? "output " : "input ") << c.position << " style "
        << c.style << " prefix " << c.prefix;
  }
}

TEST_F(StripNames, DefaultNamesShowTheCategory) {
  ExpectNames(&fDevice,
              {
                  {false, 2, 0, 0, u"Analog"},
                  {false, 2, 1, 0, u"Analog 1-2"},
                  {false, 2, 2, 0, u"Analog 1-2"},
                  {false, 2, 1, 1, u"Inputs: Analog 1-2"},
                  {false, 2, 0, 2, u"Ins: Analog"},
                  {false, 0, 0, 1, u"Input: Mic 1"},
                  {false, 0, 2, 2, u"In: Mic 1"},
                  {false, 1, 1, 1, u"Input: "},  // mono without a long name
                  {true, 0, 1, 1, u"Outputs: Main 1-2"},
                  {true, 0, 0, 2, u"Ausg: Main"},  // the translated word
                  {true, 1, 2, 0, u"Spare"},       // no numbers: the name alone
                  {false, 3, 1, 1, u""},           // past the shown strips
                  {true, 2, 1, 1, u""},
              },
              "default names");
}

TEST_F(StripNames, UserNamesReplaceTheCategory) {
  InputLongName(2)->SetStringSilently(UString(u"Vox"));
  OutputLongName(1)->SetStringSilently(UString(u"Monitors"));
  ExpectNames(&fDevice,
              {
                  {false, 2, 0, 0, u"Vox"},
                  {false, 2, 1, 0, u"Vox"},
                  {false, 2, 2, 0, u"Vox 1-2"},
                  {false, 2, 2, 2, u"Ins: Vox 1-2"},
                  {true, 0, 1, 1, u"Outputs: Main 1"},  // the first channel's name
                  {true, 0, 2, 0, u"Main 1 1-2"},
              },
              "user names");
}

TEST_F(StripNames, NoNameWithoutDeviceOrCoreDevice) {
  ExpectNames(nullptr, {{false, 0, 1, 1, u""}, {true, 0, 1, 1, u""}}, "no device");
  fDevice.SetCoreDevice(nullptr);
  ExpectNames(&fDevice, {{false, 0, 1, 1, u""}, {true, 0, 1, 1, u""}}, "no core device");
  UString name(u"stale");
  ChannelStripMap::StripName(&fDevice, 0, false, name);
  EXPECT_TRUE(name.IsEmpty());
}

TEST_F(StripNames, CategoryNames) {
  const struct {
    uint32_t position;
    bool output;
    const char16_t* name;
  } kCases[] = {
      {2, false, u"Analog Inputs 1-2"},
      {0, false, u"Mic Input 1"},
      {1, false, u""},  // no category
      {0, true, u"Main Outputs 1-2"},
      {1, true, u""},
      {4, false, u""},
  };
  for (const auto& c : kCases) {
    UString name(u"stale");
    ChannelStripMap::StripName(&fDevice, c.position, c.output, name);
    EXPECT_EQ(name.ToUTF8(), UString(c.name).ToUTF8()) << c.position << " " << c.output;
  }
}

TEST(StripNameParts, CombinePairName) {
  const struct {
    const char16_t *left, *right, *leftSuffix, *rightSuffix, *name;
  } kCases[] = {
      {u"Analog", u"Analog", u"1", u"2", u"Analog 1-2"},
      {u"Main", u"Main", u"", u"", u"Main L-R"},
      {u"Analog", u"ADAT", u"2", u"1", u"Analog 2 - ADAT 1"},
  };
  for (const auto& c : kCases) {
    UString name;
    CombinePairName(UString(c.left), UString(c.right), UString(c.leftSuffix),
                    UString(c.rightSuffix), name);
    EXPECT_EQ(name.ToUTF8(), UString(c.name).ToUTF8());
  }
  // The result may be written over one of the inputs.
  UString left(u"Main");
  CombinePairName(left, UString(u"Main"), UString(), UString(), left);
  EXPECT_EQ(left, UString(u"Main L-R"));
}

TEST(StripNameParts, RemoveOpticalWord) {
  const struct {
    const char16_t *before, *after;
  } kCases[] = {
      {u"Optical In 1", u"In 1"},
      {u"Analog 1", u"Analog 1"},
      {u"ADAT Optical 3", u"ADAT 3"},
      {u"Optical", u""},
      {u"Optical Optical 2", u"Optical 2"},
  };
  for (const auto& c : kCases) {
    UString name(c.before);
    RemoveOpticalWord(name);
    EXPECT_EQ(name.ToUTF8(), UString(c.after).ToUTF8());
  }
}

TEST(StripNameParts, StripValuePairSet) {
  StripValuePair pair{0.0f, 0};
  StripValuePair& result = StripValuePair::Set(pair, 12.5f, -3);
  EXPECT_EQ(&result, &pair);
  EXPECT_EQ(pair.fCoordinate, 12.5f);
  EXPECT_EQ(pair.fNumber, -3);
}

TEST_F(StripNames, BindStripNameValues) {
  Listener control;
  Value* sentinel = fDevice.AddValue(MakeParamID(kDeviceProperty, 0, 0, 99));

  Value* first = nullptr;
  Value* second = nullptr;
  BindStripNameValues(&fDevice, 0, true, first, second, &control);
  EXPECT_EQ(first, OutputLongName(0));
  EXPECT_EQ(second, OutputLongName(1));

  // A mono input binds its one channel and leaves the second out argument.
  first = second = sentinel;
  BindStripNameValues(&fDevice, 0, false, first, second, &control);
  EXPECT_EQ(first, InputLongName(0));
  EXPECT_EQ(second, sentinel);

  // A stereo input binds both; binding again registers the control once.
  BindStripNameValues(&fDevice, 2, false, first, second, &control);
  BindStripNameValues(&fDevice, 2, false, first, second, &control);
  EXPECT_EQ(first, InputLongName(2));
  EXPECT_EQ(second, InputLongName(3));
  EXPECT_EQ(InputLongName(3)->Listeners(), (std::vector<UIControl*>{&control}));

  // Past the end nothing is bound.
  first = second = sentinel;
  BindStripNameValues(&fDevice, 3, false, first, second, &control);
  EXPECT_EQ(first, sentinel);
  EXPECT_EQ(second, sentinel);
}

TEST_F(StripNames, BindActivePairNameValues) {
  Listener control;
  Value* active = fDevice.AddValue(MakeParamID(kDeviceProperty, 0, 0, kActiveIOID));
  const struct {
    float active;
    Value* first;
    Value* second;
  } kCases[] = {
      {float(0xFF03), OutputLongName(2), OutputLongName(3)},  // output 3: pair 2-3
      {float(0xFF00), OutputLongName(0), OutputLongName(1)},
      {3.0f, InputLongName(2), InputLongName(3)},              // input 3: pair 2-3
      {0.0f, InputLongName(0), InputLongName(1)},
  };
  for (const auto& c : kCases) {
    active->SetFromHardware(c.active);
    Value* first = nullptr;
    Value* second = nullptr;
    BindActivePairNameValues(&fDevice, first, second, &control);
    EXPECT_EQ(first, c.first) << c.active;
    EXPECT_EQ(second, c.second) << c.active;
    EXPECT_EQ(c.first->Listeners(), (std::vector<UIControl*>{&control})) << c.active;
  }

  // With capability 6 the strip pair is the active pair, otherwise the
  // scope sources; the same source twice is registered once.
  Value* first = nullptr;
  Value* second = nullptr;
  Listener scope;
  fDevice.fScopeSources[0] = fDevice.fScopeSources[1] = InputLongName(3);
  BindStripValuePair(&fDevice, first, second, &scope);
  EXPECT_EQ(first, InputLongName(3));
  EXPECT_EQ(second, InputLongName(3));
  EXPECT_EQ(InputLongName(3)->Listeners(), (std::vector<UIControl*>{&control, &scope}));

  fDevice.fCapabilities = {6};
  active->SetFromHardware(float(0xFF01));
  BindStripValuePair(&fDevice, first, second, &scope);
  EXPECT_EQ(first, OutputLongName(0));
  EXPECT_EQ(second, OutputLongName(1));
}

}  // namespace
