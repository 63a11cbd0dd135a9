// Frame formats, iterators and parallel work together, as the decoder and
// the encoders use them: a frame's channels run through RunChannels, each
// thread walking its channel with its own iterator and writing its
// macroblocks into a shared picture grid.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/win32/sysinfo.h"
#include "video/codec/ChannelProcessor.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/DVFormats.h"

namespace {

// Marks each placement of a frame in a grid of macroblock cells (row 67's
// half-height macroblocks take two cells) and counts the segment bytes it
// was handed.
class GridWalker : public ChannelProcessor {
 public:
  class WalkState : public State {
   public:
    explicit WalkState(DVCodecType type) : fIterator(CreateMacroBlockIterator(type)) {}
    std::unique_ptr<MacroBlockIterator> fIterator;
  };

  GridWalker(DVCodecType type, std::vector<uint8_t>& frame, int columns, int rows)
      : fType(type), fFrame(frame), fColumns(columns), fCells(static_cast<size_t>(columns * rows)) {}

  std::unique_ptr<State> CreateState() override { return std::make_unique<WalkState>(fType); }

  void ProcessChannel(State* state, int channel) override {
    auto* walk = static_cast<WalkState*>(state);
    DVFormats::ForEachSegment(fType, fFrame.data(), fFrame.size(), channel, *walk->fIterator,
                              [&](uint8_t* segment, const MacroBlockPlacement* five) {
                                // The encoders write their segments: mark the first byte.
                                segment[0] = static_cast<uint8_t>(channel + 1);
                                for (int k = 0; k < 5; ++k) {
                                  Mark(five[k].x, five[k].y);
                                  if (five[k].y == 67) Mark(five[k].x + 1, 67);
                                }
                              });
  }

  void Mark(int x, int y) { fCells[static_cast<size_t>(y * fColumns + x)].fetch_add(1); }

  DVCodecType fType;
  std::vector<uint8_t>& fFrame;
  int fColumns;
  std::vector<std::atomic<int>> fCells;
};

}  // namespace

TEST(FrameWalk, ChannelsOnThePoolCoverThePictureOnce) {
  const int machine = CodecCpu::ProcessorCount();
  struct Case {
    DVCodecType type;
    size_t frameBytes;
    int columns, rows;
  };
  for (Case c : {Case{1, 576000, 90, 68}, Case{2, 480000, 80, 68}, Case{8, 842400, 120, 68}, Case{3, 240000, 45, 60}}) {
    SCOPED_TRACE(c.type);
    for (int processors : {1, 2, 6}) {
      CodecCpu::SetProcessorCount(processors);
      std::vector<uint8_t> frame(c.frameBytes, 0);
      GridWalker walker(c.type, frame, c.columns, c.rows);
      walker.RunChannels(DVFormats::ChannelsPerFrame(c.type));
      for (size_t i = 0; i < walker.fCells.size(); ++i) ASSERT_EQ(walker.fCells[i].load(), 1) << "cell " << i;
      // Every segment of every channel was handed over once, in its channel.
      const int segmentBytes = DVFormats::SegmentBytes(c.type, c.frameBytes);
      for (int channel = 0; channel < DVFormats::ChannelsPerFrame(c.type); ++channel) {
        const size_t start = DVFormats::ChannelOffset(c.type, channel, segmentBytes);
        EXPECT_EQ(frame[start + (DVFormats::IsFullRaster(c.type) ? 0 : 560)], channel + 1);
      }
    }
  }
  CodecCpu::SetProcessorCount(machine);
}

TEST(CodecCpu, KeepsItsOwnProcessorCount) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int machine = CodecCpu::ProcessorCount();
  EXPECT_EQ(machine, static_cast<int>(info.dwNumberOfProcessors));
  CodecCpu::SetProcessorCount(3);
  EXPECT_EQ(CodecCpu::ProcessorCount(), 3);
  GetSystemInfo(&info);
  EXPECT_EQ(static_cast<int>(info.dwNumberOfProcessors), machine);
  CodecCpu::SetProcessorCount(0);
  EXPECT_EQ(CodecCpu::ProcessorCount(), 1);
  CodecCpu::SetProcessorCount(machine);
}
