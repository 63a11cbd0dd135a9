// The frame layout of the codec types: channels, sequences, segments, the
// channel numbers of the 720-line types and the scan orders.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "video/codec/DVFormats.h"

TEST(DVFormats, TypeTable) {
  struct Row {
    DVCodecType type;
    int channels, decoded, buffered, segments, width, lines;
    bool hd;
    size_t frameBytes;
  };
  const Row kRows[] = {
      {0, 2, 10, 10, 27, 960, 720, true, 240000},    {1, 4, 12, 12, 27, 1440, 1080, true, 576000},
      {2, 4, 10, 10, 27, 1280, 1080, true, 480000},  {3, 2, 10, 10, 27, 720, 480, false, 240000},
      {4, 2, 12, 12, 27, 720, 576, false, 288000},   {5, 1, 10, 10, 27, 720, 480, false, 120000},
      {6, 1, 12, 12, 27, 720, 576, false, 144000},   {7, 2, 10, 10, 36, 1280, 720, true, 0},
      {8, 6, 10, 10, 27, 1920, 1080, true, 0},       {9, 2, 10, 12, 27, 960, 720, true, 288000},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.type);
    EXPECT_EQ(DVFormats::ChannelsPerFrame(r.type), r.channels);
    EXPECT_EQ(DVFormats::DecodedSequences(r.type), r.decoded);
    EXPECT_EQ(DVFormats::BufferSequences(r.type), r.buffered);
    EXPECT_EQ(DVFormats::SegmentsPerSequence(r.type), r.segments);
    EXPECT_EQ(kDVPictureSizes[r.type].width, r.width);
    EXPECT_EQ(kDVPictureSizes[r.type].lines, r.lines);
    EXPECT_EQ(DVFormats::IsHD(r.type), r.hd);
    EXPECT_EQ(DVFormats::StandardFrameBytes(r.type), r.frameBytes);
  }
  EXPECT_EQ(kDVPictureSizes[10].width, 0);
  EXPECT_EQ(kDVPictureSizes[10].lines, 0);
  for (int other : {-1, 10, 99}) {
    EXPECT_EQ(DVFormats::ChannelsPerFrame(other), 1) << other;
    EXPECT_FALSE(DVFormats::IsHD(other));
  }
  EXPECT_TRUE(DVFormats::Is411(5));
  EXPECT_TRUE(DVFormats::Is411(6));
  EXPECT_FALSE(DVFormats::Is411(3));
}

TEST(DVFormats, ScanOrders) {
  // The zig-zag walked diagonal by diagonal, alternating direction.
  std::vector<int> zigzag;
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i <= d; ++i) {
      int row = (d % 2 == 0) ? d - i : i;
      int column = d - row;
      if (row < 8 && column < 8) zigzag.push_back(8 * row + column);
    }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(kScan88[i], zigzag[static_cast<size_t>(i)]) << i;
  const int start88[] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(kScan88[i], start88[i]);
  EXPECT_EQ(kScan88[61], 55);
  EXPECT_EQ(kScan88[62], 62);
  EXPECT_EQ(kScan88[63], 63);

  const int start248[] = {0, 32, 1, 33, 8, 40, 2, 34, 9, 41, 16, 48};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(kScan248[i], start248[i]);
  EXPECT_EQ(kScan248[62], 31);
  EXPECT_EQ(kScan248[63], 63);
  std::set<int> seen;
  for (int i = 0; i < 32; ++i) {
    EXPECT_LT(kScan248[2 * i], 32);
    EXPECT_EQ(kScan248[2 * i + 1], kScan248[2 * i] + 32);
    seen.insert(kScan248[2 * i]);
    seen.insert(kScan248[2 * i + 1]);
  }
  EXPECT_EQ(seen.size(), 64u);
}

namespace {

struct Visit {
  size_t offset;
  MacroBlockPlacement first;
};

std::vector<Visit> Walk(DVCodecType type, const std::vector<uint8_t>& frame, int index) {
  auto iterator = CreateMacroBlockIterator(type);
  std::vector<Visit> visits;
  DVFormats::ForEachSegment(type, frame.data(), frame.size(), index, *iterator,
                            [&](const uint8_t* segment, const MacroBlockPlacement* five) {
                              visits.push_back({static_cast<size_t>(segment - frame.data()), five[0]});
                            });
  return visits;
}

}  // namespace

TEST(DVFormats, Type9ChannelsSkipTheirLastTwoSequences) {
  std::vector<uint8_t> frame(288000, 0);
  for (int channel = 0; channel < 2; ++channel) {
    size_t start = DVFormats::ChannelOffset(9, channel, 400);
    EXPECT_EQ(start, 144000u * channel);
    frame[start + 1] = channel == 0 ? 0x04 : 0x0C;  // FSP = 1; FSC = channel
    std::vector<Visit> visits = Walk(9, frame, channel);
    ASSERT_EQ(visits.size(), 270u);
    // Sequence 0: header blocks, then per group an audio block and three segments.
    EXPECT_EQ(visits[0].offset, start + 480 + 80);
    EXPECT_EQ(visits[1].offset, start + 480 + 80 + 400);
    EXPECT_EQ(visits[3].offset, start + 480 + 80 + 1200 + 80);
    EXPECT_EQ(visits[27].offset, start + 12000 + 560);
    for (const Visit& v : visits) {
      EXPECT_GE(v.offset, start);
      EXPECT_LT(v.offset, start + 10 * 12000) << "sequences 10 and 11 are passed over";
    }
  }
}

TEST(DVFormats, Type0ChannelNumberComesFromTheDifBlockId) {
  std::vector<uint8_t> frame(240000, 0);
  frame[1] = 0x0C;  // FSC = 1, FSP = 1: channel 1, though first in the buffer
  EXPECT_EQ(DVFormats::PlacementChannel(0, frame.data(), 0), 1);
  std::vector<Visit> visits = Walk(0, frame, 0);
  auto reference = CreateMacroBlockIterator(0);
  reference->Reset(1);
  MacroBlockPlacement list[MacroBlockIterator::kMaxPlacements];
  ASSERT_TRUE(reference->NextSequence(list));
  ASSERT_EQ(visits.size(), 270u);
  for (int segment = 0; segment < 27; ++segment) {
    EXPECT_EQ(visits[static_cast<size_t>(segment)].first.x, list[5 * segment].x);
    EXPECT_EQ(visits[static_cast<size_t>(segment)].first.y, list[5 * segment].y);
  }
  const struct {
    uint8_t id;
    int channel;
  } kIds[] = {{0x04, 0}, {0x0C, 1}, {0x00, 2}, {0x08, 3}};
  for (auto c : kIds) {
    frame[1] = c.id;
    EXPECT_EQ(DVFormats::PlacementChannel(0, frame.data(), 0), c.channel);
    EXPECT_EQ(DVFormats::PlacementChannel(2, frame.data(), 1), 1);  // other types: the index
  }
}

// Both channels of a malformed frame name one channel number: the second
// takes the number of its other FSC, and the two walks place disjoint
// macroblocks (they run on two threads at once).
TEST(DVFormats, TwoChannelsOfOneFSCPlaceDisjointMacroblocks) {
  for (DVCodecType type : {0, 9}) {
    SCOPED_TRACE(type);
    const size_t bytes = DVFormats::StandardFrameBytes(type);
    std::vector<uint8_t> frame(bytes, 0);
    uint8_t* second = frame.data() + DVFormats::ChannelOffset(type, 1, DVFormats::kSegmentBytes);
    const struct {
      uint8_t first, second;
      int firstChannel, secondChannel;
    } cases[] = {{0x04, 0x0C, 0, 1}, {0x0C, 0x04, 1, 0}, {0x00, 0x08, 2, 3},   // well formed
                 {0x04, 0x04, 0, 1}, {0x0C, 0x0C, 1, 0}, {0x00, 0x00, 2, 3}, {0x08, 0x08, 3, 2},
                 // one FSC, numbers apart by FSP alone
                 {0x04, 0x00, 0, 3}, {0x0C, 0x08, 1, 2}, {0x00, 0x04, 2, 1}, {0x08, 0x0C, 3, 0}};
    for (const auto& c : cases) {
      frame[1] = c.first;
      second[1] = c.second;
      EXPECT_EQ(DVFormats::PlacementChannel(type, frame.data(), 0), c.firstChannel);
      EXPECT_EQ(DVFormats::PlacementChannel(type, second, 1), c.secondChannel);
      std::set<std::pair<int, int>> placed;
      size_t again = 0, all = 0;
      for (int index = 0; index < 2; ++index) {
        auto iterator = CreateMacroBlockIterator(type);
        DVFormats::ForEachSegment(type, frame.data(), frame.size(), index, *iterator,
                                  [&](const uint8_t*, const MacroBlockPlacement* five) {
                                    for (int m = 0; m < 5; ++m, ++all) again += !placed.insert({five[m].x, five[m].y}).second;
                                  });
      }
      EXPECT_EQ(all, 2u * 10 * 27 * 5);
      EXPECT_EQ(again, 0u) << "ids " << int(c.first) << "/" << int(c.second) << ": macroblocks placed twice";
    }
  }
}

TEST(DVFormats, FullRasterSegmentsFollowTheFrameSize) {
  EXPECT_EQ(DVFormats::SegmentBytes(8, 648000), 400);
  EXPECT_EQ(DVFormats::SegmentBytes(8, 842400), 520);
  EXPECT_EQ(DVFormats::SegmentBytes(7, 408960), 568);
  EXPECT_EQ(DVFormats::SegmentBytes(3, 842400), 400);
  std::vector<uint8_t> frame(842400, 0);
  for (int channel = 0; channel < 6; ++channel) {
    std::vector<Visit> visits = Walk(8, frame, channel);
    ASSERT_EQ(visits.size(), 270u);
    for (size_t i = 0; i < visits.size(); ++i) EXPECT_EQ(visits[i].offset, (channel * 270 + i) * 520u);
  }
  std::vector<uint8_t> type7(408960, 0);
  std::vector<Visit> visits = Walk(7, type7, 1);
  ASSERT_EQ(visits.size(), 360u);
  EXPECT_EQ(visits.front().offset, 360u * 568);
  EXPECT_EQ(visits.back().offset, 719u * 568);
}
