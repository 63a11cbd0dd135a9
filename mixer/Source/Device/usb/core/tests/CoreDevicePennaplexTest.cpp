// The USB core device on the booted machine: both models' interfaces
// plugged in behind the simulated service host, the core device on its
// model, and what arrives read back from the interface's DSP words,
// parameter store and registers. Store writes and front-panel reads run on
// the manual clock; the second model's meter thread runs for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/items/ResourceAccess.h"
#include "mixer/model/values/UIControl.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/usb/PresetParamMap.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/Source/Device/usb/dsp/PXBase.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/controls/UndoListManager.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "mixer/model/usb/DevicePennaplexII.h"
#include "mixer/osc/DeviceListManagerClient.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr uint32_t kStore = hardware::PennaplexUnit::kStoreBase;
constexpr uint32_t kDsp = hardware::PennaplexUnit::kDspBase;

class RecordingList : public DeviceListManagerClient {
 public:
  void DetachOSCClient(const OSCEndpoint&, uint32_t, const UString&, DeviceControllerClient*) override {}
  void RequestRescan() override { ++fRescans; }
  std::atomic<int> fRescans{0};
};

class Controller : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override { ++fRefreshes; }
  DeviceListManagerClient* DeviceListClient() override { return &fList; }
  int fRefreshes = 0;
  RecordingList fList;
};

// The test's resources folder, made and in use.
UString ResourcesFolder() {
  WCHAR programFiles[260] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles);
  const UString folder = UString(programFiles) + UString(u"\\ZARN\\UsbCoreTests\\Resources");
  SHCreateDirectoryExW(nullptr, folder.CStr(), nullptr);
  Orvanta::ResourceAccess::Instance().Initialize(UString(u"UsbCoreTests"));
  Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
  return folder;
}

// Localised words for the scope's lifetime. Any table will do: a key it
// lacks reads as itself, so the Values built meanwhile get their undo
// names (without a table they have none and record no undo).
class LocalisedWords {
 public:
  LocalisedWords() : fFile(ResourcesFolder() + UString(u"\\LocalizableStrings.xml")) {
    auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
    table->AddUString(UString(u"FactoryDefaults"), UString(u"FactoryDefaults"));
    Orvanta::WriteItemFile(Orvanta::FileSpecification(fFile), table);
    Orvanta::ForgetLocalizableStrings();
  }
  ~LocalisedWords() {
    std::remove(platform::HostPathUtf8(fFile.ToUTF8()).c_str());
    Orvanta::ForgetLocalizableStrings();
  }

 private:
  UString fFile;
};

// The firmware image in the test's resources (kNoFile: none), with the
// version 1.60.0.4 at byte 0x2000.
constexpr size_t kNoFile = SIZE_MAX;
void WriteFirmwareFile(size_t size) {
  const UString folder = ResourcesFolder();
  const std::string host = platform::HostPathUtf8((folder + UString(u"\\PennaplexFirmware.bin")).ToUTF8());
  std::remove(host.c_str());
  if (size == kNoFile) return;
  std::vector<char> image(size, 0x11);
  const uint32_t version = 0x00160004;
  for (size_t b = 0; b < 4 && 0x2000 + b < size; ++b) image[0x2000 + b] = char(version >> (24 - 8 * b));
  std::ofstream(host, std::ios::binary).write(image.data(), std::streamsize(image.size()));
}

class PennaplexCore : public UsbServiceTest {
 protected:
  void SetUp() override {
    UsbServiceTest::SetUp();
    platform::Clock::SetWallTime((12622780800LL + 800000000LL) * 10000000LL);
    fSlot1 = fBench.Plug(hardware::PennaplexUnit::kModelFirst, 0x0101, 0x150003);
    fSlot2 = fBench.Plug(hardware::PennaplexUnit::kModelSecond, 0x0202, 0x160004);
    fFactory.EnumerateServices();
    ASSERT_EQ(fFactory.Count(), 2u);
    fUnit1 = fBench.Unit(fSlot1);
    fUnit2 = fBench.Unit(fSlot2);
    Orvanta::Preference::ForgetTree();
  }
  void TearDown() override {
    fCore.reset();
    fModel.reset();
    UsbServiceTest::TearDown();
  }
  // The core device of the first (17) or second (23) model.
  void Make(int32_t type) {
    DeviceInfo info;
    info.fDeviceType = type;
    info.fName = UString(type == 17 ? u"ZARN Pennaplex" : u"ZARN Pennaplex II");
    info.fUniqueID = info.fName + UString(u"_unit");
    info.fDeviceID = fFactory.ServiceAt(type == 17 ? 0 : 1).ServiceID();
    if (type == 17)
      fModel = std::make_unique<DevicePennaplex>(info);
    else
      fModel = std::make_unique<DevicePennaplexII>(info);
    fCore = std::make_unique<CoreDevicePennaplex>(&fController, fModel.get(), info);
    Unit()->ClearMethodLog();
  }
  hardware::PennaplexUnit* Unit() { return fModel->DeviceType() == 17 ? fUnit1.get() : fUnit2.get(); }
  uint32_t StoreWord(uint32_t n) { return Unit()->Quadlet(kStore + 4 * n); }
  // Writes of a method (1 single, 3 block) since the log was cleared.
  uint32_t Writes() {
    uint32_t n = 0;
    for (const auto& call : Unit()->MethodLog()) n += call.fSelector == 1 || call.fSelector == 3;
    return n;
  }
  uint32_t Reads() {
    uint32_t n = 0;
    for (const auto& call : Unit()->MethodLog()) n += call.fSelector == 0 || call.fSelector == 2;
    return n;
  }
  // Single reads of the interface's registers (the second model's meter
  // thread reads only meter words, over its own connection).
  std::vector<uint32_t> RegisterReads() {
    std::vector<uint32_t> addresses;
    for (const auto& call : Unit()->MethodLog())
      if (call.fSelector == 0 && call.fWords[0] < 0x1000) addresses.push_back(call.fWords[0]);
    return addresses;
  }
  void Tick(int64_t ms) {
    platform::Clock::AdvanceMs(ms);
    fCore->ExchangeMessages(0);
  }
  // The DSP words the model appends for one change, as the interface
  // must hold them after the gesture.
  ParamWriteList Expected(const std::function<void(Pennaplex::PX&, ParamWriteList&)>& make) {
    ParamWriteList list;
    make(*fCore->Model(), list);
    return list;
  }
  void ExpectOnUnit(const ParamWriteList& list) {
    // Addresses below 0x1000 are the interface's registers, the others
    // DSP parameters.
    for (size_t k = 0; k < list.Size(); ++k) {
      const uint32_t a = list.fAddresses[k];
      EXPECT_EQ(Unit()->Quadlet(a < 0x1000 ? a : kDsp + a), list.fValues[k]) << std::hex << a;
    }
  }

  platform::testing::ScopedManualClock fClock;
  PennaplexServiceFactory fFactory;
  uint32_t fSlot1 = 0, fSlot2 = 0;
  std::shared_ptr<hardware::PennaplexUnit> fUnit1, fUnit2;
  Controller fController;
  std::unique_ptr<Device> fModel;
  std::unique_ptr<CoreDevicePennaplex> fCore;
};

}  // namespace

TEST_F(PennaplexCore, AChangeWaitsForTheGestureAndTheStoreFollowsASecondAfterTheLast) {
  Make(17);
  Value* fader = fModel->GetBusInputValue(1, 0, kInputFader);
  fader->SetValue(0.5f, 0, nullptr);
  EXPECT_EQ(Writes(), 0u);
  EXPECT_FALSE(fCore->LiveWrites().Empty());
  fCore->CommitEdit(true);
  EXPECT_GT(Writes(), 0u);
  EXPECT_TRUE(fCore->LiveWrites().Empty());

  // A second gesture half a second later moves the store write out.
  Tick(500);
  EXPECT_NE(StoreWord(161 + 26 + 1), 0x3F000000u) << "written before its time";
  fModel->GetBusInputValue(1, 2, kInputFader)->SetValue(0.25f, 0, nullptr);
  fCore->CommitEdit(true);
  Tick(600);
  EXPECT_EQ(StoreWord(188), 0u);
  Unit()->ClearMethodLog();
  Tick(500);
  // Mix 1 starts at quadlet 187: input 0's pan, then its fader.
  EXPECT_EQ(StoreWord(188), 0x3F000000u);
  PresetParamMap map;
  map.Build();
  EXPECT_EQ(StoreWord(1), map.Checksum(fModel.get()));
  // Nothing keeps the preset words without a stored preset.
  EXPECT_FALSE(fCore->HasPresetState());
  EXPECT_TRUE(fCore->PresetWrites().Empty());
  const uint32_t storeWrites = Writes();
  EXPECT_GT(storeWrites, 0u);
  Tick(2000);
  EXPECT_EQ(Writes(), storeWrites) << "one store write per burst of gestures";
}

TEST_F(PennaplexCore, LoadingABlankStoreChangesNothing) {
  Make(17);
  Value* trim = fModel->GetInputValue(1, kInput, kInputTrim);
  trim->SetFromHardware(7.0f);
  Unit()->SetQuadlet(kStore + 0, 0xFFFFFFFF);
  EXPECT_FALSE(fCore->LoadHardwarePreset(0));
  EXPECT_EQ(trim->GetValue(), 7.0f);
  EXPECT_FALSE(fCore->HasPresetState());

  // A valid store is applied and becomes the preset state.
  EXPECT_FALSE(fCore->SaveHardwarePreset(0, UString()));
  EXPECT_EQ(StoreWord(0), 3u);
  trim->SetFromHardware(1.0f);
  EXPECT_TRUE(fCore->LoadHardwarePreset(0));
  EXPECT_EQ(trim->GetValue(), 7.0f);
  EXPECT_TRUE(fCore->HasPresetState());
  int32_t initialised = 0;
  EXPECT_TRUE(Orvanta::Preference(fModel->GetUID()).GetSInt32(UString(u"DeviceInitialized"), initialised));
  EXPECT_EQ(initialised, 1);
}

TEST_F(PennaplexCore, TheDestructiveCommandsNeedTheDiagnosticsPreference) {
  Make(17);
  // The preference is stored in the machine's preferences, which outlive
  // the test: it starts off.
  Orvanta::Preference(fModel->GetUID()).SetSInt32(UString(CoreDevicePennaplex::kDiagnosticsPreference), 0);
  std::vector<UString> names;
  fCore->GetHardwarePresetNames(names);
  ASSERT_EQ(names.size(), 8u);
  for (const UString& name : names) {
    EXPECT_EQ(name.Find(UString(u"invalidate"), 0), -1);
    EXPECT_EQ(name.Find(UString(u"test write"), 0), -1);
    EXPECT_EQ(name.Find(UString(u"size to 0"), 0), -1);
  }
  // Without the preference the last position is the compare (10), which
  // writes nothing.
  fCore->SaveHardwarePreset(0, UString());
  Unit()->ClearMethodLog();
  fCore->SaveHardwarePreset(7, UString());
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(StoreWord(0), 3u);

  Orvanta::Preference(fModel->GetUID()).SetSInt32(UString(CoreDevicePennaplex::kDiagnosticsPreference), 1);
  fCore->GetHardwarePresetNames(names);
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[8], UString(u" 8. (  S) invalidate Quorla parameter data"));
  fCore->SaveHardwarePreset(8, UString());
  EXPECT_EQ(StoreWord(0), 0xFFFFFFFFu);
}

TEST_F(PennaplexCore, StatusFlagsAndServiceNotifications) {
  Make(17);
  fCore->SetStatusFlags(0x84);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fCore->GetStatusFlags(), 0u);

  // The interface runs at 96 kHz from here on.
  ParamWriteList none;
  fCore->RouteParam(none, BuildParamID(kDeviceProperty, 0, 0, kSampleRate), 96000, true);
  const uint32_t reads = Unit()->Calls(5);
  fCore->SetStatusFlags(0x04);
  EXPECT_EQ(fCore->GetStatusFlags(), 0x04u);
  EXPECT_EQ(Unit()->Calls(5), reads) << "0x04 alone re-reads nothing";
  EXPECT_NE(fModel->GetDeviceValue(kSampleRate)->GetValue(), 96000.0f);
  fCore->ClearStatusFlags();

  // The rate notice: the rate is read again and its words re-sent.
  const uint32_t connection = fCore->GetDeviceInfo().fConnection;
  Unit()->ClearMethodLog();
  Host().Broadcast(2, 12, {connection, 1, 0});
  ASSERT_TRUE(WaitUntil([&] { return (fCore->GetStatusFlags() & 0x05u) == 0x05u; }));
  EXPECT_GT(Unit()->Calls(5), reads);
  EXPECT_EQ(fModel->GetDeviceValue(kSampleRate)->GetValue(), 96000.0f);
  EXPECT_EQ(fModel->GetDeviceValue(kFirstIDWInactiveEffects)->GetValue(), 0.0f);
  EXPECT_GT(Writes(), 0u);
  fCore->ClearStatusFlags();

  Host().Broadcast(2, 12, {connection, 0, 0});
  ASSERT_TRUE(WaitUntil([&] { return fController.fList.fRescans.load() == 1; }));
  EXPECT_TRUE(fCore->GetStatusFlags() & kCoreStatusNoDevice);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusNoDevice);
}

TEST_F(PennaplexCore, InputChannelsExistBelowTheModelsCount) {
  Make(17);
  EXPECT_TRUE(fCore->IsChannelEnabled(&fCore->InputStripMap(), 5));
  EXPECT_FALSE(fCore->IsChannelEnabled(&fCore->InputStripMap(), 6));
  EXPECT_TRUE(fCore->IsChannelEnabled(&fCore->OutputStripMap(), 7));
  EXPECT_FALSE(fCore->IsChannelEnabled(&fCore->OutputStripMap(), 8));
  // Inputs 4 and 5 start as a pair, as their Value says.
  EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(4));
  EXPECT_EQ(fModel->GetInputValue(4, kInput, kInputIsStereoPair)->GetValue(), 1.0f);
  EXPECT_EQ(fModel->GetInputValue(2, kInput, kInputIsStereoPair)->GetValue(), 0.0f);
  // The strips shown are those of the six inputs: 0 to 3 alone, 4 and 5
  // one strip; none for the map's channels the interface lacks.
  EXPECT_EQ(fModel->InputStripCount(), 5u);
  EXPECT_EQ(fModel->OutputStripCount(), 4u) << "the eight outputs by pairs";
}

// Both models, after the factory defaults pair inputs 2 and 3: four input
// strips (mic, guitar, the line pair, the last pair) and the eight outputs
// by pairs, every strip's first channel one the interface has.
TEST_F(PennaplexCore, TheStripCountsAreTheStripsOfTheChannelsThatExist) {
  for (int32_t type : {17, 23}) {
    SCOPED_TRACE(type);
    Make(type);
    Value* pair = fModel->GetInputValue(2, kInput, kInputIsStereoPair);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->GetDefault(), 1.0f);
    pair->SetFromControl(pair->GetDefault(), 0, nullptr);
    fCore->CommitEdit(true);
    EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(2));
    ASSERT_EQ(fModel->InputStripCount(), 4u);
    ASSERT_EQ(fModel->OutputStripCount(), 4u);
    const uint32_t firstInputs[] = {0, 1, 2, 4};
    for (uint32_t s = 0; s < 4; ++s) {
      EXPECT_EQ(fModel->InputStripChannel(s), firstInputs[s]) << s;
      EXPECT_EQ(fModel->OutputStripChannel(s), 2 * s) << s;
    }
    EXPECT_EQ(fModel->InputStripChannel(4), 0xFFFFu) << "nothing past the last strip";
    fCore.reset();
    fModel.reset();
  }
}

TEST_F(PennaplexCore, TheSecondModelsFrontPanelIsReadByItsChangeBits) {
  Make(23);
  Unit()->SetQuadlet(0xB18, 0);
  Unit()->SetQuadlet(0xC20, 9);
  Unit()->ClearMethodLog();
  fCore->ReadTopPanelPX2(false);
  EXPECT_EQ(RegisterReads(), std::vector<uint32_t>{0xB18u});
  EXPECT_NE(fModel->GetInputValue(1, kInput, kInputTrim)->GetValue(), 9.0f);

  Unit()->SetQuadlet(0xB18, 0x1000 | 0x200 | 0x400);
  Unit()->SetQuadlet(0xC1D, 1);  // phantom on, pad bit clear: pad on
  Unit()->SetQuadlet(0xC1E, 0x10000000);
  Unit()->ClearMethodLog();
  Tick(40);
  EXPECT_EQ(RegisterReads(), (std::vector<uint32_t>{0xB18, 0xC1D, 0xC20, 0xC1E}));
  EXPECT_EQ(fModel->GetInputValue(1, kInput, kInputTrim)->GetValue(), 9.0f);
  EXPECT_EQ(fModel->GetInputValue(0, kInput, kPhantom)->GetValue(), 1.0f);
  EXPECT_EQ(fModel->GetInputValue(0, kInput, kInputPad)->GetValue(), 1.0f);
  EXPECT_EQ(fModel->GetOutputValue(0, kOutput, kOutputFader)->GetValue(), 0.5f);
}

TEST_F(PennaplexCore, TheRouterSendsWhatEachChangeFeeds) {
  Make(17);
  // A fader on bus 2 re-sends every input's send on bus 2.
  ParamWriteList sends;
  fCore->RouteParam(sends, BuildParamID(kBusInputProperty, 2, 3, kInputFader), 0.5f, true);
  ParamWriteList expected;
  for (uint32_t i = 0; i < 4; ++i)
    fCore->Model()->SetMonoSend(i, 2, 0, false, fModel->GetBusInputValue(2, i, kInputFader)->GetValue(),
                                fModel->GetBusInputValue(2, i, kInputPan)->GetValue(),
                                fModel->GetBusInputValue(2, i, kInputMute)->GetValue() == 1.0f, false, false,
                                expected);
  ASSERT_GE(sends.Size(), expected.Size());
  for (size_t k = 0; k < expected.Size(); ++k) EXPECT_EQ(sends.fAddresses[k], expected.fAddresses[k]);
  ParamWriteList one;
  fCore->Model()->SetMonoSend(3, 2, 0, false, 0, 0, false, false, false, one);
  EXPECT_GT(sends.Size(), one.Size());

  // Pairing inputs 2 and 3 re-sends every bus and marks the pairing.
  ParamWriteList pairing;
  fModel->GetInputValue(2, kInput, kInputIsStereoPair)->SetFromHardware(1.0f);
  fCore->RouteParam(pairing, BuildParamID(kInputProperty, 2, kInput, kInputIsStereoPair), 1.0f, false);
  EXPECT_TRUE(fCore->PairingChanged());
  ParamWriteList bus4;
  fCore->UpdateMixSends(bus4, 4);
  EXPECT_GT(pairing.Size(), 5 * bus4.Size());
  // Among them the words of both channels' EQ and of the pair compressor.
  auto in = [&](const ParamWriteList& part) {
    for (uint32_t a : part.fAddresses)
      if (std::find(pairing.fAddresses.begin(), pairing.fAddresses.end(), a) == pairing.fAddresses.end()) return false;
    return true;
  };
  auto v = [&](uint32_t c, uint32_t s, uint32_t p) { return double(fModel->GetInputValue(c, s, p)->GetValue()); };
  const ParamWriteList enable =
      Expected([&](Pennaplex::PX& px, ParamWriteList& l) { px.SetInputEQEnable(2, 3, true, 1, 1, l); });
  EXPECT_FALSE(enable.Empty());
  EXPECT_TRUE(in(enable));
  for (uint32_t c : {2u, 3u})
    EXPECT_TRUE(in(Expected([&](Pennaplex::PX& px, ParamWriteList& l) {
      // Each channel's step reads its pairing Value (the odd channel of a
      // pair has none of its own words).
      px.SetInputPassFilter(c, v(c, kInput, kInputIsStereoPair) == 1.0, false, v(c, kEQ_HPF, kEQFreq), uint32_t(v(c, kEQ_HPF, kEQType)) + 1,
                            v(c, kEQ_HPF, kEQBandEnabled) == 1.0, l);
    }))) << c;
  const ParamWriteList compressor = Expected([&](Pennaplex::PX& px, ParamWriteList& l) {
    px.SetInputPairCompressor(1, true, 0, 0, 0, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, false, l);
  });
  EXPECT_FALSE(compressor.Empty());
  EXPECT_TRUE(in(compressor));
  fCore->CommitEdit(true);
  EXPECT_TRUE(fCore->InputStripMap().IsStereoStrip(3));
  EXPECT_EQ(fController.fRefreshes, 1);

  // Phantom power: five lists at once in the live pass, SetPreamp alone in
  // the preset pass.
  fModel->GetInputValue(0, kInput, kPhantom)->SetFromHardware(1.0f);
  Unit()->ClearMethodLog();
  ParamWriteList live, preset;
  fCore->RouteParam(live, BuildParamID(kInputProperty, 0, kInput, kPhantom), 1.0f, true);
  EXPECT_EQ(Writes(), 5u);
  fCore->RouteParam(preset, BuildParamID(kInputProperty, 0, kInput, kPhantom), 1.0f, false);
  EXPECT_EQ(Writes(), 5u);
  const ParamWriteList preamp = Expected([&](Pennaplex::PX& px, ParamWriteList& l) {
    px.SetPreamp(fModel->GetInputValue(0, kInput, kInputTrim)->GetValue(), false, true, l);
  });
  EXPECT_EQ(preset.fAddresses, preamp.fAddresses);
  EXPECT_EQ(preset.fValues, preamp.fValues);
  EXPECT_EQ(live.fValues, preamp.fValues);

  // A rate the interface does not take is not asked for.
  const uint32_t before = Unit()->Calls(4);
  ParamWriteList none;
  fCore->RouteParam(none, BuildParamID(kDeviceProperty, 0, 0, kSampleRate), 176400, true);
  EXPECT_EQ(Unit()->Calls(4), before);
  fCore->RouteParam(none, BuildParamID(kDeviceProperty, 0, 0, kSampleRate), 96000, true);
  EXPECT_EQ(Unit()->Calls(4), before + 1);
}

TEST_F(PennaplexCore, HostInputsFollowingTheActiveIOAndTheShelfLimit) {
  Make(17);
  // The analysis sources (host inputs 0 and 1) carry inputs 2 and 3: the
  // active I/O is that pair.
  fModel->GetValue(kHostInputProperty, 0, 0, kHostInputAssign)->SetFromHardware(4);
  fModel->GetValue(kHostInputProperty, 1, 0, kHostInputAssign)->SetFromHardware(5);
  fModel->GetDeviceValue(kScopeLHostInID)->SetFromHardware(0);
  fModel->GetDeviceValue(kScopeRHostInID)->SetFromHardware(1);
  ParamWriteList route, expected;
  fCore->RouteParam(route, BuildParamID(kHostInputProperty, 2, 0, kHostInputAssign), 258, true);
  fCore->Model()->SetRouteSource(2, 8, expected);
  EXPECT_EQ(route.fAddresses, expected.fAddresses);
  EXPECT_EQ(route.fValues, expected.fValues);

  struct Case {
    uint32_t type;
    double sent;
  } cases[] = {{4, 12.0}, {2, 20.0}};
  for (const Case& c : cases) {
    fModel->GetInputValue(0, kEQ_LF, kEQType)->SetFromHardware(float(c.type));
    fModel->GetInputValue(0, kEQ_LF, kEQGain)->SetFromHardware(20.0f);
    ParamWriteList shelf, want;
    fCore->RouteParam(shelf, BuildParamID(kInputProperty, 0, kEQ_LF, kEQGain), 20.0f, true);
    auto v = [&](uint32_t p) { return double(fModel->GetInputValue(0, kEQ_LF, p)->GetValue()); };
    fCore->Model()->SetInputShelf(0, false, true, v(kEQFreq), c.sent, v(kEQQ), c.type,
                                  v(kEQBandEnabled) == 1.0, want);
    EXPECT_EQ(shelf.fValues, want.fValues) << "type " << c.type;
  }
}

TEST_F(PennaplexCore, FactoryDefaultsResetTheStoredParametersOnTheInterface) {
  LocalisedWords words;
  Make(23);
  UndoListManager undo;
  fModel->SetUndoListManager(&undo);
  fModel->ForAllValues(Device::kAttachUndoListManager);
  auto input = [&](uint32_t c, uint32_t p) { return fModel->GetInputValue(c, kInput, p); };
  auto output = [&](uint32_t c) { return fModel->GetOutputValue(c, kOutput, kOutputFader); };
  auto flipped = [](Value* v) { return v->GetDefault() == 0 ? 1.0f : 0.0f; };
  // A stored mix fader, and the six the second model keeps out of its image
  // (only its extra step resets them).
  struct Changed {
    Value* value;
    float before;
  };
  const std::vector<Changed> changed = {
      {fModel->GetBusInputValue(0, 1, kInputFader), 0.1f},
      {input(0, kInputTrim), 30.0f},
      {input(0, kInputPad), flipped(input(0, kInputPad))},
      {input(0, kPhantom), flipped(input(0, kPhantom))},
      {input(1, kInputTrim), 25.0f},
      {output(0), 0.25f},
      {output(4), 0.75f},
  };
  for (const Changed& c : changed) {
    ASSERT_NE(c.value, nullptr);
    ASSERT_NE(c.before, c.value->GetDefault());
    c.value->SetFromHardware(c.before);
  }
  // Each reset is one undo step of the value it resets: every stored value
  // the model owns and every extra, all in the one action of the reset.
  PresetParamMap map;
  map.Build();
  size_t named = 0;
  for (const auto& [id, entry] : map.Entries()) {
    Value* value = fModel->GetValueByIDChecked(id);
    named += fModel->IsOwnParam(id) && value && !value->GetUndoName().IsEmpty();
  }
  for (size_t k = 1; k < changed.size(); ++k) named += !changed[k].value->GetUndoName().IsEmpty();
  ASSERT_GT(named, changed.size());

  std::vector<BuiltInConfiguration> presets;
  fModel->AddBuiltInConfigurations(presets);
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_TRUE(fModel->ApplyBuiltInConfiguration(presets[0]));
  for (const Changed& c : changed) EXPECT_EQ(c.value->GetValue(), c.value->GetDefault()) << c.value->GetItemKey().ToUTF8();
  EXPECT_TRUE(fCore->LiveWrites().Empty()) << "the reset ends with its commit";
  // What the interface holds: the preamp, input 1's trim register and the
  // gains of output pairs 0 and 2, at their defaults.
  ExpectOnUnit(Expected([&](Pennaplex::PX& px, ParamWriteList& l) {
    px.SetPreamp(input(0, kInputTrim)->GetDefault(), input(0, kInputPad)->GetDefault() == 1.0f,
                 input(0, kPhantom)->GetDefault() == 1.0f, l);
    px.SetTrimRegister(input(1, kInputTrim)->GetDefault(), l);
  }));
  for (uint32_t o : {0u, 4u}) {
    Value* enable = fModel->GetOutputValue(o, kMaster, kMasterFaderEnable);
    Value* monitor = fModel->GetDeviceValue(kMonitorLevel);
    const double gain = output(o)->GetDefault() * (enable && enable->GetValue() == 1.0f && monitor ? monitor->GetValue() : 1.0f);
    ExpectOnUnit(Expected([&](Pennaplex::PX& px, ParamWriteList& l) { px.SetOutputPairGain(o / 2, gain, l); }));
  }

  undo.EndGroupedAction();
  ASSERT_EQ(undo.GetUndoStack().size(), 1u);
  EXPECT_EQ(undo.GetUndoStack().back()->GetEntryCount(), named);
  undo.Undo();
  for (const Changed& c : changed) EXPECT_EQ(c.value->GetValue(), c.before) << c.value->GetItemKey().ToUTF8();

  // Another identifier resets nothing.
  BuiltInConfiguration other = presets[0];
  other.fIdentifier[0] ^= 1;
  EXPECT_FALSE(fModel->ApplyBuiltInConfiguration(other));
  EXPECT_EQ(changed[0].value->GetValue(), 0.1f);
  undo.EndGroupedAction();
  EXPECT_TRUE(undo.GetUndoStack().empty()) << "nothing more to undo";
  fModel->SetUndoListManager(nullptr);
  fModel->ForAllValues(Device::kAttachUndoListManager);
}

TEST_F(PennaplexCore, TheFirstModelsMetersFollowTheirSchedule) {
  Make(17);
  // Nothing watched: one group per tick all the same.
  for (int n = 0; n < 3; ++n) {
    Unit()->ClearMethodLog();
    fCore->PollMeters();
    EXPECT_GT(Reads(), 0u);
  }
  // Only the RMS outputs watched: phase 5 every tick.
  struct Listener : UIControl {
    bool IsActive() override { return true; }
    void PositionChanged(Value*, float) override {}
  };
  std::vector<std::unique_ptr<Listener>> listeners;
  for (uint32_t o = 0; o < 6; ++o) {
    listeners.push_back(std::make_unique<Listener>());
    fModel->GetOutputValue(o, kOutput, kOutputLevelRms)->AddListener(listeners.back().get());
  }
  for (int n = 0; n < 4; ++n) {
    fCore->PollMeters();
    EXPECT_EQ(fCore->MeterPhase(), 5u);
  }
  for (uint32_t o = 0; o < 6; ++o)
    fModel->GetOutputValue(o, kOutput, kOutputLevelRms)->RemoveListener(listeners[o].get());
}

TEST_F(PennaplexCore, PostFaderMetersAndOutputLevels) {
  Make(17);
  fModel->GetInputValue(2, kInput, kInputIsStereoPair)->SetFromHardware(1.0f);
  auto send = [&](uint32_t p) { return fModel->GetBusInputValue(1, 2, p); };
  send(kInputMute)->SetFromHardware(0);
  send(kInputSolo)->SetFromHardware(0);
  send(kInputFader)->SetFromHardware(1.0f);
  send(kInputBalanceWidthPref)->SetFromHardware(1.0f);
  send(kInputBalance)->SetFromHardware(0.5f);
  fCore->PostFaderMeters(1, 2, 3, 0.8f, 0.4f, false, false);
  EXPECT_FLOAT_EQ(send(kPostFaderLevelMeter)->GetValue(), 0.75f * 0.8f);
  EXPECT_FLOAT_EQ(fModel->GetBusInputValue(1, 3, kPostFaderLevelMeter)->GetValue(), 0.4f);

  fModel->GetOutputValue(0, kOutput, kOutputFader)->SetFromHardware(0.5f);
  fModel->GetOutputValue(0, kMaster, kMasterFaderEnable)->SetFromHardware(0.0f);
  fCore->OutputPairLevels(0.6f, 6, 7, 0.2f, false);
  fCore->OutputPairLevels(0.6f, 0, 1, 0.2f, false);
  EXPECT_FLOAT_EQ(fModel->GetOutputValue(0, kOutput, kOutputLevel)->GetValue(), 0.3f);
  EXPECT_FLOAT_EQ(fModel->GetOutputValue(1, kOutput, kOutputLevel)->GetValue(), 0.1f);
  EXPECT_FLOAT_EQ(fModel->GetOutputValue(6, kOutput, kOutputLevel)->GetValue(),
                  fModel->GetOutputValue(6, kOutput, kOutputFader)->GetValue() * 0.6f);
}

TEST_F(PennaplexCore, TheSecondModelsMeterThreadHandsOverFreshBlocksOnly) {
  Make(23);
  MeterExchange& x = fCore->Exchange();
  Value* level = fModel->GetInputValue(4, kInput, kInputLevelPre);
  auto fresh = [&] {
    Orvanta::Mutex::WithLock lock(x.fLock);
    return x.fFresh;
  };
  // Two ticks without a block leave the meters alone: the exchange lock
  // held here keeps the thread from delivering one meanwhile.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 100);
    ASSERT_TRUE(WaitUntil(fresh));
    fCore->PollMeters();
    Orvanta::Mutex::WithLock hold(x.fLock);
    if (x.fFresh) continue;
    level->SetFromHardware(0.125f);
    fCore->PollMeters();
    fCore->PollMeters();
    EXPECT_EQ(level->GetValue(), 0.125f);
    break;
  }
  // A block 0.2 s old is dropped, but the thread is released for the next.
  ASSERT_TRUE(WaitUntil(fresh));
  platform::Clock::AdvanceMs(200);
  fCore->PollMeters();
  EXPECT_EQ(level->GetValue(), 0.125f);
  ASSERT_TRUE(WaitUntil(fresh));
  fCore->PollMeters();
  EXPECT_EQ(level->GetValue(), 0.0f) << "the interface's meter word";
}

TEST_F(PennaplexCore, TheFirmwareIsWrittenThroughTheCoreDevice) {
  Make(17);
  struct Heard : Device::FirmwareUpdateProgressListener {
    void Progress(bool failed, float fraction) override {
      EXPECT_FALSE(failed);
      fFractions.push_back(fraction);
    }
    std::vector<float> fFractions;
  } progress;
  Unit()->ClearMethodLog();
  WriteFirmwareFile(kNoFile);
  EXPECT_FALSE(fModel->UpdateFirmware(&progress)) << "no file";
  WriteFirmwareFile(0);
  std::vector<uint8_t> empty(3, 0);
  EXPECT_FALSE(DevicePennaplexBase::ReadFirmwareImage(empty)) << "the empty file is there, with nothing in it";
  EXPECT_TRUE(empty.empty());
  EXPECT_FALSE(fModel->UpdateFirmware(&progress)) << "an empty file";
  WriteFirmwareFile(1);
  EXPECT_FALSE(fModel->UpdateFirmware(&progress)) << "an image the writer refuses";
  EXPECT_EQ(Writes(), 0u);
  EXPECT_TRUE(progress.fFractions.empty());

  WriteFirmwareFile(65536);
  std::vector<uint8_t> installed;
  ASSERT_TRUE(DevicePennaplexBase::ReadFirmwareImage(installed));
  ASSERT_EQ(installed.size(), 65536u);
  ASSERT_NE(fCore->ClientInterface(), nullptr);
  ASSERT_TRUE(fModel->UpdateFirmware(&progress));
  ASSERT_FALSE(progress.fFractions.empty());
  EXPECT_EQ(progress.fFractions.back(), 1.0f);
  for (size_t k = 1; k < progress.fFractions.size(); ++k)
    EXPECT_GT(progress.fFractions[k], progress.fFractions[k - 1]) << "each percentage once";
  EXPECT_EQ(Unit()->Quadlet(hardware::PennaplexUnit::kFlashBase + 0x2000), 0x00160004u);
  EXPECT_EQ(Unit()->Quadlet(hardware::PennaplexUnit::kFlashBase + 0x100), 0x11111111u);
  WriteFirmwareFile(kNoFile);
}

TEST_F(PennaplexCore, ASecondModelGoneAtOnceStopsItsMeterThreadFirst) {
  // The meter thread may not have entered its loop yet when the core
  // device goes: it must still be stopped and joined before its handler.
  for (int n = 0; n < 20; ++n) {
    Make(23);
    fCore.reset();
    fModel.reset();
  }
  SUCCEED();
}

TEST_F(PennaplexCore, TheFirstModelsOutputPeaksReachOutputsSixAndSevenAsZeroAndOne) {
  Make(17);
  struct Listener : UIControl {
    void PositionChanged(Value*, float) override {}
  } watching;
  Value* out0 = fModel->GetOutputValue(0, kOutput, kOutputLevel);
  out0->AddListener(&watching);
  for (uint32_t o : {0u, 6u}) {
    fModel->GetOutputValue(o, kOutput, kOutputFader)->SetFromHardware(1.0f);
    fModel->GetOutputValue(o, kMaster, kMasterFaderEnable)->SetFromHardware(0.0f);
  }
  // Output group peaks from meter 24 on, two to a word: meters 6 and 7
  // (outputs 0 and 1) are the fourth word, 0.5 and 0.25.
  auto* px1 = static_cast<Pennaplex::details::PXBase*>(fCore->Model());
  const uint32_t first = (px1->MeterBase() | Pennaplex::details::PXBase::kMeterReadBit) + 1 + 4 * 24;
  Unit()->SetQuadlet(first + 4 * 3, 0x40000000u | 0x2000u);
  fCore->PollMeters();
  ASSERT_EQ(fCore->MeterPhase(), 2u);
  EXPECT_FLOAT_EQ(out0->GetValue(), 0.5f);
  EXPECT_FLOAT_EQ(fModel->GetOutputValue(1, kOutput, kOutputLevel)->GetValue(), 0.25f);
  EXPECT_FLOAT_EQ(fModel->GetOutputValue(6, kOutput, kOutputLevel)->GetValue(), 0.5f);
  EXPECT_FLOAT_EQ(fModel->GetOutputValue(7, kOutput, kOutputLevel)->GetValue(), 0.25f);
  out0->RemoveListener(&watching);
}
