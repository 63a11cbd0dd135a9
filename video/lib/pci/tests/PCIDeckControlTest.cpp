// The deck controller on a booted machine: the card's 9-pin port, the
// PCI video driver's deck-control methods and the simulated deck behind
// the RS-422 connector of a Gantrel-SDI (the model whose driver carries
// deck control).
#include <gtest/gtest.h>

#include <algorithm>

#include "hardware/decks/NinePinDeck.h"
#include "platform/win32/clock.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/pci/PCIVideoIsoc.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

class NeverCancel : public zarn::Sony9PinMaster::ExportToTapeClient {
 public:
  bool ShouldCancel() override { return false; }
};

class PCIDeckControlTest : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<PCIVideoServiceFactory>(); });
  }
  void TearDown() override {
    // The stream stops on the stepping clock.
    if (fIsoc.get()) RunStepping([&] { fIsoc.reset(); });
    PreferredDevice::SetFactoryMaker(nullptr);
    PCIVideoFixture::TearDown();
  }
  // The card's video runs (a capture nobody reads): its field ticks carry
  // the time requests sent at a frame edge.
  bool RunVideo() {
    OpenConfig();
    fIsoc = fService->CreateVideoIsoc(fConfig, 10);
    auto* isoc = dynamic_cast<PCIVideoIsoc*>(fIsoc.get());
    if (!isoc || !isoc->Claim()) return false;
    VideoMode* mode = isoc->GetCaptureMode();
    mode->SetFormat(VideoFormat(fConfig, FourCC("2vuy"), 0x004), 29.97);
    return mode->Start(0);
  }
  // A Gantrel-SDI with a deck parked at 01:00:00:00, its video running.
  void PlugDeckCard(std::shared_ptr<hardware::NinePinDeck>* deck) {
    PlugCard("2", "deck=9pin:01:00:00:00");
    *deck = fCard->Deck();
    ASSERT_TRUE(*deck);
    bool video = false;
    RunStepping([&] { video = RunVideo(); });
    ASSERT_TRUE(video);
  }
  VideoIsocPtr fIsoc;
  // Machine seconds of waiting on the work thread, the clock stepping
  // meanwhile.
  static void Wait(double seconds) { Sleep(static_cast<DWORD>(seconds * 1000)); }
};

// An export of 100 frames: the controller presets the in and out points
// and the preroll, cues the deck, has it edit, and the deck records that
// range; EndExport takes the deck out of the edit.
TEST_F(PCIDeckControlTest, AnExportToTapeHasTheDeckRecordTheRange) {
  std::shared_ptr<hardware::NinePinDeck> deck;
  ASSERT_NO_FATAL_FAILURE(PlugDeckCard(&deck));
  const uint32_t in = 90000 + 10 * 25;  // 01:00:10:00
  zarn::Sony9PinMaster master(uint64_t{1} << 2);
  UString status = u"not run";
  uint32_t exportState = 99;
  bool recorded = false;
  RunStepping([&] {
    if (!master.Open()) return;
    zarn::Sony9PinMaster::SetRateInfo(master.GetConfig(), 25, false);
    for (int i = 0; i < 100 && !master.HasRecentReply(); ++i) Wait(0.05);
    NeverCancel client;
    status = master.StartExportToTape(0, 125, in, 100, &client);
    if (!status.empty()) return;
    master.RunExportEdit(&client);
    exportState = master.GetExportStatus();
    for (int i = 0; i < 200 && !recorded; ++i) {
      Wait(0.05);
      recorded = !deck->Recorded(platform::Clock::Now()).empty();
    }
    master.EndExport();
    master.Close();
    // The last command is written to the card's serial line when EndExport
    // returns; the deck has it once the line has carried it.
    for (int i = 0; i < 100; ++i) {
      const std::vector<Bytes> seen = deck->Commands();
      if (!seen.empty() && seen.back() == Bytes{0x40, 0x40}) break;
      Wait(0.01);
    }
  });
  EXPECT_EQ(status, UString()) << "the export set-up ran";
  EXPECT_EQ(exportState, zarn::Sony9PinMaster::kExportRunning) << "the edit started in time";
  ASSERT_TRUE(recorded);
  const auto ranges = deck->Recorded(platform::Clock::Now());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].in, in);
  EXPECT_EQ(ranges[0].out, in + 100);
  EXPECT_EQ(deck->InPreset(), in);
  EXPECT_EQ(deck->OutPreset(), in + 100);
  EXPECT_EQ(deck->PrerollSeconds(), 5u);
  // The deck's commands without the controller's polls end with the
  // export's ending. A command the deck answered later than the
  // controller's 50 ms reply wait (a loaded machine) was sent again: a
  // repeat straight after itself is that resend, not a command of its own.
  std::vector<Bytes> commands;
  for (const Bytes& c : deck->Commands())
    if (c[0] != 0x61 && (commands.empty() || commands.back() != c)) commands.push_back(c);
  ASSERT_GE(commands.size(), 5u);
  const std::vector<Bytes> ending(commands.end() - 5, commands.end());
  EXPECT_EQ(ending, (std::vector<Bytes>{{0x20, 0x64}, {0x21, 0x13, 0x00}, {0x20, 0x04}, {0x41, 0x30, 0x00}, {0x40, 0x40}}));
  EXPECT_NE(std::find(commands.begin(), commands.end(), Bytes{0x20, 0x42}), commands.end()) << "AUTO EDIT";
  EXPECT_EQ(master.GetExportStatus(), zarn::Sony9PinMaster::kExportNone);
}

// Cueing on the deck's own timecode replies: the controller winds, jogs
// and stops at the frame asked for.
TEST_F(PCIDeckControlTest, GotoCuesTheDeckToTheFrame) {
  std::shared_ptr<hardware::NinePinDeck> deck;
  ASSERT_NO_FATAL_FAILURE(PlugDeckCard(&deck));
  zarn::Sony9PinMaster master(uint64_t{1} << 2);
  uint32_t reached = 0, state = 99;
  RunStepping([&] {
    if (!master.Open()) return;
    zarn::Sony9PinMaster::SetRateInfo(master.GetConfig(), 25, false);
    for (int i = 0; i < 100 && master.GetCurrentFrame() != 90000; ++i) Wait(0.05);
    master.Goto(90000 + 150);
    for (int i = 0; i < 600 && master.GetTransportState() == zarn::Sony9PinMaster::kCueing; ++i) Wait(0.05);
    state = master.GetTransportState();
    reached = deck->Frame(platform::Clock::Now());
    master.Close();
  });
  EXPECT_EQ(state, zarn::Sony9PinMaster::kIdle);
  EXPECT_NEAR(static_cast<double>(reached), 90150.0, 2.0);
  bool shuttled = false, jogged = false;
  for (const Bytes& c : deck->Commands()) {
    shuttled = shuttled || (c.size() == 3 && c[0] == 0x21 && c[1] == 0x13 && c[2] == 0x57);
    jogged = jogged || (c.size() == 3 && c[0] == 0x21 && (c[1] == 0x11 || c[1] == 0x21) && c[2] == 0x16);
  }
  EXPECT_TRUE(shuttled) << "150 frames at 25 count as 179: 0x57";
  EXPECT_TRUE(jogged) << "the last frames at jog speed";
}

}  // namespace
