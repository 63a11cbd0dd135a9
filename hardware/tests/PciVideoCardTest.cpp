// The simulated video card alone, on a host of the test's own: its
// configuration space, the firmware's mailbox and status ring, its
// descriptor engine, its faults, and its machine-description line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "hardware/MachineDescription.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "platform/win32/clock.h"

namespace {

using hardware::PciVideoCard;

// Host memory by bus address: the command page below 4 GiB, anything the
// test places above.
class Host : public hardware::PcieUnit::Host {
 public:
  static constexpr uint32_t kPage = 0x10000000;
  void* Dma(uint32_t address, uint32_t length) override { return Dma64(address, length); }
  void* Dma64(uint64_t address, uint32_t length) override {
    for (auto& [base, bytes] : regions)
      if (address >= base && address + length <= base + bytes.size()) return bytes.data() + (address - base);
    return nullptr;
  }
  void RaiseInterrupt() override { ++interrupts; }
  std::map<uint64_t, std::vector<uint8_t>> regions{{kPage, std::vector<uint8_t>(4096)}};
  uint8_t* page() { return regions[kPage].data(); }
  int interrupts = 0;
};

void PutBig(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void Descriptor(uint8_t* at, uint64_t address, uint32_t length) {
  PutBig(at, 0);
  PutBig(at + 4, length | ((address >> 32) ? 0x2000 : 0));
  PutBig(at + 8, static_cast<uint32_t>(address >> 32));
  PutBig(at + 12, static_cast<uint32_t>(address));
}

class PciVideoCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fCard = std::make_unique<PciVideoCard>("Sarvex", 2, 1, 3);
    fCard->AttachHost(&fHost);
    fCard->WriteBar(0, 1024, 4, 1);
    fCard->WriteBar(0, 1028, 4, Host::kPage);
    fCard->WriteBar(0, 1032, 4, Host::kPage + 32);
    fNow = platform::Clock::Now();
  }
  void TearDown() override {
    fCard->AttachHost(nullptr);
    platform::Clock::SetManual(false);
  }
  // Writes the command into the mailbox and lets the firmware run it:
  // the record it answered with.
  const uint8_t* Command(uint32_t code, std::array<uint32_t, 4> args, bool read) {
    uint8_t* page = fHost.page();
    std::memcpy(page, &code, 4);
    std::memcpy(page + 4, args.data(), 16);
    page[30] = read ? 1 : 0;
    fSequence = static_cast<uint8_t>(((fSequence + 1) & 0x7F) | 0x80);
    page[31] = fSequence;
    EXPECT_LE(fCard->NextDue(), fNow) << "a command in the mailbox is due now";
    fCard->Advance(fNow);
    const uint8_t* record = page + 32 + 32 * fSlot;
    fSlot = (fSlot + 1) % 16;
    return record;
  }
  uint32_t Word(const uint8_t* record, int i) {
    uint32_t v;
    std::memcpy(&v, record + 4 * i, 4);
    return v;
  }

  // 576i, 10-bit (1920-byte lines), two lines a field for the tests, set up
  // on a ring of one block (a link and four data descriptors of one line
  // each, linking to itself) and started: `mode` is the format word
  // (0x2100 capture, 0x3100 playback), `direction` 1 for capture, 2 for
  // playback (the stream commands' low bits).
  static constexpr uint64_t kRing = 0x100000000ull, kData = 0x200000000ull;
  void StartOneBlockRing(uint32_t mode, uint32_t direction) {
    Command(48, {mode, 0, 0, 0}, false);
    Command(80, {(26u << 16) | 25, (339u << 16) | 338, 0, 0}, false);
    Command(84, {1, 0, 0, 0}, false);
    fHost.regions[kRing] = std::vector<uint8_t>(4096);
    fHost.regions[kData] = std::vector<uint8_t>(4 * 1920);
    uint8_t* blocks = fHost.regions[kRing].data();
    Descriptor(blocks, kRing, 5 * 16);
    for (uint32_t i = 0; i < 4; ++i) Descriptor(blocks + 16 * (1 + i), kData + i * 1920, 1920);
    Command(0x1000000 + direction, {1, 0, 0, 0}, false);
    Command(0x1000002 + direction, {80 | 0x2000, 0, 0, 0}, false);
    Command(0x1000004 + direction, {}, false);
  }

  Host fHost;
  std::unique_ptr<PciVideoCard> fCard;
  uint8_t fSequence = 0;
  uint32_t fSlot = 0;
  int64_t fNow = 0;
};

TEST_F(PciVideoCardTest, ConfigurationSpaceHasTheExpressCapability) {
  uint8_t header[0x60] = {};
  fCard->ReadConfig(0, header, sizeof header);
  EXPECT_EQ(header[0x34], 0x40);
  EXPECT_EQ(header[0x40], 0x10);
  EXPECT_EQ((header[0x49] >> 4) & 7, 2) << "512-byte read requests";
  EXPECT_EQ(header[0x50] & 3, 3) << "both ASPM states on at reset";
  fCard->SetMaxReadRequestCode(5);
  fCard->ReadConfig(0x48, header, 2);
  EXPECT_EQ((header[1] >> 4) & 7, 5);
  EXPECT_EQ(fCard->BusNumber(), 3u);
  hardware::VideoCardBridge bridge("bridge", 2, 3);
  bridge.ReadConfig(0, header, 36);
  EXPECT_EQ(header[14] & 0x7F, 1);
  EXPECT_EQ(header[25], 3);
}

TEST_F(PciVideoCardTest, TheFirmwareAnswersEachCommandInTheNextSlot) {
  const uint8_t* r = Command(0, {}, true);
  EXPECT_EQ(Word(r, 0) & 1, 1u);
  EXPECT_EQ(Word(r, 1), 2u) << "key 0 is the model";
  EXPECT_NE(r[31], 0);
  EXPECT_EQ(fHost.interrupts, 1);
  const uint8_t* w = Command(0x2000004, {0x42, 1, 2, 3}, false);
  EXPECT_EQ(w, fHost.page() + 64);
  EXPECT_NE(w[31], r[31]);
  const uint8_t* back = Command(0x2000004, {}, true);
  EXPECT_EQ(Word(back, 1), 0x42u);
  EXPECT_EQ(Word(back, 4), 3u);
  // Reporting: state flags in every record once asked for.
  Command(0x100010B, {0xFFFF00F3, 0x1C0107FC | 1, 0, 0}, false);
  const uint8_t* s = Command(300, {}, true);
  EXPECT_TRUE(Word(s, 0) & (1u << 16)) << "flag A";
  EXPECT_FALSE(Word(s, 0) & (1u << 26));
}

TEST_F(PciVideoCardTest, SixteenSlotsWrapAndASilentCardAnswersNothing) {
  for (int i = 0; i < 20; ++i) Command(300 + i, {}, true);
  EXPECT_EQ(fSlot, 4u);
  fCard->SetFault(PciVideoCard::Fault::kNoAnswer);
  const uint8_t before = fHost.page()[32 + 32 * 4 + 31];
  Command(400, {}, true);
  EXPECT_EQ(fHost.page()[32 + 32 * 4 + 31], before);
  EXPECT_EQ(fCard->Commands().back().code, 400u) << "taken, not answered";
  fCard->SetFault(PciVideoCard::Fault::kPulled);
  EXPECT_EQ(fCard->ReadBar(0, 1024, 4), 0xFFFFFFFFu);
}

TEST_F(PciVideoCardTest, CaptureWritesCardLinesThroughTheDescriptorRing) {
  StartOneBlockRing(0x2100, 1);
  ASSERT_TRUE(fCard->VideoRunning());
  fNow = fCard->NextDue();
  fCard->Advance(fNow);
  EXPECT_EQ(fCard->FramesMoved(), 1u);
  const uint8_t* lines = fHost.regions[kData].data();
  uint32_t line;
  const uint32_t kLines[4] = {25, 26, 338, 339};
  for (uint32_t i = 0; i < 4; ++i) {
    std::memcpy(&line, lines + i * 1920 + 4, 4);
    EXPECT_EQ(line, kLines[i]);
  }
  EXPECT_EQ(fCard->BlockViolations(), 0u);
  EXPECT_EQ(fCard->FlagViolations(), 0u);
  // A descriptor above 4 GiB without 0x2000 is a broken rule.
  PutBig(fHost.regions[kRing].data() + 16 + 4, 1920);
  fNow = fCard->NextDue();
  fCard->Advance(fNow);
  fNow = fCard->NextDue();
  fCard->Advance(fNow);
  EXPECT_GE(fCard->FlagViolations(), 1u);
}

// Playback at 29.97 from a ring of one block; before each frame start
// the host writes the frame's tag (its number + 1) into every line. What
// the engine reads at a frame start leaves the output two frame starts
// later; a new stream starts with an empty pipeline.
TEST_F(PciVideoCardTest, APlayedFrameLeavesTheOutputTwoFrameStartsAfterItIsRead) {
  static_assert(PciVideoCard::kOutputDelayFrames == 2);
  StartOneBlockRing(0x3100, 2);
  ASSERT_TRUE(fCard->VideoRunning());
  // Runs the card to its next frame start with every line tagged.
  const auto frameStart = [&](uint8_t tag) {
    std::fill(fHost.regions[kData].begin(), fHost.regions[kData].end(), tag);
    const uint64_t moved = fCard->FramesMoved();
    for (int i = 0; i < 100 && fCard->FramesMoved() == moved; ++i) {
      fNow = fCard->NextDue();
      fCard->Advance(fNow);
    }
    ASSERT_EQ(fCard->FramesMoved(), moved + 1);
  };
  for (uint8_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(int(k));
    frameStart(static_cast<uint8_t>(k + 1));
    const auto sink = fCard->SinkFrames();
    ASSERT_EQ(sink.size(), k < 2 ? 0u : k - 1u) << "one frame out at each frame start from the third on";
    if (k < 2) continue;
    ASSERT_EQ(sink.back().size(), 1920u);
    EXPECT_EQ(std::count(sink.back().begin(), sink.back().end(), k - 1), 1920) << "the frame read two starts before";
    EXPECT_EQ(fCard->SinkSampleTimes().back(), -1) << "no audio output runs";
  }
  // Stopped, the two frames in the pipeline never leave; started again,
  // the first frame of the new stream leaves at its third frame start.
  Command(0x1000008, {}, false);
  ASSERT_FALSE(fCard->VideoRunning());
  Command(0x1000006, {}, false);
  ASSERT_TRUE(fCard->VideoRunning());
  frameStart(100);
  frameStart(101);
  EXPECT_EQ(fCard->SinkFrames().size(), 6u) << "nothing left at the new stream's first two frame starts";
  frameStart(102);
  ASSERT_EQ(fCard->SinkFrames().size(), 7u);
  EXPECT_EQ(fCard->SinkFrames().back()[0], 100);
}

// The card's frame starts keep to its rate's grid: a field handled late
// (a command first, a busy machine) does not move the next one, and the
// fields missed meanwhile are due at once, each counted as a frame start.
TEST_F(PciVideoCardTest, FrameStartsKeepToTheRatesGridWhenHandledLate) {
  StartOneBlockRing(0x3100, 2);
  constexpr int64_t kPeriod = 333667;  // 33.3667 ms in machine ticks
  const int64_t first = fCard->NextDue();
  fCard->Advance(first + 20000);  // 2 ms late
  EXPECT_EQ(fCard->FramesMoved(), 1u);
  EXPECT_EQ(fCard->NextDue(), first + kPeriod) << "the next frame start on the grid, not a period after the late one";
  // Four periods later: the three frame starts missed are due at once.
  const int64_t late = first + 4 * kPeriod + 1000;
  fCard->Advance(late);
  for (int i = 0; i < 10 && fCard->NextDue() <= late; ++i) fCard->Advance(fCard->NextDue());
  EXPECT_EQ(fCard->FramesMoved(), 5u) << "every frame start counted";
  EXPECT_EQ(fCard->NextDue(), first + 5 * kPeriod);
  // The frame-start records went out, one for each.
  fNow = late;
  Command(0x100010B, {0xFFFF00F3, 0x1C0107FC | 1, 0, 0}, false);
  const uint64_t before = fCard->RecordsPosted();
  uint32_t frameStarts = 0;
  fSlot = static_cast<uint32_t>(before % 16);
  const int64_t later = first + 8 * kPeriod + 1000;
  fCard->Advance(later);
  for (int i = 0; i < 10 && fCard->NextDue() <= later; ++i) fCard->Advance(fCard->NextDue());
  for (uint64_t k = before; k < fCard->RecordsPosted(); ++k, fSlot = (fSlot + 1) % 16)
    if (Word(fHost.page() + 32 + 32 * fSlot, 0) & (1u << 2)) ++frameStarts;
  EXPECT_EQ(frameStarts, 4u);
  EXPECT_EQ(fCard->FramesMoved(), 9u);
}

TEST(PciVideoMachineLineTest, ACardLineMakesTheBridgeAndTheCard) {
  hardware::MachineDescription d;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse(
      "pcie Sarvex product=pcivideo model=1\npcie Gantrel product=pcivideo model=0x102 interrupt=level\n"
      "pcie Lone product=pcivideo bridge=0\n",
      &d, &error))
      << error;
  ASSERT_EQ(d.units.size(), 3u);
  auto units = hardware::MakeUnits(d.units[1]);
  ASSERT_EQ(units.size(), 2u);
  auto* bridge = dynamic_cast<hardware::VideoCardBridge*>(units[0].get());
  auto* card = dynamic_cast<PciVideoCard*>(units[1].get());
  ASSERT_TRUE(bridge && card);
  uint8_t secondary = 0;
  bridge->ReadConfig(25, &secondary, 1);
  EXPECT_EQ(secondary, card->BusNumber());
  EXPECT_EQ(card->BusNumber(), 2u);
  EXPECT_FALSE(card->InterruptLatched());
  EXPECT_EQ(hardware::MakeUnits(d.units[2]).size(), 1u);
  EXPECT_EQ(d.units[2].model, 1u) << "model 1 when not given";
  hardware::MachineDescription again;
  ASSERT_TRUE(hardware::MachineDescription::Parse(d.Format(), &again, &error)) << error << "\n" << d.Format();
  EXPECT_EQ(again.units[1].model, 0x102u);
  EXPECT_TRUE(again.units[1].levelInterrupt);
  EXPECT_FALSE(again.units[2].bridge);
  EXPECT_FALSE(hardware::MachineDescription::Parse("pcie Card model=1\n", &again, &error));
  EXPECT_NE(error.find("model"), std::string::npos);
  EXPECT_FALSE(hardware::MachineDescription::Parse("pcie Card interrupt=level\n", &again, &error));
  ASSERT_TRUE(hardware::MachineDescription::Parse("pcie V product=pcivideo sources=counter,sine:1000:0.5,loopback:3:2 drift=20\n",
                                                  &again, &error))
      << error;
  EXPECT_EQ(again.units[0].sources.size(), 3u);
  EXPECT_FALSE(hardware::MachineDescription::Parse("pcie V product=pcivideo sources=counter,hum\n", &again, &error));
  EXPECT_NE(error.find("hum"), std::string::npos) << error;
  // Levels in dBFS below full scale; none above it.
  EXPECT_TRUE(hardware::MachineDescription::Parse("pcie V product=pcivideo sources=sine:1000:-12\n", &again, &error))
      << error;
  EXPECT_FALSE(hardware::MachineDescription::Parse("pcie V product=pcivideo sources=sine:1000:2\n", &again, &error));
}

TEST(PciVideoMachineLineTest, FirmwareUpdateStartsTheUpdaterLoop) {
  hardware::MachineDescription d;
  std::string error;
  ASSERT_TRUE(hardware::MachineDescription::Parse("pcie Sarvex product=pcivideo model=1 firmware=update\n", &d, &error))
      << error;
  hardware::MachineDescription again;
  ASSERT_TRUE(hardware::MachineDescription::Parse(d.Format(), &again, &error)) << error << "\n" << d.Format();
  ASSERT_TRUE(again.units[0].firmwareUpdate);
  const auto units = hardware::MakeUnits(again.units[0]);  // the card lives as long as they do
  auto* card = dynamic_cast<PciVideoCard*>(units.back().get());
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->Key(0)[0], 0x101u) << "bit 8 of the identity";
  EXPECT_EQ(card->Key(76)[0], PciVideoCard::kBootLoaderVersion);
  EXPECT_FALSE(hardware::MachineDescription::Parse("pcie Sarvex product=pcivideo firmware=3\n", &again, &error));
  EXPECT_NE(error.find("update"), std::string::npos) << error;
}

// The flash's command protocol: what fails (bits 16-23 of the answer) and
// what a program command takes from the upload buffer.
TEST(CardFlashTest, CommandsAnswerTheirStatusAndProgramFromTheUploadBuffer) {
  using hardware::CardFlash;
  CardFlash flash;
  auto command = [&](uint32_t code, uint32_t page, uint32_t pages) {
    const uint32_t q[4] = {code, page, pages, 0};
    flash.Write(CardFlash::kCommandValue, q);
    uint32_t answer[4];
    flash.Read(CardFlash::kAnswerValue, answer);
    return answer[0];
  };
  for (uint32_t i = 0; i < 528 / 16 + 1; ++i) {
    const uint32_t q[4] = {i, i + 1, i + 2, 0x04030201};
    flash.Write(CardFlash::kUploadValue + 16 * i, q);
  }
  struct Case {
    uint32_t code, page, pages;
    bool fails;
  };
  EXPECT_NE(command(CardFlash::kProgramExternal, 3, 1), 0u) << "locked";
  const uint32_t unlock[4] = {CardFlash::kUnlockWord, 0, 0, 0};
  flash.Write(CardFlash::kUnlockValue, unlock);
  for (const Case& c : {Case{CardFlash::kProgramExternal, 3, 1, false}, Case{CardFlash::kProgramExternal, 2047, 2, true},
                        Case{CardFlash::kProgramExternal, 0, 16, true}, Case{CardFlash::kCrcInternal, 0, 262144, false},
                        Case{CardFlash::kCrcInternal, 1, 262144, true}, Case{99, 0, 1, true}})
    EXPECT_EQ((command(c.code, c.page, c.pages) & 0x00FF0000u) != 0, c.fails) << c.code << " " << c.page;
  ASSERT_EQ(flash.Programs().size(), 1u);
  const uint8_t* page = flash.External().data() + 3 * 528;
  EXPECT_EQ(page[0], 0u);
  EXPECT_EQ(page[4], 1u) << "quadlets least significant byte first";
  EXPECT_EQ(page[12], 1u);
  EXPECT_EQ(page[15], 4u);
  EXPECT_EQ(page[527], 4u);
  EXPECT_EQ(flash.External()[4 * 528], 0xFFu) << "the next page stays erased";
}

}  // namespace

namespace {

// The card's audio on the test host: both rings in host memory above 4
// GiB, each described by a ring of one-block programs of 512-byte pieces.
class PciVideoAudioTest : public PciVideoCardTest {
 protected:
  static constexpr uint64_t kInput = 0x300000000ull, kOutput = 0x400000000ull;
  static constexpr uint64_t kInputProgram = 0x500000000ull, kOutputProgram = 0x600000000ull;
  static constexpr uint32_t kInputBytes = 0x38000, kOutputBytes = 0x30000;

  // One block per 4096-byte page of program memory: link + 31 pieces.
  void Describe(uint64_t program, uint64_t ring, uint32_t bytes) {
    const uint32_t pieces = bytes / 512, blocks = (pieces + 30) / 31;
    fHost.regions[program] = std::vector<uint8_t>(blocks * 4096);
    uint8_t* p = fHost.regions[program].data();
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint32_t n = std::min(31u, pieces - b * 31);
      const uint32_t nextN = std::min(31u, pieces - ((b + 1) % blocks) * 31);
      Descriptor(p + b * 4096, program + ((b + 1) % blocks) * 4096, (nextN + 1) * 16);
      for (uint32_t i = 0; i < n; ++i) Descriptor(p + b * 4096 + 16 * (1 + i), ring + (b * 31 + i) * 512, 512);
    }
    fFirstBlock[program == kInputProgram ? 0 : 1] = (std::min(31u, pieces) + 1) * 16;
  }
  void StartAudio(uint32_t rateIndex, uint32_t period) {
    fHost.regions[kInput] = std::vector<uint8_t>(kInputBytes);
    fHost.regions[kOutput] = std::vector<uint8_t>(kOutputBytes);
    Describe(kInputProgram, kInput, kInputBytes);
    Describe(kOutputProgram, kOutput, kOutputBytes);
    Command(0x2000001, {rateIndex << 8, 0, 0, 0}, false);
    Command(0x100010B, {(period << 16) | 0xF3, 0x1C0107FC | 3, 0, 0}, false);
    Command(0x1000102, {static_cast<uint32_t>(kOutputProgram >> 32), 0, 0, 0}, false);
    Command(0x1000104, {fFirstBlock[1] | 0x2000, 0, 0, 0}, false);
    Command(0x1000101, {static_cast<uint32_t>(kInputProgram >> 32), 0, 0, 0}, false);
    Command(0x1000103, {fFirstBlock[0] | 0x2000, 0, 0, 0}, false);
    Command(0x1000105, {}, false);
    Command(0x1000106, {}, false);
  }
  // Runs the card to its next position report: the record's g.
  uint32_t NextReport() {
    for (int i = 0; i < 100; ++i) {
      fNow = fCard->NextDue();
      const uint64_t before = fCard->RecordsPosted();
      fCard->Advance(fNow);
      for (uint64_t k = before; k < fCard->RecordsPosted(); ++k) {
        const uint8_t* r = fHost.page() + 32 + 32 * fSlot;
        fSlot = (fSlot + 1) % 16;
        if (Word(r, 0) & 2) return Word(r, 2);
      }
    }
    ADD_FAILURE() << "no report";
    return 0;
  }
  uint32_t Stamp(uint32_t frame) { return Load(kInput + frame * 56); }
  uint32_t Load(uint64_t at) {
    uint32_t v;
    std::memcpy(&v, fHost.Dma64(at, 4), 4);
    return v;
  }
  int32_t InputSample(uint32_t frame, uint32_t channel) {
    const uint8_t* p = static_cast<uint8_t*>(fHost.Dma64(kInput + frame * 56 + 8 + 3 * channel, 3));
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8)) >> 8;
  }
  uint32_t fFirstBlock[2] = {};
};

TEST_F(PciVideoAudioTest, ReportsCarryTheStampOfTheFrameTheCardIsAt) {
  ASSERT_TRUE(fCard->SetAudioSources({"counter", "sine:1000:0.5", "loopback:3:2", "sine:1000:-12"}));
  StartAudio(1, 8);
  ASSERT_TRUE(fCard->AudioInputRunning() && fCard->AudioOutputRunning());
  const uint8_t* s = Command(300, {}, true);
  EXPECT_FALSE(Word(s, 0) & (1u << 28)) << "output runs";
  EXPECT_TRUE(Word(s, 0) & (1u << 27)) << "clock locked";
  // The driver's side: output channel 3 carries a ramp.
  for (uint32_t k = 0; k < 4096; ++k) {
    uint8_t* p = static_cast<uint8_t*>(fHost.Dma64(kOutput + k * 48 + 9, 3));
    p[0] = 0;
    p[1] = static_cast<uint8_t>(k >> 8);
    p[2] = static_cast<uint8_t>(k);
  }
  uint32_t g = NextReport();
  for (int i = 0; i < 3; ++i) {
    const uint32_t next = NextReport();
    EXPECT_NEAR(static_cast<double>(next - g), 512 * 2500.0, 24) << "512 frames at 48 kHz apart";
    g = next;
  }
  // The reports fall on period ends: frame 4 x 512 is the card's now, and
  // the frame after it is the first stamped after g.
  const uint32_t at = 4 * 512;
  EXPECT_LE(g - Stamp(at), 12u);
  EXPECT_LE(Stamp(at + 1) - g, 2800u);
  EXPECT_EQ(Stamp(at) - Stamp(at - 1), 2500u);
  EXPECT_EQ(Stamp(at + 2), 0u) << "not yet moved";
  EXPECT_EQ(InputSample(1000, 0), 1000);
  EXPECT_NEAR(InputSample(12, 1), std::lround(0.5 * std::sin(2 * M_PI * 1000 * 12 / 48000.0) * 8388607), 1);
  EXPECT_EQ(InputSample(1000, 2), 998) << "output 3 two frames late";
  EXPECT_NEAR(InputSample(12, 3), std::lround(std::pow(10.0, -12 / 20.0) * 8388607), 1) << "-12 dBFS at the peak";
  const auto capture = fCard->OutputCapture(3);
  ASSERT_GT(capture.size(), 2000u);
  EXPECT_EQ(capture[1234], 1234);
  EXPECT_EQ(fCard->BlockViolations() + fCard->FlagViolations() + fCard->AddressFaults(), 0u);
  // Stopping output raises bit 28 again.
  Command(0x1000108, {}, false);
  Command(0x1000107, {}, false);
  EXPECT_TRUE(Word(Command(300, {}, true), 0) & (1u << 28));
}

TEST_F(PciVideoAudioTest, AtTheDoubleRatesThePeriodCountsBaseRateFrames) {
  StartAudio(3, 4);
  const uint32_t a = NextReport(), b = NextReport();
  EXPECT_NEAR(static_cast<double>(b - a), 512 * 1250.0, 24) << "256 is 512 frames at 96 kHz";
  EXPECT_EQ(fCard->AudioRate(), 96000u);
  // A skewed report is 2 ms off; a drifting clock counts more card ticks.
  fCard->SkewNextReport(240000);
  const uint32_t c = NextReport();
  EXPECT_NEAR(static_cast<double>(c - b), 512 * 1250.0 + 240000, 24);
  fCard->SetAudioClock(false);
  EXPECT_FALSE(Word(Command(300, {}, true), 0) & (1u << 27));
}

TEST_F(PciVideoAudioTest, ADriftingCardClockKeepsItsPeriodInCardTicks) {
  fCard->SetDriftPpm(500);
  StartAudio(1, 8);
  const uint32_t a = NextReport();
  const int64_t at = fNow;
  const uint32_t b = NextReport();
  EXPECT_NEAR(static_cast<double>(b - a), 512 * 2500.0, 24) << "the period counts card ticks";
  // The machine sees the period 500 ppm shorter.
  EXPECT_NEAR(static_cast<double>(fNow - at), 512 * 2500.0 / 12 / 1.0005, 2);
}

}  // namespace

// Pictures and sound by sample time: each played frame carries the output
// sample frame due at its start, -1 while audio output does not run.
TEST_F(PciVideoAudioTest, EachPlayedFrameCarriesTheOutputSampleDueAtItsStart) {
  // 576i at 29.97 frames a second, played from a ring of one block.
  StartOneBlockRing(0x3100, 2);
  ASSERT_TRUE(fCard->VideoRunning());
  const auto playUntil = [&](size_t frames) {
    for (int i = 0; i < 100000 && fCard->SinkFrames().size() < frames; ++i) {
      fNow = fCard->NextDue();
      fCard->Advance(fNow);
    }
  };
  playUntil(2);
  StartAudio(1, 8);
  playUntil(12);
  const auto times = fCard->SinkSampleTimes();
  ASSERT_EQ(times.size(), 12u);
  EXPECT_EQ(times[0], -1) << "before audio output ran";
  EXPECT_EQ(times[1], -1);
  EXPECT_GE(times[2], 0);
  EXPECT_LT(times[2], 1602) << "the first frame after the start falls in the first frame period of sound";
  for (size_t n = 3; n < times.size(); ++n)
    EXPECT_NEAR(static_cast<double>(times[n] - times[n - 1]), 1601.6, 1.0) << "frame " << n;
  // Counted as the capture counts: the card moves its sound at each
  // report (512 frames), up to two frames ahead of its now.
  const auto captured = static_cast<int64_t>(fCard->OutputCaptureStart() + fCard->OutputCapture(0).size());
  EXPECT_GE(times.back(), captured - 2);
  EXPECT_LE(times.back(), captured + 512);
}
