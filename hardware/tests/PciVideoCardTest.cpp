// The simulated video card alone, on a host of the test's own: its
// configuration space, the firmware's mailbox and status ring, its
// descriptor engine, its faults, and its machine-description line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "hardware/MachineDescription.h"
#include "hardware/decks/NinePinDeck.h"
#include "hardware/pcivideo/OutputSignals.h"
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

// While the card plays, its output is the video reference of the deck on
// its RS-422 port: a deck that starts playing a third of a frame after a
// frame start changes its tape frame at each of the card's frame starts
// and holds it between them, also at those the card handles late after
// the deck answered a read.
TEST_F(PciVideoCardTest, ADeckOnItsPortRunsLockedToThePlayedOutput) {
  auto deck = std::make_shared<hardware::NinePinDeck>(hardware::NinePinDeck::Rate::k2997DropFrame, 1000);
  fCard->AttachDeck(deck);
  StartOneBlockRing(0x3100, 2);
  for (int i = 0; i < 10 && fCard->FramesMoved() < 2; ++i) {
    fNow = fCard->NextDue();
    fCard->Advance(fNow);
  }
  ASSERT_EQ(fCard->FramesMoved(), 2u);
  const uint8_t play[] = {0x20, 0x01, 0x21};
  fNow += 333667 / 3;
  deck->Receive(play, sizeof play, fNow);
  ASSERT_EQ(deck->Speed(), 1);
  uint32_t frame = deck->Frame(fNow);
  for (int n = 0; n < 120; ++n) {
    SCOPED_TRACE(n);
    const int64_t due = fCard->NextDue();
    const uint64_t moved = fCard->FramesMoved();
    ASSERT_EQ(deck->Frame(due - 1), frame) << "held up to the field";
    const bool late = n % 5 == 4;
    const uint32_t read = late ? deck->Frame(due + 20000) : 0;
    fNow = late ? due + 20000 : due;
    fCard->Advance(fNow);
    const bool frameStart = fCard->FramesMoved() == moved + 1;
    if (frameStart) ++frame;
    if (late) {
      EXPECT_EQ(read, frame) << "read 2 ms after the field";
    }
    ASSERT_EQ(deck->Frame(fNow), frame) << (frameStart ? "the next frame at the frame start" : "held at the field");
    ASSERT_EQ(deck->Frame(fNow + 333667 / 2), frame) << "held";
  }
  EXPECT_EQ(frame, 1120u) << "a frame at each of the 120 frame starts";
  fCard->AttachDeck(nullptr);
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

namespace {

// What leaves the card's output besides the picture: the ancillary line
// of the high-definition rasters and the standard-definition lines by
// their output numbers. A playback ring of one frame in host memory above
// 4 GiB, one block per 4096-byte page of program memory.
class PciVideoOutputTest : public PciVideoCardTest {
 protected:
  static constexpr uint64_t kProgram = 0x700000000ull, kFrame = 0x800000000ull;
  // Describes `bytes` of kFrame in pieces of at most `piece` bytes and
  // starts playback with the format word.
  void Play(uint32_t format, uint32_t bytes, uint32_t piece) {
    Command(48, {format, 0, 0, 0}, false);
    const uint32_t pieces = (bytes + piece - 1) / piece, blocks = (pieces + 30) / 31;
    fHost.regions[kProgram] = std::vector<uint8_t>(uint64_t{blocks} * 4096);
    uint8_t* p = fHost.regions[kProgram].data();
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint32_t n = std::min(31u, pieces - b * 31);
      const uint32_t nextN = std::min(31u, pieces - ((b + 1) % blocks) * 31);
      Descriptor(p + b * 4096, kProgram + ((b + 1) % blocks) * 4096, (nextN + 1) * 16);
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = (b * 31 + i) * piece;
        Descriptor(p + b * 4096 + 16 * (1 + i), kFrame + at, std::min(piece, bytes - at));
      }
    }
    Command(0x1000002, {static_cast<uint32_t>(kProgram >> 32), 0, 0, 0}, false);
    Command(0x1000004, {(std::min(31u, pieces) + 1) * 16 | 0x2000, 0, 0, 0}, false);
    Command(0x1000006, {}, false);
    ASSERT_TRUE(fCard->VideoRunning());
  }
  void PlayOneFrame() {
    const uint64_t before = fCard->FramesMoved();
    for (int i = 0; i < 10 && fCard->FramesMoved() == before; ++i) {
      fNow = fCard->NextDue();
      fCard->Advance(fNow);
    }
    ASSERT_EQ(fCard->FramesMoved(), before + 1);
  }
  // Plays `frames` frames and then as many as the output runs behind, so
  // that the last of the `frames` read has left the output.
  void PlayFramesOut(uint32_t frames) {
    for (uint32_t i = 0; i < frames + hardware::PciVideoCard::kOutputDelayFrames; ++i) PlayOneFrame();
  }
  // Luma samples as 'v210'-style word pairs, every chroma sample 0x200.
  static void PutWordPairs(uint8_t* at, const std::vector<uint16_t>& luma) {
    for (size_t k = 0; k < luma.size(); k += 3) {
      const uint32_t y0 = luma[k], y1 = k + 1 < luma.size() ? luma[k + 1] : 0x40,
                     y2 = k + 2 < luma.size() ? luma[k + 2] : 0x40;
      const uint32_t first = 0x200 | y0 << 10 | 0x200u << 20, second = y1 | 0x200u << 10 | y2 << 20;
      std::memcpy(at + 8 * (k / 3), &first, 4);
      std::memcpy(at + 8 * (k / 3) + 4, &second, 4);
    }
  }
};

// 10-bit ancillary words of a byte: bit 8 its even parity, bit 9 the inverse.
uint16_t AncillaryWord(uint8_t byte) {
  const uint16_t even = (__builtin_popcount(byte) & 1) ? 1 : 0;
  return static_cast<uint16_t>(byte | even << 8 | (even ^ 1) << 9);
}

}  // namespace

// A 1080i frame with ancillary space: the card reads the 1024 bytes of
// its ancillary line (line 9) ahead of the picture and puts the packet
// written there on that line; the picture is the 1080 lines after it.
TEST_F(PciVideoOutputTest, TheAncillaryLineIsReadAheadOfA1080LinePictureAndCarriesItsPacket) {
  Command(92, {6, 0, 0, 0}, false);  // packed 10-bit, one linear stream
  Command(84, {0, 0, 0, 0}, false);
  Command(184, {9, 384, 0, 0}, false);
  constexpr uint32_t kLine = 4800, kAncillary = 1024, kBytes = kAncillary + 1080 * kLine;
  fHost.regions[kFrame] = std::vector<uint8_t>(kBytes);
  uint8_t* frame = fHost.regions[kFrame].data();
  for (uint32_t i = kAncillary; i < kBytes; ++i) frame[i] = static_cast<uint8_t>(i / kLine + i);
  // A caption packet (DID 0x61, SDID 0x01) of three bytes after blanking.
  std::vector<uint16_t> luma(384, 0x40);
  const std::vector<uint16_t> packet{0x000,
                                     0x3FF,
                                     0x3FF,
                                     AncillaryWord(0x61),
                                     AncillaryWord(0x01),
                                     AncillaryWord(3),
                                     AncillaryWord(0x96),
                                     AncillaryWord(0x69),
                                     AncillaryWord(0x55)};
  uint32_t sum = 0;
  for (size_t k = 3; k < packet.size(); ++k) sum += packet[k];
  const uint16_t checksum = static_cast<uint16_t>((sum & 0x1FF) | ((sum & 0x100) ? 0 : 0x200));
  std::copy(packet.begin(), packet.end(), luma.begin() + 6);
  luma[6 + packet.size()] = checksum;
  PutWordPairs(frame, luma);
  Play(0x3400, kBytes, 4096);
  PlayFramesOut(1);
  const auto sink = fCard->SinkFrames();
  const auto ancillary = fCard->SinkAncillary();
  ASSERT_EQ(sink.size(), 1u);
  ASSERT_EQ(ancillary.size(), 1u);
  EXPECT_EQ(ancillary[0].line, 9u);
  EXPECT_EQ(ancillary[0].luma, luma);
  ASSERT_EQ(sink[0].size(), 1080u * kLine);
  EXPECT_EQ(std::memcmp(sink[0].data(), frame + kAncillary, sink[0].size()), 0) << "the picture after the line";
  auto packets = hardware::FindAncillaryPackets(ancillary[0].luma);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(packets[0].intact);
  EXPECT_EQ(packets[0].did, 0x61);
  EXPECT_EQ(packets[0].sdid, 0x01);
  EXPECT_EQ(packets[0].data, (std::vector<uint8_t>{0x96, 0x69, 0x55}));
  // The next frame of the ring: the same line again; a broken checksum
  // and a broken parity bit show.
  luma[6 + packet.size()] ^= 1;
  PutWordPairs(frame, luma);
  PlayFramesOut(1);
  packets = hardware::FindAncillaryPackets(fCard->SinkAncillary().back().luma);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_FALSE(packets[0].intact) << "checksum";
  luma[6 + packet.size()] ^= 1;
  luma[6 + 7] ^= 0x100;
  PutWordPairs(frame, luma);
  PlayFramesOut(1);
  packets = hardware::FindAncillaryPackets(fCard->SinkAncillary().back().luma);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_FALSE(packets[0].intact) << "parity";
  // Without ancillary space the frame is the picture alone.
  Command(0x1000008, {}, false);
  Command(184, {0, 0, 0, 0}, false);
  Play(0x3400, 1080 * kLine, 4096);
  PlayFramesOut(1);
  EXPECT_EQ(fCard->SinkAncillary().back().line, 0u);
  EXPECT_TRUE(fCard->SinkAncillary().back().luma.empty());
  EXPECT_EQ(std::memcmp(fCard->SinkFrames().back().data(), frame, 1080 * kLine), 0);
  EXPECT_EQ(fCard->BlockViolations() + fCard->FlagViolations() + fCard->AddressFaults(), 0u);
}

// The 525-line raster plays card line l out as line l + 3: the lines a
// driver reads for output lines 21 and 284 (field 1 and field 2 caption
// lines) are card lines 18 and 281. The 625-line raster plays each card
// line as the line of its number.
TEST_F(PciVideoOutputTest, StandardDefinitionPlaybackPutsCardLinesOutByTheirRaster) {
  struct Raster {
    uint32_t format;
    uint32_t first1, first2;  // the two lines of each field the ring plays
    uint32_t output[4];       // the output lines they leave as
  };
  for (const Raster& r : {Raster{0x3000, 17, 280, {20, 21, 283, 284}}, Raster{0x2100, 23, 336, {23, 24, 336, 337}}}) {
    SCOPED_TRACE(r.format);
    Command(92, {1, 0, 0, 0}, false);  // 'v210' lines of 1920 bytes
    Command(80, {0, 0, (r.first1 + 2) << 16 | r.first1, (r.first2 + 2) << 16 | r.first2}, false);
    Command(84, {1, 0, 0, 0}, false);
    constexpr uint32_t kLine = 1920;
    fHost.regions[kFrame] = std::vector<uint8_t>(4 * kLine);
    for (uint32_t l = 0; l < 4; ++l) {
      std::vector<uint16_t> luma(720, static_cast<uint16_t>(100 + l));
      PutWordPairs(fHost.regions[kFrame].data() + l * kLine, luma);
    }
    Play(r.format, 4 * kLine, 1920);
    PlayFramesOut(1);
    const auto sink = fCard->SinkFrames();
    ASSERT_FALSE(sink.empty());
    ASSERT_EQ(sink.back().size(), 4u * kLine);
    for (uint32_t k = 0; k < 4; ++k) {
      const std::vector<uint16_t> luma = fCard->OutputLuma(sink.back(), r.output[k]);
      ASSERT_EQ(luma.size(), 720u) << "line " << r.output[k];
      EXPECT_EQ(luma.front(), 100 + k) << "line " << r.output[k];
      EXPECT_EQ(luma.back(), 100 + k) << "line " << r.output[k];
    }
    for (uint32_t line : {r.output[0] - 1, r.output[1] + 1, r.output[3] + 1})
      EXPECT_TRUE(fCard->OutputLuma(sink.back(), line).empty()) << "line " << line << " is not played";
    Command(0x1000008, {}, false);
  }
}

// A 720-line frame with ancillary space: the card reads the words of the
// ancillary line (line 743) after the picture, and they are the next
// frame's line.
TEST_F(PciVideoOutputTest, The720LineRasterReadsTheNextFramesAncillaryLineAfterThePicture) {
  Command(92, {2, 0, 0, 0}, false);  // 'v210', one linear stream
  Command(84, {0, 0, 0, 0}, false);
  Command(184, {743, 384, 0, 0}, false);
  constexpr uint32_t kLine = 3456, kPicture = 720 * kLine, kBytes = kPicture + 1024;
  fHost.regions[kFrame] = std::vector<uint8_t>(kBytes);
  uint8_t* frame = fHost.regions[kFrame].data();
  for (uint32_t i = 0; i < kPicture; ++i) frame[i] = static_cast<uint8_t>(i / kLine + 3 * i);
  std::vector<uint16_t> luma(384, 0x40);
  const std::vector<uint16_t> packet{0x000, 0x3FF, 0x3FF, AncillaryWord(0x61), AncillaryWord(0x01), AncillaryWord(1),
                                     AncillaryWord(0x7E)};
  uint32_t sum = 0;
  for (size_t k = 3; k < packet.size(); ++k) sum += packet[k];
  std::copy(packet.begin(), packet.end(), luma.begin());
  luma[packet.size()] = static_cast<uint16_t>((sum & 0x1FF) | ((sum & 0x100) ? 0 : 0x200));
  PutWordPairs(frame + kPicture, luma);
  Play(0x6200, kBytes, 4096);
  PlayFramesOut(2);
  const auto sink = fCard->SinkFrames();
  const auto ancillary = fCard->SinkAncillary();
  ASSERT_EQ(sink.size(), 2u);
  ASSERT_EQ(ancillary.size(), 2u);
  for (const auto& picture : sink) {
    ASSERT_EQ(picture.size(), kPicture);
    EXPECT_EQ(std::memcmp(picture.data(), frame, kPicture), 0) << "the picture from the start of the frame";
  }
  EXPECT_EQ(ancillary[0].line, 743u);
  EXPECT_TRUE(ancillary[0].luma.empty()) << "the stream's first frame has no line of its own";
  EXPECT_EQ(ancillary[1].line, 743u);
  EXPECT_EQ(ancillary[1].luma, luma) << "the words read with the frame before";
  const auto packets = hardware::FindAncillaryPackets(ancillary[1].luma);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(packets[0].intact);
  EXPECT_EQ(packets[0].data, std::vector<uint8_t>{0x7E});
  EXPECT_EQ(fCard->BlockViolations() + fCard->FlagViolations() + fCard->AddressFaults(), 0u);
}

namespace {

// A caption line as a generator draws it, square-edged: the run-in from
// 10.5 microseconds, two zero start bits and a one, then the sixteen data
// bits of the two bytes, least significant first; `shift` moves the bits
// by microseconds. 10-bit luma at 13.5 MHz, sample 0 at 122 samples after
// the sync.
std::vector<uint16_t> CaptionLine(uint8_t first, uint8_t second, double shift) {
  const double bit = 1.0 / 0.5034965;
  std::vector<uint16_t> luma(720, 64);
  const uint32_t word = 1u << 2 | uint32_t{first} << 3 | uint32_t{second} << 11;
  for (size_t j = 0; j < luma.size(); ++j) {
    const double t = (static_cast<double>(j) + 122) / 13.5;
    double level = 0;
    if (t >= 10.5 && t < 10.5 + 7 * bit) {
      level = 0.5 * (1 - std::cos(2 * M_PI * (t - 10.5) / bit));
    } else {
      const double start = 27.382 - 2 * bit + shift;
      const double at = (t - start) / bit;
      if (at >= 0 && at < 19) level = (word >> static_cast<int>(at)) & 1;
    }
    luma[j] = static_cast<uint16_t>(64 + 500 * level);
  }
  return luma;
}

}  // namespace

TEST(OutputSignalsTest, ACaptionLineGivesItsTwoBytesWhereverItsStartBitFalls) {
  for (double shift : {-0.4, 0.0, 0.4}) {
    for (const auto& [a, b] : {std::pair<uint8_t, uint8_t>{0x94, 0x2C}, {0x80, 0x80}, {0x15, 0xFE}}) {
      uint8_t bytes[2] = {};
      ASSERT_TRUE(hardware::DecodeLine21(CaptionLine(a, b, shift), bytes)) << shift;
      EXPECT_EQ(bytes[0], a) << shift;
      EXPECT_EQ(bytes[1], b) << shift;
    }
  }
  uint8_t bytes[2] = {};
  EXPECT_FALSE(hardware::DecodeLine21(std::vector<uint16_t>(720, 64), bytes)) << "a black line";
  std::vector<uint16_t> noRunIn = CaptionLine(0x94, 0x2C, 0);
  std::fill(noRunIn.begin(), noRunIn.begin() + 200, 64);
  EXPECT_FALSE(hardware::DecodeLine21(noRunIn, bytes)) << "no run-in";
  EXPECT_TRUE(hardware::OddParity(0x94));
  EXPECT_FALSE(hardware::OddParity(0x14));
}
