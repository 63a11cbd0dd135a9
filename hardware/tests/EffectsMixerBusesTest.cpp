// The one effects mixer on the other buses, as each bus delivers its
// messages: on the first-generation USB unit block writes to the message
// port on the command pipe and block notifications on the response pipe,
// its register writes, and its meter byte and analysis samples in the
// isochronous IN frames; on the interface on PCI Express block commands in,
// kind-1 blocks in the message ring out, and the meter byte, analysis
// samples and LTC edge words in the receive frames it writes over its
// scatter-gather tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hardware/MachineDescription.h"
#include "hardware/effectsmixer/PcieEffectsMixerUnit.h"
#include "hardware/effectsmixer/UsbEffectsMixerUnit.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace hardware {
namespace {

using Bytes = std::vector<uint8_t>;

void PutLe32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetLe32(const uint8_t* b) {
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
int32_t GetSample(const uint8_t* p) {
  int32_t v = (int32_t(p[0]) << 16) | (p[1] << 8) | p[2];
  return v & 0x800000 ? v - 0x1000000 : v;
}

// A link packet from the host: its state, its sequence, the payload,
// padded to a multiple of 4.
Bytes Packet(uint8_t state, uint8_t sequence, const Bytes& payload = {}) {
  Bytes p = {state, sequence};
  p.insert(p.end(), payload.begin(), payload.end());
  while (p.size() < 4 || p.size() % 4) p.push_back(0);
  return p;
}
Bytes FloatMessage(uint32_t address, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  Bytes m = {'f'};
  PutLe32(m, address);
  PutLe32(m, bits);
  return m;
}
// The payload of the unit's packets (linked ones, padding dropped).
Bytes Payloads(const std::vector<Bytes>& packets) {
  Bytes out;
  for (const Bytes& b : packets) {
    if (b.size() <= 2 || b[0] != 2) continue;
    size_t end = b.size();
    while (end > 2 && b[end - 1] == 0) --end;
    out.insert(out.end(), b.begin() + 2, b.begin() + static_cast<long>(end));
  }
  return out;
}
bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// ---- USB ----

class UsbMixerTest : public ::testing::Test {
 protected:
  UsbMixerTest() {
    UsbUnit::DeviceDescriptor d;
    d.idProduct = d.bcdDevice = 53;
    fUnit = std::make_unique<UsbEffectsMixerUnit>("Tavrikmk3Hybrid", d, 0x53, false);
  }
  // A message on the command pipe; the answers on the response pipe.
  void Command(const Bytes& m) {
    fUnit->BulkOut(FirstGenerationUsbUnit::kCommandOut, fMicroframe, m.data(), static_cast<uint32_t>(m.size()));
  }
  std::vector<Bytes> Responses() {
    std::vector<Bytes> out;
    Bytes m;
    while (fUnit->TakeIn(FirstGenerationUsbUnit::kResponseIn, fMicroframe, &m)) out.push_back(m);
    return out;
  }
  void BlockWrite(uint32_t address, const Bytes& data) {
    Bytes m = {fSequence++, 1, static_cast<uint8_t>(data.size()), 0};
    PutLe32(m, address);
    m.insert(m.end(), data.begin(), data.end());
    Command(m);
  }
  void Write(uint32_t address, uint32_t value) {
    Bytes m = {fSequence++, 0, 0, 0};
    PutLe32(m, address);
    PutLe32(m, value);
    Command(m);
  }
  void Send(uint8_t state, const Bytes& payload = {}) {
    BlockWrite(EffectsMixer::kMessagePort32, Packet(state, fLinkSequence++, payload));
  }
  // The mixer packets among the block notifications (tag 0x888800).
  static std::vector<Bytes> MixerPackets(const std::vector<Bytes>& responses) {
    std::vector<Bytes> out;
    for (const Bytes& r : responses)
      if (r.size() >= 8 && r[1] == 1 && GetLe32(&r[4]) == FirstGenerationUsbUnit::kBlockTag)
        out.emplace_back(r.begin() + 8, r.begin() + 8 + r[2]);
    return out;
  }

  std::unique_ptr<UsbEffectsMixerUnit> fUnit;
  int64_t fMicroframe = 100;
  uint8_t fSequence = 0;
  uint8_t fLinkSequence = 0;
};

TEST_F(UsbMixerTest, MessagesTravelAsBlockWritesAndComeBackAsBlockNotifications) {
  Send(0);
  Send(1);
  Send(2);
  EXPECT_EQ(fUnit->Mixer().LinkState(), 2u);
  const std::vector<Bytes> acks = Responses();
  ASSERT_EQ(acks.size(), 3u);
  for (const Bytes& a : acks) {
    EXPECT_EQ(a[1], 2u) << "each block write is acknowledged";
    EXPECT_EQ(GetLe32(&a[3]), EffectsMixer::kMessagePort32);
  }
  // A fader from the host lands in the store at its wire address.
  const uint32_t fader = EffectsMixer::MixInput(0, 0, 3);
  Send(2, FloatMessage(fader, 0.5f));
  EXPECT_EQ(fUnit->Mixer().FloatAt(fader), 0.5f);
  Responses();
  // A knob on the unit goes back to the host in a block notification.
  const uint32_t pan = EffectsMixer::MixInput(1, 2, 2);
  fUnit->Mixer().TurnKnob(pan, -0.5f);
  fUnit->Mixer().SendPacket();
  const std::vector<Bytes> packets = MixerPackets(Responses());
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(Contains(Payloads(packets), FloatMessage(pan, -0.5f)));
  // Status blocks come every 10 ms of the machine clock.
  fUnit->Mixer().Service(0);
  fUnit->Mixer().Service(300'000);
  EXPECT_EQ(MixerPackets(Responses()).size(), 4u);
  // A refused write gets no acknowledgement (the host's request fails and
  // the driver sends it again); writes elsewhere are acknowledged untouched.
  fUnit->Mixer().RefuseNext(1);
  Send(2);
  EXPECT_TRUE(Responses().empty());
  EXPECT_EQ(fUnit->Mixer().PacketsRefused(), 1u);
  const uint64_t received = fUnit->Mixer().PacketsReceived();
  BlockWrite(0x00C00000, {1, 2, 3, 4});
  EXPECT_EQ(Responses().size(), 1u);
  EXPECT_EQ(fUnit->Mixer().PacketsReceived(), received);
}

TEST_F(UsbMixerTest, TheMixerWatchesTheUnitsRegisterWrites) {
  Write(0xF0000B30, 0x53650000);  // "Se": the panel claimed
  EXPECT_TRUE(fUnit->Mixer().PanelClaimed());
  Write(0xF0000C04, 0x00800000);  // talkback engaged
  EXPECT_TRUE(fUnit->Mixer().TalkbackEngaged());
  Write(0xF0000B1C, 0x20000);
  EXPECT_EQ(fUnit->Mixer().StreamConditions(), (std::vector<uint32_t>{0x20000}));
}

// At 48 kHz with a sine on input 1: every frame's byte 8 carries the meter
// stream (it starts with eight 0xFF markers) and bytes 60-65 the two
// analysis samples, the inputs' own.
TEST_F(UsbMixerTest, EveryFrameCarriesTheMeterByteAtByte8AndTheAnalysisSamples) {
  fUnit->SetSignalSources({"sine:1000:0.5", "counter"});
  ASSERT_TRUE(fUnit->SelectInterface(0, 1));
  Write(0xF0000B00, 0xC0C00002);
  ASSERT_TRUE(fUnit->IsStreaming());
  const auto frames = fUnit->GetProfile().FramesAt(1);
  const uint32_t frameBytes = FirstGenerationUsbUnit::FrameBytes(frames.inSlots);
  Bytes meter;
  uint32_t analysisChecked = 0;
  std::vector<uint8_t> packet(8 * 1024);
  for (int64_t m = fMicroframe; m < fMicroframe + 800; ++m) {
    const uint32_t n = fUnit->IsochIn(FirstGenerationUsbUnit::kIsochIn, m, packet.data(), uint32_t(packet.size()));
    for (uint32_t at = 0; at + frameBytes <= n; at += frameBytes) {
      const uint8_t* f = packet.data() + at;
      meter.push_back(f[UsbEffectsMixerUnit::kMessageByte]);
      // The samples of inputs 0 and 1 from byte 12; the analysis copies
      // at 60 and 63.
      EXPECT_EQ(GetSample(f + 60), GetSample(f + 12));
      EXPECT_EQ(GetSample(f + 63), GetSample(f + 15));
      ++analysisChecked;
    }
  }
  ASSERT_GT(analysisChecked, 4000u);
  // The first 1/30-s meter frame: eight markers, then the clip floats (0)
  // and the first input's pre-fader peak, the sine's 0.5 once the level
  // block follows a frame of audio.
  ASSERT_GE(meter.size(), 3200u);
  EXPECT_EQ(Bytes(meter.begin(), meter.begin() + 8), Bytes(8, 0xFF));
  const size_t second = 1600;  // 48000 / 30 frames a meter frame
  ASSERT_EQ(Bytes(meter.begin() + second, meter.begin() + second + 8), Bytes(8, 0xFF));
  float peak;
  std::memcpy(&peak, &meter[second + 8 + 4 * 2], 4);
  EXPECT_NEAR(peak, 0.5f, 0.001f);
}

TEST(UsbMixerDescription, TheHybridsOnUsbTakeTheMixerKey) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("usb A product=53 mixer=1 sources=sine:1000\n", &d, &error)) << error;
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
  auto unit = std::dynamic_pointer_cast<UsbEffectsMixerUnit>(MakeUnit(d.units[0]));
  ASSERT_NE(unit, nullptr);
  unit->StopClock();
  for (const char* bad : {"usb A product=51 mixer=1\n", "usb A mixer=1 product=53\n", "pcie A product=70 mixer=1\n"})
    EXPECT_FALSE(MachineDescription::Parse(bad, &d, &error)) << bad;
}

// ---- PCI Express ----

// The host's side of the unit: one block of memory at bus address 0x100000
// holding the shared page and the frame rings with their tables.
class PcieHost final : public PcieUnit::Host {
 public:
  static constexpr uint32_t kBase = 0x100000;
  static constexpr uint32_t kBytes = 0x20000;
  void* Dma(uint32_t address, uint32_t length) override {
    if (address < kBase || address - kBase + uint64_t{length} > kBytes) return nullptr;
    return fMemory.data() + (address - kBase);
  }
  void RaiseInterrupt() override { ++fInterrupts; }
  uint8_t* At(uint32_t offset) { return fMemory.data() + offset; }
  std::vector<uint8_t> fMemory = std::vector<uint8_t>(kBytes, 0);
  int fInterrupts = 0;
};

class PcieMixerTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kCommand = 192, kMessages = 448;
  static constexpr uint32_t kRxTable = 0x2000, kTxTable = 0x3000, kRxRing = 0x4000, kTxRing = 0xC000;
  static constexpr uint32_t kEntries = 64;

  PcieMixerTest() {
    PcieUnit::Identity id{0x5A52, 71, 0x5A52, 71, 1, 0x040100};
    fUnit = std::make_unique<PcieEffectsMixerUnit>("Tavrikx", id, 0x47, 0x01020304, false);
    fUnit->AttachHost(&fHost);
    fUnit->WriteBar(0, 0x404, 4, PcieHost::kBase + kCommand);
    fUnit->WriteBar(0, 0x408, 4, PcieHost::kBase + kMessages);
    fUnit->WriteBar(0, 0x40C, 4, PcieHost::kBase);
  }
  ~PcieMixerTest() override {
    fUnit->StopClock();
    fUnit->AttachHost(nullptr);
  }
  // One command record through the doorbell, run at once.
  void Command(const Bytes& record) {
    std::memcpy(fHost.At(kCommand), record.data(), record.size());
    fUnit->WriteBar(0, 0, 4, static_cast<uint32_t>(record.size()));
    fUnit->Advance(platform::Clock::Now());
  }
  void BlockWrite(uint32_t address, const Bytes& data) {
    Bytes r = {fSequence, 1, static_cast<uint8_t>(data.size()), 0};
    fSequence = static_cast<uint8_t>((fSequence + 1) & 0x7F);
    PutLe32(r, address);
    r.insert(r.end(), data.begin(), data.end());
    Command(r);
  }
  void Write(uint32_t address, uint32_t value) {
    Bytes r = {fSequence, 0, 0, 0};
    fSequence = static_cast<uint8_t>((fSequence + 1) & 0x7F);
    PutLe32(r, address);
    PutLe32(r, value);
    Command(r);
  }
  void Send(uint8_t state, const Bytes& payload = {}) {
    BlockWrite(EffectsMixer::kMessagePort32, Packet(state, fLinkSequence++, payload));
  }
  // The message-ring slots the unit wrote since the last call, in order.
  std::vector<Bytes> Messages() {
    std::vector<Bytes> out;
    for (;;) {
      uint8_t* slot = fHost.At(kMessages + fSlot * 260);
      if (slot[0] == fSeen[fSlot]) break;
      fSeen[fSlot] = slot[0];
      out.emplace_back(slot, slot + 260);
      fSlot = (fSlot + 1) % 12;
    }
    return out;
  }
  static std::vector<Bytes> MixerPackets(const std::vector<Bytes>& messages) {
    std::vector<Bytes> out;
    for (const Bytes& m : messages)
      if (m[1] == 1 && GetLe32(&m[4]) == 8) out.emplace_back(m.begin() + 8, m.begin() + 8 + (m[2] | m[3] << 8));
    return out;
  }
  // A ring of kEntries frames in segments of 512 bytes, one table block.
  void Table(uint32_t table, uint32_t ring) {
    auto be = [&](uint32_t at, uint32_t v) {
      uint8_t* p = fHost.At(at);
      p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
    };
    const uint32_t segments = kEntries * 128 / 512;
    const uint32_t blockBytes = (segments + 1) * 16;
    be(table + 4, blockBytes);
    be(table + 12, PcieHost::kBase + table);  // the block links to itself
    for (uint32_t s = 0; s < segments; ++s) {
      be(table + 16 * (s + 1) + 4, 512);
      be(table + 16 * (s + 1) + 12, PcieHost::kBase + ring + 512 * s);
    }
  }
  void StartFrames() {
    Table(kRxTable, kRxRing);
    Table(kTxTable, kTxRing);
    const uint32_t blockBytes = (kEntries * 128 / 512 + 1) * 16;
    Bytes rx, tx;
    PutLe32(rx, 0);
    PutLe32(rx, PcieHost::kBase + kRxTable);
    PutLe32(tx, 0);
    PutLe32(tx, PcieHost::kBase + kTxTable);
    BlockWrite(ThunderboltUnit::kRegReceiveTable, rx);
    BlockWrite(ThunderboltUnit::kRegTransmitTable, tx);
    Write(ThunderboltUnit::kRegReceiveTableLength, blockBytes);
    Write(ThunderboltUnit::kRegTransmitTableLength, blockBytes);
    Write(ThunderboltUnit::kRegDmaStart1, 0);
    Write(ThunderboltUnit::kRegDmaStart2, 0);
    ASSERT_TRUE(fUnit->DmaRunning());
  }
  // The data areas of the receive frames written as the clock moves on by
  // `frames` frames at 48 kHz, a ring's worth at a time.
  std::vector<Bytes> Frames(uint32_t frames) {
    std::vector<Bytes> out;
    while (out.size() < frames) {
      platform::Clock::Advance(kEntries / 2 * 10'000'000 / 48000);
      fUnit->Advance(platform::Clock::Now());
      for (;;) {
        const uint8_t* entry = fHost.At(kRxRing + (fRead % kEntries) * 128);
        // A rewritten entry is stamped after the last one read.
        if (static_cast<int32_t>(GetLe32(entry) - fLastCount) <= 0) break;
        fLastCount = GetLe32(entry);
        out.emplace_back(entry + 8, entry + 128);
        ++fRead;
      }
    }
    return out;
  }

  platform::testing::ScopedManualClock fClock;
  PcieHost fHost;
  std::unique_ptr<PcieEffectsMixerUnit> fUnit;
  uint8_t fSequence = 1;  // as the host's, which counts before each command
  uint8_t fLinkSequence = 0;
  uint32_t fSlot = 0;
  uint8_t fSeen[12] = {};
  uint64_t fRead = 0;
  uint32_t fLastCount = 0;
};

TEST_F(PcieMixerTest, MessagesTravelAsBlockCommandsAndComeBackAsKindOneBlocks) {
  Send(0);
  Send(1);
  Send(2);
  EXPECT_EQ(fUnit->Mixer().LinkState(), 2u);
  std::vector<Bytes> replies = Messages();
  ASSERT_EQ(replies.size(), 3u);
  for (const Bytes& r : replies) {
    EXPECT_EQ(r[1], 2u) << "a write reply for each block";
    EXPECT_EQ(GetLe32(&r[3]), EffectsMixer::kMessagePort32);
  }
  const uint32_t fader = EffectsMixer::MixInput(0, 0, 3);
  Send(2, FloatMessage(fader, 0.25f));
  EXPECT_EQ(fUnit->Mixer().FloatAt(fader), 0.25f);
  Messages();
  const uint32_t pan = EffectsMixer::MixInput(1, 2, 2);
  fUnit->Mixer().TurnKnob(pan, 0.75f);
  fUnit->Mixer().SendPacket();
  const std::vector<Bytes> packets = MixerPackets(Messages());
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(Contains(Payloads(packets), FloatMessage(pan, 0.75f)));
  // The mixer's registers are the unit's at 0xF0000000 + offset.
  Write(0xF0000B30, 0x53650000);
  EXPECT_TRUE(fUnit->Mixer().PanelClaimed());
  EXPECT_EQ(fUnit->Register(0xF0005000), 0x50726573u) << "the first preset's name, \"Pres\"";
  // A refused block gets no reply (the host's request times out).
  Messages();
  fUnit->Mixer().RefuseNext(1);
  Send(2);
  EXPECT_TRUE(Messages().empty());
}

// The unit's clock takes the rate code of the configuration word (bits
// 8-10) when the host writes it, or, while its frame DMA runs, when the
// DMA starts again. With a timecode input wired it reports in a status
// word at the first timing entry after its start, and after each change at
// that input, whether timecode arrives (bit 3; bit 1: its clock runs).
TEST_F(PcieMixerTest, TheRateComesFromTheConfigurationWordAndTheStatusWordTellsOfTimecode) {
  EXPECT_EQ(fUnit->SampleRate(), 48000u);
  Write(ThunderboltUnit::kRegConfigWord, 0x300);
  EXPECT_EQ(fUnit->SampleRate(), 96000u);
  StartFrames();
  Messages();  // the replies, read before the ring comes round
  Write(ThunderboltUnit::kRegConfigWord, 0x500);
  EXPECT_EQ(fUnit->SampleRate(), 96000u) << "not while the frames run";
  Write(ThunderboltUnit::kRegDmaStop2, 0);
  Write(ThunderboltUnit::kRegDmaStop1, 0);
  Messages();
  StartFrames();
  Messages();
  EXPECT_EQ(fUnit->SampleRate(), 192000u);
  Write(ThunderboltUnit::kRegConfigWord, 0x700);
  EXPECT_EQ(fUnit->SampleRate(), 192000u) << "no rate code 7";

  auto statusWords = [&] {
    std::vector<uint32_t> words;
    for (const Bytes& m : Messages())
      if (m[1] == 0 && GetLe32(&m[4]) == 4) words.push_back(GetLe32(&m[8]));
    return words;
  };
  ASSERT_TRUE(fUnit->SetTimecodeSource("ltc:25"));
  // Started with timing entries every 1440 frames (4 x 1440 at 192 kHz).
  Bytes control;
  PutLe32(control, 0xB3u | 29u << 16);
  PutLe32(control, 3);
  BlockWrite(ThunderboltUnit::kRegStreamControl, control);
  Messages();
  platform::Clock::Advance(400'000);
  fUnit->Advance(platform::Clock::Now());
  EXPECT_EQ(statusWords(), std::vector<uint32_t>{0x0A});
  platform::Clock::Advance(400'000);
  fUnit->Advance(platform::Clock::Now());
  EXPECT_TRUE(statusWords().empty()) << "one word for each change";
  ASSERT_TRUE(fUnit->SetTimecodeSource(""));
  platform::Clock::Advance(400'000);
  fUnit->Advance(platform::Clock::Now());
  EXPECT_EQ(statusWords(), std::vector<uint32_t>{0x02});
}

// A sine on input 1 and LTC at 30 frames on the timecode input: every
// receive frame carries the meter byte at data byte 2 and the analysis
// samples at 54 (the inputs' samples from data byte 6), and the timecode's
// level changes as edge words 10 or 20 frames apart (a half bit or a bit
// at 48 kHz), placed within their frame.
TEST_F(PcieMixerTest, ReceiveFramesCarryTheMeterByteTheAnalysisSamplesAndTheLtcEdges) {
  ASSERT_TRUE(fUnit->SetSignalSources({"sine:1000:0.5", "counter"}));
  ASSERT_TRUE(fUnit->SetTimecodeSource("ltc:30"));
  EXPECT_FALSE(fUnit->SetTimecodeSource("ltc:29"));
  ASSERT_TRUE(fUnit->SetTimecodeSource("ltc:30"));
  StartFrames();
  const std::vector<Bytes> frames = Frames(4000);
  Bytes meter;
  std::vector<uint64_t> edges;
  uint32_t counterSteps = 0;
  for (size_t k = 0; k < frames.size(); ++k) {
    const Bytes& d = frames[k];
    meter.push_back(d[2]);
    EXPECT_EQ(GetSample(&d[54]), GetSample(&d[6])) << k;
    EXPECT_EQ(GetSample(&d[57]), GetSample(&d[9])) << k;
    if (k && GetSample(&frames[k][9]) == GetSample(&frames[k - 1][9]) + 1) ++counterSteps;
    const uint16_t word = static_cast<uint16_t>(d[0] | d[1] << 8);
    if (word & 0x1000) {
      edges.push_back(k);
      EXPECT_LE((word >> 1) & 0x7FF, 1024u) << "inside the frame";
    } else {
      EXPECT_EQ(word, 0u);
    }
  }
  EXPECT_GT(counterSteps, 3900u) << "the second input counts frames";
  ASSERT_GT(edges.size(), 200u);
  for (size_t i = 1; i < edges.size(); ++i) {
    const uint64_t gap = edges[i] - edges[i - 1];
    EXPECT_TRUE((gap >= 9 && gap <= 11) || (gap >= 19 && gap <= 21)) << gap;
  }
  EXPECT_GE(fUnit->EdgesSent(), edges.size());
  size_t marker = 0;
  while (marker + 8 <= meter.size() && Bytes(meter.begin() + marker, meter.begin() + marker + 8) != Bytes(8, 0xFF))
    ++marker;
  EXPECT_LT(marker, 1600u) << "a meter frame begins within 1/30 s";
}

TEST(PcieMixerDescription, TheTavrikxTakesMixerSourcesAndTimecode) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(
      MachineDescription::Parse("pcie Tavrikx product=71 drift=50 sources=sine:1000,counter timecode=ltc:25 mixer=1\n", &d,
                                &error))
      << error;
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
  EXPECT_EQ(again.units[0].timecode, "ltc:25");
  auto unit = std::dynamic_pointer_cast<PcieEffectsMixerUnit>(MakeUnit(d.units[0]));
  ASSERT_NE(unit, nullptr);
  unit->StopClock();
  for (const char* bad : {"pcie A sources=sine product=71\n", "pcie A product=72 timecode=ltc:25\n",
                          "pcie A product=71 timecode=ltc:29\n", "pcie A product=71 sources=sine\n",
                          "pcie A product=71 drift=nan\n"})
    EXPECT_FALSE(MachineDescription::Parse(bad, &d, &error)) << bad;
}

}  // namespace
}  // namespace hardware
