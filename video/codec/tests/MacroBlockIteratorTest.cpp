// Placement of the macroblocks of every codec type: one frame's placements
// cover the type's macroblock grid exactly once, and the cases the formats
// fix land where they must.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "video/codec/DVFormats.h"
#include "video/codec/MacroBlockIterator.h"

namespace {

struct Grid {
  DVCodecType type;
  int columns;
  int rows;  // in the iterator's y units, the half-height row 67 included
};

const Grid kGrids[] = {
    {0, 60, 45}, {1, 90, 68}, {2, 80, 68}, {3, 45, 60}, {4, 45, 72},
    {5, 23, 60}, {6, 23, 72}, {7, 80, 45}, {8, 120, 68}, {9, 60, 45},
};

// The cells a placement covers: a half-height row-67 macroblock its own and
// the next column; a 16 x 16 right-edge 4:1:1 macroblock two 8-line rows.
std::vector<std::pair<int, int>> Cells(DVCodecType type, MacroBlockPlacement p) {
  if ((type == 1 || type == 2 || type == 8) && p.y == 67) return {{p.x, 67}, {p.x + 1, 67}};
  if (DVFormats::Is411(type) && p.x == 22) return {{22, p.y}, {22, p.y + 1}};
  return {{p.x, p.y}};
}

// The placement channels of one frame: types 0 and 9 carry their numbers in
// the DIF block IDs, so a frame is channels 0 and 1 or 2 and 3.
std::vector<std::vector<int>> FramesOf(DVCodecType type) {
  if (type == 0 || type == 9) return {{0, 1}, {2, 3}};
  std::vector<int> channels;
  for (int c = 0; c < DVFormats::ChannelsPerFrame(type); ++c) channels.push_back(c);
  return {channels};
}

}  // namespace

TEST(MacroBlockIterator, EveryFrameCoversItsGridExactlyOnce) {
  for (const Grid& grid : kGrids) {
    for (const std::vector<int>& frame : FramesOf(grid.type)) {
      SCOPED_TRACE(testing::Message() << "type " << grid.type << " first channel " << frame[0]);
      std::vector<int> hits(static_cast<size_t>(grid.columns * grid.rows), 0);
      auto iterator = CreateMacroBlockIterator(grid.type);
      ASSERT_TRUE(iterator);
      const int perSequence = DVFormats::PlacementsPerSequence(grid.type);
      int outside = 0;
      for (int channel : frame) {
        iterator->Reset(channel);
        for (int s = 0; s < DVFormats::DecodedSequences(grid.type); ++s) {
          MacroBlockPlacement list[MacroBlockIterator::kMaxPlacements] = {};
          if (!iterator->NextSequence(list)) continue;
          EXPECT_EQ(list[perSequence].x, list[perSequence - 1].x);
          EXPECT_EQ(list[perSequence].y, list[perSequence - 1].y);
          for (int i = 0; i < perSequence; ++i)
            for (auto [x, y] : Cells(grid.type, list[i])) {
              if (x < 0 || y < 0 || x >= grid.columns || y >= grid.rows) {
                ++outside;
                continue;
              }
              ++hits[static_cast<size_t>(y * grid.columns + x)];
            }
        }
      }
      EXPECT_EQ(outside, 0);
      int missed = 0, twice = 0;
      for (int h : hits) {
        missed += h == 0;
        twice += h > 1;
      }
      EXPECT_EQ(missed, 0);
      EXPECT_EQ(twice, 0);
    }
  }
}

TEST(MacroBlockIterator, FactoryAnswersNoneOutsideTheTypes) {
  for (int type : {-1, 10, 11, 0x7FFFFFFF}) EXPECT_FALSE(CreateMacroBlockIterator(type)) << type;
  for (int type = 0; type < kDVCodecTypeCount; ++type) EXPECT_TRUE(CreateMacroBlockIterator(type)) << type;
}

TEST(MacroBlockIterator, FirstSegmentOfDv525SpreadsOverTheSuperblocks) {
  auto iterator = CreateMacroBlockIterator(5);
  iterator->Reset(0);
  MacroBlockPlacement list[MacroBlockIterator::kMaxPlacements];
  ASSERT_TRUE(iterator->NextSequence(list));
  const int kColumnStart[5] = {0, 4, 9, 13, 18};
  const int expectedColumn[5] = {2, 1, 3, 0, 4};
  const int expectedRow[5] = {2, 6, 8, 0, 4};
  for (int k = 0; k < 5; ++k) {
    int column = 0;
    while (column < 4 && list[k].x >= kColumnStart[column + 1]) ++column;
    EXPECT_EQ(column, expectedColumn[k]) << k;
    EXPECT_EQ(list[k].y / 6, expectedRow[k]) << k;
  }
}

TEST(MacroBlockIterator, Type1TwelfthSequences) {
  auto iterator = CreateMacroBlockIterator(1);
  for (int channel = 0; channel < 4; ++channel) {
    iterator->Reset(channel);
    MacroBlockPlacement list[MacroBlockIterator::kMaxPlacements];
    for (int s = 0; s < 11; ++s) {
      ASSERT_TRUE(iterator->NextSequence(list));
      for (int i = 0; i < 135; ++i) EXPECT_TRUE(list[i].y >= 1 && list[i].y <= 66);
    }
    MacroBlockPlacement twelfth[MacroBlockIterator::kMaxPlacements];
    for (auto& p : twelfth) p = {-7, -7};
    bool answer = iterator->NextSequence(twelfth);
    if (channel != 0) {
      EXPECT_FALSE(answer) << channel;
      EXPECT_EQ(twelfth[0].x, -7);  // the list is left alone
      continue;
    }
    ASSERT_TRUE(answer);
    std::set<int> row0, row67;
    for (int i = 0; i < 135; ++i) {
      if (twelfth[i].y == 0) row0.insert(twelfth[i].x);
      else if (twelfth[i].y == 67) row67.insert(twelfth[i].x);
      else ADD_FAILURE() << "row " << twelfth[i].y;
    }
    EXPECT_EQ(row0.size(), 90u);
    EXPECT_EQ(row67.size(), 45u);
    for (int x : row67) EXPECT_EQ(x % 2, 0) << x;
    EXPECT_EQ(*row0.rbegin(), 89);
    EXPECT_EQ(*row67.rbegin(), 88);
  }
}

TEST(MacroBlockIterator, Type2FoldsColumnsPast79IntoTheFreeRows) {
  MacroBlockIterator1080i60 iterator;
  int folded = 0;
  for (int channel = 0; channel < 4; ++channel)
    for (int row = 0; row < 10; ++row)
      for (int column = 0; column < 5; ++column)
        for (int number = 0; number < 27; ++number) {
          int computed = (2 * column + (channel & 1)) * 9 + number % 9;
          int x = -1, y = -1;
          iterator.Place(channel, row, column, number, &x, &y);
          EXPECT_LT(x, 80);
          if (computed < 80) {
            EXPECT_EQ(x, computed);
            EXPECT_TRUE(y >= 4 && y < 64) << y;
            continue;
          }
          ++folded;
          EXPECT_TRUE(y <= 3 || (y >= 64 && y <= 67)) << "row " << y;
        }
  EXPECT_GT(folded, 0);
}

TEST(MacroBlockIterator, Type7SequencesListThe36SegmentsOfAFullRasterSequence) {
  auto iterator = CreateMacroBlockIterator(7);
  iterator->Reset(0);
  for (int s = 0; s < 10; ++s) {
    MacroBlockPlacement list[MacroBlockIterator::kMaxPlacements];
    for (auto& p : list) p = {-1, -1};
    ASSERT_TRUE(iterator->NextSequence(list));
    for (int i = 0; i < 180; ++i) ASSERT_GE(list[i].x, 0) << i;
    EXPECT_EQ(list[180].x, list[179].x);
    // The macroblock number runs on across sequences; it reaches its last
    // value (entries 35 and 71 of the column and row tables) in the last
    // segment of the fifth and of the tenth sequence.
    if (s == 4 || s == 9)
      for (int k = 0; k < 5; ++k) {
        MacroBlockPlacement p = list[175 + k];
        bool entry35 = p.x % 8 == 6 && p.y % 9 == 4;
        bool entry71 = p.x % 8 == 7 && p.y % 9 == 8;
        EXPECT_TRUE(entry35 || entry71) << "sequence " << s << " k " << k << " at " << p.x << "," << p.y;
      }
  }
}
