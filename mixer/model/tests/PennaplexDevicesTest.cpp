// The USB interface family: host-input assignments, source codes and the
// active I/O they form, serial and firmware texts and versions, and the
// models' fixed answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "mixer/model/device/FirmwareVersion.h"
#include "mixer/app/BusNames.h"
#include "mixer/model/tests/ModelTestSupport.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "mixer/model/usb/DevicePennaplexII.h"
#include "platform/win32/files.h"

using namespace model_test;

namespace {

// The localised words with the supported firmware range of the first model;
// the second model's keys are left out, so they fall back to the key.
void UseFirmwareRange() {
  WCHAR programFiles[260] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles);
  const UString resources = UString(programFiles) + UString(u"\\ZARN\\ModelTests\\Resources");
  SHCreateDirectoryExW(nullptr, resources.CStr(), nullptr);
  auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
  table->AddUString(UString(u"SupportedPennaplexFVMin"), UString(u"1 20 0 0"));
  table->AddUString(UString(u"SupportedPennaplexFVMax"), UString(u"1 29 0 255"));
  Orvanta::WriteItemFile(
      Orvanta::FileSpecification(resources + UString(u"\\LocalizableStrings.xml")), table);
  Orvanta::ResourceAccess::Instance().Initialize(UString(u"ModelTests"));
  Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
  Orvanta::ForgetLocalizableStrings();
}

// The hardware reports these words as the bit pattern of the float.
float Pattern(uint32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

// A version by its parts in the order they are compared.
FirmwareVersion V(uint32_t major, uint32_t minor, uint32_t patch, uint32_t build) {
  FirmwareVersion v;
  v.fMajor = major;
  v.fMinor = minor;
  v.fPatch = patch;
  v.fBuild = build;
  return v;
}

uint32_t Word(const FirmwareVersion& v) {
  return v.fMajor << 20 | (v.fMinor / 10) << 16 | (v.fMinor % 10) << 12 | v.fPatch << 8 | v.fBuild;
}

// Installs the words before the devices are built: the table takes texts
// from them.
struct FirmwareWords {
  FirmwareWords() { UseFirmwareRange(); }
};

class Pennaplex : public ::testing::Test {
 protected:
  FirmwareWords fWords;
  DevicePennaplex fFirst{TestDevice::MakeInfo(17)};
  DevicePennaplexII fSecond{TestDevice::MakeInfo(23)};
};

}  // namespace

TEST_F(Pennaplex, HostInputAssignmentsStartOnTheThirdInputGroup) {
  for (uint32_t h = 0; h < 4; ++h) {
    Value* assign = fFirst.GetValue(kHostInputProperty, h, 0, kHostInputAssign);
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(assign->GetValue(), float(10 + h));
    EXPECT_EQ(assign->GetDefault(), float(10 + h));
    EXPECT_TRUE(assign->IsStored());
    EXPECT_EQ(assign->GetItemKey(), UString(u"HostInputAssign"));
  }
  EXPECT_EQ(fFirst.GetValue(kHostInputProperty, 4, 0, kHostInputAssign), nullptr);
  EXPECT_EQ(fFirst.GetValue(kHostInputProperty, 0, 0, 2), nullptr);
  EXPECT_EQ(fFirst.MixCount(), 5u);

  EXPECT_EQ(fSecond.GetValue(kHostInputProperty, 0, 0, kHostInputAssign)->GetValue(), 16.0f);
  EXPECT_EQ(fSecond.GetValue(kHostInputProperty, 1, 0, kHostInputAssign)->GetDefault(), 17.0f);
  EXPECT_EQ(fSecond.GetValue(kHostInputProperty, 2, 0, kHostInputAssign), nullptr);
  EXPECT_EQ(fSecond.MixCount(), 4u);
  // The second model's analysis sources are fixed.
  EXPECT_EQ(fSecond.GetDeviceValue(kScopeLHostInID)->GetValue(), 4.0f);
  EXPECT_EQ(fSecond.GetDeviceValue(kScopeRHostInID)->GetValue(), 5.0f);
}

TEST_F(Pennaplex, SourceCodesOfEachModel) {
  struct Case {
    bool second;
    uint32_t code;
    bool decodes;
    int index;
    bool output;
    bool left;
  };
  const Case cases[] = {
      {false, 2, true, 0, false, true},   {false, 9, true, 3, false, false},
      {false, 13, true, 3, false, false}, {false, 14, false, 0, false, true},  // mix 0 left
      {false, 23, false, 0, false, false}, {false, 24, true, 0, true, true},
      {false, 35, true, 5, true, false},  {false, 36, false, 0, false, false},
      {false, 1, false, 0, false, false}, {true, 8, true, 0, false, true},
      {true, 19, true, 3, false, false},  {true, 20, false, 0, false, true},
      {true, 40, true, 0, true, true},    {true, 45, true, 5, true, false},
      {true, 46, false, 0, false, false}, {true, 6, false, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DevicePennaplexBase& d = c.second ? static_cast<DevicePennaplexBase&>(fSecond) : fFirst;
    int index = -1;
    bool output = false;
    EXPECT_EQ(d.DecodeSource(c.code, &index, &output), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(index, c.index);
      EXPECT_EQ(output, c.output);
    }
    EXPECT_EQ(d.IsLeftSource(c.code), c.left);
  }
  EXPECT_TRUE(fFirst.IsLeftSource(258));
  EXPECT_FALSE(fFirst.IsLeftSource(259));
  EXPECT_FALSE(fFirst.IsLeftSource(262));
}

TEST_F(Pennaplex, SourceNamesAreTheChannelAndMixNames) {
  EXPECT_EQ(fFirst.SourceNameValue(7), fFirst.GetInputValue(1, kInput, kInputLongName));
  EXPECT_EQ(fFirst.SourceNameValue(17), fFirst.GetBusValue(1, kMix, kBusName));
  EXPECT_EQ(fFirst.SourceNameValue(31), fFirst.GetOutputValue(1, kOutput, kOutputLongName));
  EXPECT_EQ(fFirst.SourceNameValue(100), nullptr);
  EXPECT_NE(fFirst.SourceNameValue(17), nullptr);
}

// The two scope sources form the active I/O only as an even channel and its
// partner in the same direction.
TEST_F(Pennaplex, TheScopeSourcesFormTheActiveIO) {
  fFirst.GetDeviceValue(kScopeLHostInID)->SetFromHardware(0);
  fFirst.GetDeviceValue(kScopeRHostInID)->SetFromHardware(1);
  Value* left = fFirst.GetValue(kHostInputProperty, 0, 0, kHostInputAssign);
  Value* right = fFirst.GetValue(kHostInputProperty, 1, 0, kHostInputAssign);
  struct Case {
    float l, r;
    bool ok;
    int channel;
    bool output;
  };
  const Case cases[] = {{2, 3, true, 0, false},
                        {3, 4, false, 0, false},
                        {24, 25, true, 0, true},
                        {2, 25, false, 0, false},
                        {14, 15, false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.l);
    left->SetFromHardware(c.l);
    right->SetFromHardware(c.r);
    int channel = -1;
    bool output = false;
    EXPECT_EQ(fFirst.GetActiveIO(&channel, &output), c.ok);
    if (c.ok) {
      EXPECT_EQ(channel, c.channel);
      EXPECT_EQ(output, c.output);
    }
  }
  // A selector past the host inputs names no scope source.
  fFirst.GetDeviceValue(kScopeLHostInID)->SetFromHardware(7);
  EXPECT_EQ(fFirst.ScopeSourceValue(1), nullptr);
  EXPECT_EQ(fFirst.ScopeSourceValue(0), right);
  Value* l = nullptr;
  Value* r = nullptr;
  right->SetFromHardware(24);
  fFirst.ScopeInputValues(&l, &r);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(r, fFirst.GetOutputValue(0, kOutput, kOutputLongName));
}

TEST_F(Pennaplex, SerialTextPerModel) {
  fFirst.GetDeviceValue(kHardwareSerialNumber)->SetFromHardware(Pattern(1234));
  fSecond.GetDeviceValue(kHardwareSerialNumber)->SetFromHardware(Pattern(1234));
  EXPECT_EQ(fFirst.GetSerialText(), UString(u"PX00001234"));
  EXPECT_EQ(fSecond.GetSerialText(), UString(u"PX20001234"));
}

TEST(PennaplexVersions, PackedWordsDecode) {
  const FirmwareVersion a = DevicePennaplexBase::DecodeVersion(0x123405);
  EXPECT_EQ(a.fMajor, 1u);
  EXPECT_EQ(a.fMinor, 23u);
  EXPECT_EQ(a.fPatch, 4u);
  EXPECT_EQ(a.fBuild, 5u);
  const FirmwareVersion b = DevicePennaplexBase::DecodeVersion(1u << 20 | 1u << 3);
  EXPECT_EQ(b.fMajor, 1u);
  EXPECT_EQ(b.fMinor, 0u);
  EXPECT_EQ(b.fPatch, 0u);
  EXPECT_EQ(b.fBuild, 8u);
  EXPECT_LT(DevicePennaplexBase::CompareVersions(V(1, 22, 0, 3), V(1, 22, 0, 4)), 0);
  EXPECT_EQ(DevicePennaplexBase::CompareVersions(V(1, 22, 0, 4), V(1, 22, 0, 4)), 0);
  EXPECT_LT(DevicePennaplexBase::CompareVersions(V(1, 22, 0, 200), V(1, 22, 1, 0)), 0);
  EXPECT_GT(DevicePennaplexBase::CompareVersions(V(2, 0, 0, 0), V(1, 99, 9, 9)), 0);
}

TEST_F(Pennaplex, FirmwareIsSupportedWithinTheLocalisedRange) {
  Value* firmware = fFirst.GetDeviceValue(kFirmwareVersion);
  ASSERT_NE(firmware, nullptr);
  FirmwareVersion v;
  EXPECT_FALSE(fFirst.GetFirmwareVersion(v));  // 0: unknown
  EXPECT_FALSE(fFirst.FirmwareState());
  EXPECT_FALSE(fFirst.IsFirmwareSupported());

  firmware->SetFromHardware(Pattern(Word(V(1, 29, 0, 255))));
  ASSERT_TRUE(fFirst.GetFirmwareVersion(v));
  EXPECT_EQ(v.fMinor, 29u);
  EXPECT_TRUE(fFirst.FirmwareState());
  EXPECT_TRUE(fFirst.IsFirmwareSupported());
  firmware->SetFromHardware(Pattern(Word(V(1, 30, 0, 0))));
  EXPECT_FALSE(fFirst.IsFirmwareSupported());
  firmware->SetFromHardware(Pattern(Word(V(1, 20, 0, 0))));
  EXPECT_TRUE(fFirst.IsFirmwareSupported());

  // The second model's range keys are missing: the range is unknown.
  fSecond.GetDeviceValue(kFirmwareVersion)->SetFromHardware(Pattern(Word(V(1, 25, 0, 0))));
  EXPECT_FALSE(fSecond.GetSupportedFirmwareMin(v));
  EXPECT_FALSE(fSecond.IsFirmwareSupported());
}

TEST_F(Pennaplex, FixedAnswersOfTheModels) {
  EXPECT_EQ(fFirst.FeatureMask(), 0x30C4u);
  EXPECT_TRUE(fFirst.ChannelHasFeature(0, 128));
  EXPECT_FALSE(fFirst.ChannelHasFeature(1, 128));
  EXPECT_TRUE(fFirst.ChannelHasFeature(3, 256));
  EXPECT_FALSE(fFirst.ChannelHasFeature(4, 0x1000));
  EXPECT_TRUE(fFirst.OutputHasFeature(7, 8));
  EXPECT_FALSE(fFirst.OutputHasFeature(6, 1));
  EXPECT_TRUE(fFirst.Supports(7));
  EXPECT_FALSE(fSecond.Supports(7));
  EXPECT_TRUE(fSecond.Supports(12));
  EXPECT_FALSE(fFirst.Supports(3));
  EXPECT_TRUE(fFirst.IsMonitorConfigurationOutput(8, 5));
  EXPECT_FALSE(fFirst.IsMonitorConfigurationOutput(8, 3));
  EXPECT_TRUE(fFirst.SquelchesMeterFloor(7, 0));
  EXPECT_FALSE(fFirst.SquelchesMeterFloor(8, 0));
  float lo = 99, hi = 99;
  fFirst.GetTrimRange(2, &lo, &hi, false);
  EXPECT_EQ(lo, -96.0f);
  EXPECT_EQ(hi, 0.0f);
  lo = hi = 99;
  fFirst.GetTrimRange(4, &lo, &hi, false);
  EXPECT_EQ(lo, 99.0f);
}

TEST_F(Pennaplex, OwnParametersLeaveOutThePartnersOfPairWideOnes) {
  EXPECT_FALSE(fFirst.IsOwnParam(BuildParamID(kInputProperty, 1, 0, kInputIsStereoPair)));
  EXPECT_TRUE(fFirst.IsOwnParam(BuildParamID(kInputProperty, 0, 0, kInputIsStereoPair)));
  EXPECT_TRUE(fFirst.IsOwnParam(BuildParamID(kInputProperty, 1, 0, kInputTrim)));
  EXPECT_FALSE(fSecond.IsOwnParam(BuildParamID(kInputProperty, 1, 0, kInputTrim)));
  EXPECT_TRUE(fSecond.IsOwnParam(BuildParamID(kInputProperty, 2, 0, kInputTrim)));
  EXPECT_FALSE(fSecond.IsOwnParam(BuildParamID(kOutputProperty, 4, 0, kOutputFader)));
  EXPECT_TRUE(fSecond.IsOwnParam(BuildParamID(kOutputProperty, 2, 0, kOutputFader)));
}

TEST_F(Pennaplex, TableAdjustmentsAndDefaults) {
  Value* busName = fFirst.GetBusValue(2, kMix, kBusName);
  ASSERT_NE(busName, nullptr);
  EXPECT_EQ(busName->GetText(), BusNames::MakeMixDefaultName(2));
  EXPECT_FALSE(busName->IsReadOnDemand());

  Value* assign = fFirst.GetOutputValue(7, kOutput, kOutputBusAssign);
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(assign->GetItemKey(), UString(u"OutputBusAssign"));
  EXPECT_TRUE(assign->IsStored());
  EXPECT_EQ(assign->GetDefault(), 1.0f);

  struct Case {
    const char* name;
    Value* value;
    float expected;
  };
  const Case cases[] = {
      {"input hpf type", fFirst.GetInputValue(0, kEQ_HPF, kEQType), 1},
      {"input lf type", fFirst.GetInputValue(0, kEQ_LF, kEQType), 4},
      {"output hf type", fFirst.GetOutputValue(3, kEQ_HF, kEQType), 4},
      {"stereo pair of input 2", fFirst.GetInputValue(2, kInput, kInputIsStereoPair), 1},
      {"mute of mix input 3", fFirst.GetBusInputValue(1, 3, kInputMute), 1},
      {"mute of mix input 4", fFirst.GetBusInputValue(1, 4, kInputMute), 0},
      {"width", fFirst.GetBusInputValue(4, 5, kInputWidth), 1},
      {"master enable 5", fFirst.GetOutputValue(5, kMaster, kMasterFaderEnable), 1},
      {"fader of output 4", fFirst.GetOutputValue(4, kOutput, kOutputFader), 0.5f},
      {"scope right", fFirst.GetDeviceValue(kScopeRHostInID), 1},
      {"second: mix input fader", fSecond.GetBusInputValue(3, 0, kInputFader), 1},
      {"second: bus fader", fSecond.GetBusValue(3, kMix, kBusFader), 1},
      {"second: assign of output 3", fSecond.GetOutputValue(3, kOutput, kOutputBusAssign), 2},
      {"second: assign of output 5", fSecond.GetOutputValue(5, kOutput, kOutputBusAssign), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.value, nullptr);
    EXPECT_EQ(c.value->GetDefault(), c.expected);
  }
  // The second model has no monitor level and no master enable on the even
  // outputs.
  EXPECT_NE(fFirst.GetDeviceValue(kMonitorLevel), nullptr);
  EXPECT_EQ(fSecond.GetDeviceValue(kMonitorLevel), nullptr);
  EXPECT_EQ(fSecond.GetOutputValue(2, kMaster, kMasterFaderEnable), nullptr);
  EXPECT_NE(fSecond.GetOutputValue(3, kMaster, kMasterFaderEnable), nullptr);
}

TEST_F(Pennaplex, TheFactoryDefaultsAreOfferedAsABuiltInConfiguration) {
  std::vector<BuiltInConfiguration> list;
  fSecond.AddBuiltInConfigurations(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fDeviceType, 23);
  EXPECT_EQ(list[0].fName, UString(u"FactoryDefaults"));
  const uint8_t id[16] = {0x33, 0xE9, 0x79, 0x01, 0x7D, 0xAA, 0x4D, 0xBE,
                          0xB6, 0xA3, 0xEF, 0x2D, 0x8E, 0x40, 0x46, 0xB9};
  EXPECT_EQ(std::memcmp(list[0].fIdentifier, id, 16), 0);
}

TEST_F(Pennaplex, StripCountsAndTheOutputSourceMenuFollowTheCoreDevice) {
  // Without a core device, or with one whose maps hold no strips yet, there
  // are no strips, not 0xFFFFFFFF of them.
  EXPECT_EQ(fFirst.InputStripCount(), 0u);
  EXPECT_EQ(fFirst.OutputStripCount(), 0u);
  {
    FakeCoreDevice empty(kCoreStickyFireWire, 0, 0);
    fFirst.SetCoreDevice(&empty);
    ASSERT_EQ(empty.InputStripMap().StripCount(), 0u);
    ASSERT_EQ(empty.OutputStripMap().StripCount(), 0u);
    EXPECT_EQ(fFirst.InputStripCount(), 0u);
    EXPECT_EQ(fFirst.OutputStripCount(), 0u);
    fFirst.SetCoreDevice(nullptr);
  }
  FakeCoreDevice core(kCoreStickyFireWire, 7, 8);
  core.InputStripMap().ResetToMono();
  core.OutputStripMap().ResetToMono();
  fFirst.SetCoreDevice(&core);
  fSecond.SetCoreDevice(&core);
  ASSERT_EQ(core.InputStripMap().StripCount(), 7u);
  // Only strips of channels that exist are shown: none while the map's
  // channels are all missing, then the six inputs the model has (not the
  // seventh the map carries beyond them) and all eight outputs.
  EXPECT_EQ(fFirst.InputStripCount(), 0u);
  EXPECT_EQ(fFirst.OutputStripCount(), 0u);
  core.EnableInputs(0, 6);
  core.EnableOutputs(0, 8);
  EXPECT_EQ(fFirst.InputStripCount(), 6u);
  EXPECT_EQ(fFirst.OutputStripCount(), 8u);

  // Outputs 0 and 5 play mix 1 (source 2); output 3 plays the sine.
  for (uint32_t o = 0; o < 8; ++o) fFirst.GetOutputValue(o, kOutput, kOutputBusAssign)->SetFromHardware(0);
  fFirst.GetOutputValue(0, kOutput, kOutputBusAssign)->SetFromHardware(2);
  fFirst.GetOutputValue(5, kOutput, kOutputBusAssign)->SetFromHardware(2);
  fFirst.GetOutputValue(3, kOutput, kOutputBusAssign)->SetFromHardware(10);

  std::vector<OutputSourceMenuItem> items;
  fFirst.GetMixSelectMenuItems(items);
  ASSERT_EQ(items.size(), 16u);  // muted, 5 mixes, 4 single sources, 3 generators, 3 separators
  EXPECT_EQ(items[0].fText, UString(u"Muted"));
  EXPECT_EQ(items[0].fFlag, 0);
  EXPECT_EQ(items[0].fOutputs, (std::vector<uint32_t>{1, 2, 4, 6, 7}));
  EXPECT_EQ(items[1].fSource, -1);
  EXPECT_EQ(items[1].fText, UString(u"__SEPARATOR__"));
  EXPECT_EQ(items[1].fFlag, 0);  // the flag of the item before it
  EXPECT_EQ(items[3].fSource, 2);
  EXPECT_EQ(items[3].fGroup, 1);
  EXPECT_EQ(items[3].fPosition, 1);
  EXPECT_EQ(items[3].fText, fFirst.GetBusValue(1, kMix, kBusName)->GetText());
  EXPECT_EQ(items[3].fOutputs, (std::vector<uint32_t>{0, 5}));
  EXPECT_EQ(items[7].fSource, -1);
  EXPECT_EQ(items[7].fFlag, 1);
  EXPECT_EQ(items[8].fText, UString(u"MicIn"));
  EXPECT_EQ(items[8].fSource, 6);
  EXPECT_EQ(items[13].fText, UString(u"Sine"));
  EXPECT_EQ(items[13].fSource, 10);
  EXPECT_EQ(items[13].fOutputs, (std::vector<uint32_t>{3}));
  EXPECT_EQ(items[15].fSource, 12);

  std::vector<OutputSourceMenuItem> second;
  fSecond.GetMixAssignMenuItems(second, 23);
  ASSERT_EQ(second.size(), 8u);  // 4 mixes, a separator, 3 generators
  EXPECT_EQ(second[0].fSource, 1);
  EXPECT_EQ(second[4].fSource, -1);
  EXPECT_EQ(second[5].fText, UString(u"Sine"));
  EXPECT_EQ(second[5].fSource, 12);
  EXPECT_EQ(second[7].fSource, 14);
  fFirst.SetCoreDevice(nullptr);
  fSecond.SetCoreDevice(nullptr);
}

namespace {

// Writes the firmware image into the test resources (size 0: removes it).
void WriteFirmwareImage(size_t size, uint32_t versionWord) {
  WCHAR programFiles[260] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles);
  const UString path =
      UString(programFiles) + UString(u"\\ZARN\\ModelTests\\Resources\\PennaplexFirmware.bin");
  const std::string host = platform::HostPathUtf8(path.ToUTF8());
  std::remove(host.c_str());
  if (size == 0) return;
  std::vector<char> image(size, 0x11);
  for (int b = 0; b < 4 && 8192 + b < int(size); ++b)
    image[8192 + b] = char(versionWord >> (24 - 8 * b));
  std::ofstream(host, std::ios::binary).write(image.data(), std::streamsize(image.size()));
}

}  // namespace

TEST_F(Pennaplex, AnUpdateIsOfferedForANewerImageOnly) {
  fFirst.GetDeviceValue(kFirmwareVersion)->SetFromHardware(Pattern(Word(V(1, 22, 0, 3))));
  FirmwareVersion image;
  WriteFirmwareImage(0, 0);
  EXPECT_FALSE(fFirst.GetFirmwareFileVersion(image));
  EXPECT_FALSE(fFirst.IsFirmwareUpdateAvailable());

  WriteFirmwareImage(65536, Word(V(1, 22, 0, 4)));
  ASSERT_TRUE(fFirst.GetFirmwareFileVersion(image));
  EXPECT_EQ(image.fMinor, 22u);
  EXPECT_EQ(image.fBuild, 4u);
  EXPECT_TRUE(fFirst.IsFirmwareUpdateAvailable());
  EXPECT_FALSE(fSecond.GetFirmwareFileVersion(image));

  WriteFirmwareImage(65536, Word(V(1, 22, 0, 3)));
  EXPECT_FALSE(fFirst.IsFirmwareUpdateAvailable());

  // An image too short for its version word has no version.
  WriteFirmwareImage(100, 0);
  EXPECT_FALSE(fFirst.GetFirmwareFileVersion(image));
  WriteFirmwareImage(0, 0);
}

namespace {

// The calling thread's floating point treats denormal operands as zero for
// the scope, as audio threads often run.
class DenormalsAreZero {
 public:
  DenormalsAreZero() {
#if defined(__x86_64__) || defined(__i386__)
    fSaved = _mm_getcsr();
    _mm_setcsr(fSaved | 0x8040);  // DAZ and FTZ
#elif defined(__aarch64__)
    __asm__ volatile("mrs %0, fpcr" : "=r"(fSaved));
    __asm__ volatile("msr fpcr, %0" : : "r"(fSaved | (uint64_t(1) << 24)));
#endif
  }
  ~DenormalsAreZero() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(fSaved);
#elif defined(__aarch64__)
    __asm__ volatile("msr fpcr, %0" : : "r"(fSaved));
#endif
  }

 private:
#if defined(__aarch64__)
  uint64_t fSaved = 0;
#else
  unsigned fSaved = 0;
#endif
};

}  // namespace

TEST_F(Pennaplex, TheFirmwareStateReadsTheWordsBitsNotItsFloat) {
  // The firmware word is a bit pattern: as a float a working interface's
  // word is a denormal, and one with only the top bit set is -0.
  struct Case {
    uint32_t word;
    bool present;
  };
  const Case cases[] = {{0, false}, {Word(V(1, 29, 0, 255)), true}, {0x00150003, true}, {1, true}, {0x80000000, true}};
  for (DevicePennaplexBase* model : {static_cast<DevicePennaplexBase*>(&fFirst), static_cast<DevicePennaplexBase*>(&fSecond)})
    for (const Case& c : cases) {
      model->GetDeviceValue(kFirmwareVersion)->SetFromHardware(Pattern(c.word));
      bool state, ready, flushedState, flushedReady;
      state = model->FirmwareState();
      ready = model->IsReady();
      {
        DenormalsAreZero flush;
        flushedState = model->FirmwareState();
        flushedReady = model->IsReady();
      }
      EXPECT_EQ(state, c.present) << std::hex << c.word << " type " << std::dec << model->DeviceType();
      EXPECT_EQ(ready, c.present) << std::hex << c.word;
      EXPECT_EQ(flushedState, c.present) << std::hex << c.word << " with denormals read as zero";
      EXPECT_EQ(flushedReady, c.present) << std::hex << c.word << " with denormals read as zero";
    }
}

namespace {

// A model whose every parameter is kept out of the parameter image.
template <typename Model>
class OwnsNothing : public Model {
 public:
  using Model::Model;
  bool IsOwnParam(ParamID) override { return false; }
};

}  // namespace

TEST_F(Pennaplex, TheFactoryDefaultsAnswerWhetherTheyResetAnything) {
  OwnsNothing<DevicePennaplex> first(TestDevice::MakeInfo(17));
  OwnsNothing<DevicePennaplexII> second(TestDevice::MakeInfo(23));
  struct Case {
    DevicePennaplexBase* model;
    bool reset;  // the answer, and whether the extra parameters return to their defaults
  };
  // The first model resets only stored parameters; the second one also the
  // six it keeps out of its image, however few it stores.
  const Case cases[] = {{&fFirst, true}, {&first, false}, {&fSecond, true}, {&second, true}};
  for (const Case& c : cases) {
    DevicePennaplexBase& m = *c.model;
    Value* fader = m.GetBusInputValue(0, 1, kInputFader);
    Value* extras[] = {m.GetInputValue(0, kInput, kInputTrim),    m.GetInputValue(0, kInput, kInputPad),
                       m.GetInputValue(0, kInput, kPhantom),      m.GetInputValue(1, kInput, kInputTrim),
                       m.GetOutputValue(0, kOutput, kOutputFader), m.GetOutputValue(4, kOutput, kOutputFader)};
    const bool second = m.DeviceType() == 23;
    fader->SetFromHardware(0.1f);
    for (Value* v : extras) v->SetFromHardware(v->GetDefault() == 0 ? 1.0f : 0.0f);
    std::vector<BuiltInConfiguration> presets;
    m.AddBuiltInConfigurations(presets);
    ASSERT_EQ(presets.size(), 1u);
    const bool owns = c.model == &fFirst || c.model == &fSecond;
    EXPECT_EQ(m.ApplyBuiltInConfiguration(presets[0]), c.reset) << "type " << m.DeviceType() << " owns " << owns;
    EXPECT_EQ(fader->GetValue() == fader->GetDefault(), owns) << "type " << m.DeviceType();
    for (size_t k = 0; k < std::size(extras); ++k)
      EXPECT_EQ(extras[k]->GetValue() == extras[k]->GetDefault(), second || owns)
          << "type " << m.DeviceType() << " owns " << owns << " extra " << k;
  }
}
