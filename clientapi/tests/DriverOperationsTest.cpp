// The numbered operations end to end: each client stub, through the real
// control device, selector switch and driver host, reaches a test unit with
// the values the caller gave, and the result and StatusBlock come back. The
// same row, run against a device id nobody has, answers the operation's
// unknown-device error and reaches no unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/host/QuorlaAPIImpl.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using interface_testing::TestAudioUnit;

constexpr uint64_t kUnique = 0x10;
constexpr uint64_t kDevice = kUnique + 0x100;
constexpr uint64_t kUnknown = 0x999;
constexpr uint32_t kNoDevice = 0xFF;  // the operation names no device

char gModelToken;

// The client's notification thread calls these for the events and MIDI
// records the operations cause.
std::atomic<int> gEvents{0};
void OnEvent(uint64_t, uint32_t, uint32_t, uint32_t) { ++gEvents; }
const uint64_t kCallback = clientapi::CallbackWord(static_cast<clientapi::EventCallback>(OnEvent));

class DriverOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    ASSERT_NE(host, nullptr);
    host->AddDevice(reinterpret_cast<Driver*>(&gModelToken), kUnique, 12);
    fUnit = static_cast<TestAudioUnit*>(host->FindDevice(kDevice));
    ASSERT_NE(fUnit, nullptr);
  }
  void TearDown() override {
    zarnfw::DestroyApiSession();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

  platform::testing::ScopedMachineRoot fRoot;
  // The settle timer of the arrival stays pending: no preference load runs
  // into the table.
  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  TestAudioUnit* fUnit = nullptr;
};

std::u16string Text(const WCHAR* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

TEST_F(DriverOperationsTest, EveryOperationReachesTheUnitWithItsValues) {
  StatusBlock s{};
  const uint32_t client = zarnfw::RegisterClient(&s, 1, ClientTarget{kCallback, 0xC1, 0});
  ASSERT_EQ(s.code, 0u);
  ASSERT_EQ(client, DriverHoster::kFirstClientId);
  TestAudioUnit& unit = *fUnit;
  const QuorlaAPIImpl& mixer = *unit.GetMixer();

  WCHAR text[32];
  uint32_t u1 = 0, u2 = 0, u3 = 0;
  uint64_t wide = 0;
  MixerImage image{};
  uint8_t meterRequest[8] = {7, 0, 0, 0, 0, 0, 0, 0};
  uint8_t meterResult[144] = {};
  uint8_t infoBlock[32] = {};
  const uint8_t midi[] = {0x90, 0x3C, 0x64};
  MixerMessageRecord message{};
  PeekRequest peek{1, 0};
  MixerMessageRecord peeked{};
  MeterQueueBlock meters{};
  TalkbackRecord talkback{};
  const char16_t presetName[] = u"Mix A";
  const std::string registerAddress = std::to_string(0xFFFFF0000C94ull);
  unit.registers[0xFFFFF0000C94ull] = 0x55;
  // A state the unit had before, so the first read does not match the
  // empty stored image.
  unit.Hardware().mixes[5].fader = 77;

  using Invoke = std::function<uint32_t(StatusBlock*, uint64_t)>;
  struct Row {
    uint32_t selector;
    Invoke invoke;
    // A call the unit must have logged ("" none checked, "-" no call at all).
    std::string call;
    uint32_t result;
    uint32_t code;
    // Error for a device id nobody has; kNoDevice: the operation names none.
    uint32_t unknown;
    std::function<bool()> check;
  };
  auto T = [&](uint32_t sel, Invoke f, std::string call, uint32_t result, uint32_t code, uint32_t unknown,
               std::function<bool()> check = nullptr) {
    return Row{sel, std::move(f), std::move(call), result, code, unknown, std::move(check)};
  };
  auto textIs = [&](const char16_t* expected) { return [&, expected] { return Text(text) == expected; }; };
  using namespace zarnfw;
  const std::vector<Row> rows = {
      T(3, [&](StatusBlock* st, uint64_t) { return GetDriverVersion(st, text, 32); }, "-", 0, 0, kNoDevice,
        textIs(u"4.0.8.9606")),
      T(4, [&](StatusBlock* st, uint64_t d) { return GetDeviceModel(st, d); }, "", 12, 0, 27),
      T(19, [&](StatusBlock* st, uint64_t d) { return GetDeviceInfoString(st, d, 3, text, 32); }, "GetInfoString 3 32",
        0, 0, 27, textIs(u"16")),
      T(19, [&](StatusBlock* st, uint64_t d) { return GetDeviceInfoString(st, d, 9, text, 32); }, "GetInfoString 9 32",
        0, 11, 27),
      T(20, [&](StatusBlock* st, uint64_t d) { return GetNthOptionName(st, d, 2, text, 32); }, "GetOptionName 2", 1, 0,
        27, textIs(u"Option 2")),
      T(21, [&](StatusBlock* st, uint64_t d) { return GetNthOptionChoiceName(st, d, 1, 5, text, 32); },
        "GetOptionChoiceName 1 5", 1, 0, 27, textIs(u"Choice 5")),
      T(23, [&](StatusBlock* st, uint64_t d) { return SetNthOption(st, d, 2, 7); }, "SetOption 2 7", 0, 0, 27),
      T(22, [&](StatusBlock* st, uint64_t d) { return GetNthOption(st, d, 2); }, "GetOption 2", 7, 0, 27),
      T(41, [&](StatusBlock* st, uint64_t d) { return GetOpticalSourceName(st, d, 1, text, 32); }, "-", 1, 0, 27,
        textIs(u"S/PDIF")),
      T(42, [&](StatusBlock* st, uint64_t d) { return GetOpticalDestName(st, d, 2, text, 32); }, "-", 1, 0, 27,
        textIs(u"Off")),
      T(45, [&](StatusBlock* st, uint64_t d) { return SetOpticalSource(st, d, 2, 0xDEAD); }, "SetOpticalInputMode 2",
        0, 0, 27),
      T(43, [&](StatusBlock* st, uint64_t d) { return GetOpticalSource(st, d); }, "-", 2, 0, 27),
      T(46, [&](StatusBlock* st, uint64_t d) { return SetOpticalDest(st, d, 1, 0); }, "SetOpticalOutputMode 1", 0, 0,
        27),
      T(44, [&](StatusBlock* st, uint64_t d) { return GetOpticalDest(st, d); }, "-", 1, 0, 27),
      T(47, [&](StatusBlock* st, uint64_t) { return GetInputChannelCount(st); }, "-", 8, 0, kNoDevice),
      T(48, [&](StatusBlock* st, uint64_t) { return GetInputChannelCode(st, 3); }, "-", 0x13, 0, kNoDevice),
      T(49, [&](StatusBlock* st, uint64_t) { return GetInputChannelIndex(st, 0x15, &u1); }, "-", 5, 0, kNoDevice,
        [&] { return u1 == 1; }),
      T(50, [&](StatusBlock* st, uint64_t) { return GetInputChannelName(st, 0x12, text, 32); }, "-", 0, 0, kNoDevice,
        textIs(u"In 18")),
      T(51, [&](StatusBlock* st, uint64_t) { return GetInputChannelKind(st, 0x12); }, "-", 0x112, 0, kNoDevice),
      T(52, [&](StatusBlock* st, uint64_t) { return GetInputChannelDeviceId(st, &u1, 4, 0); }, "-", 0, 0, kNoDevice,
        [&] { return u1 == kDevice; }),
      T(53, [&](StatusBlock* st, uint64_t) { return GetOutputChannelCount(st); }, "-", 8, 0, kNoDevice),
      T(54, [&](StatusBlock* st, uint64_t) { return GetOutputChannelCode(st, 2); }, "-", 0x22, 0, kNoDevice),
      T(55, [&](StatusBlock* st, uint64_t) { return GetOutputChannelIndex(st, 0x23, &u1); }, "-", 3, 0, kNoDevice),
      T(56, [&](StatusBlock* st, uint64_t) { return GetOutputChannelName(st, 0x21, text, 32); }, "-", 0, 0, kNoDevice,
        textIs(u"Out 33")),
      T(57, [&](StatusBlock* st, uint64_t) { return GetOutputChannelKind(st, 0x21); }, "-", 0x221, 0, kNoDevice),
      T(58, [&](StatusBlock* st, uint64_t) { return GetOutputChannelDeviceId(st, &u2, 4, 0); }, "-", 0, 0, kNoDevice,
        [&] { return u2 == kDevice; }),
      T(59, [&](StatusBlock* st, uint64_t) { return GetChannelPairPartner(st, 1, 0x14); }, "PairPartner 1 20", 0x15, 0,
        kNoDevice),
      T(65, [&](StatusBlock* st, uint64_t) { return SetMonitorTakeover(st, client, 1); }, "SetMonitorInput 1 0 1 0",
        0, 0, kNoDevice),
      T(66, [&](StatusBlock* st, uint64_t) { return GetMonitorTakeover(st, nullptr, 0); }, "-", 1, 0, kNoDevice),
      T(67, [&](StatusBlock* st, uint64_t) { return CanMonitorInput(st, 0x13); }, "-", 1, 0, kNoDevice),
      T(68, [&](StatusBlock* st, uint64_t d) { return SetMonitorInput(st, d, 5, 6, 1); }, "SetMonitorInput 1 5 6 1", 0,
        0, 27),
      T(69, [&](StatusBlock* st, uint64_t d) { return GetMonitorInput(st, d, &u1, &u2, &u3); }, "GetMonitorInput 1", 0,
        0, 27, [&] { return u1 == 5 && u2 == 6 && u3 == 1; }),
      T(70, [&](StatusBlock* st, uint64_t d) { return GetDefaultMonitorInput(st, d, &u1, &u2); }, "-", 0, 0, 27,
        [&] { return u1 == 0 && u2 == 1; }),
      T(72, [&](StatusBlock* st, uint64_t) { return SetPedalEnabled(st, 1); }, "-", 0, 0, kNoDevice),
      T(71, [&](StatusBlock* st, uint64_t) { return GetPedalEnabled(st); }, "-", 1, 0, kNoDevice),
      T(73, [&](StatusBlock* st, uint64_t) { return SetPedalKey(st, 1, 0x1C, 3); }, "-", 0, 0, kNoDevice),
      T(74, [&](StatusBlock* st, uint64_t) { return GetPedalKey(st, 1, &u1, &u2); }, "-", 0, 0, kNoDevice,
        [&] { return u1 == 0x1C && u2 == 3; }),
      T(75, [&](StatusBlock* st, uint64_t d) { return GetDeviceFeatureWord(st, d); }, "GetFeatureWord", 0xFEA7, 0, 27),
      T(76, [&](StatusBlock* st, uint64_t d) { return GetReturnAssignName(st, d, 2, text, 32); },
        "GetReturnAssignName 2", 1, 0, 27, textIs(u"Return 2")),
      T(77, [&](StatusBlock* st, uint64_t d) { return GetReturnAssign(st, d); }, "GetReturnAssign", 3, 0, 27),
      T(78, [&](StatusBlock* st, uint64_t d) { return GetPhonesAssignName(st, d, 4, text, 32); },
        "GetPhonesAssignName 4", 1, 0, 27, textIs(u"Phones 4")),
      T(80, [&](StatusBlock* st, uint64_t d) { return SetPhonesAssign(st, d, 9); }, "SetPhonesAssign 9", 0, 0, 27),
      T(79, [&](StatusBlock* st, uint64_t d) { return GetPhonesAssign(st, d); }, "GetPhonesAssign", 9, 0, 27),
      T(81, [&](StatusBlock* st, uint64_t d) { return RecallHardwarePreset(st, d, 5); }, "RecallHardwarePreset 5", 0,
        0, 13),
      T(83, [&](StatusBlock* st, uint64_t d) {
          return GetDeviceOptionText(st, d, 2, const_cast<WCHAR*>(reinterpret_cast<const WCHAR*>(presetName)), 6);
        }, "StorePreset 2 Mix A", 0, 0, 13),
      T(82, [&](StatusBlock* st, uint64_t d) { return ReadDeviceInfoBlock(st, d, 2, infoBlock, 16); },
        "ReadInfoBlock 2", 1, 0, 27,
        [&] { return std::memcmp(infoBlock, presetName, 10) == 0 && infoBlock[16] == 0; }),
      T(84, [&](StatusBlock* st, uint64_t) { return SetMixerNotify(st, client, 1); }, "-", 0, 0, kNoDevice),
      T(99, [&](StatusBlock* st, uint64_t d) { return GetMixerState(st, d, &image); }, "-", 0, 0, 13,
        [&] { return image.valid == 0; }),
      T(99, [&](StatusBlock* st, uint64_t d) { return GetMixerState(st, d, &image); }, "-", 0, 0, 13,
        [&] { return image.valid == 0 && image.mixes[0].entryChanges == 0xFFFFFFFFu && mixer.IsImageValid(); }),
      T(86, [&](StatusBlock* st, uint64_t d) { return SetMixInputSolo(st, d, 0, 1, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[0].entries[1].bits == 2; }),
      T(87, [&](StatusBlock* st, uint64_t d) { return SetMixInputMute(st, d, 0, 2, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[0].entries[2].bits == 1; }),
      T(88, [&](StatusBlock* st, uint64_t d) { return SetInputSwitchA(st, d, 2, 1); }, "-", 0, 0, 13,
        [&] { return (mixer.StoredImage().flagWord & 0x40000004u) == 0x40000004u; }),
      T(89, [&](StatusBlock* st, uint64_t d) { return SetInputSwitchB(st, d, 3, 1); }, "-", 0, 0, 13,
        [&] { return (mixer.StoredImage().flagWord & 0x80000800u) == 0x80000800u; }),
      T(90, [&](StatusBlock* st, uint64_t d) { return SetMixInputLevel(st, d, 0, 1, 1000); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[0].entries[1].level == 1000; }),
      T(91, [&](StatusBlock* st, uint64_t d) { return SetMixInputPan(st, d, 0, 1, 64); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[0].entries[1].pan == 64; }),
      T(92, [&](StatusBlock* st, uint64_t d) { return SetInputFlagC(st, d, 5, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().inputs[5].flags == 4 && mixer.StoredImage().inputs[5].changes == 4; }),
      T(93, [&](StatusBlock* st, uint64_t d) { return SetInputTrim(st, d, 1, 20); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().inputs[1].trim == 20; }),
      T(94, [&](StatusBlock* st, uint64_t d) { return SetInputFlagD(st, d, 2, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().inputs[2].flags == 8; }),
      T(95, [&](StatusBlock* st, uint64_t d) { return SetMixMute(st, d, 4, 1); }, "-", 0, 0, 13),
      T(96, [&](StatusBlock* st, uint64_t d) { return SetMixFader(st, d, 4, 2000); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[4].fader == 2000; }),
      T(97, [&](StatusBlock* st, uint64_t d) { return SetMixOutput(st, d, 4, 3); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[4].output == 0x13; }),
      T(98, [&](StatusBlock* st, uint64_t d) { return SetMixerEnabled(st, d, 1); }, "-", 0, 0, 13,
        [&] { return (mixer.StoredImage().flagWord & 0x20010000u) == 0x20010000u; }),
      T(170, [&](StatusBlock* st, uint64_t d) { return SetMixInputBalance(st, d, 1, 5, 40); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[1].entries[4].balance == 40; }),
      T(171, [&](StatusBlock* st, uint64_t d) { return SetMixInputWidth(st, d, 1, 5, 50); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[1].entries[4].width == 50; }),
      T(172, [&](StatusBlock* st, uint64_t d) { return SetMixInputStereo(st, d, 1, 5, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().mixes[1].entries[4].stereo == 1; }),
      T(173, [&](StatusBlock* st, uint64_t d) { return SetInputPairing(st, d, 5, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().pairingWord == 4; }),
      T(208, [&](StatusBlock* st, uint64_t d) { return SetInputFlagB(st, d, 3, 1); }, "-", 0, 0, 13,
        [&] { return mixer.StoredImage().inputs[3].flags == 2; }),
      T(85, [&](StatusBlock* st, uint64_t d) { return CommitMixer(st, d); }, "WriteMixerImage", 0, 0, 13,
        [&] { return unit.mixerWrites.back().mixes[4].fader == 2000; }),
      T(100, [&](StatusBlock* st, uint64_t d) { return GetMixerMeters(st, d, meterRequest, reinterpret_cast<uint32_t*>(meterResult)); },
        "ReadMixerMeters 7", 0, 0, 13, [&] { return meterResult[0] == 7 && meterResult[143] == 150; }),
      T(158, [&](StatusBlock* st, uint64_t d) { return ResetMixer(st, d); }, "ResetMixer", 0, 0, 13),
      T(101, [&](StatusBlock* st, uint64_t d) { return EnableMidiPort(st, d, 1); }, "-", 0, 13, 13),
      T(102, [&](StatusBlock* st, uint64_t) { return SetMidiReceiver(st, client, ClientTarget{kCallback, 2, 0}); }, "-", 0, 0,
        kNoDevice),
      T(101, [&](StatusBlock* st, uint64_t d) { return EnableMidiPort(st, d, 1); }, "EnableMidiPort 1", 0, 0, 13),
      T(103, [&](StatusBlock* st, uint64_t d) { return SendMidiBytes(st, d, midi, 3); }, "SendMidiBytes 144 60 100", 3,
        0, 11),
      T(104, [&](StatusBlock* st, uint64_t) { return SetPanelOwner(st, client, 1); }, "SetPanelMode 1", 0, 0,
        kNoDevice),
      T(105, [&](StatusBlock* st, uint64_t) { return RefreshPanels(st); }, "RefreshPanel", 0, 0, kNoDevice),
      T(106, [&](StatusBlock* st, uint64_t) { return SendPanelEvent(st, 0x03, 0x10, 7, 8); }, "SendPanelEvent 3 9 7 8",
        0, 0, kNoDevice),
      T(107, [&](StatusBlock* st, uint64_t) { return GetTimecodeTransportState(st); }, "-", 0xFFFFFFFF, 0, kNoDevice),
      T(108, [&](StatusBlock* st, uint64_t) { return SetSMPTEOwner(st, client, 1); }, "-", 0, 0, kNoDevice),
      T(109, [&](StatusBlock* st, uint64_t) { return GetSMPTEOwner(st, text, 8); }, "-", 1, 0, kNoDevice,
        textIs(u"")),
      T(110, [&](StatusBlock* st, uint64_t) { return SetSMPTEFormat(st, client, 4, 0); }, "SetSMPTEFormat 4 0", 0, 0,
        kNoDevice),
      T(111, [&](StatusBlock* st, uint64_t) { return GetSMPTEFrameRate(st); }, "-", 4, 0, kNoDevice),
      T(112, [&](StatusBlock* st, uint64_t) { return GetSMPTEFrameFormat(st); }, "-", 0, 0, kNoDevice),
      T(113, [&](StatusBlock* st, uint64_t) { return SetSMPTEFreewheel(st, 250, 500); }, "SetFreewheel 250 500", 0, 0,
        kNoDevice),
      T(114, [&](StatusBlock* st, uint64_t) { return GetSMPTEFreewheelAddress(st); }, "-", 250, 0, kNoDevice),
      T(115, [&](StatusBlock* st, uint64_t) { return GetSMPTEFreewheelClock(st); }, "-", 500, 0, kNoDevice),
      T(116, [&](StatusBlock* st, uint64_t) { return GetSMPTESourceAtIndex(st, 1); }, "-", 0x101, 0, kNoDevice),
      T(117, [&](StatusBlock* st, uint64_t) { return GetSMPTESourceName(st, 0x101, text, 32); }, "-", 0, 0, kNoDevice,
        textIs(u"LTC 1")),
      T(118, [&](StatusBlock* st, uint64_t) { return SetSMPTESource(st, 0x101); }, "SelectTimecodeSource 1", 0, 0,
        kNoDevice),
      T(119, [&](StatusBlock* st, uint64_t) { return GetSMPTESource(st); }, "-", 0x101, 0, kNoDevice),
      T(120, [&](StatusBlock* st, uint64_t) { return Reserved120(st, 5); }, "-", 0, 0, kNoDevice),
      T(121, [&](StatusBlock* st, uint64_t) { return Reserved121(st); }, "-", 0, 0, kNoDevice),
      T(122, [&](StatusBlock* st, uint64_t) { return SetSMPTEGenerationMode(st, 1); }, "SetGenerationMode 1", 0, 0,
        kNoDevice),
      T(123, [&](StatusBlock* st, uint64_t) { return GetSMPTEGenerationMode(st); }, "-", 1, 0, kNoDevice),
      T(124, [&](StatusBlock* st, uint64_t) { return StartSMPTEGenerator(st, 1, 2); }, "StartGenerator 4294967298", 0,
        0, kNoDevice),
      T(125, [&](StatusBlock* st, uint64_t) { return StopSMPTEGenerator(st); }, "StopGenerator", 0, 0, kNoDevice),
      T(126, [&](StatusBlock* st, uint64_t) { return IsSMPTEReaderLocked(st); }, "IsReaderLocked", 1, 0, kNoDevice),
      T(127, [&](StatusBlock* st, uint64_t) { return GetSMPTEReaderTime(st); }, "ReaderTime", 0x01020304, 0,
        kNoDevice),
      T(128, [&](StatusBlock* st, uint64_t) { return GetSMPTEDestAtIndex(st, 0); }, "-", 0x100, 0, kNoDevice),
      T(129, [&](StatusBlock* st, uint64_t) { return GetSMPTEDestName(st, 0x100, &u1, text, 32); }, "-", 0, 0,
        kNoDevice, [&] { return u1 == 0x800 && Text(text) == u"Out 0"; }),
      T(130, [&](StatusBlock* st, uint64_t) { return SetSMPTEDestination(st, 0x100); }, "SelectTimecodeDestination 0",
        0, 0, kNoDevice),
      T(131, [&](StatusBlock* st, uint64_t) { return GetSMPTEDestination(st); }, "-", 0x100, 0, kNoDevice),
      T(132, [&](StatusBlock* st, uint64_t) { return SetSMPTEOutputLevel(st, 6); }, "SetTimecodeOutputLevel 6", 0, 0,
        kNoDevice),
      T(133, [&](StatusBlock* st, uint64_t) { return GetSMPTEOutputLevel(st); }, "-", 6, 0, kNoDevice),
      T(134, [&](StatusBlock* st, uint64_t d) { return ReadDeviceRegister(st, d, 0xF0000C94); },
        "ReadQuadlet " + registerAddress, 0x55, 0, 27),
      T(135, [&](StatusBlock* st, uint64_t d) { return WriteDeviceRegister(st, d, 0xF0000C94, 9); },
        "WriteQuadlet " + registerAddress + " 9", 0, 0, 13),
      T(137, [&](StatusBlock* st, uint64_t d) { return SetTalkbackInput(st, d, 3); }, "-", 0, 0, 13),
      T(147, [&](StatusBlock* st, uint64_t d) { return GetTalkbackInput(st, d); }, "-", 3, 0, 27),
      T(138, [&](StatusBlock* st, uint64_t d) { return SetListenbackInput(st, d, 4); }, "-", 0, 0, 13),
      T(148, [&](StatusBlock* st, uint64_t d) { return GetListenbackInput(st, d); }, "-", 4, 0, 27),
      T(139, [&](StatusBlock* st, uint64_t d) { return SetTalkbackDimLevel(st, d, 20); }, "-", 0, 0, 13),
      T(149, [&](StatusBlock* st, uint64_t d) { return GetTalkbackDimLevel(st, d); }, "-", 20, 0, 27),
      T(140, [&](StatusBlock* st, uint64_t d) { return SetListenbackDimLevel(st, d, 30); }, "-", 0, 0, 13),
      T(150, [&](StatusBlock* st, uint64_t d) { return GetListenbackDimLevel(st, d); }, "-", 30, 0, 27),
      T(141, [&](StatusBlock* st, uint64_t d) { return SetTalkbackOutput(st, d, 2, 1); }, "-", 0, 0, 13),
      T(151, [&](StatusBlock* st, uint64_t d) { return GetTalkbackOutput(st, d, 2); }, "-", 1, 0, 27),
      T(142, [&](StatusBlock* st, uint64_t d) { return SetListenbackOutput(st, d, 3, 1); }, "-", 0, 0, 13),
      T(152, [&](StatusBlock* st, uint64_t d) { return GetListenbackOutput(st, d, 3); }, "-", 1, 0, 27),
      T(143, [&](StatusBlock* st, uint64_t d) { return SetTalkback(st, d, 1); }, "SetTalkback 1", 0, 0, 13),
      T(153, [&](StatusBlock* st, uint64_t d) { return GetTalkback(st, d); }, "-", 1, 0, 27),
      T(144, [&](StatusBlock* st, uint64_t d) { return SetListenback(st, d, 1); }, "SetListenback 1", 0, 0, 13),
      T(154, [&](StatusBlock* st, uint64_t d) { return GetListenback(st, d); }, "-", 1, 0, 27),
      T(145, [&](StatusBlock* st, uint64_t d) { return SetTalkbackLink(st, d, 1); }, "SetTalkbackLink 1", 0, 0, 13),
      T(155, [&](StatusBlock* st, uint64_t d) { return GetTalkbackLink(st, d); }, "-", 1, 0, 27),
      T(146, [&](StatusBlock* st, uint64_t d) { return IsTalkbackSupported(st, d); }, "IsTalkbackSupported", 1, 0, 27),
      T(157, [&](StatusBlock* st, uint64_t d) { return ApplyTalkbackConfig(st, d); }, "ApplyTalkbackConfig", 0, 0, 13),
      T(156, [&](StatusBlock* st, uint64_t d) { return GetMonitorConfig(st, d, &talkback); }, "-", 0, 0, 13,
        [&] { return talkback.talkbackInput == 3 && talkback.listenbackDimLevel == 30 && talkback.talkbackOutputs[2] == 1; }),
      T(159, [&](StatusBlock* st, uint64_t d) { return IsDeviceTransportReady(st, d); }, "IsTransportReady", 1, 0, 27),
      T(160, [&](StatusBlock* st, uint64_t d) { return GetDeviceTransportStatus(st, d); }, "TransportStatus", 0x7A, 0,
        27),
      T(162, [&](StatusBlock* st, uint64_t d) { return SetMainsOutsVolumeAssign(st, d, 2); },
        "SetMainsOutsVolumeAssign 2", 0, 0, 27),
      T(161, [&](StatusBlock* st, uint64_t d) { return GetMainsOutsVolumeAssign(st, d); }, "GetMainsOutsVolumeAssign",
        2, 0, 27),
      T(163, [&](StatusBlock* st, uint64_t d) { return GetDeviceRateState(st, d); }, "GetRateState", 0x41, 0, 27),
      T(166, [&](StatusBlock* st, uint64_t) { return AnyDeviceHasPedal(st); }, "-", 1, 0, kNoDevice),
      T(167, [&](StatusBlock* st, uint64_t) { return GetDeviceUniqueId(st, 0, &wide); }, "TransportUniqueId", 0, 0,
        kNoDevice, [&] { return wide == kUnique; }),
      T(168, [&](StatusBlock* st, uint64_t) { return GetChannelBank(st, 0x15, 1); }, "-", 15, 0, kNoDevice),
      T(169, [&](StatusBlock* st, uint64_t) { return GetChannelBankIndex(st, 0x15, 1); }, "-", 1, 0, kNoDevice),
      T(174, [&](StatusBlock* st, uint64_t d) { return GetBankModeName(st, d, 2, 1, text, 32, 1); },
        "GetBankModeName 2 1 1", 1, 0, 27, textIs(u"Bank mode 1")),
      T(185, [&](StatusBlock* st, uint64_t d) { return SetBankMode(st, d, 2, 1, 2); }, "SetBankMode 2 1 2", 0, 0, 27),
      T(184, [&](StatusBlock* st, uint64_t d) { return GetBankMode(st, d, 2, 1); }, "GetBankMode 2 1", 2, 0, 27),
      T(177, [&](StatusBlock* st, uint64_t d) { return SetSRCMode(st, d, 2, 6); }, "SetSRCMode 2 6", 0, 0, 27),
      T(175, [&](StatusBlock* st, uint64_t d) { return GetSRCMode(st, d, 2); }, "GetSRCMode 2", 6, 0, 27),
      T(176, [&](StatusBlock* st, uint64_t d) { return GetSRCModeName(st, d, text, 32, 3); }, "GetSRCModeName 3", 1, 0,
        27, textIs(u"SRC 3")),
      T(180, [&](StatusBlock* st, uint64_t d) { return SetAddAudioDelay(st, d, 4); }, "SetAddAudioDelay 4", 0, 0, 27),
      T(178, [&](StatusBlock* st, uint64_t d) { return GetAddAudioDelay(st, d); }, "GetAddAudioDelay", 4, 0, 27),
      T(179, [&](StatusBlock* st, uint64_t d) { return GetAddAudioDelayName(st, d, text, 32, 2); },
        "GetAddAudioDelayName 2", 1, 0, 27, textIs(u"Delay 2")),
      T(183, [&](StatusBlock* st, uint64_t d) { return SetPMeters(st, d, 5); }, "SetPMeters 5", 0, 0, 27),
      T(181, [&](StatusBlock* st, uint64_t d) { return GetPMeters(st, d); }, "GetPMeters", 5, 0, 27),
      T(182, [&](StatusBlock* st, uint64_t d) { return GetPMetersName(st, d, text, 32, 1); }, "GetPMetersName 1", 1, 0,
        27, textIs(u"Meters 1")),
      T(198, [&](StatusBlock* st, uint64_t d) { return SetMainConfigWord(st, d, 0x55); }, "SetMainConfigWord 85", 0, 0,
        27),
      T(186, [&](StatusBlock* st, uint64_t d) { return GetMainConfigWord(st, d); }, "GetMainConfigWord", 0x55, 0, 27),
      T(187, [&](StatusBlock* st, uint64_t d) { return GetDeviceParameter(st, d, 7); }, "GetDeviceParameter 7", 0x607,
        0, 27),
      T(190, [&](StatusBlock* st, uint64_t d) { return SetWordOut(st, d, 1); }, "SetWordOut 1", 0, 0, 27),
      T(188, [&](StatusBlock* st, uint64_t d) { return GetWordOut(st, d); }, "GetWordOut", 1, 0, 27),
      T(189, [&](StatusBlock* st, uint64_t d) { return GetWordOutName(st, d, text, 32, 0); }, "GetWordOutName 0", 1, 0,
        27, textIs(u"Word 0")),
      T(191, [&](StatusBlock* st, uint64_t d) { return SetSyncAudioToVideo(st, d, 1); }, "SetSyncAudioToVideo 1", 0, 0,
        27),
      T(192, [&](StatusBlock* st, uint64_t d) { return GetSyncAudioToVideo(st, d); }, "GetSyncAudioToVideo", 1, 0, 27),
      T(193, [&](StatusBlock* st, uint64_t d) { return GetMixerMessageMaxSize(st, d); }, "-", 248, 0, 27),
      T(194, [&](StatusBlock* st, uint64_t d) {
          if (d == kDevice) unit.QueueMixerMessage({1, 2, 3});
          return ReadMixerMessage(st, d, &message);
        }, "-", 0, 0, 27, [&] { return message.length == 3 && message.data[2] == 3; }),
      T(195, [&](StatusBlock* st, uint64_t d) {
          message.length = 2;
          return SendMixerMessage(st, d, &message);
        }, "SendMixerMessage 2", 0, 0, 27),
      T(196, [&](StatusBlock* st, uint64_t d) {
          if (d == kDevice) unit.QueueStreamBytes({9});
          return PeekMixerMessage(st, d, &peek, reinterpret_cast<uint32_t*>(&peeked));
        }, "-", 0, 0, 27, [&] { return peeked.length == 1 && peeked.data[0] == 9; }),
      T(197, [&](StatusBlock* st, uint64_t d) { return HasVideoSync(st, d); }, "-", 0, 0, 27),
      T(199, [&](StatusBlock* st, uint64_t d) { return GetDeviceFlag(st, d, 3); }, "GetDeviceFlag 3", 0x53, 0, 27),
      T(200, [&](StatusBlock* st, uint64_t) { return GetEngineState(st); }, "-", 1, 0, kNoDevice),
      T(203, [&](StatusBlock* st, uint64_t d) { return SetGenericItem(st, d, 1, 9); }, "SetGenericItem 1 9", 1, 0, 27),
      T(201, [&](StatusBlock* st, uint64_t d) { return GetGenericItem(st, d, 1); }, "GetGenericItem 1", 9, 0, 27),
      T(202, [&](StatusBlock* st, uint64_t d) { return GetGenericItemName(st, d, 2, 4, text, 32, &u1); },
        "GetGenericItemName 2 4", 1, 0, 27, [&] { return u1 == 0x704 && Text(text) == u"Item 2.4"; }),
      T(204, [&](StatusBlock* st, uint64_t d) {
          meters.count = 77;
          return ReadMeterBlock(st, d, &meters);
        }, "-", 0, 0, 27, [&] { return meters.count == 0; }),
  };

  std::vector<uint32_t> covered;
  for (const Row& row : rows) {
    SCOPED_TRACE("selector " + std::to_string(row.selector));
    covered.push_back(row.selector);
    std::fill(std::begin(text), std::end(text), u'#');
    unit.ClearCalls();
    StatusBlock status{};
    status.code = 0xA5A5;
    EXPECT_EQ(row.invoke(&status, kDevice), row.result);
    EXPECT_EQ(status.code, row.code) << status.text;
    const std::vector<std::string> calls = unit.Calls();
    if (row.call == "-") {
      EXPECT_TRUE(calls.empty()) << calls.front();
    } else if (!row.call.empty()) {
      EXPECT_NE(std::find(calls.begin(), calls.end(), row.call), calls.end())
          << "expected " << row.call << (calls.empty() ? std::string(", no calls") : ", first " + calls.front());
    }
    if (row.check) {
      EXPECT_TRUE(row.check());
    }
    if (row.unknown == kNoDevice) continue;
    unit.ClearCalls();
    status = StatusBlock{};
    EXPECT_EQ(row.invoke(&status, kUnknown), 0u);
    EXPECT_EQ(status.code, row.unknown);
    EXPECT_EQ(std::string(status.text).rfind("Error " + std::to_string(row.unknown) + " ", 0), 0u) << status.text;
    EXPECT_TRUE(unit.Calls().empty());
  }
  // Every operation of this family has a row.
  for (uint32_t op = 3; op <= 204; ++op) {
    const bool core = op <= 18 || (op >= 24 && op <= 40) || (op >= 60 && op <= 64) || op == 136 || op == 164 ||
                      op == 165;
    if (core) continue;
    EXPECT_NE(std::find(covered.begin(), covered.end(), op), covered.end()) << op << " has no row";
  }
}

}  // namespace
