// The effects-mixer core device against the interface driver's real control
// device: the recording method switch plays the driver (configuration word,
// rate, firmware text, phones, presets, mixer-message records) and a second
// transceiver plays the interface's end of the mixer-message link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/items/ResourceAccess.h"
#include "mixer/Source/Device/AnalysisSampleBlock.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/ChannelDescriptor.h"
#include "mixer/Source/Device/ChannelEnabledMap.h"
#include "mixer/app/BusNames.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/MixerMessageRecord.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"
#include "mixer/Source/Device/testing/FXDriverDouble.h"
#include "mixer/model/device/MeterBlockRecord.h"
#include "mixer/model/meters/MeterLayout.h"
#include "mixer/model/models/CreateDeviceFX.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "platform/win32/clock.h"
#include "platform/win32/shell.h"
#include "platform/win32/testing/TestSupport.h"

using namespace mixer_msg_test;

namespace {

constexpr uint64_t kDeviceID = 0x0000000200000012ull;

class RecordingController : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override { ++fRefreshes; }
  int fRefreshes = 0;
};

std::string Narrow(const UString& text) {
  std::string out;
  for (size_t i = 0; i < text.Length(); ++i) out += char(text.CStr()[i]);
  return out;
}

float FloatOfBits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// A localisable-strings table in the test's machine root.
void InstallWords() {
  WCHAR programFiles[260] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles);
  const UString resources = UString(programFiles) + UString(u"\\ZARN\\FXCoreTests\\Resources");
  SHCreateDirectoryExW(nullptr, resources.CStr(), nullptr);
  auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
  table->AddUString(UString(u"Disabled"), UString(u"Aus"));
  Orvanta::WriteItemFile(
      Orvanta::FileSpecification(resources + UString(u"\\LocalizableStrings.xml")), table);
  Orvanta::ResourceAccess::Instance().Initialize(UString(u"FXCoreTests"));
  Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
  Orvanta::ForgetLocalizableStrings();
}

class CoreDeviceWinFWFXTest : public ::testing::Test, public core_test::FXDriverDouble {
 protected:
  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    InstallWords();
    Start();
    ASSERT_TRUE(Loaded());
  }
  void TearDown() override {
    fCore.reset();
    fDevice.reset();
    Stop();
    Orvanta::ForgetLocalizableStrings();
  }

  void Make(int32_t type) {
    DeviceInfo info;
    info.fDeviceType = type;
    info.fDeviceID = kDeviceID;
    info.fUniqueID = UString(u"FX-UNIT-1");
    fDevice = CreateDeviceFX(info);
    ASSERT_NE(fDevice, nullptr);
    fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
  }

  Value* V(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
    return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
  }
  static std::string Addr(uint32_t kind, uint32_t channel, uint32_t section,
                          uint32_t parameter) {
    return Hex(ParamIDToWireAddress(BuildParamID(kind, channel, section, parameter)));
  }

  // One console tick's exchange, then the interface's answer.
  void Ticks(int n) { FXDriverDouble::Ticks(*fCore, n); }
  void LinkUp() {
    Ticks(8);
    ASSERT_EQ(fCore->Transceiver().LinkState(), 2u);
    ASSERT_EQ(fInterface->LinkState(), 2u);
    fInterfaceLog.fLog.clear();
  }

  platform::testing::ScopedMachineRoot fRoot;
  RecordingController fController;
  std::unique_ptr<DeviceFX> fDevice;
  std::unique_ptr<CoreDeviceWinFWFX> fCore;
};

}  // namespace

// Every waiting packet is taken in before one goes out; type 15 sends on
// every second tick only, the first on the second tick.
TEST_F(CoreDeviceWinFWFXTest, SendsOnePacketPerTickAndType15EverySecond) {
  struct Case {
    int32_t type;
    std::vector<int> sendsAfterTick;
  };
  for (const Case& c : {Case{12, {1, 2, 3, 4}}, Case{15, {0, 1, 1, 2}}, Case{13, {1, 2, 3, 4}}}) {
    SCOPED_TRACE(c.type);
    fCore.reset();
    Make(c.type);
    fMachine->Host().ClearRecords();
    fToConsole = {Bytes{1, 0, 0, 0}, Bytes{1, 1, 0, 0}, Bytes{1, 2, 0, 0}};
    for (size_t t = 0; t < c.sendsAfterTick.size(); ++t) {
      EXPECT_TRUE(fCore->ExchangeMessages(0));
      EXPECT_EQ(CallsOf(195), c.sendsAfterTick[t]) << "tick " << t + 1;
    }
    // The first tick drained all three packets plus the empty read; each
    // later tick makes one empty read.
    EXPECT_EQ(CallsOf(194), 4 + 3);
    EXPECT_TRUE(fToConsole.empty());
    fToInterface.clear();
  }
}

// A change made on the model's Value travels as a wire write to the
// interface; a displayed pan of a mono input goes out as the input's pan.
TEST_F(CoreDeviceWinFWFXTest, ModelChangesReachTheDriverAsMixerMessages) {
  Make(12);
  LinkUp();
  Value* pan = V(kBusInputProperty, 0, 1, kInputPan);
  ASSERT_NE(pan, nullptr);
  pan->SetValue(0.25f, 0, nullptr);
  Value* displayed = V(kBusInputProperty, 1, 2, kChannelDisplayedPan);
  ASSERT_NE(displayed, nullptr);
  ASSERT_FALSE(fCore->IsStereoInput(2));
  displayed->SetValue(-0.5f, 0, nullptr);
  Ticks(2);
  const CallLog& log = fInterfaceLog.fLog;
  EXPECT_NE(std::find(log.begin(), log.end(), "f " + Addr(2, 0, 1, kInputPan) + " 0.25"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "f " + Addr(2, 1, 2, kInputPan) + " -0.5"),
            log.end());
  const uint32_t ownAddress =
      ParamIDToWireAddress(BuildParamID(kBusInputProperty, 1, 2, kChannelDisplayedPan));
  if (ownAddress != kNoWireAddress) {
    for (const std::string& entry : log) EXPECT_EQ(entry.find(Hex(ownAddress)), std::string::npos);
  }
  EXPECT_EQ(V(kBusInputProperty, 1, 2, kInputPan)->GetValue(), -0.5f);
}

// The interface pairs inputs 4 and 5: the Value is updated, the strip map
// joins the pair at the end of the exchange, input 5 follows and the views
// are refreshed. Unpairing one of them splits the strip again.
TEST_F(CoreDeviceWinFWFXTest, HardwarePairingReachesValuesAndStripMap) {
  Make(12);
  LinkUp();
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kInputProperty, 4, 0, 7));
  ASSERT_NE(address, kNoWireAddress);
  fInterface->WriteByte(address, 1);
  Ticks(3);
  EXPECT_EQ(V(kInputProperty, 4, 0, 7)->GetValue(), 1.0f);
  EXPECT_TRUE(fCore->IsStereoInput(4));
  EXPECT_TRUE(fCore->IsStereoInput(5));
  EXPECT_EQ(V(kInputProperty, 5, 0, 7)->GetValue(), 1.0f);
  EXPECT_GE(fController.fRefreshes, 1);
  EXPECT_EQ(fCore->PendingBits(), 0u);

  // The console side: unpairing input 5 splits at the next commit.
  V(kInputProperty, 5, 0, 7)->SetValue(0.0f, 0, nullptr);
  EXPECT_EQ(fCore->PendingBits(), CoreDeviceWinFWFX::kPendingPairing);
  fCore->CommitEdit(true);
  EXPECT_FALSE(fCore->IsStereoInput(4));
  EXPECT_EQ(V(kInputProperty, 4, 0, 7)->GetValue(), 0.0f);
}

// Bursts: type 12 never marks batches, the others mark a configuration load
// with "B" ... "e".
TEST_F(CoreDeviceWinFWFXTest, BurstsMarkBatchesButOnType12) {
  for (int32_t type : {12, 13}) {
    SCOPED_TRACE(type);
    fCore.reset();
    fInterface = NewInterface();
    fToConsole.clear();
    fToInterface.clear();
    Make(type);
    LinkUp();
    fCore->BeginParamBurst(true);
    fCore->SetParamValue(BuildParamID(kBusInputProperty, 0, 0, kInputPan), 0.5f, 0);
    fCore->EndParamBurst();
    Ticks(2);
    const CallLog& log = fInterfaceLog.fLog;
    const bool marked = std::find(log.begin(), log.end(), "B") != log.end() &&
                        std::find(log.begin(), log.end(), "e") != log.end();
    EXPECT_EQ(marked, type != 12);
    EXPECT_NE(std::find(log.begin(), log.end(), "f " + Addr(2, 0, 0, kInputPan) + " 0.5"),
              log.end());
  }
}

// Silent status: no-device is sticky with device-added, and while it is
// set the exchange makes no driver call.
TEST_F(CoreDeviceWinFWFXTest, NoDeviceIsStickyAndSilencesTheExchange) {
  Make(12);
  fCore->SetStatusFlags(kCoreStatusNoDevice | kCoreStatusChanged);
  fCore->ClearStatusFlags();
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusNoDevice);
  fMachine->Host().ClearRecords();
  EXPECT_FALSE(fCore->ExchangeMessages(0));
  PhonesAssignEntry entry;
  EXPECT_FALSE(fCore->GetPhonesAssignName(0, entry));
  EXPECT_FALSE(fCore->LoadHardwarePreset(1));
  EXPECT_TRUE(fMachine->Host().Calls().empty());
}

// A settings event at 192 kHz moves an active mix above 3 to mix 0.
TEST_F(CoreDeviceWinFWFXTest, QuadRateSettingsEventMovesActiveMixToZero) {
  Make(12);
  fDevice->GetDeviceValue(1)->SetValue(5.0f, 0, nullptr);
  EXPECT_EQ(fCore->ActiveMix(), 5u);
  fRate = 192000;
  fCore->SetStatusFlags(kCoreStatusChanged);
  EXPECT_EQ(fCore->GetStatusFlags(), kCoreStatusChanged);
  EXPECT_EQ(fCore->ActiveMix(), 0u);
  EXPECT_EQ(fDevice->GetDeviceValue(1)->GetValue(), 0.0f);
  EXPECT_EQ(fDevice->GetDeviceValue(5)->GetValue(), 192000.0f);
}

// Driver errors: a failed preset recall throws CnslException with the
// driver's code; a failed reset marks the device gone; a failed send ends
// the exchange with false.
TEST_F(CoreDeviceWinFWFXTest, DriverErrorsAreCnslExceptions) {
  Make(12);
  fPresetError = 27;
  try {
    fCore->LoadHardwarePreset(3);
    ADD_FAILURE() << "no exception";
  } catch (const CnslException& e) {
    EXPECT_EQ(e.code, 27u);
  }
  EXPECT_EQ(fPresetRecalled, std::vector<uint32_t>{3});

  fSendError = 27;
  EXPECT_FALSE(fCore->ExchangeMessages(0));
  EXPECT_EQ(fCore->GetStatusFlags() & kCoreStatusNoDevice, 0u);

  fResetError = 27;
  const size_t before = fCore->Transceiver().PendingByteWrites() +
                        fCore->Transceiver().PendingFloatWrites();
  fCore->SetParamValue(BuildParamID(kDeviceProperty, 0, 0, 3), 1.0f, 0);
  EXPECT_EQ(CallsOf(158), 1);
  EXPECT_EQ(fCore->Transceiver().PendingByteWrites() + fCore->Transceiver().PendingFloatWrites(),
            before);
  EXPECT_EQ(fCore->GetStatusFlags() & kCoreStatusNoDevice, kCoreStatusNoDevice);
}

// Phones: entry 0 follows the active mix; following it sends the active
// mix's output code.
TEST_F(CoreDeviceWinFWFXTest, PhonesFollowTheActiveMix) {
  Make(12);
  PhonesAssignEntry entry;
  ASSERT_TRUE(fCore->GetPhonesAssignName(0, entry));
  EXPECT_EQ(Narrow(entry.fName), "Follow Active Mix");
  EXPECT_EQ(entry.fValue, 255);
  ASSERT_TRUE(fCore->GetPhonesAssignName(1, entry));
  EXPECT_EQ(entry.fValue, 0);
  EXPECT_NE(Narrow(entry.fName).find(" 1-2"), std::string::npos) << Narrow(entry.fName);

  fCore->SetActiveMix(3);
  V(kBusProperty, 3, 0, kBusAssign)->SetFromHardware(2.0f);
  fCore->SetPhonesAssign(255);
  EXPECT_TRUE(fCore->FollowsActiveMix());
  ASSERT_FALSE(fPhonesSent.empty());
  EXPECT_EQ(fPhonesSent.back(), 2u);
}

// Assigning a mix to the output another mix holds releases it there first.
TEST_F(CoreDeviceWinFWFXTest, AssigningAnOutputReleasesItElsewhere) {
  Make(12);
  V(kBusProperty, 5, 0, kBusAssign)->SetFromHardware(4.0f);
  V(kBusProperty, 2, 0, kBusAssign)->SetValue(4.0f, 0, nullptr);
  EXPECT_EQ(V(kBusProperty, 5, 0, kBusAssign)->GetValue(), 255.0f);
  EXPECT_EQ(V(kBusProperty, 2, 0, kBusAssign)->GetValue(), 4.0f);
}

// Firmware "1.01" on type 13 shifts the output codes of the active I/O.
TEST_F(CoreDeviceWinFWFXTest, ActiveIOWordUsesFirmwareFeatures) {
  fFirmware = "V1.01b";
  Make(13);
  EXPECT_EQ(fCore->FeatureBits(), CoreDeviceWinFWFX::kFeatureShiftedOutputCodes);
  LinkUp();
  fCore->SetParamValue(BuildParamID(kDeviceProperty, 0, 0, kActiveIOID), float(0xFF05), 0);
  Ticks(2);
  const std::string expected =
      "f " + Addr(kDeviceProperty, 0, 0, kActiveIOID) + " " + Num(FloatOfBits(0x03000003));
  EXPECT_NE(std::find(fInterfaceLog.fLog.begin(), fInterfaceLog.fLog.end(), expected),
            fInterfaceLog.fLog.end());
}

// Bus output names: a mix on an output is named by the output pair; one
// without an output is "Disabled" (localised), on type 22 bracketed, and
// type 22's mix 7 is its return.
TEST_F(CoreDeviceWinFWFXTest, BusOutputNames) {
  Make(12);
  UString text;
  V(kBusProperty, 1, 0, kBusAssign)->SetFromHardware(255.0f);
  fCore->BusOutputName(1, text);
  EXPECT_EQ(Narrow(text), "Aus");
  V(kBusProperty, 1, 0, kBusAssign)->SetFromHardware(0.0f);
  fCore->BusOutputName(1, text);
  PhonesAssignEntry entry;
  ASSERT_TRUE(fCore->OutputPairEntry(0, entry));
  EXPECT_EQ(text, entry.fName);
  fCore->GetParamText(BuildParamID(kBusProperty, 1, 0, 10), text);
  EXPECT_EQ(text, entry.fName);

  fCore.reset();
  Make(22);
  fCore->BusOutputName(7, text);
  EXPECT_EQ(Narrow(text), "Return");
  fCore->BusOutputName(8, text);
  EXPECT_EQ(Narrow(text), "[ Aus ]");
}

// The active mix and phones mode survive the core device in the unit's
// preferences.
TEST_F(CoreDeviceWinFWFXTest, ActiveMixIsKeptInPreferences) {
  Make(12);
  fCore->SetActiveMix(6);
  fCore->SetPhonesAssign(255);
  fCore.reset();
  DeviceInfo info = fDevice->GetDeviceInfo();
  info.fUniqueID = UString(u"FX-UNIT-1");
  info.fDeviceID = kDeviceID;
  fCore = std::make_unique<CoreDeviceWinFWFX>(&fController, fDevice.get(), info);
  EXPECT_EQ(fCore->ActiveMix(), 6u);
  EXPECT_TRUE(fCore->FollowsActiveMix());
  EXPECT_EQ(fDevice->GetDeviceValue(1)->GetValue(), 6.0f);
}

// A stereo input whose balance/width preference turns to balance shows its
// balance as displayed pan, and the preference itself goes to the interface.
TEST_F(CoreDeviceWinFWFXTest, BalancePreferenceChangesTheDisplayedPan) {
  Make(12);
  LinkUp();
  V(kInputProperty, 0, 0, kInputIsStereoPair)->SetValue(1.0f, 0, nullptr);
  fCore->CommitEdit(true);
  ASSERT_TRUE(fCore->IsStereoInput(1));
  V(kBusInputProperty, 0, 0, 5)->SetFromHardware(0.25f);
  V(kBusInputProperty, 0, 0, 6)->SetFromHardware(0.75f);
  V(kBusInputProperty, 0, 0, 7)->SetValue(1.0f, 0, nullptr);
  EXPECT_EQ(V(kBusInputProperty, 0, 0, kChannelDisplayedPan)->GetValue(), 0.25f);
  V(kBusInputProperty, 0, 0, 7)->SetValue(0.0f, 0, nullptr);
  EXPECT_EQ(V(kBusInputProperty, 0, 0, kChannelDisplayedPan)->GetValue(), 0.75f);
  Ticks(2);
  const std::string pref = Addr(kBusInputProperty, 0, 0, 7);
  bool sent = false;
  for (const std::string& entry : fInterfaceLog.fLog) sent = sent || entry.find(pref) != std::string::npos;
  EXPECT_TRUE(sent);
}

// Presets: a saved name keeps 16 one-byte characters (others become
// spaces); the names of the 16 slots are read in slot order.
TEST_F(CoreDeviceWinFWFXTest, PresetNamesThroughTheDriver) {
  Make(12);
  using Call = interface_testing::MethodCall;
  std::u16string stored;
  uint32_t storedSlot = 99;
  fMachine->Host().SetHandler(83, [&](const Call&, ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    storedSlot = reader.U32();
    const BufferDescriptor buffer = reader.Buffer();
    EXPECT_EQ(buffer.capacity, 32u);
    ParamBlockReader::CheckCallerBuffer(buffer.address, 64, false, UserMode);
    stored.assign(reinterpret_cast<const char16_t*>(buffer.address), 32);
    return 0u;
  });
  fMachine->Host().SetHandler(82, [](const Call&, ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    const uint32_t slot = reader.U32();
    const BufferDescriptor buffer = reader.Buffer();
    ParamBlockReader::CheckCallerBuffer(buffer.address, 64, true, UserMode);
    auto* text = reinterpret_cast<char16_t*>(buffer.address);
    const std::string name = "Slot " + std::to_string(slot);
    for (size_t i = 0; i < name.size(); ++i) text[i] = char16_t(name[i]);
    return 0u;
  });
  EXPECT_TRUE(fCore->SaveHardwarePreset(4, UString(u"Caf\u00e9 \u20ac mix long name here")));
  EXPECT_EQ(storedSlot, 4u);
  EXPECT_EQ(stored.substr(0, 16), std::u16string(u"Caf\u00e9   mix long "));
  EXPECT_EQ(stored.substr(16), std::u16string(16, u'\0'));

  std::vector<UString> names;
  fCore->GetHardwarePresetNames(names);
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(Narrow(names[0]), "Slot 0");
  EXPECT_EQ(Narrow(names[15]), "Slot 15");
}

// A '#' message from the interface names the channel at that position of
// the enabled inputs and keeps the address word's bits.
TEST_F(CoreDeviceWinFWFXTest, HashMessageUpdatesDeviceValues) {
  Make(12);
  LinkUp();
  Value* channel = fDevice->GetDeviceValue(9);
  Value* word = fDevice->GetDeviceValue(10);
  ASSERT_NE(channel, nullptr);
  ASSERT_NE(word, nullptr);
  fInterface->WriteHash(0x02000304, 1);
  Ticks(2);
  EXPECT_EQ(channel->GetValue(), float(fCore->InputStripMap().EnabledChannelAt(1)));
  EXPECT_EQ(word->GetValue(), FloatOfBits(0x02000304));

  const uint32_t inputs = fCore->InputStripMap().EnabledChannelCount();
  fInterface->WriteHash(0x10, uint8_t(inputs));
  Ticks(2);
  EXPECT_EQ(channel->GetValue(),
            float((fCore->OutputStripMap().FirstChannelOfStrip(0) & 0xFF) + 0xFF00));
}

// Analysis samples: the count is cleared first and the driver fills the
// block; a silent device leaves it at 0.
TEST_F(CoreDeviceWinFWFXTest, AnalysisSamplesThroughTheDriver) {
  Make(12);
  fMachine->Host().SetHandler(204, [](const interface_testing::MethodCall&, ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    const uint64_t address = reader.U64();
    ParamBlockReader::CheckCallerBuffer(address, sizeof(AnalysisSampleBlock), true, UserMode);
    reinterpret_cast<AnalysisSampleBlock*>(address)->fCount = 6;
    return 0u;
  });
  AnalysisSampleBlock block{};
  fCore->ReadAnalysisSamples(&block);
  EXPECT_EQ(block.fCount, 6u);
  fCore->SetStatusFlags(kCoreStatusNoDevice);
  block.fCount = 99;
  fCore->ReadAnalysisSamples(&block);
  EXPECT_EQ(block.fCount, 0u);
}

// Texts and values computed from the channel descriptors and strip maps.
TEST_F(CoreDeviceWinFWFXTest, ComputedTextsAndValues) {
  Make(12);
  const ChannelDescriptor in0 = DescribeChannel(12, 0, 0, 0, 0, 0, 0, false);
  const ChannelDescriptor out2 = DescribeChannel(12, 0, 0, 0, 0, 0, 2, true);
  ASSERT_NE(in0, kInvalidChannel);
  ASSERT_NE(out2, kInvalidChannel);
  struct Case {
    ParamID id;
    UString expected;
  };
  const Case cases[] = {
      {BuildParamID(kInputProperty, 0, 0, 8),
       ConnectorKindName(in0.kind) + UString(u" ") + UString(u"1")},
      {BuildParamID(kInputProperty, 0, 3, 10), ConnectorKindName4(in0.kind) + UString(u" 1")},
      {BuildParamID(kInputProperty, 0, 0, 11), ConnectorKindName3(in0.kind) + UString(u" 1")},
      {BuildParamID(kInputProperty, 0, 0, 12), ConnectorKindName(in0.kind)},
      {BuildParamID(kOutputProperty, 2, 0, 6), ConnectorKindName(out2.kind)},
      {BuildParamID(kBusProperty, 3, 0, 9), BusNames::MakeBusDefaultName(3)},
      {BuildParamID(kReverbProperty, 0, 0, 1), UString()},
  };
  for (const Case& c : cases) {
    UString text(u"stale");
    fCore->GetParamText(c.id, text);
    EXPECT_EQ(Narrow(text), Narrow(c.expected)) << Hex(c.id);
  }
  fCore->SetParamText(BuildParamID(kBusProperty, 3, 0, 8), UString(u"Drums"));
  UString text;
  fCore->GetParamText(BuildParamID(kBusProperty, 3, 0, 8), text);
  EXPECT_EQ(Narrow(text), "Drums");

  float value = -1.0f;
  fCore->GetParamValue(BuildParamID(kOutputProperty, 3, 0, 8), value);
  EXPECT_EQ(value, float(fCore->OutputStripMap().StripOfChannel(3)));
  fCore->GetParamValue(BuildParamID(kOutputProperty, 2, 0, 7), value);
  EXPECT_EQ(value, float(out2.number));
  value = -1.0f;
  fCore->GetParamValue(BuildParamID(kOutputProperty, 2, 1, 7), value);
  EXPECT_EQ(value, -1.0f);
}

// Type 16 firmware without a known version caps input parameter 22 at 30.
TEST_F(CoreDeviceWinFWFXTest, Type16UnknownFirmwareCapsInputParameter22) {
  for (const char* firmware : {"1.03", "2.00"}) {
    SCOPED_TRACE(firmware);
    fCore.reset();
    fFirmware = firmware;
    Make(16);
    Value* v = V(kInputProperty, 0, 0, 22);
    ASSERT_NE(v, nullptr);
    const bool capped = v->GetMaximum() == 30.0f;
    EXPECT_EQ(capped, std::string(firmware) == "2.00");
  }
}

// With talkback linked, enabling talkback enables listenback too and both
// go to the interface.
TEST_F(CoreDeviceWinFWFXTest, LinkedTalkbackEnablesListenback) {
  Make(12);
  Value* talk = V(kTalkbackProperty, 0, 0, 26);
  Value* listen = V(kTalkbackProperty, 0, 0, 27);
  Value* link = V(kTalkbackProperty, 0, 0, 28);
  ASSERT_NE(talk, nullptr);
  ASSERT_NE(listen, nullptr);
  ASSERT_NE(link, nullptr);
  LinkUp();
  link->SetFromHardware(1.0f);
  talk->SetValue(1.0f, 0, nullptr);
  EXPECT_EQ(listen->GetValue(), 1.0f);
  Ticks(2);
  const CallLog& log = fInterfaceLog.fLog;
  for (uint32_t p : {26u, 27u}) {
    bool sent = false;
    for (const std::string& e : log) sent = sent || e.find(Addr(kTalkbackProperty, 0, 0, p)) != std::string::npos;
    EXPECT_TRUE(sent) << p;
  }
}

// An active-I/O word from the interface that disagrees with the console's
// selection makes the console send its own again; one that agrees does not.
TEST_F(CoreDeviceWinFWFXTest, DisagreeingActiveIOIsSentAgain) {
  Make(12);
  LinkUp();
  fDevice->GetDeviceValue(kActiveIOID)->SetFromHardware(float(0xFF04));
  const uint32_t address = ParamIDToWireAddress(BuildParamID(kDeviceProperty, 0, 0, kActiveIOID));
  const std::string ours = "f " + Hex(address) + " " + Num(FloatOfBits(0x03000002));
  fInterface->WriteFloat(address, FloatOfBits(0x03000002));
  Ticks(3);
  EXPECT_EQ(std::count(fInterfaceLog.fLog.begin(), fInterfaceLog.fLog.end(), ours), 0);
  fInterface->WriteFloat(address, FloatOfBits(0x01000002));
  Ticks(3);
  EXPECT_EQ(std::count(fInterfaceLog.fLog.begin(), fInterfaceLog.fLog.end(), ours), 1);
}

// A read record that claims more bytes than it holds is cut to the record
// and rejected by the transceiver; the exchange goes on.
TEST_F(CoreDeviceWinFWFXTest, OversizedReadRecordIsRejectedSafely) {
  Make(12);
  LinkUp();
  int reads = 0;
  fMachine->Host().SetHandler(194, [&reads](const interface_testing::MethodCall&,
                                            ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    const uint64_t address = reader.U64();
    auto* record = reinterpret_cast<MixerMessageRecord*>(address);
    record->fLength = reads++ == 0 ? 100000u : 0u;
    std::memset(record->fBytes, 0xAB, sizeof record->fBytes);
    return 0u;
  });
  EXPECT_TRUE(fCore->ExchangeMessages(0));
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(fCore->Transceiver().LinkState(), 0u);
}

namespace {

// The driver's meter-stream queue behind PeekMixerMessage: a read returns the
// wanted bytes when that many are queued, then drops the asked-for filler.
struct MeterQueue {
  std::deque<uint8_t> fBytes;
  std::vector<uint32_t> fDrops;
  void Install(interface_test::DriverMachine& machine) {
    machine.Host().SetHandler(196, [this](const interface_testing::MethodCall&,
                                          ParamBlockReader& reader) {
      reader.Status();
      reader.U64();
      const uint64_t requestAddress = reader.U64();
      const uint64_t resultAddress = reader.U64();
      ParamBlockReader::CheckCallerBuffer(requestAddress, sizeof(MeterStreamRequest), false,
                                          UserMode);
      ParamBlockReader::CheckCallerBuffer(resultAddress, sizeof(MeterStreamRecord), true,
                                          UserMode);
      const auto* request = reinterpret_cast<const MeterStreamRequest*>(requestAddress);
      auto* record = reinterpret_cast<MeterStreamRecord*>(resultAddress);
      record->fCount = 0;
      const uint32_t wanted = std::min<uint32_t>(request->fWanted, 256);
      if (wanted == 0 || fBytes.size() < wanted) return 0u;
      for (uint32_t i = 0; i < wanted; ++i) {
        record->fBytes[i] = fBytes.front();
        fBytes.pop_front();
      }
      record->fCount = wanted;
      if (request->fConsume) fDrops.push_back(request->fConsume);
      for (uint32_t i = 0; i < request->fConsume && !fBytes.empty(); ++i) fBytes.pop_front();
      return 0u;
    });
  }
  // One frame as the interface sends it at rate factor f: every byte of
  // the marker and the block at every f-th position, then f x skip filler.
  void PushFrame(const std::vector<float>& block, uint32_t factor, uint32_t skip) {
    std::vector<uint8_t> plain(8, 0xFF);
    for (float v : block) {
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      plain.insert(plain.end(), b, b + 4);
    }
    for (uint8_t b : plain) {
      fBytes.push_back(b);
      for (uint32_t k = 1; k < factor; ++k) fBytes.push_back(0x00);
    }
    for (uint32_t i = 0; i < factor * skip; ++i) fBytes.push_back(0x5A);
  }
};

}  // namespace

// Meter frames from the driver's stream reach the model's meter Values at
// single, double and quad rate; the read that ends a frame drops the
// layout's filler times the rate factor.
TEST_F(CoreDeviceWinFWFXTest, MeterStreamReachesMeterValuesAtEveryRate) {
  struct Case {
    uint32_t rate;
    uint32_t factor;
  };
  for (const Case& c : {Case{48000, 1}, Case{96000, 2}, Case{192000, 4}}) {
    SCOPED_TRACE(c.rate);
    fCore.reset();
    fRate = c.rate;
    Make(12);
    MeterQueue queue;
    queue.Install(*fMachine);
    const MeterLayout& layout = fCore->MeterLayoutRecord();
    ASSERT_EQ(fCore->Meters()->RateFactor(), int32_t(c.factor));
    ASSERT_EQ(layout.fClipCount, fCore->EnabledMap()->Layout().fExtraWords);
    ASSERT_EQ(layout.fMixChannels, fCore->EnabledMap()->Layout().fExtraCount);
    ASSERT_GT(layout.fSkipCount, 0u);
    const uint32_t n = layout.fClipCount, in = layout.fInputs, m = layout.fMixChannels,
                   out = layout.fOutputs;
    ASSERT_GE(layout.fInputPairMap[0], 0);
    std::vector<float> block(layout.BlockFloats(), 0.0f);
    const uint32_t slot0 = 2 * uint32_t(layout.fInputPairMap[0]);
    block[n + slot0] = 0.5f;                       // input 0 pre peak
    block[n + slot0 + 1] = 0.25f;                  // input 1 pre peak
    block[n + 2 * in + m + out + slot0] = 4;  // input 0 pre mean square -> RMS 2
    const uint32_t outSlot = 2 * uint32_t(std::max<int8_t>(layout.fOutputPairMap[1], 0));
    ASSERT_GE(layout.fOutputPairMap[1], 0);
    block[n + 2 * in + m + outSlot] = 0.75f;       // output 2 peak
    // Bytes before the marker, a lone marker byte among them, are skipped.
    queue.fBytes.insert(queue.fBytes.end(), {0x12, 0x34, 0xFF, 0x00, 0x00, 0x00, 0x00});
    queue.PushFrame(block, c.factor, layout.fSkipCount);
    fCore->PollMeters();
    EXPECT_FLOAT_EQ(V(1, 0, 0, kInputLevelPre)->GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(V(1, 1, 0, kInputLevelPre)->GetValue(), 0.25f);
    EXPECT_FLOAT_EQ(V(1, 0, 0, kInputLevelPreRms)->GetValue(), 2.0f);
    EXPECT_FLOAT_EQ(V(4, 2, 0, 12)->GetValue(), 0.75f);
    ASSERT_FALSE(queue.fDrops.empty());
    EXPECT_EQ(queue.fDrops.back(), c.factor * layout.fSkipCount);
    // The filler went with the drop, so the next frame is found at once;
    // the peak hold decays toward the new, lower level.
    block[n + slot0] = 0.0f;
    queue.PushFrame(block, c.factor, layout.fSkipCount);
    fCore->PollMeters();
    EXPECT_NEAR(V(1, 0, 0, kInputLevelPre)->GetValue(), 0.5f * 0.96f - 0.005f, 1e-6);
    EXPECT_TRUE(queue.fBytes.empty());
  }
}

// Two seconds without meter bytes are tolerated; past them every meter
// shows 0. A device that has gone away is not polled at all.
TEST_F(CoreDeviceWinFWFXTest, MetersFallSilentAfterTwoSecondsWithoutBytes) {
  platform::testing::ScopedManualClock clock;
  Make(12);
  MeterQueue queue;
  queue.Install(*fMachine);
  const MeterLayout& layout = fCore->MeterLayoutRecord();
  std::vector<float> block(layout.BlockFloats(), 0.0f);
  block[layout.fClipCount + 2 * uint32_t(layout.fInputPairMap[0])] = 0.5f;
  queue.PushFrame(block, 1, layout.fSkipCount);
  fCore->PollMeters();
  Value* pre = V(1, 0, 0, kInputLevelPre);
  ASSERT_FLOAT_EQ(pre->GetValue(), 0.5f);
  platform::Clock::AdvanceMs(2000);
  fCore->PollMeters();
  EXPECT_FLOAT_EQ(pre->GetValue(), 0.5f);
  platform::Clock::AdvanceMs(100);
  fCore->PollMeters();
  EXPECT_FLOAT_EQ(pre->GetValue(), 0.0f);

  queue.PushFrame(block, 1, layout.fSkipCount);
  fCore->SetStatusFlags(kCoreStatusNoDevice);
  const int peeks = CallsOf(196);
  fCore->PollMeters();
  EXPECT_EQ(CallsOf(196), peeks);
  EXPECT_FLOAT_EQ(pre->GetValue(), 0.0f);
}

// The model's meter-block read goes to the core device's analysis read:
// the driver fills the record; a device that has gone away leaves count 0.
TEST_F(CoreDeviceWinFWFXTest, DeviceMeterBlockReadsThroughTheCoreDevice) {
  Make(12);
  fMachine->Host().SetHandler(204, [](const interface_testing::MethodCall&,
                                      ParamBlockReader& reader) {
    reader.Status();
    reader.U64();
    const uint64_t address = reader.U64();
    ParamBlockReader::CheckCallerBuffer(address, sizeof(AnalysisSampleBlock), true, UserMode);
    auto* block = reinterpret_cast<AnalysisSampleBlock*>(address);
    block->fCount = 192;
    block->fFirst[0] = 0x11;
    block->fSecond[191] = 0x22;
    return 0u;
  });
  MeterBlockRecord record;
  fDevice->ReadMeterBlock(record);
  EXPECT_EQ(record.fCount, 192u);
  EXPECT_EQ(record.fBlocks[0][0], 0x11);
  EXPECT_EQ(record.fBlocks[1][191], 0x22);
  fCore->SetStatusFlags(kCoreStatusNoDevice);
  record.fCount = 7;
  fDevice->ReadMeterBlock(record);
  EXPECT_EQ(record.fCount, 0u);
}
