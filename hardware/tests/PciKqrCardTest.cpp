// The PCI audio card driven through its ports and windows as a driver
// would, with a host of the test's own: the FPGA protocols, the DSP's
// boot checks and its periods in the DMA ring.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "platform/win32/clock.h"

namespace {

using hardware::PciKqrCard;

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::vector<uint8_t> Image(const char* magic, uint32_t length) {
  std::vector<uint8_t> b(length);
  for (uint32_t i = 12; i < length; ++i) b[i] = static_cast<uint8_t>(i * 131 + 7);
  std::memcpy(b.data(), magic, 4);
  std::memcpy(&b[4], &length, 4);
  const uint32_t crc = Crc32(b.data() + 12, length - 12);
  std::memcpy(&b[8], &crc, 4);
  return b;
}

class Host : public hardware::PcieUnit::Host {
 public:
  static constexpr uint32_t kBus = 0x10000000;
  void* Dma(uint32_t address, uint32_t length) override {
    if (address < kBus || address + length > kBus + ring.size() * 4) return nullptr;
    return ring.data() + (address - kBus) / 4;
  }
  void RaiseInterrupt() override { ++interrupts; }
  void WorkDue() override { ++workDue; }
  std::vector<uint32_t> ring = std::vector<uint32_t>(1 << 16);
  int interrupts = 0;
  int workDue = 0;
};

class CardFixture : public ::testing::Test {
 protected:
  void SetUp() override { platform::Clock::SetManual(true); }
  void TearDown() override { platform::Clock::SetManual(false); }

  void Make(uint16_t device) {
    fCard = std::make_unique<PciKqrCard>("PCI-KQR", device, 1);
    fCard->AttachHost(&fHost);
    fSizes = PciKqrCard::SizesFor(device);
  }
  void Port(uint32_t offset, uint32_t value) { fCard->WriteBar(0, offset, 4, value); }
  void Dsp(uint32_t address, uint32_t value) {
    if (address >= 0x01800000 && address <= 0x01FFFFFF) {
      fCard->WriteBar(2, address & 0x7FFFFF, 4, value);
    } else {
      Port(8, address >> 22);
      fCard->WriteBar(1, address & 0x3FFFFF, 4, value);
    }
  }
  uint32_t ReadDsp(uint32_t address) {
    if (address >= 0x01800000 && address <= 0x01FFFFFF) return fCard->ReadBar(2, address & 0x7FFFFF, 4);
    Port(8, address >> 22);
    return fCard->ReadBar(1, address & 0x3FFFFF, 4);
  }

  void SerialLoad(const std::vector<uint8_t>& bits) {
    auto pulse = [&] {
      Dsp(0x01900024, 0x3101);
      Dsp(0x01900024, 0x3100);
    };
    pulse();
    for (int i = 0; i < 3; ++i) {
      Dsp(0x018C0024, 0x3800 | 0x40);
      Dsp(0x018C0024, 0x3800 | 0x48);
    }
    for (uint8_t byte : bits)
      for (int b = 0; b < 8; ++b) {
        Dsp(0x018C0024, ((byte >> b) & 1 ? 0x20 : 0) | 0x3800 | 0x08 | 0x40);
        pulse();
      }
    for (int i = 0; i < 100; ++i) pulse();
  }
  void GpioLoad(const std::vector<uint8_t>& bits) {
    Dsp(0x01B00000, 0xE0);
    Dsp(0x01B00004, 0xE0);
    Dsp(0x01B00008, 0);
    Dsp(0x01B00008, 0x40);
    for (uint8_t byte : bits)
      for (int b = 0; b < 8; ++b) {
        const bool set = (byte >> b) & 1;
        Dsp(0x01B00008, set ? 0x60 : 0x40);
        Dsp(0x01B00008, set ? 0xE0 : 0xC0);
        Dsp(0x01B00008, set ? 0x60 : 0x40);
      }
    for (int i = 0; i < 1000; ++i) {
      Dsp(0x01B00008, 0xC0);
      Dsp(0x01B00008, 0x40);
    }
  }
  void LoadSection(uint32_t address, const std::vector<uint8_t>& bytes, uint32_t clear) {
    for (uint32_t a = 0; a < clear; a += 4) Dsp(address + a, 0);
    for (uint32_t i = 0; i < bytes.size(); i += 4) {
      uint32_t w = 0;
      std::memcpy(&w, &bytes[i], std::min<size_t>(4, bytes.size() - i));
      Dsp(address + i, w);
    }
  }
  void LoadAll() {
    Port(4, 1);
    if (fSizes.serialPins) SerialLoad(Image("ZFPG", fSizes.bitstream));
    else GpioLoad(Image("ZFPG", fSizes.bitstream));
    LoadSection(0, Image("ZDSP", fSizes.section1), fSizes.section1Clear);
    if (fSizes.section2) LoadSection(fSizes.section2Address, Image("ZDSP", fSizes.section2), fSizes.section2Clear);
  }
  void Start() {
    Port(0, 0);
    Dsp(fSizes.bootWord, 0);
    Port(4, 2);
  }
  // Polls the boot word as the driver does: 5 us stalls on the clock.
  uint32_t PollBoot(int64_t limitTicks) {
    const int64_t end = platform::Clock::Now() + limitTicks;
    while (platform::Clock::Now() <= end) {
      if (uint32_t v = ReadDsp(fSizes.bootWord)) return v;
      platform::Clock::Advance(50);
    }
    return 0;
  }

  Host fHost;
  std::unique_ptr<PciKqrCard> fCard;
  PciKqrCard::ImageSizes fSizes{};
};

TEST_F(CardFixture, EachGenerationBootsFromItsFpgaProtocolAndSections) {
  for (uint16_t device : {3, 4}) {
    SCOPED_TRACE(device);
    Make(device);
    LoadAll();
    EXPECT_TRUE(fCard->FpgaDone());
    Start();
    const uint32_t block = PollBoot(250 * 10'000);
    EXPECT_EQ(block, fCard->ControlBlockAddress());
    EXPECT_TRUE(fCard->DspBooted());
    // The control block names its tables.
    EXPECT_NE(ReadDsp(block + 0), 0u);
    EXPECT_NE(ReadDsp(block + 20), 0u);
  }
}

// On the running clock the bus sleeps until a function's next piece of work:
// the writes that start the boot and the periods must say they moved it.
TEST_F(CardFixture, TheBusHearsWhenTheBootAndThePeriodsAreDue) {
  Make(4);
  LoadAll();
  const int before = fHost.workDue;
  Start();
  EXPECT_EQ(fHost.workDue, before + 1);
  EXPECT_LT(fCard->NextDue(), INT64_MAX);
  const uint32_t block = PollBoot(250 * 10'000);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(fCard->NextDue(), INT64_MAX);
  Dsp(block + 92, Host::kBus);
  Dsp(block + 96, 64);
  Dsp(block + 100, 4);
  const int booted = fHost.workDue;
  Dsp(block + 84, 1);
  EXPECT_EQ(fHost.workDue, booted + 1);
  EXPECT_LT(fCard->NextDue(), INT64_MAX);
  // A write that moves nothing forward says nothing.
  Dsp(block + 84, 1);
  Dsp(block + 104, 1);
  EXPECT_EQ(fHost.workDue, booted + 1);
}

TEST_F(CardFixture, BadImagesLeaveTheCardUnbooted) {
  struct Case {
    const char* name;
    uint16_t device;
    int fault;  // 0 short bitstream, 1 flipped bitstream byte, 2 section not cleared, 3 bad section CRC, 4 dead DSP
  };
  for (const Case& c : {Case{"short", 3, 0}, Case{"flipped", 4, 1}, Case{"uncleared", 4, 2}, Case{"crc", 3, 3},
                        Case{"dead", 4, 4}}) {
    SCOPED_TRACE(c.name);
    Make(c.device);
    Port(4, 1);
    auto bits = Image("ZFPG", fSizes.bitstream);
    if (c.fault == 0) bits.pop_back();
    if (c.fault == 1) bits[1000] ^= 1;
    if (fSizes.serialPins) SerialLoad(bits);
    else GpioLoad(bits);
    EXPECT_EQ(fCard->FpgaDone(), c.fault > 1);
    auto section = Image("ZDSP", fSizes.section1);
    if (c.fault == 3) section[500] ^= 0x80;
    LoadSection(0, section, c.fault == 2 ? 0x1000 : fSizes.section1Clear);
    if (fSizes.section2) LoadSection(fSizes.section2Address, Image("ZDSP", fSizes.section2), fSizes.section2Clear);
    fCard->SetDeadDsp(c.fault == 4);
    Start();
    EXPECT_EQ(PollBoot(250 * 10'000), 0u);
    EXPECT_FALSE(fCard->DspBooted());
  }
}

TEST_F(CardFixture, PeriodsFillTheRingMoveTheDmaPointAndInterrupt) {
  Make(4);
  LoadAll();
  Start();
  const uint32_t block = PollBoot(250 * 10'000);
  ASSERT_NE(block, 0u);
  // Two output slots, one input slot, 64-sample periods, 4 in the ring.
  Dsp(block + 92, Host::kBus);
  Dsp(block + 96, 64);
  Dsp(block + 100, 4);
  Dsp(block + 104, 1);
  Dsp(block + 108, 2);
  Dsp(block + 152, static_cast<uint32_t>(4194304000000ull / 48000));
  fCard->SetInputSine(1000);
  const uint32_t G = 12 * (2 + 1 + 2);
  // Output slot 1 of the first period's groups carries a ramp.
  for (uint32_t g = 0; g < 4; ++g) {
    auto* run = reinterpret_cast<uint8_t*>(&fHost.ring[g * G + 12 * 2]);
    for (int n = 0; n < 16; ++n) {
      const int32_t v = static_cast<int32_t>(g * 16 + n) - 20;
      const int k = n % 4;
      const uint8_t o[4][3] = {{1, 2, 3}, {6, 7, 0}, {11, 4, 5}, {8, 9, 10}};
      run[12 * (n / 4) + o[k][0]] = static_cast<uint8_t>(v);
      run[12 * (n / 4) + o[k][1]] = static_cast<uint8_t>(v >> 8);
      run[12 * (n / 4) + o[k][2]] = static_cast<uint8_t>(v >> 16);
    }
  }
  Port(0, 4);  // masked
  Dsp(block + 84, 1);
  const int64_t due = fCard->NextDue();
  EXPECT_EQ(due - platform::Clock::Now(), 64 * 10'000'000 / 48000);
  fCard->Advance(due);
  EXPECT_EQ(fHost.interrupts, 0);  // masked
  EXPECT_EQ(fCard->Periods(), 1u);
  const auto out = fCard->LastOutput(1);
  ASSERT_EQ(out.size(), 64u);
  EXPECT_EQ(out[0], -20);
  EXPECT_EQ(out[63], 43);
  // Sample counters in each group's last slot, DMA point at period 1.
  for (uint32_t g = 0; g < 4; ++g) {
    EXPECT_EQ(fHost.ring[g * G + 12 * 4 + 5], 0u);
    EXPECT_EQ(fHost.ring[g * G + 12 * 4 + 6], 16 * g);
  }
  EXPECT_EQ(ReadDsp(block + 44), Host::kBus + 4 * 4 * G);
  // The input slot carries the sine: not silent.
  bool any = false;
  for (uint32_t w = 0; w < 12; ++w) any |= fHost.ring[G + 12 * 3 + w] != 0;
  EXPECT_TRUE(any);

  EXPECT_EQ(fCard->ReadBar(0, 0, 4) & 2, 2u);  // pending from the first period
  Port(0, 0);                                   // enabled, the pending edge goes out
  EXPECT_EQ(fHost.interrupts, 1);
  Dsp(0x01C00000, 16);                          // acknowledge
  EXPECT_EQ(fCard->ReadBar(0, 0, 4) & 2, 0u);
  fCard->Advance(fCard->NextDue());
  EXPECT_EQ(fHost.interrupts, 2);
  EXPECT_EQ(ReadDsp(block + 44), Host::kBus + 2 * 4 * 4 * G);

  // Stop: the DSP acknowledges in +244 unless told not to.
  Dsp(block + 244, 0);
  Dsp(block + 84, 0);
  EXPECT_EQ(ReadDsp(block + 244), 1u);
  EXPECT_EQ(fCard->NextDue(), INT64_MAX);
}

// The mixer program of output pairs the host plays, assembled word by word
// from the generator's encodings: per pair the two pair loads, their half
// shifts, the join and the pointer step, and the store (mode 0), then the
// closing words. Registers r and r + 1 of each side; each pair fills two
// fetch packets.
std::vector<uint32_t> PlayedPairsProgram(const std::vector<uint32_t>& registers) {
  std::vector<uint32_t> w;
  auto packet = [&](std::initializer_list<uint32_t> words) {
    for (uint32_t v : words) w.push_back(v | 1);
    w.back() &= ~1u;
  };
  for (uint32_t r : registers) {
    packet({(r << 23) + 0x40265, (r << 23) + 0x8422E7});                  // LDW *+A1[0],Ar || LDW *+B1[1],Br+1
    packet({(r << 23) + 0x42267, (r << 23) + 0x8402E5});                  // LDW *+A1[1],Br || LDW *+B1[0],Ar+1
    packet({2u << 13});                                                     // NOP 3: the loads land
    packet({((r + (r << 5)) << 18) | 0x16CE1, (((r + 1) + ((r + 1) << 5)) << 18) | 0x169E3, 0});
    packet({(((r + 1) + ((r + 1) << 5)) << 18) | 0x16CE1, ((r + (r << 5)) << 18) | 0x169E3});
    packet({((r + (r << 5) + (r << 10)) << 13) + 0x1FF9, (((r + 1) + ((r + 1) << 5) + (r << 10)) << 13) + 0x1FFB});
    packet({0x00802079, 0x0080307B, (((r << 10) + 2) << 13) | 0x3C1675, ((((r + 0) << 10) + 2) << 13) | 0x3C16F7});
  }
  for (uint32_t v : {0x001C00E2u, 0x079803E2u, 0x00008000u}) w.push_back(v);
  return w;
}

// The host's samples reach the box's outputs through the mixer program and
// come back through its cables into the input slots, 22 + 23 frames later.
TEST_F(CardFixture, PlayedSamplesReachTheBoxAndItsCablesBringThemBack) {
  Make(4);
  auto box = std::make_shared<hardware::BreakoutBox>(hardware::BreakoutBox::Model::kPyrrin);
  box->LoopOutputsToInputs();
  fCard->PlugBox(0, box);
  LoadAll();
  Start();
  const uint32_t block = PollBoot(250 * 10'000);
  ASSERT_NE(block, 0u);
  // Four output slots, four input slots (box channels 1 to 4), 64-sample
  // periods, two in the ring.
  const uint32_t outputs = 4, inputs = 4, G = 12 * (outputs + inputs + 2), groups = 4;
  Dsp(block + 92, Host::kBus);
  Dsp(block + 96, 64);
  Dsp(block + 100, 2);
  Dsp(block + 104, inputs);
  Dsp(block + 108, outputs);
  Dsp(block + 152, static_cast<uint32_t>(4194304000000ull / 48000));
  // Input slot s carries channel s of link 0: byte s at index s XOR 3.
  Dsp(ReadDsp(block + 20), 0x00010203);
  // The program goes over as the host hands it: copied from host memory,
  // then switched to.
  const std::vector<uint32_t> program = PlayedPairsProgram({2, 4});
  const uint32_t source = Host::kBus + 0x20000;
  std::memcpy(&fHost.ring[0x20000 / 4], program.data(), 4 * program.size());
  const uint32_t slot = ReadDsp(block + 16);
  Dsp(block + 248, source);
  Dsp(block + 252, slot);
  Dsp(block + 256, static_cast<uint32_t>(4 * program.size()));
  // The length alone does not start the copy: the request at +116 does.
  EXPECT_EQ(ReadDsp(block + 256), 4 * program.size());
  Dsp(block + 116, 1);
  EXPECT_EQ(ReadDsp(block + 256), 0u);
  Dsp(block + 116, 0);
  Dsp(block + 120, slot);
  Dsp(block + 112, 0x00880000);
  Dsp(block + 260, 1);
  // Output slot s of ring period p, group g, sample n.
  auto played = [](uint32_t p, uint32_t s, uint32_t g, int n) {
    const int32_t v = static_cast<int32_t>(1000 * p + 16 * g) + n + 1;
    return (s & 1 ? -v : v) * static_cast<int32_t>(s / 2 + 1);
  };
  const uint8_t o[4][3] = {{1, 2, 3}, {6, 7, 0}, {11, 4, 5}, {8, 9, 10}};
  for (uint32_t p = 0; p < 2; ++p)
    for (uint32_t g = 0; g < groups; ++g)
      for (uint32_t s = 0; s < outputs; ++s) {
        auto* run = reinterpret_cast<uint8_t*>(&fHost.ring[(p * groups + g) * G + 12 * (1 + s)]);
        for (int n = 0; n < 16; ++n) {
          const int32_t v = played(p, s, g, n);
          for (int b = 0; b < 3; ++b) run[12 * (n / 4) + o[n % 4][b]] = static_cast<uint8_t>(v >> (8 * b));
        }
      }
  Port(0, 4);
  Dsp(block + 84, 1);
  size_t checked = 0;
  for (uint64_t period = 0; period < 6; ++period) {
    fCard->Advance(fCard->NextDue());
    const uint32_t p = static_cast<uint32_t>(period % 2);
    for (uint32_t g = 0; g < groups; ++g)
      for (uint32_t s = 0; s < inputs; ++s) {
        const auto* run = reinterpret_cast<const uint8_t*>(&fHost.ring[(p * groups + g) * G + 12 * (1 + outputs + s)]);
        for (int n = 0; n < 16; ++n) {
          const int64_t frame = static_cast<int64_t>(64 * period + 16 * g) + n;
          uint32_t v = 0;
          for (int b = 0; b < 3; ++b) v |= static_cast<uint32_t>(run[12 * (n / 4) + o[n % 4][b]]) << (8 * b);
          const int32_t got = static_cast<int32_t>(v << 8) >> 8;
          const int64_t from = frame - 45;
          const int32_t want = from < 0 ? 0
                                        : played(static_cast<uint32_t>(from / 64 % 2), s, static_cast<uint32_t>(from % 64 / 16),
                                                 static_cast<int>(from % 16));
          ASSERT_EQ(got, want) << "frame " << frame << " input slot " << s;
          ++checked;
        }
      }
  }
  EXPECT_EQ(checked, 6u * 64 * inputs);
  // The box played the host's samples on outputs 1 to 4, 23 frames after
  // the card fetched them; the rest of its outputs are silent.
  EXPECT_EQ(box->Captured(3)[23 + 70], played(1, 3, 0, 6));
  EXPECT_EQ(box->Captured(5)[100], 0);
  EXPECT_EQ(box->StreamRate(), 48000u);
}

}  // namespace
