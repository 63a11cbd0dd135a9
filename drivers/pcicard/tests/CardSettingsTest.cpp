// The settings stream through the control device: its size and chunks in
// the service key, reading and applying it by flags and versions, and the
// streams it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/ZarnSLDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "platform/win32/registry.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CardSettings : public CardMachineFixture {
 protected:
  void SetUp() override {
    CardMachineFixture::SetUp();
    ClearStored();
  }
  void TearDown() override {
    CardMachineFixture::TearDown();
    ClearStored();
  }
  static std::u16string Key() { return platform::wdm::Machine::ServiceKeyPath(sl::kServiceName); }
  static void ClearStored() {
    platform::RegistryDeleteValue(Key(), u"PersistentDataSize");
    for (int i = 0; i < 16; ++i) platform::RegistryDeleteValue(Key(), u"PersistentData" + ToU16(i));
  }
  static std::u16string ToU16(int i) {
    std::u16string s;
    for (char c : std::to_string(i)) s.push_back(static_cast<char16_t>(c));
    return s;
  }
  static long ChunkSize(int i) {
    platform::RegistryValue v;
    if (platform::RegistryQueryValue(Key(), u"PersistentData" + ToU16(i), &v) != 0) return -1;
    return static_cast<long>(v.data.size());
  }
  void BootWithPyrrin() {
    fCard = Card(4);
    fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kPyrrin));
    fBridge = std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001);
    Boot({fBridge, fCard});
    StatusBlock s{};
    fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
    ASSERT_NE(fClient, 0u) << s.text;
    Run(600);
    ASSERT_NE(sl::SLDriver::GetCardObject()->Interface(0), nullptr);
  }
  Bytes Read() {
    StatusBlock s{};
    const uint32_t size = zarn::GetSettingsSize(&s);
    Bytes b(size);
    uint32_t reached = 0;
    zarn::ReadSettings(&s, b.data(), size, &reached);
    EXPECT_EQ(s.code, 0u) << s.text;
    EXPECT_EQ(reached, size);
    return b;
  }
  uint32_t Apply(Bytes b, uint32_t flags, uint32_t* code) {
    StatusBlock s{};
    const uint32_t r = zarn::ApplySettings(&s, b.empty() ? nullptr : b.data(), static_cast<uint32_t>(b.size()), flags);
    *code = s.code;
    return r;
  }
  static uint32_t OutputEnabled(uint32_t channel) {
    StatusBlock s{};
    uint32_t active = 0, enabled = 0;
    zarn::GetOutputInfo(&s, channel, &active, &enabled);
    return enabled;
  }

  // Shuts the machine down (drivers unloaded, buses stopped) and boots a
  // new one with the same units; the registry stays.
  void Reboot() {
    CardMachineFixture::Reboot({fBridge, fCard}, [&] {
      fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kPyrrin));
    });
    StatusBlock s{};
    fClient = zarn::RegisterClient(&s, 1, ClientTarget{});
    ASSERT_NE(fClient, 0u) << s.text;
    Run(600);
    // The box may have announced itself while the stored settings
    // restarted the stream: polled as a console polls, it is asked again.
    for (int i = 0; i < 40 && !sl::SLDriver::GetCardObject()->Interface(0); ++i) {
      zarn::PollInterfaceConnections(&s);
      Run(100);
    }
    ASSERT_NE(sl::SLDriver::GetCardObject()->Interface(0), nullptr);
  }

  std::shared_ptr<hardware::PciKqrCard> fCard;
  std::shared_ptr<hardware::CardBridge> fBridge;
  uint32_t fClient = 0;
};

uint32_t Word(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutWord(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
// The talkback block: it stands before the word-clock mode and the mixer
// store at the end of the stream.
size_t TalkbackAt(const Bytes& b) { return b.size() - sl::SLDriver::kMixerStoreBytes - 4 - sl::SLDriver::kTalkbackBytes; }

// Offsets in a version-14 stream of 96 channels.
constexpr size_t kCardValue = 33;
constexpr size_t kInputs = 39;
constexpr size_t kOutputs = 39 + 12 * 96 + 2;
constexpr size_t kSlots = 41 + 13 * 96;
// The Pyrrin's slot entry: its code, the length and its 15-byte state.
constexpr size_t kPyrrinEntry = 4 + 4 + 15;
constexpr size_t kTakeover = 4;
// In the Pyrrin's state: its record length, version, AES mode, clock code
// and sync bank come before the AES input pair.
constexpr size_t kPyrrinAesInputPair = kSlots + 2 + 4 + 4 + 4 + 1 + 3;

TEST_F(CardSettings, AStreamWithEmptySlotsIsStoredInChunksOf4096) {
  fCard = Card(4);
  Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
  StatusBlock s{};
  ASSERT_NE(zarn::RegisterClient(&s, 1, ClientTarget{}), 0u);
  EXPECT_EQ(zarn::GetSettingsSize(&s), 39420u);
  // A fresh driver's talkback block: inputs 4095, dim levels 128, the link
  // and every output flag 0.
  Bytes fresh(39420);
  uint32_t reached = 0;
  zarn::ReadSettings(&s, fresh.data(), 39420, &reached);
  ASSERT_EQ(reached, 39420u);
  const size_t talkback = TalkbackAt(fresh);
  EXPECT_EQ(talkback, 39420u - 14208 - 4 - 404);
  const uint32_t defaults[5] = {4095, 4095, 128, 128, 0};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(Word(fresh, talkback + 4 * k), defaults[k]) << k;
  for (uint32_t k = 5; k < 5 + 96; ++k) EXPECT_EQ(Word(fresh, talkback + 4 * k), 0u) << k;
  zarn::SaveDriverPrefs(&s);
  ASSERT_EQ(s.code, 0u) << s.text;
  platform::RegistryValue size;
  ASSERT_EQ(platform::RegistryQueryValue(Key(), u"PersistentDataSize", &size), 0);
  uint32_t stored = 0;
  ASSERT_EQ(size.data.size(), 4u);
  std::memcpy(&stored, size.data.data(), 4);
  EXPECT_EQ(stored, 39420u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ChunkSize(i), 4096) << i;
  EXPECT_EQ(ChunkSize(9), 2556);
  EXPECT_EQ(ChunkSize(10), -1);

  // Exactly 8192 bytes: two full chunks and an empty third.
  ClearStored();
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  Bytes data(8192, 0x5A);
  ASSERT_TRUE(card->WritePersistentData(data.data(), 8192));
  EXPECT_EQ(ChunkSize(0), 4096);
  EXPECT_EQ(ChunkSize(1), 4096);
  EXPECT_EQ(ChunkSize(2), 0);
  Bytes back(8192);
  uint32_t length = 0;
  ASSERT_TRUE(card->ReadPersistentData(back.data(), 8192, &length));
  EXPECT_EQ(length, 8192u);
  EXPECT_EQ(back, data);
  EXPECT_FALSE(card->ReadPersistentData(back.data(), 8191, &length));  // does not fit
}

TEST_F(CardSettings, ReadAndAppliedStreamsRoundTripByFlags) {
  BootWithPyrrin();
  StatusBlock s{};
  zarn::SetOutputEnabled(&s, 3, 1, 0);
  zarn::SetSMPTEOwner(&s, fClient, 1);
  zarn::SetSMPTEFormat(&s, fClient, 2, 3);
  ASSERT_EQ(s.code, 0u) << s.text;
  const Bytes saved = Read();
  EXPECT_EQ(saved.size(), 39420u + 4 + 15);  // the Pyrrin's slot: a code and its state
  // A buffer too small: the writes that do not fit are dropped, the
  // position reached reported.
  Bytes small(100);
  uint32_t reached = 0;
  zarn::ReadSettings(&s, small.data(), 100, &reached);
  EXPECT_EQ(reached, 100u);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), saved.begin()));

  zarn::SetOutputEnabled(&s, 3, 255, 0);
  zarn::SetSMPTEFormat(&s, fClient, 0, 0);
  uint32_t code = 0;
  EXPECT_EQ(Apply(saved, 7, &code), saved.size());
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(OutputEnabled(3), 1u);
  EXPECT_EQ(zarn::GetSMPTEFrameRate(&s), 2u);
  EXPECT_EQ(zarn::GetSMPTEFrameFormat(&s), 3u);

  // Flags 4: monitors, the mixer and the stored card value, plus what
  // applies whatever the flags; not the enables.
  Bytes changed = saved;
  changed[kCardValue] = 77;
  changed[kOutputs + 3] = 0xFF;
  changed[kInputs + 12 * 5 + 5] = 0;  // input 5's monitor off
  // The slots: the Pyrrin's entry, three empty slots.
  const size_t trimRanges = kSlots + 2 + kPyrrinEntry + 3 * 4;
  const size_t mixer = trimRanges + 96 + 1 + 24 + 192;
  changed[mixer] = 0x34;
  changed[kTakeover] = 1;
  // The general settings, an input enable and the box's state, which
  // flags 4 must leave as they are.
  struct Part {
    const char* name;
    size_t offset, length;
    uint8_t value;
  };
  const Part untouched[] = {{"channel pairs", 5, 8, 9},
                            {"clock source", 17, 4, 2},
                            {"buffer size", 25, 4, 8},
                            {"buffer multiple", 29, 4, 4},
                            {"input enable", kInputs + 12 * 6, 1, 0},
                            {"interface state", kPyrrinAesInputPair, 1, 2}};
  for (const Part& p : untouched) {
    ASSERT_NE(saved[p.offset], p.value) << p.name;
    changed[p.offset] = p.value;
  }
  const size_t store = saved.size() - sl::SLDriver::kMixerStoreBytes;
  changed[store] = 0x21;  // the first balance byte
  // The talkback block goes to the live talkback whatever the flags:
  // listenback input 7, talkback dim level 40, the link, talkback on pair 3.
  const size_t talkback = TalkbackAt(changed);
  PutWord(changed, talkback + 4, 7);
  PutWord(changed, talkback + 8, 40);
  PutWord(changed, talkback + 16, 1);
  PutWord(changed, talkback + 20 + 4 * 3, 1);
  EXPECT_EQ(Apply(changed, 4, &code), saved.size());
  EXPECT_EQ(zarn::GetListenbackInput(&s), 7u);
  EXPECT_EQ(zarn::GetTalkbackInput(&s), 4095u);
  EXPECT_EQ(zarn::GetTalkbackDimLevel(&s), 40u);
  EXPECT_EQ(zarn::GetListenbackDimLevel(&s), 128u);
  EXPECT_EQ(zarn::GetTalkbackLink(&s), 1u);
  EXPECT_EQ(zarn::GetTalkbackOutput(&s, 3), 1u);
  EXPECT_EQ(zarn::GetTalkbackOutput(&s, 2), 0u);
  EXPECT_EQ(s.code, 0u) << s.text;
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  EXPECT_EQ(card->StoredCardValue(), 77u);
  EXPECT_EQ(card->Monitor(5).on, 0u);
  EXPECT_EQ(card->MixerBlock()[0], 0x34);
  EXPECT_TRUE(card->MonitorTakeover());
  EXPECT_EQ(card->MixerStore()[0], 0x21);
  EXPECT_EQ(OutputEnabled(3), 1u);
  Bytes now = Read();
  auto same = [&](const Part& p, const Bytes& as) {
    return std::equal(now.begin() + static_cast<long>(p.offset), now.begin() + static_cast<long>(p.offset + p.length),
                      as.begin() + static_cast<long>(p.offset));
  };
  for (const Part& p : untouched) EXPECT_TRUE(same(p, saved)) << p.name;
  // The same stream with flags 1 and 2 takes them; the mixer store is
  // taken whatever the flags.
  changed[store] = 0x22;
  EXPECT_EQ(Apply(changed, 3, &code), saved.size());
  EXPECT_EQ(code, 0u);
  now = Read();
  for (const Part& p : untouched) EXPECT_TRUE(same(p, changed)) << p.name;
  EXPECT_EQ(card->MixerStore()[0], 0x22);
  changed[store] = 0x23;
  EXPECT_EQ(Apply(changed, 1, &code), saved.size());
  EXPECT_EQ(card->MixerStore()[0], 0x23);

  // Version 9: enables, monitors, timecode and trims, but the mixer stays.
  Bytes v9(saved.begin(), saved.begin() + static_cast<long>(mixer));
  v9[0] = 9;
  v9[kOutputs + 4] = 0xFE;
  v9[trimRanges + 7] = 1;  // input 7's trim range 1
  EXPECT_EQ(Apply(v9, 7, &code), v9.size());
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(OutputEnabled(4), 0xFEu);
  EXPECT_EQ(card->InputTrim(7), 128u);
  EXPECT_EQ(card->MixerBlock()[0], 0x34);
}

TEST_F(CardSettings, StreamsThatDoNotFitAreRefusedWhole) {
  BootWithPyrrin();
  const Bytes saved = Read();
  uint32_t code = 0;
  // Ends early: nothing of it applies.
  Bytes truncated(saved.begin(), saved.begin() + 2000);
  truncated[kOutputs + 2] = 0xFE;
  EXPECT_EQ(Apply(truncated, 7, &code), 0u);
  EXPECT_EQ(code, 14u);
  EXPECT_EQ(OutputEnabled(2), 0xFFu);
  // A buffer multiple the card cannot run.
  Bytes multiple = saved;
  multiple[29] = 3;
  multiple[kOutputs + 2] = 0xFE;
  EXPECT_EQ(Apply(multiple, 7, &code), 0u);
  EXPECT_EQ(code, 14u);
  EXPECT_EQ(OutputEnabled(2), 0xFFu);
  // Longer than the driver's largest stream (four slots with states of 20
  // bytes): refused before anything is read; at that length it applies.
  const uint32_t before = OutputEnabled(2);
  const uint8_t other = before == 0xFF ? 0xFE : 0xFF;
  Bytes longer = saved;
  longer[kOutputs + 2] = other;
  longer.resize(sl::SLDriver::kMaxSettingsBytes + 1, 0);
  EXPECT_EQ(Apply(longer, 7, &code), 0u);
  EXPECT_EQ(code, 14u);
  EXPECT_EQ(OutputEnabled(2), before);
  longer.resize(1u << 20, 0);
  EXPECT_EQ(Apply(longer, 7, &code), 0u);
  EXPECT_EQ(code, 14u);
  EXPECT_EQ(OutputEnabled(2), before);
  longer.resize(sl::SLDriver::kMaxSettingsBytes);
  EXPECT_EQ(Apply(longer, 7, &code), saved.size());
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(OutputEnabled(2), other);
  // An interface state of 21 bytes is stepped over and not stored.
  Bytes state(saved.begin(), saved.begin() + kSlots + 2);
  const uint8_t slot0[8] = {0x72, 0x72, 0x79, 0x50, 21, 0, 0, 0};
  state.insert(state.end(), slot0, slot0 + 8);
  state.insert(state.end(), 21, 0x11);
  state.insert(state.end(), saved.begin() + kSlots + 2 + kPyrrinEntry, saved.end());
  EXPECT_EQ(Apply(state, 7, &code), state.size());
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(Read(), saved);  // the Pyrrin's own state, not the 21 bytes
  // An empty stream answers 0 and takes no hold: client audio starts.
  EXPECT_EQ(Apply({}, 7, &code), 0u);
  EXPECT_EQ(code, 0u);
  StatusBlock s{};
  zarn::StartClientAudio(&s, fClient);
  EXPECT_EQ(s.code, 0u) << s.text;
  zarn::StopClientAudio(&s, fClient);
}

TEST_F(CardSettings, SavedSettingsComeBackAfterARebootOfTheMachine) {
  BootWithPyrrin();
  // The stored values of their own operations.
  StatusBlock stored{};
  zarn::SetStoredChannelPair(&stored, 5, 6);
  zarn::SetMonitorTakeover(&stored, 1);
  uint32_t first = 0, second = 0;
  zarn::GetStoredChannelPair(&stored, &first, &second);
  EXPECT_EQ(first * 100 + second, 506u);
  EXPECT_EQ(zarn::GetMonitorTakeover(&stored), 1u);
  ASSERT_EQ(stored.code, 0u) << stored.text;
  // Every part changed from its default: enables, a monitor, the stored
  // card value, the mixer and talkback blocks, trims, timecode, buffer
  // size.
  Bytes changed = Read();
  const size_t trimRanges = kSlots + 2 + kPyrrinEntry + 3 * 4;
  const size_t timecode = trimRanges + 96 + 1;
  const size_t mixer = timecode + 24 + 192;
  changed[kCardValue] = 99;
  changed[25] = 8;  // buffer size
  changed[kOutputs + 3] = 0xFE;
  changed[kInputs + 12 * 2] = 0;
  changed[kInputs + 12 * 6 + 5] = 0;
  changed[kInputs + 12 * 6 + 10] = 40;
  changed[trimRanges + 4] = 2;
  changed[timecode] = 2;
  changed[timecode + 1] = 3;
  changed[timecode + 3] = 0;
  changed[timecode + 4] = 120;
  changed[mixer + 17] = 0x22;
  // Talkback input 5 and dim level 40 on pair 2, listenback on pair 4.
  const size_t talkback = mixer + sl::SLDriver::kMixerBytes;
  ASSERT_EQ(talkback, TalkbackAt(changed));
  PutWord(changed, talkback, 5);
  PutWord(changed, talkback + 8, 40);
  PutWord(changed, talkback + 20 + 4 * 2, 1);
  PutWord(changed, talkback + 20 + 4 * (48 + 4), 1);
  for (size_t k = trimRanges + 96 + 1 + 24; k < mixer; k += 2) changed[k] = 255;  // trims follow the ranges
  uint32_t code = 0;
  ASSERT_EQ(Apply(changed, 7, &code), changed.size());
  ASSERT_EQ(code, 0u);
  // The box's own state: its AES input pair 2.
  uint64_t id = 0;
  StatusBlock option{};
  zarn::GetInterfaceId(&option, &id, sizeof id, 0);
  uint32_t pair = 2;
  zarn::InterfaceOption(&option, id, 5, 0, &pair, sizeof pair);
  ASSERT_EQ(option.code, 0u) << option.text;
  Run(300);
  const Bytes applied = Read();
  StatusBlock s{};
  zarn::SaveDriverPrefs(&s);
  ASSERT_EQ(s.code, 0u) << s.text;

  Reboot();
  const Bytes after = Read();
  ASSERT_EQ(after.size(), applied.size());
  std::vector<size_t> differ;
  for (size_t k = 0; k < after.size(); ++k)
    if (after[k] != applied[k]) differ.push_back(k);
  EXPECT_TRUE(differ.empty()) << differ.size() << " bytes differ, first at " << (differ.empty() ? 0 : differ[0])
                              << ": " << int(after[differ.empty() ? 0 : differ[0]]) << " for "
                              << int(applied[differ.empty() ? 0 : differ[0]]);
  EXPECT_EQ(OutputEnabled(3), 0xFEu);
  EXPECT_EQ(sl::SLDriver::GetCardObject()->StoredCardValue(), 99u);
  s = {};
  EXPECT_EQ(zarn::GetStoredCardValue(&s), 99u);
  EXPECT_EQ(zarn::GetMonitorTakeover(&s), 1u);
  zarn::GetStoredChannelPair(&s, &first, &second);
  EXPECT_EQ(first * 100 + second, 506u);
  // The talkback came back into the live talkback, read through its
  // operations.
  EXPECT_EQ(zarn::GetTalkbackInput(&s), 5u);
  EXPECT_EQ(zarn::GetTalkbackDimLevel(&s), 40u);
  EXPECT_EQ(zarn::GetTalkbackOutput(&s, 2), 1u);
  EXPECT_EQ(zarn::GetListenbackOutput(&s, 4), 1u);
  EXPECT_EQ(zarn::GetListenbackOutput(&s, 2), 0u);
  EXPECT_EQ(s.code, 0u) << s.text;
  // The new box was given the stored state.
  EXPECT_EQ(fCard->Box(0)->State().at(8), 0x20);
}

// A rate that only the saved box runs: at the next load the card attaches
// that box from its slot record before the box has answered on its link,
// so the stored 96 kHz finds it and the box is told the double rate.
TEST_F(CardSettings, ARateOnlyTheSavedBoxRunsComesBackAtTheNextBoot) {
  BootWithPyrrin();
  std::atomic<bool> done{false};
  StatusBlock s{};
  std::thread caller([&] {
    zarn::SetSampleRate(&s, 96000, 1);
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
  caller.join();
  ASSERT_EQ(s.code, 0u) << s.text;
  zarn::SaveDriverPrefs(&s);
  ASSERT_EQ(s.code, 0u) << s.text;

  Reboot();
  s = {};
  EXPECT_EQ(zarn::GetSampleRate(&s), 96000u);
  EXPECT_EQ(fCard->Box(0)->StreamRate(), 96000u);
  ASSERT_NE(sl::SLDriver::GetCardObject()->Interface(0), nullptr);
}

// 192 kHz saved with a Morvath: the next boot runs the card in double-rate
// DMA mode again, the box on its double link, and a client streams from
// the staging buffer.
TEST_F(CardSettings, DoubleRateComesBackAtTheNextBoot) {
  fCard = Card(4);
  fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kMorvath));
  fBridge = std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001);
  Boot({fBridge, fCard});
  Run(600);
  std::atomic<bool> done{false};
  StatusBlock s{};
  std::thread caller([&] {
    zarn::SetSampleRate(&s, 192000, 1);
    done = true;
  });
  for (int ms = 0; ms < 20000 && !done; ++ms) Run(1);
  caller.join();
  ASSERT_EQ(s.code, 0u) << s.text;
  ASSERT_GT(zarn::GetEnabledInputCount(&s), 0u);
  zarn::SaveDriverPrefs(&s);
  ASSERT_EQ(s.code, 0u) << s.text;

  CardMachineFixture::Reboot({fBridge, fCard}, [&] {
    fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kMorvath));
  });
  const uint32_t client = zarn::RegisterClient(&s, 1, ClientTarget{});
  ASSERT_NE(client, 0u) << s.text;
  Run(600);
  EXPECT_EQ(zarn::GetSampleRate(&s), 192000u);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  EXPECT_TRUE(card->DoubleRateDma());
  EXPECT_EQ(fCard->Box(0)->StreamRate(), 192000u);
  const uint32_t inputs = zarn::GetEnabledInputCount(&s);
  ASSERT_GT(inputs, 0u);
  EXPECT_EQ(card->ExtraInputs(), inputs);
  zarn::StartClientAudio(&s, client);
  ASSERT_EQ(s.code, 0u) << s.text;
  EXPECT_NE(card->StagingBuffer(), nullptr);
  EXPECT_TRUE(card->Streaming());
  zarn::StopClientAudio(&s, client);
}

}  // namespace
