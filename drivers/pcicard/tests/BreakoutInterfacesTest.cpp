// Breakout boxes on the links of the card on a booted machine: the boxes
// announce themselves, the driver asks who they are, attaches the class
// that claims the model, sends its state and builds the channel lists the
// clients and the wave driver read through the control device.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/SampleLayout.h"
#include "drivers/pcicard/SLStatus.h"
#include "drivers/pcicard/SLTrosk.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "drivers/wave/card/AudioBoss.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/ke.h"
#include "platform/win32/testing/Mido.h"
#include "platform/winmm/wave.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Model = hardware::BreakoutBox::Model;

class BreakoutInterfaces : public CardMachineFixture {
 protected:
  // Boots the bridge and a card with boxes on the given links, registers a
  // client (which loads the card) and lets the links run.
  void BootWith(std::vector<std::pair<uint32_t, Model>> boxes, int64_t ms = 600) {
    fCard = Card(4);
    for (auto& [link, model] : boxes) fCard->PlugBox(link, std::make_shared<hardware::BreakoutBox>(model));
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
    StatusBlock s{};
    fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
    ASSERT_NE(fClient, 0u) << s.text;
    Run(ms);
  }
  static std::u16string Text(uint32_t (*get)(StatusBlock*, uint32_t, WCHAR*, uint32_t), uint32_t index) {
    WCHAR text[64] = {};
    StatusBlock s{};
    get(&s, index, text, 64);
    EXPECT_EQ(s.code, 0u) << s.text;
    return std::u16string(text);
  }
  static uint32_t Call(uint32_t (*get)(StatusBlock*, uint32_t), uint32_t value, uint32_t* code = nullptr) {
    StatusBlock s{};
    const uint32_t r = get(&s, value);
    if (code) *code = s.code;
    else EXPECT_EQ(s.code, 0u) << s.text;
    return r;
  }

  static uint32_t Count(uint32_t (*get)(StatusBlock*)) {
    StatusBlock s{};
    const uint32_t r = get(&s);
    EXPECT_EQ(s.code, 0u) << s.text;
    return r;
  }

  std::shared_ptr<hardware::PciKqrCard> fCard;
  uint32_t fClient = 0;
};

const Bytes kPyrrinStatePrefix = {0xF0, 0x00, 0x00, 0x33, 0x22, 0x01, 0x00};

TEST_F(BreakoutInterfaces, APyrrinAnnouncesItselfAndGetsItsStateAndChannels) {
  BootWith({{0, Model::kPyrrin}});
  auto box = fCard->Box(0);
  // The driver asked who it is after the announcement, then sent the
  // state once: the box's answer differs from it only in bit 4 of byte 9
  // and is taken.
  EXPECT_EQ(box->CountReceived({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}), 1u);
  ASSERT_EQ(box->CountReceived(kPyrrinStatePrefix), 1u);
  EXPECT_EQ(box->State(), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x22, 0x01, 0x00, 0x49, 0x00, 0x10, 0x21, 0x00, 0x00, 0x00,
                                 0x00, 0xF7}));
  EXPECT_EQ(box->CountReceived({0xF0, 0x00, 0x00, 0x33, 0x23, 0x01, 0xF7}), 1u);

  EXPECT_EQ(Call(zarn::IsInterfacePresent, 0), 1u);
  EXPECT_EQ(Call(zarn::IsInterfacePresent, 1), 0u);
  // The attached interface set its link's pacing; the others keep theirs.
  uint32_t a = 0, b = 0;
  sl::SLDriver::GetCardObject()->Links()->GetPacing(0, &a, &b);
  EXPECT_EQ(a * 100 + b, 330u);
  sl::SLDriver::GetCardObject()->Links()->GetPacing(1, &a, &b);
  EXPECT_EQ(a * 100 + b, 5008u);
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 0), u"Pyrrin");
  uint32_t code = 0;
  WCHAR none[64] = {};
  StatusBlock s{};
  zarn::GetInterfaceSlotName(&s, 1, none, 64);
  EXPECT_EQ(s.code, 14u);
  uint64_t id = 0;
  s = {};
  zarn::GetInterfaceId(&s, &id, sizeof id, 0);
  ASSERT_NE(id, 0u);
  s = {};
  EXPECT_EQ(zarn::GetInterfaceModelNumber(&s, id), 0x50797272u);
  WCHAR version[64] = {};
  zarn::GetInterfaceVersionText(&s, id, version, 64);
  EXPECT_EQ(std::u16string(version), u"(3) firmware 2.1 hw 1.0 ");
  EXPECT_EQ(zarn::GetBankCount(&s, id), 1u);
  EXPECT_EQ(zarn::GetBankChannelCount(&s, id, 0), 24u);
  EXPECT_EQ(s.code, 0u) << s.text;

  // One bank of 24, channels 0 to 11 present, all of it enabled by
  // default; outputs 1 and 2 carry the AES pair's own name.
  EXPECT_EQ(Count(zarn::GetEnabledInputCount), 12u);
  EXPECT_EQ(Count(zarn::GetEnabledOutputCount), 12u);
  EXPECT_EQ(Text(zarn::GetInputChannelName, 0), u"Analog");
  EXPECT_EQ(Text(zarn::GetOutputChannelName, 0), u"Analog-AES");
  EXPECT_EQ(Text(zarn::GetOutputChannelName, 2), u"Analog");
  EXPECT_EQ(Call(zarn::GetEnabledInputAt, 11), 11u);
  EXPECT_EQ(Call(zarn::GetChannelIndexInBank, 5), 5u);
  Call(zarn::GetChannelIndexInBank, 30, &code);
  EXPECT_EQ(code, 10u);  // slot 1 holds no interface
  // Rates above the base need a box that carries the multiple: the Pyrrin
  // carries 2, not 4.
  EXPECT_EQ(Call(zarn::GetSampleRateAtIndex, 3), 96000u);
  EXPECT_EQ(Call(zarn::GetSampleRateAtIndex, 4), 0u);

  // Output enables take the byte: 1 leaves the output off, 255 enables it.
  s = {};
  zarn::SetOutputEnabled(&s, 3, 1, 0);
  EXPECT_EQ(Count(zarn::GetEnabledOutputCount), 11u);
  zarn::SetOutputEnabled(&s, 3, 255, 0);
  EXPECT_EQ(Count(zarn::GetEnabledOutputCount), 12u);
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(BreakoutInterfaces, TwoBoxesOfOneModelAreNamedAfterTheirSlots) {
  BootWith({{0, Model::kPyrrin}, {2, Model::kPyrrin}, {3, Model::kUnknown}});
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 0), u"Pyrrin-1");
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 2), u"Pyrrin-3");
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 3), u"unknown");
  // The bank's format name is on two slots: the slot name goes in front,
  // and as it occurs twice the bank letter follows; an own name keeps no
  // letter.
  EXPECT_EQ(Text(zarn::GetInputChannelName, 0), u"Pyrrin-1:Analog-A");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 48), u"Pyrrin-3:Analog-A");
  EXPECT_EQ(Text(zarn::GetOutputChannelName, 49), u"Pyrrin-3:Analog-AES");
  // Only the first slot with a usable pair is enabled by default.
  EXPECT_EQ(Count(zarn::GetEnabledInputCount), 12u);
  EXPECT_EQ(Call(zarn::GetEnabledInputAt, 0), 0u);
  StatusBlock s{};
  zarn::SetInputEnabled(&s, 50, 1, 0);
  EXPECT_EQ(Count(zarn::GetEnabledInputCount), 13u);
  EXPECT_EQ(Call(zarn::GetEnabledInputAt, 12), 50u);
  // The unknown box: one bank "bank" of 24.
  EXPECT_EQ(Text(zarn::GetInputChannelName, 72), u"bank");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 95), u"bank");
}

// Sources 4 to 7 are the video sync of the interface on link 0 to 3: only
// an interface that has one (the Troskmk3) offers it. Source 1 and
// everything above 11 are never offered.
TEST_F(BreakoutInterfaces, TheCardOffersTheVideoSyncOfTheInterfacesThatHaveIt) {
  BootWith({{0, Model::kPyrrin}, {1, Model::kTroskmk3}, {3, Model::kTrosk}});
  std::vector<uint32_t> offered;
  for (uint32_t source = 0; source < 14; ++source)
    if (Call(zarn::IsClockSourceAvailable, source)) offered.push_back(source);
  EXPECT_EQ(offered, (std::vector<uint32_t>{0, 2, 3, 5, 8, 9, 10, 11}));
  StatusBlock s{};
  zarn::SetClockSource(&s, 5);
  EXPECT_EQ(s.code, 0u) << s.text;
  EXPECT_EQ(zarn::GetClockSource(&s), 5u);
  zarn::SetClockSource(&s, 4);
  EXPECT_EQ(s.code, 14u) << "the Pyrrin has no video sync";
}

TEST_F(BreakoutInterfaces, APulledBoxIsLostAndReattachedWhenPluggedBack) {
  BootWith({{1, Model::kPyrrin}});
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_NE(card->Interface(1), nullptr);
  EXPECT_EQ(card->LinkState(1), 6u);
  fCard->PullBox(1);
  Run(20);
  StatusBlock s{};
  zarn::PollInterfaceConnections(&s);
  EXPECT_TRUE(card->IsInterfaceLost(1));
  // The lost interface keeps its slot and channels meanwhile.
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 1), u"Pyrrin");
  auto box = std::make_shared<hardware::BreakoutBox>(Model::kPyrrin);
  fCard->PlugBox(1, box);
  Run(600);
  EXPECT_FALSE(card->IsInterfaceLost(1));
  EXPECT_EQ(box->CountReceived(kPyrrinStatePrefix), 1u);
}

TEST_F(BreakoutInterfaces, ALinkWithoutAnswerIsRetriedAfter1_2_4_8_16AndThenEvery16Seconds) {
  BootWith({}, 50);
  auto box = std::make_shared<hardware::BreakoutBox>(Model::kPyrrin);
  box->SetAnswer(hardware::BreakoutBox::Answer::kMute);
  fCard->PlugBox(2, box);
  const Bytes request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  std::vector<int64_t> attempts;
  const int64_t start = sl::Ticks60();
  size_t seen = 0;
  for (int step = 0; step < 490 && attempts.size() < 6; ++step) {  // up to 49 s in steps of 0.1 s
    StatusBlock s{};
    zarn::PollInterfaceConnections(&s);
    Run(100);
    if (box->CountReceived(request) > seen) {
      seen = box->CountReceived(request);
      attempts.push_back(sl::Ticks60() - start);
    }
  }
  // Ticks between the attempts: each is due 60 x 2^n ticks after the
  // last, n growing to 4, and seen by the box within the 0.1 s poll step and the request's own 0.1 s on the link.
  ASSERT_GE(attempts.size(), 6u);
  for (size_t n = 1; n < 6; ++n) {
    const int64_t due = 60ll << std::min<size_t>(n, 4);
    EXPECT_GE(attempts[n] - attempts[n - 1], due - 12) << n;
    EXPECT_LE(attempts[n] - attempts[n - 1], due + 12) << n;
  }
  EXPECT_GE(attempts[0], 60);
  EXPECT_LE(attempts[0], 84);
  EXPECT_EQ(sl::SLDriver::GetCardObject()->Interface(2), nullptr);
}

TEST_F(BreakoutInterfaces, TheWaveDriverOffersTheBoxsChannelsAndRecordsTheIdleInput) {
  // The wave driver of the card's child: with a Pyrrin attached, handing
  // the wave devices back re-creates the child, whose endpoints carry the
  // card's model and the channel names; a recording through the first
  // input pair reads the idle input.
  constexpr const char16_t* kWaveService = u"ZSLWave64";
  fMachine->RegisterDriver(kWaveService, &wave::sl::ZSLWaveDriverEntry);
  fMachine->SetHardwareIdService(u"ZarnSL64\\zslwave64", kWaveService);
  BootWith({{0, Model::kPyrrin}});
  EXPECT_TRUE(platform::ks::Subdevices().empty());
  StatusBlock s{};
  zarn::SetWaveDevicesEnabled(&s, 1, fClient);
  ASSERT_EQ(s.code, 0u) << s.text;
  platform::wdm::SettleKernel();
  fBuses->SettlePci();
  ASSERT_NE(wave::sl::CurrentAudioBoss(), nullptr);
  std::vector<std::u16string> names;
  for (const auto& d : platform::ks::Subdevices()) names.push_back(d.name);
  ASSERT_EQ(names.size(), 12u);
  WCHAR model[64] = {};
  s = {};
  zarn::GetCardModelName(&s, model, 64);
  const std::u16string m(model);
  // Real-time endpoints (the wave flags' default), the position of the
  // pair's first channel among the enabled ones, then its name.
  EXPECT_EQ(names[0], m + u"RT00Analog_1-2Input");
  EXPECT_EQ(names[5], m + u"RT10Analog_11-12Input");
  EXPECT_EQ(names[6], m + u"RT00Analog-AES_1-2Output");
  EXPECT_EQ(names[7], m + u"RT02Analog_3-4Output");
  ASSERT_EQ(waveInGetNumDevs(), 6u);
  WAVEINCAPSW caps{};
  ASSERT_EQ(waveInGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), m + u" Analog 1-2");

  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  s = {};
  format.nSamplesPerSec = zarn::GetSampleRate(&s);
  format.wBitsPerSample = 32;
  format.nBlockAlign = 8;
  format.nAvgBytesPerSec = format.nSamplesPerSec * 8;
  HWAVEIN in = nullptr;
  ASSERT_EQ(waveInOpen(&in, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  std::vector<int32_t> recording(2 * 512 * 8, 0x55);
  std::vector<WAVEHDR> headers(8);
  for (size_t n = 0; n < headers.size(); ++n) {
    headers[n].lpData = reinterpret_cast<LPSTR>(recording.data() + n * 2 * 512);
    headers[n].dwBufferLength = 512 * 8;
    ASSERT_EQ(waveInPrepareHeader(in, &headers[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &headers[n], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
  bool served = false;
  for (int i = 0; i < 400 && !served; ++i) {
    Run(5);
    served = platform::winmm::WaveWaitServed(in, 2, 0);
  }
  EXPECT_TRUE(served);
  ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
  size_t loud = 0;
  for (size_t i = 0; i < 2 * 512 * 2; ++i) loud += recording[i] != 0;
  EXPECT_EQ(loud, 0u);
  ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
  for (auto& h : headers) waveInUnprepareHeader(in, &h, sizeof(WAVEHDR));
  zarn::DestroyApiSession();
  std::string left;
  EXPECT_TRUE(UnloadClean(&left)) << left;
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(kWaveService, &report);
  EXPECT_TRUE(report.Clean()) << report.Describe();
}

}  // namespace

namespace {

uint64_t InterfaceId(uint32_t slot) {
  uint64_t id = 0;
  StatusBlock s{};
  zarn::GetInterfaceId(&s, &id, sizeof id, slot);
  return id;
}

TEST_F(BreakoutInterfaces, TroskStateMessagesFollowTheirOptionsAndFormats) {
  BootWith({{1, Model::kTroskmk3}, {2, Model::kTrosk}});
  auto mk3 = fCard->Box(1), trosk = fCard->Box(2);
  EXPECT_EQ(mk3->State(), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01, 0x00, 0x42, 0x18, 0x7F, 0x7F,
                                 0x00, 0x30, 0xF7}));
  EXPECT_EQ(trosk->State(), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01, 0x00, 0x42, 0x18, 0xF7}));
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 1), u"Troskmk3");
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 2), u"Trosk");

  // Word-clock output range 1 in internal sync: byte 15 is 32, 34 with the
  // timecode output on. Option 10 is the Troskmk3's only.
  const uint64_t mk3Id = InterfaceId(1), troskId = InterfaceId(2);
  StatusBlock s{};
  uint32_t value = 1;
  zarn::InterfaceOption(&s, mk3Id, 11, 0, &value, sizeof value);
  ASSERT_EQ(s.code, 0u) << s.text;
  Run(300);
  EXPECT_EQ(mk3->State().at(15), 32);
  ASSERT_NE(sl::SLDriver::GetCardObject()->Interface(1), nullptr) << "the box on link 1 attached at boot";
  sl::SLDriver::GetCardObject()->Interface(1)->SetTimecodeOutput(true);
  Run(300);
  EXPECT_EQ(mk3->State().at(15), 34);
  value = 3;
  zarn::InterfaceOption(&s, mk3Id, 11, 0, &value, sizeof value);
  EXPECT_EQ(s.code, 14u);
  s = {};
  zarn::InterfaceOption(&s, troskId, 10, 0, &value, sizeof value);
  EXPECT_EQ(s.code, 14u);
  s = {};
  value = 0;
  zarn::InterfaceOption(&s, mk3Id, 11, 1, &value, sizeof value);
  EXPECT_EQ(value, 1u);

  // Bank C as S/PDIF: bit 6 of the format byte, channels 2 to 7 of bank C
  // absent; the S/PDIF name occurs once, ADAT on both boxes.
  s = {};
  zarn::SetBankFormat(&s, troskId, 2, 3);
  ASSERT_EQ(s.code, 0u) << s.text;
  Run(300);
  EXPECT_EQ(trosk->State().at(11), 0x58);
  EXPECT_EQ(zarn::IsBankInputFormatSupported(&s, troskId, 17), 1u);
  EXPECT_EQ(zarn::IsBankInputFormatSupported(&s, troskId, 18), 0u);
  EXPECT_EQ(zarn::GetBankFormat(&s, troskId, 2), 3u);
  EXPECT_EQ(Text(zarn::GetInputChannelName, 48 + 16), u"SPDIF");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 24 + 8), u"Troskmk3:ADAT-B");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 24), u"Troskmk3:Analog-A");
  uint32_t active = 7, enabled = 7;
  zarn::GetInputInfo(&s, 48 + 18, &active, &enabled, nullptr, 0);
  EXPECT_EQ(active, 0u);
  // Bank A of the first box is enabled by default.
  EXPECT_EQ(Count(zarn::GetEnabledInputCount), 8u);
  EXPECT_EQ(Call(zarn::GetEnabledInputAt, 0), 24u);

  // A mode the box cannot be in reads as no sync bank and switches to
  // internal.
  auto* object = static_cast<sl::SLTrosk*>(sl::SLDriver::GetCardObject()->Interface(2));
  object->SetModeByte(0x45);
  EXPECT_EQ(static_cast<int32_t>(zarn::GetInterfaceSyncBank(&s, troskId)), -1);
  Run(300);
  EXPECT_EQ(trosk->State().at(10), 0x42);
}

TEST_F(BreakoutInterfaces, AStateTheBoxDoesNotConfirmIsSentTenTimes) {
  BootWith({{0, Model::kTrosk}, {3, Model::kTrosk}});
  const Bytes state = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01};
  auto wrong = fCard->Box(0), silent = fCard->Box(3);
  wrong->SetAnswer(hardware::BreakoutBox::Answer::kWrong);
  silent->SetAnswer(hardware::BreakoutBox::Answer::kSilent);
  const size_t before = wrong->CountReceived(state);
  ASSERT_EQ(before, silent->CountReceived(state));
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_NE(card->Interface(0), nullptr) << "the box on link 0 attached at boot";
  ASSERT_NE(card->Interface(3), nullptr) << "the box on link 3 attached at boot";
  card->Interface(0)->SendState();
  card->Interface(3)->SendState();
  Run(7000);
  EXPECT_EQ(wrong->CountReceived(state) - before, 10u);
  EXPECT_EQ(silent->CountReceived(state) - before, 10u);
  EXPECT_FALSE(card->Interface(0)->IsBusy());
  EXPECT_FALSE(card->Interface(3)->IsBusy());
}

}  // namespace

namespace {

// What mido's parser makes of each byte string: "<messages> <type> <bytes>".
std::vector<std::string> ParseWithMido(const std::vector<Bytes>& strings) {
  return platform::testing::RunMido(
      strings,
      "  out.write('%d %s %d\\n'%(len(ms), ms[0].type if ms else '-', len(ms[0].bin()) if ms else 0))\n",
      "syncport");
}

// The events a client hears: (code, value) pairs.
struct Events {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<uint32_t, uint32_t>> heard;
  bool WaitFor(uint32_t code, uint32_t value) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, std::chrono::seconds(10), [&] {
      return std::find(heard.begin(), heard.end(), std::make_pair(code, value)) != heard.end();
    });
  }
};
void OnEvent(uint64_t context, uint32_t code, uint32_t value, uint32_t) {
  auto* e = reinterpret_cast<Events*>(static_cast<uintptr_t>(context));
  std::lock_guard<std::mutex> l(e->lock);
  e->heard.push_back({code, value});
  e->changed.notify_all();
}

TEST_F(BreakoutInterfaces, TheSyncPortAnswersQueriesFollowsMachineControlAndKeepsAlive) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null"), 0)
      << "python3-mido (scripts/packages.txt) is needed to check the messages";
  BootWith({}, 50);
  Events events;
  StatusBlock registered{};
  const uint32_t listener = zarn::RegisterClient(
      &registered, 1,
      ClientTarget{clientapi::CallbackWord(reinterpret_cast<void*>(&OnEvent)), clientapi::ContextWord(&events), 0});
  ASSERT_NE(listener, 0u) << registered.text;
  auto sync = std::make_shared<hardware::SyncPortDevice>();
  fCard->PlugSyncDevice(sync);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();

  sync->Send({0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x01, 0x40, 0xF7});
  Run(200);
  const Bytes reply = {0xF0, 0x7F, 0x7F, 0x07, 0x40, 0x2E, 0x01, 0x00, 0x00, 0x00, 0x14, 0x7E, 0x4D, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1D, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x14, 0x0A, 0x7E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x05, 0x62, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
  ASSERT_EQ(sync->Received().size(), 1u);
  EXPECT_EQ(sync->Received()[0], reply);

  // Play, stop, locate: the transport follows.
  struct Step {
    Bytes command;
    uint32_t state;
  };
  for (const Step& step : {Step{{0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7}, 1}, Step{{0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7}, 0},
                           Step{{0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7}, 2}}) {
    sync->Send(step.command);
    Run(40);
    EXPECT_EQ(card->SyncState(), step.state) << int(step.command[4]);
    EXPECT_TRUE(events.WaitFor(1, step.state)) << "event 1 with " << step.state;
  }

  // With clock source 1 (not one the API offers on these cards): each
  // locate query byte 72 of a command 66 is answered, and the keep-alive
  // goes out once per 180 ticks, counted from the last one or the last
  // answered query.
  sync->ClearReceived();
  card->SetClockSource(1);
  sync->Send({0xF0, 0x7F, 0x7F, 0x06, 0x42, 0x02, 0x48, 0x48, 0xF7});
  Run(300);
  const Bytes keepAlive = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x01, 0x02, 0x03, 0x02, 0x03, 0x40,
                           0x02, 0x01, 0x01, 0x02, 0x03, 0x02, 0x04, 0x40, 0x02, 0x01, 0x01, 0xF7};
  const Bytes located = {0xF0, 0x7F, 0x7F, 0x07, 0x48, 0x03, 0x01, 0x7F, 0x11, 0xF7};
  auto count = [&](const Bytes& m) {
    return std::count(sync->Received().begin(), sync->Received().end(), m);
  };
  EXPECT_EQ(count(located), 2);
  EXPECT_EQ(count(keepAlive), 0);
  auto waitFor = [&](const Bytes& m, long n) {
    for (int i = 0; i < 4000 && count(m) < n; ++i) Run(1);
    return sl::Ticks60();
  };
  const int64_t first = waitFor(keepAlive, 1);
  waitFor(reply, 1);
  const int64_t second = waitFor(keepAlive, 2);
  waitFor(reply, 2);
  EXPECT_GE(second - first, 180);
  EXPECT_LE(second - first, 183);
  EXPECT_EQ(count(keepAlive), 2);
  EXPECT_EQ(count(reply), 2);

  // They are MIDI messages as an independent parser reads them.
  // So are the identity request, an announcement and the Pyrrin's state.
  const Bytes identity = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  const Bytes announce = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x02, 0x02, 0x03, 0x52, 0xF7};
  const Bytes pyrrin = {0xF0, 0x00, 0x00, 0x33, 0x22, 0x01, 0x00, 0x49, 0x00, 0x10, 0x21, 0x00, 0x00, 0x00, 0x00, 0xF7};
  const auto parsed = ParseWithMido({reply, keepAlive, located, identity, announce, pyrrin});
  EXPECT_EQ(parsed, (std::vector<std::string>{"1 sysex 53", "1 sysex 24", "1 sysex 10", "1 sysex 6", "1 sysex 10",
                                              "1 sysex 16"}));
  card->SetClockSource(0);
}

}  // namespace

namespace {

TEST_F(BreakoutInterfaces, TimecodeOwnerAndFormatThroughTheControlDevice) {
  BootWith({{3, Model::kUnknown}}, 300);
  // No box carries a multiple above 1: only the base rates are offered.
  EXPECT_EQ(Call(zarn::GetSampleRateAtIndex, 1), 48000u);
  for (uint32_t index = 2; index <= 5; ++index) EXPECT_EQ(Call(zarn::GetSampleRateAtIndex, index), 0u) << index;

  StatusBlock s{};
  zarn::SetSMPTEOwner(&s, fClient, 1);
  ASSERT_EQ(s.code, 0u) << s.text;
  zarn::SetSMPTEOwner(&s, fClient, 1);
  EXPECT_EQ(s.code, 31u);  // the holder itself too
  struct Case {
    uint32_t rate, format, code;
  };
  for (const Case& c : {Case{2, 3, 0}, Case{1, 3, 14}, Case{0, 0, 0}, Case{4, 4, 14}, Case{1, 2, 14}}) {
    s = {};
    zarn::SetSMPTEFormat(&s, fClient, c.rate, c.format);
    EXPECT_EQ(s.code, c.code) << c.rate << "," << c.format;
  }
  s = {};
  EXPECT_EQ(zarn::GetSMPTEFrameRate(&s), 0u);
  // Another client may not set the format; the owner's going frees the
  // role.
  const uint32_t other = zarn::RegisterClient(&s, 1, ClientTarget{});
  zarn::SetSMPTEFormat(&s, other, 2, 3);
  EXPECT_EQ(s.code, 7u);
  s = {};
  zarn::UnregisterClient(&s, fClient);
  zarn::SetSMPTEOwner(&s, other, 1);
  EXPECT_EQ(s.code, 0u) << s.text;
  zarn::SetSMPTEOwner(&s, fClient, 0);
  EXPECT_EQ(s.code, 14u);
}

}  // namespace

namespace {

hardware::BreakoutBox::Descriptor NanoDescriptor() {
  hardware::BreakoutBox::Descriptor d;
  d.name = "Nanobox";
  d.bankKinds = {0, 127, 1};
  d.bankNames = {"", "Mic Pre", ""};
  d.channelCounts = {8, 4, 8};
  d.clockKinds = {0, 2, 1, 4, 6, 127, 14};
  d.clockNames = {"", "", "", "", "", "Loop", ""};
  const uint8_t bitmaps[8] = {0x7F, 0x7F, 0x3F, 0x00, 0x7F, 0x7F, 0x3F, 0x00};  // channels 0 to 19
  std::memcpy(d.bitmaps, bitmaps, 8);
  return d;
}

Bytes Step(uint8_t s) { return {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, s, 0xF7}; }

TEST_F(BreakoutInterfaces, ASelfDescribingBoxIsReadStepByStep) {
  fCard = Card(4);
  auto box = std::make_shared<hardware::BreakoutBox>(Model::kNano);
  box->SetDescriptor(NanoDescriptor());
  box->CorruptNextReply(4);
  fCard->PlugBox(0, box);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  StatusBlock s{};
  fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
  Run(2500);
  // Steps 2 to 6 and the names of the custom bank and clock source; the
  // reply with the wrong checksum made step 4 go out again. The identity
  // value is 512: no step 9.
  EXPECT_EQ(box->CountReceived(Step(2)), 1u);
  EXPECT_EQ(box->CountReceived(Step(4)), 2u);
  EXPECT_EQ(box->CountReceived(Step(6)), 1u);
  EXPECT_EQ(box->CountReceived(Step(9)), 0u);
  EXPECT_EQ(box->CountReceived({0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 7, 1, 0xF7}), 1u);
  EXPECT_EQ(box->CountReceived({0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 8, 5, 0xF7}), 1u);

  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 0), u"Nanobox");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 0), u"Analog");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 8), u"Mic Pre");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 12), u"ADAT");
  const uint64_t id = InterfaceId(0);
  EXPECT_EQ(zarn::GetBankCount(&s, id), 3u);
  EXPECT_EQ(zarn::GetBankChannelCount(&s, id, 1), 4u);
  // A channel's index counts from the start of its own bank; the banks
  // hold 8 + 4 + 8 = 20 channels, so the slot's last four are in none.
  struct InBank {
    uint32_t channel, index, code;
  };
  for (const InBank& c : {InBank{7, 7, 0}, InBank{8, 0, 0}, InBank{11, 3, 0}, InBank{12, 0, 0}, InBank{19, 7, 0},
                          InBank{20, 0, 10}, InBank{23, 0, 10}}) {
    uint32_t code = 0;
    const uint32_t index = Call(zarn::GetChannelIndexInBank, c.channel, &code);
    EXPECT_EQ(code, c.code) << c.channel;
    if (!c.code) {
      EXPECT_EQ(index, c.index) << c.channel;
    }
  }
  // Listed sources: the first internal clock, the word clock, bank B, the
  // custom one and a channel pair of bank A.
  std::vector<std::u16string> sources;
  for (uint32_t i = 0; i < 6; ++i) {
    WCHAR text[64] = {};
    if (zarn::GetInterfaceClockSourceName(&s, id, i, text, 64)) sources.push_back(text);
  }
  EXPECT_EQ(sources, (std::vector<std::u16string>{u"Internal", u"Word Clock", u"Bank B Mic Pre", u"Loop", u"Analog 3-4"}));
  // The computed count of bank C (ADAT, 8 channels present): 1; an index
  // past the banks is refused.
  uint32_t value = 2;
  zarn::InterfaceOption(&s, id, 1, 1, &value, sizeof value);
  EXPECT_EQ(value, 1u);
  value = 5;
  zarn::InterfaceOption(&s, id, 2, 1, &value, sizeof value);
  EXPECT_EQ(s.code, 14u);

  // The internal entry at the card's rate is the raw clock index the
  // state message carries.
  s = {};
  EXPECT_EQ(box->State().at(10), 0x40);
  zarn::SetInterfaceSyncBank(&s, id, 0);
  Run(300);
  const uint32_t rate = zarn::GetSampleRate(&s);
  EXPECT_EQ(box->State().at(10), rate == 48000 ? 0x41 : 0x42);
  EXPECT_EQ(s.code, 0u) << s.text;
}

TEST_F(BreakoutInterfaces, ADescriptorThatDoesNotFitIsDroppedAndALargeIdentityReadsStepNine) {
  fCard = Card(4);
  auto bad = std::make_shared<hardware::BreakoutBox>(Model::kNano);
  auto d = NanoDescriptor();
  // Clock kind 108 names a channel pair of bank (108 - 12) / 12 = 8: past
  // banks A to H and past this box's three.
  d.clockKinds = {0, 108};
  d.clockNames = {"", ""};
  bad->SetDescriptor(d);
  auto large = std::make_shared<hardware::BreakoutBox>(Model::kNano);
  auto e = NanoDescriptor();
  e.identity[0] = 0x04;  // 0x0401 = 1025
  e.identity[1] = 0x01;
  large->SetDescriptor(e);
  large->OverrideStep(9, {8, 8, 8});
  fCard->PlugBox(0, bad);
  fCard->PlugBox(1, large);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  StatusBlock s{};
  fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
  Run(3000);
  EXPECT_EQ(bad->CountReceived(Step(5)), 10u);
  EXPECT_EQ(bad->CountReceived(Step(6)), 0u);
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 0), u"interface");
  EXPECT_EQ(Text(zarn::GetInputChannelName, 0), u"bank");

  EXPECT_EQ(large->CountReceived(Step(9)), 1u);
  const uint64_t id = InterfaceId(1);
  EXPECT_EQ(zarn::GetBankChannelCount(&s, id, 1), 8u);
  uint32_t value = 1;
  zarn::InterfaceOption(&s, id, 1, 1, &value, sizeof value);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 1), u"Nanobox");
}

}  // namespace

namespace {

TEST_F(BreakoutInterfaces, AHalvekSendsItsModeClockOptionAndWordClockRange) {
  BootWith({{2, Model::kHalvek}});
  auto box = fCard->Box(2);
  EXPECT_EQ(box->State(), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01, 0x00, 0x42, 0x00, 0x7F, 0x7F,
                                 0x7F, 0x00, 0xF7}));
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 2), u"Halvek");
  EXPECT_EQ(Count(zarn::GetEnabledInputCount), 24u);
  const uint64_t id = InterfaceId(2);
  StatusBlock s{};
  uint32_t value = 2;
  zarn::InterfaceOption(&s, id, 11, 0, &value, sizeof value);
  value = 5;
  zarn::InterfaceOption(&s, id, 10, 0, &value, sizeof value);
  ASSERT_EQ(s.code, 0u) << s.text;
  Run(300);
  EXPECT_EQ(box->State().at(15), 1);
  EXPECT_EQ(box->State().at(11), 5);
  value = 8;
  zarn::InterfaceOption(&s, id, 10, 0, &value, sizeof value);
  EXPECT_EQ(s.code, 14u);
}

}  // namespace

namespace {

TEST_F(BreakoutInterfaces, RefreshInterfaceStateFindsTheBoxesAgain) {
  BootWith({{0, Model::kPyrrin}, {2, Model::kTrosk}});
  StatusBlock s{};
  // Nothing pending and no force: nothing to do.
  EXPECT_EQ(zarn::RefreshInterfaceState(&s, 0, 0), 0u);
  const Bytes request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  ASSERT_EQ(fCard->Box(0)->CountReceived(request), 1u);
  // A forced refresh empties the slots and asks every link again, waiting
  // between the rounds: it runs while the machine's clock moves on.
  std::atomic<bool> done{false};
  uint32_t result = 0;
  StatusBlock refreshed{};
  std::thread caller([&] {
    result = zarn::RefreshInterfaceState(&refreshed, 0, 1);
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
  caller.join();
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(refreshed.code, 0u) << refreshed.text;
  // Asked again once each: a box attached in the first round is not asked
  // in the next two.
  EXPECT_EQ(fCard->Box(0)->CountReceived(request), 2u);
  EXPECT_EQ(fCard->Box(2)->CountReceived(request), 2u);
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 0), u"Pyrrin");
  EXPECT_EQ(Text(zarn::GetInterfaceSlotName, 2), u"Trosk");
  EXPECT_EQ(Call(zarn::IsInterfacePresent, 1), 0u);
}

}  // namespace

namespace {

TEST_F(BreakoutInterfaces, TimecodeSourcesAndDestinationsComeFromTheBoxes) {
  BootWith({{1, Model::kTroskmk3}, {3, Model::kPyrrin}});
  // The Troskmk3's timecode connector, then the analog inputs, ascending.
  EXPECT_EQ(Call(zarn::GetSMPTESourceAtIndex, 0), 0x10100u);
  EXPECT_EQ(Call(zarn::GetSMPTESourceAtIndex, 1), 0x20100u);
  EXPECT_EQ(Call(zarn::GetSMPTESourceAtIndex, 9), 0x20300u);
  EXPECT_EQ(Call(zarn::GetSMPTESourceAtIndex, 9 + 12), 0u);
  auto sourceName = [](uint32_t code, uint32_t* error) {
    WCHAR text[64] = {};
    StatusBlock s{};
    zarn::GetSMPTESourceName(&s, code, text, 64);
    *error = s.code;
    return std::u16string(text);
  };
  uint32_t error = 0;
  EXPECT_EQ(sourceName(0x10100, &error), u"Troskmk3:SMPTE");
  EXPECT_EQ(sourceName(0x20302, &error), u"Pyrrin:Analog-A - 3");
  EXPECT_EQ(sourceName(0x20317, &error), u"Pyrrin:Analog-A - 24");
  EXPECT_EQ(error, 0u);
  // Channel 24 is past the slot's channels (it would read the next slot's
  // first record), and slot 2 is empty.
  sourceName(0x20318, &error);
  EXPECT_EQ(error, 14u);
  sourceName(0x20200, &error);
  EXPECT_EQ(error, 14u);

  StatusBlock s{};
  uint32_t flag = 7;
  WCHAR text[64] = {};
  zarn::GetSMPTEDestName(&s, 0x10100, &flag, text, 64);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(std::u16string(text), u"Troskmk3:SMPTE");
  zarn::GetSMPTEDestName(&s, 0x20300, &flag, text, 64);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(std::u16string(text), u"Pyrrin:Analog-AES - 1");
  zarn::GetSMPTEDestName(&s, 0x20318, &flag, text, 64);
  EXPECT_EQ(s.code, 14u);

  s = {};
  zarn::SetSMPTESource(&s, 0x20105);
  EXPECT_EQ(zarn::GetSMPTESource(&s), 0x20105u);
  zarn::SetSMPTESource(&s, 0x20110);  // an ADAT input
  EXPECT_EQ(s.code, 14u);
  s = {};
  zarn::SetSMPTEDestination(&s, 0x10100);
  EXPECT_EQ(zarn::GetSMPTEDestination(&s), 0x10100u);
  EXPECT_EQ(s.code, 0u) << s.text;
}

}  // namespace

namespace {

// numpy's reading of a recording: "<frequency> <level dBFS>".
std::string AnalyseWithNumpy(const std::vector<int32_t>& samples, uint32_t rate) {
  const std::string dir = ::testing::TempDir();
  const std::string data = dir + "/breakout_sine.txt";
  {
    std::ofstream file(data);
    for (int32_t v : samples) file << v << '\n';
  }
  const std::string script =
      "import numpy as np,sys\n"
      "x=np.loadtxt(sys.argv[1])\n"
      "w=np.hanning(len(x))\n"
      "n=1<<22\n"
      "f=np.abs(np.fft.rfft(x*w,n))\n"
      "k=int(np.argmax(f))\n"
      "a,b,c=np.log(f[k-1:k+2])\n"
      "k=k+0.5*(a-c)/(a-2*b+c)\n"
      "level=20*np.log10(np.sqrt(2)*np.sqrt(np.mean(x*x))/8388607.0)\n"
      "print('%.3f %.3f'%(k*float(sys.argv[2])/n,level))\n";
  const std::string path = dir + "/breakout_sine.py";
  std::ofstream(path) << script;
  std::FILE* pipe = popen(("/usr/bin/python3 " + path + " " + data + " " + std::to_string(rate)).c_str(), "r");
  if (!pipe) return {};
  char line[128] = {};
  std::string out = std::fgets(line, sizeof line, pipe) ? line : "";
  pclose(pipe);
  return out;
}

// A Pyrrin with a 1 kHz sine at -6 dBFS on input 1 and a cable from
// output 1 to input 2, streamed by a client: its input 1 slot carries the
// sine, and a pulse it writes to output 1 comes back on input 2 after
// exactly the latencies the card reports.
TEST_F(BreakoutInterfaces, TheClientReadsTheBoxsSineAndHearsItsOutputBackAfterTheReportedLatency) {
  fCard = Card(4);
  auto box = std::make_shared<hardware::BreakoutBox>(Model::kPyrrin);
  box->SetInputSine(0, 1000.0, -6.0206);
  box->SetLoopback(0, 1);
  fCard->PlugBox(0, box);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  StatusBlock s{};
  fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
  Run(600);
  ASSERT_EQ(Count(zarn::GetEnabledInputCount), 12u);
  ASSERT_EQ(Count(zarn::GetEnabledOutputCount), 12u);
  ASSERT_EQ(Call(zarn::GetEnabledInputAt, 1), 1u);
  ASSERT_EQ(Call(zarn::GetEnabledOutputAt, 0), 0u);
  const uint32_t latency = Count(zarn::GetInputLatency) + Count(zarn::GetOutputLatency);
  zarn::StartClientAudio(&s, fClient);
  ASSERT_EQ(s.code, 0u) << s.text;
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_TRUE(card->Streaming());
  const uint32_t rate = zarn::GetSampleRate(&s);
  // The stream's group: slot 0, the 12 outputs, the 12 inputs, the last
  // slot; output 1 is the first output slot, input 1 and 2 the first two
  // input slots. Each period the client reads the region the DSP finished
  // and writes the outputs the DSP fetches with that region next; its last
  // slot numbers the samples.
  const uint32_t B = card->BlockLength(), G = card->PeriodWords() / card->FrameGroupsPerPeriod();
  const uint32_t P = 16 * card->FrameGroupsPerPeriod();
  ASSERT_EQ(G, B * 26);
  ASSERT_GT(latency, 2 * P);
  // The pulse goes out in the period the client gets as its fourth, at
  // frame 100 of its buffer.
  constexpr uint32_t kPulsePeriod = 4, kPulseFrame = 100;
  constexpr int32_t kPulse = 0x345678;
  std::map<uint64_t, int32_t> sine;
  std::vector<int32_t> returned;  // input 2, the client's periods one after another
  int32_t head = card->ReadHead();
  uint32_t period = 0;
  for (int ms = 0; ms < 800 && (sine.size() < 8192 || period < kPulsePeriod + 4); ++ms) {
    Run(1);
    if (card->ReadHead() == head) {
      zarn::ServiceBuffers(&s);
      continue;
    }
    head = card->ReadHead();
    auto* region = static_cast<uint32_t*>(card->Hardware()->GetBufferAddress()) + head;
    for (uint32_t g = 0; g < card->FrameGroupsPerPeriod(); ++g) {
      uint32_t* group = region + g * G;
      const uint64_t first = (static_cast<uint64_t>(group[G - B + 5]) << 32) | group[G - B + 6];
      for (int n = 0; n < 16; ++n) {
        sine[first + n] = sl::ReadPackedSample(reinterpret_cast<const uint8_t*>(group + 13 * B), n);
        returned.push_back(sl::ReadPackedSample(reinterpret_cast<const uint8_t*>(group + 14 * B), n));
      }
    }
    if (period == kPulsePeriod)
      sl::WritePackedSample(reinterpret_cast<uint8_t*>(region + (kPulseFrame / 16) * G + B), kPulseFrame % 16, kPulse);
    ++period;
    zarn::ServiceBuffers(&s);
  }
  zarn::StopClientAudio(&s, fClient);

  // Input 2 is silent but for the pulse, which arrives whole.
  std::vector<size_t> heard;
  for (size_t i = 0; i < returned.size(); ++i)
    if (returned[i] != 0) heard.push_back(i);
  ASSERT_EQ(heard.size(), 1u) << "input 2 should carry the one pulse of output 1";
  EXPECT_EQ(returned[heard[0]], kPulse);
  EXPECT_EQ(heard[0] - (kPulsePeriod * P + kPulseFrame), latency);

  // One run of consecutive samples of input 1.
  ASSERT_GE(sine.size(), 8192u);
  std::vector<int32_t> run;
  uint64_t expected = sine.begin()->first;
  for (const auto& [position, v] : sine) {
    if (position != expected) break;
    run.push_back(v);
    ++expected;
  }
  ASSERT_GE(run.size(), 4096u);
  const std::string analysis = AnalyseWithNumpy(run, rate);
  double hz = 0, level = 0;
  ASSERT_EQ(std::sscanf(analysis.c_str(), "%lf %lf", &hz, &level), 2) << "python3-numpy (scripts/packages.txt) must analyse the recording";
  EXPECT_NEAR(hz, 1000.0, 0.5) << analysis;
  EXPECT_NEAR(level, -6.02, 0.05);
}

}  // namespace

namespace {

TEST_F(BreakoutInterfaces, InputMonitorsTrimsSwitchesAndTimecodeValuesAreKept) {
  BootWith({{1, Model::kTroskmk3}});
  StatusBlock s{};
  const uint8_t monitor[7] = {1, 5, 0, 0, 0, 0x60, 0x40};  // on, output 5, gain, pan
  zarn::SetInputMonitor(&s, 30, const_cast<uint8_t*>(monitor), 0);
  uint8_t back[7] = {};
  uint32_t active = 0, enabled = 0;
  zarn::GetInputInfo(&s, 30, &active, &enabled, back, 0);
  EXPECT_EQ(Bytes(back, back + 7), Bytes(monitor, monitor + 7));
  EXPECT_EQ(zarn::GetInputTrim(&s, 30), 64u);
  zarn::SetInputTrimRange(&s, 30, 1);
  EXPECT_EQ(zarn::GetInputTrim(&s, 30), 128u);
  zarn::SetInputTrim(&s, 30, 200);
  EXPECT_EQ(zarn::GetInputTrimRange(&s, 30), 2u);
  zarn::SetInputSwitch(&s, 30, 7);
  EXPECT_EQ(zarn::GetInputSwitch(&s, 30), 1u);
  EXPECT_EQ(zarn::GetInputTrim(&s, 96), 0u);  // out of range
  ASSERT_EQ(s.code, 0u) << s.text;

  zarn::SetSMPTEFreewheel(&s, 500, 2000);
  EXPECT_EQ(zarn::GetSMPTEFreewheelAddress(&s) * 10000 + zarn::GetSMPTEFreewheelClock(&s), 5002000u);
  zarn::SetSMPTEGenerationMode(&s, 2);
  EXPECT_EQ(zarn::GetSMPTEGenerationMode(&s), 2u);
  zarn::SetSMPTEOutputLevel(&s, 1000);
  EXPECT_EQ(zarn::GetSMPTEOutputLevel(&s), 1000u);
  ASSERT_EQ(s.code, 0u) << s.text;
  zarn::SetSMPTEOutputLevel(&s, 70000);
  EXPECT_EQ(s.code, 14u);
  // A dedicated timecode output has no level.
  s = {};
  zarn::SetSMPTEDestination(&s, 0x10100);
  zarn::SetSMPTEOutputLevel(&s, 10);
  EXPECT_EQ(s.code, 14u);
}

}  // namespace
