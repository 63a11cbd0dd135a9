// Video DMA programs on the booted card: the descriptor format the card's
// engine walks, the frame layouts of capture and playback, and the limits.
#include <thread>

#include "drivers/video/pci/PCIVideoAdapter.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/RasterGeometry.h"
#include "drivers/video/pci/tests/VideoSession.h"
#include "platform/bus/pci.h"

namespace {

constexpr int32_t kInvalidParameter = static_cast<int32_t>(0xC000000D);

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

class DmaTest : public VideoCardFixture {
 protected:
  pcivideo::PCIVideoDevice* fDevice = nullptr;
  // Made once the machine runs: the program's event is the machine's.
  std::unique_ptr<VideoSession> fSession;

  void Begin(uint32_t model = 1) {
    fDevice = BootCard(model);
    ASSERT_NE(fDevice, nullptr);
    fSession = std::make_unique<VideoSession>();
    ASSERT_TRUE(fSession->Open()) << fSession->failure;
  }
  void TearDown() override {
    RunWhile([&] { fSession.reset(); });
    VideoCardFixture::TearDown();
  }
  int32_t Stop() {
    int32_t status = 0;
    RunWhile([&] { status = fSession->Stop(); });
    return status;
  }
  int32_t Map(size_t length, bool capture) {
    int32_t status = 0;
    RunWhile([&] { status = fSession->Map(length, capture); });
    return status;
  }
  void Format(uint32_t word, uint32_t modes) {
    ASSERT_EQ(fSession->client.WriteKey(fSession->connection, 92, modes), 0);
    ASSERT_EQ(fSession->client.WriteKey(fSession->connection, 48, word), 0);
  }
  void ExpectCleanWalk() {
    EXPECT_EQ(fCard->BlockViolations(), 0u) << "no block crosses 4 KiB";
    EXPECT_EQ(fCard->FlagViolations(), 0u) << "0x2000 exactly on addresses at or above 4 GiB";
    EXPECT_EQ(fCard->AddressFaults(), 0u);
  }
};

TEST_F(DmaTest, Capture576iTenBitLaysTheFieldsOneAfterTheOther) {
  Begin();
  Format(0x2100, 0);  // 576i at 25 frames, capture, 10-bit
  const uint32_t d = 1920;
  ASSERT_EQ(Map(2 * d * 576, true), 0);
  uint32_t notReady = 7;
  ASSERT_EQ(fSession->Start(2, 1000, &notReady), 0);
  EXPECT_EQ(notReady, 0u);
  Run(90, 5);
  ASSERT_TRUE(Until([&] { return fCard->FramesMoved() >= 2; }));
  EXPECT_EQ(fCard->LineBytes(), d);
  EXPECT_GE(fSession->Counter(), 1u);
  for (uint32_t frame = 0; frame < 2; ++frame) {
    const uint8_t* base = fSession->buffer + frame * d * 576;
    EXPECT_EQ(U32(base + 4), 25u);
    EXPECT_EQ(U32(base + 287 * d + 4), 312u);
    EXPECT_EQ(U32(base + 288 * d + 4), 338u);
    EXPECT_EQ(U32(base + 575 * d + 4), 625u);
    EXPECT_EQ(base[575 * d + 100], static_cast<uint8_t>(625 + 100)) << "the line's own bytes";
  }
  ExpectCleanWalk();
  EXPECT_EQ(Stop(), 0);
  EXPECT_FALSE(fCard->VideoRunning());
}

TEST_F(DmaTest, Playback487EightBitTakesFieldOneFromEvenLines) {
  Begin();
  Format(0x40003000, 0x08);  // 486i at 29.97, playback, 8-bit
  const uint32_t d = 1440, height = 487;
  ASSERT_EQ(Map(2 * d * height, false), 0);
  for (uint32_t frame = 0; frame < 2; ++frame)
    for (uint32_t line = 0; line < height; ++line) {
      uint8_t* p = fSession->buffer + (frame * height + line) * d;
      std::memset(p, static_cast<int>(frame * 7 + line), d);
      const uint32_t tag = frame << 16 | line;
      std::memcpy(p, &tag, 4);
    }
  uint32_t notReady = 7;
  ASSERT_EQ(fSession->Start(2, 1000, &notReady), 0);
  // Five frame starts: the card's output runs two frames behind what it
  // reads.
  Run(230, 5);
  ASSERT_TRUE(Until([&] { return fCard->SinkFrames().size() >= 3; }));
  const auto frames = fCard->SinkFrames();
  for (size_t k = 0; k < 3; ++k) {
    const uint32_t frame = k % 2;
    ASSERT_EQ(frames[k].size(), size_t{d} * height);
    // Field 1: buffer lines 0, 2, 4 ... (244 lines), field 2: 1, 3, 5 ...
    std::vector<uint8_t> expected;
    for (uint32_t line = 0; line < height; line += 2)
      expected.insert(expected.end(), fSession->buffer + (frame * height + line) * d,
                      fSession->buffer + (frame * height + line + 1) * d);
    for (uint32_t line = 1; line < height; line += 2)
      expected.insert(expected.end(), fSession->buffer + (frame * height + line) * d,
                      fSession->buffer + (frame * height + line + 1) * d);
    EXPECT_TRUE(frames[k] == expected) << "frame " << k << " is exactly buffer frame " << frame;
  }
  ExpectCleanWalk();
}

TEST_F(DmaTest, BlocksOfThirtyOneAndOneLinearFrameOf1350Descriptors) {
  Begin();
  Format(0x3300, 0);  // 1080p at 29.97, capture, 10-bit: 5120-byte lines
  ASSERT_EQ(Map(5529600, true), 0);
  uint32_t notReady = 7;
  ASSERT_EQ(fSession->Start(1, 1000, &notReady), 0);
  EXPECT_EQ(fDevice->ProgramDescriptors(), 5400u);
  EXPECT_EQ(fDevice->ProgramBlocks(), 175u) << "31 data descriptors a block";
  for (auto [offset, length] : fDevice->ProgramPieces()) {
    ASSERT_LE(length, 1024u);
    ASSERT_LE(offset % 4096 + length, 4096u);
  }
  Run(70, 5);
  ASSERT_TRUE(Until([&] { return fCard->FramesMoved() >= 1; }));
  ExpectCleanWalk();
  ASSERT_EQ(Stop(), 0);
  // Linear playback of the same frame: 4096-byte descriptors.
  uint32_t outcome = 0;
  ASSERT_EQ(fSession->client.WriteKey(fSession->connection, 48, 0x40003300), 0);
  ASSERT_EQ(fSession->client.WriteKey(fSession->connection, 92, 2), 0);
  ASSERT_EQ(Map(5529600, false), 0);
  ASSERT_EQ(fSession->Start(1, 1000, &notReady), 0);
  EXPECT_EQ(fDevice->ProgramDescriptors(), 1350u);
  for (auto [offset, length] : fDevice->ProgramPieces()) ASSERT_EQ(length, 4096u);
  Run(140, 5);  // the first frame leaves at the third frame start
  ASSERT_TRUE(Until([&] { return !fCard->SinkFrames().empty(); }));
  EXPECT_EQ(fCard->SinkFrames().front().size(), 5529600u);
  ExpectCleanWalk();
  (void)outcome;
}

TEST_F(DmaTest, ProgramsAreRefusedBeyondSixteenFramesOrTheMappedBuffer) {
  Begin();
  Format(0x2100, 0);
  uint32_t notReady = 0;
  EXPECT_EQ(fSession->Start(1, 0, &notReady), static_cast<int32_t>(0xC00000BB)) << "no buffer mapped";
  ASSERT_EQ(Map(17 * 1920 * 576, true), 0);
  EXPECT_EQ(fSession->Start(17, 1000, &notReady), kInvalidParameter);
  ASSERT_EQ(Map(1920 * 576, true), 0);
  EXPECT_EQ(fSession->Start(2, 1000, &notReady), static_cast<int32_t>(0xC0000023)) << "two frames need two frames' bytes";
  EXPECT_FALSE(fCard->VideoRunning());
}

TEST_F(DmaTest, ShortMapRegistersFailTheFirstDescriptor) {
  fDevice = BootCard();
  ASSERT_NE(fDevice, nullptr);
  // The data adapter is made at the first program.
  platform::bus::SetMapRegisterLimit(8);
  fSession = std::make_unique<VideoSession>();
  ASSERT_TRUE(fSession->Open()) << fSession->failure;
  Format(0x2100, 0);
  ASSERT_EQ(Map(1920 * 576, true), 0);
  uint32_t notReady = 0;
  EXPECT_EQ(fSession->Start(1, 1000, &notReady), static_cast<int32_t>(0xC00002C5));
  platform::bus::SetMapRegisterLimit(0);
  EXPECT_FALSE(fCard->VideoRunning());
}

TEST(RasterGeometryTest, LinesOfTheStandards) {
  struct Case {
    uint32_t row, lines1, lines2;
    const char* standard;
  };
  // SMPTE 274M (1080: 540 + 540 interlaced, 1080 progressive), SMPTE 296M
  // (720 progressive), BT.656 (625 lines: 288 + 288; 525 lines: 244 + 243).
  for (Case c : {Case{0, 244, 243, "525"}, Case{1, 288, 288, "625"}, Case{2, 720, 0, "296M"},
                 Case{3, 1080, 0, "274M p"}, Case{4, 540, 540, "274M i"}, Case{5, 540, 540, "274M psf"},
                 Case{9, 288, 288, "625 + 1"}}) {
    const pcivideo::RasterGeometry& g = pcivideo::RasterGeometry::Row(c.row);
    EXPECT_EQ(g.field1Last - g.field1First + 1, c.lines1) << c.standard;
    if (c.lines2) {
      EXPECT_EQ(g.field2Last - g.field2First + 1, c.lines2) << c.standard;
    }
    EXPECT_EQ(g.Interlaced(), c.lines2 != 0) << c.standard;
    if (c.row != 9) {
      EXPECT_EQ(c.lines1 + c.lines2, g.height) << c.standard;
    }
  }
  // 274M's second field starts 563 lines after the first; BT.656's 625-line
  // second field 313 lines after.
  EXPECT_EQ(pcivideo::RasterGeometry::Row(4).field2First - pcivideo::RasterGeometry::Row(4).field1First, 563u);
  EXPECT_EQ(pcivideo::RasterGeometry::Row(1).field2First - pcivideo::RasterGeometry::Row(1).field1First, 313u);
  // Capture of 486 lines chooses its row by the standard code.
  EXPECT_EQ(pcivideo::RasterGeometry::RowFor(0x3, 0, false), 7u);
  EXPECT_EQ(pcivideo::RasterGeometry::RowFor(0x4, 0, false), 8u);
  EXPECT_EQ(pcivideo::RasterGeometry::RowFor(0x0, 0, false), 6u);
  EXPECT_EQ(pcivideo::RasterGeometry::RowFor(0x0, 0, true), 0u);
  EXPECT_EQ(pcivideo::RasterGeometry::RowFor(0x100, 8, true), 9u);
  const auto g = pcivideo::RasterGeometry::ForFormat(0x40000000, 0, true);
  EXPECT_EQ(g.field1First, 17u);
  EXPECT_EQ(g.field1Last, 260u);
}

}  // namespace
