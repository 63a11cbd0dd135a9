// Macroblock iterators: where the five macroblocks of each video segment
// of a DIF sequence lie in the picture. A segment gathers macroblocks from
// far-apart places so that damage to one segment is spread thin. One
// iterator per codec type (CreateMacroBlockIterator); the decoder and the
// encoders reset it at the start of each channel and ask it before each DIF
// sequence, its counters running on through the channel.
//
// Units: x in macroblock widths of the type's store and y in macroblock
// heights (HD and full raster 16 x 16; 4:2:2 16 x 8; 4:1:1 32 x 8, whose
// rightmost column x = 22 holds 16 x 16 macroblocks, y still in 8-line
// units). In the 1080-line types y = 67 is the half-height bottom row: a
// macroblock there puts its lower eight lines to the right of its upper
// eight, so it covers columns x and x + 1 of that row.
#pragma once

#include <cstdint>
#include <memory>

struct MacroBlockPlacement {
  int16_t x;
  int16_t y;
};

class MacroBlockIterator {
 public:
  // 180 placements of a type-7 sequence and the spare entry after the last.
  static constexpr int kMaxPlacements = 181;

  virtual ~MacroBlockIterator();
  // Fills `list` with the placements of the next DIF sequence in segment
  // order (segment 0's five macroblocks first; the last pair written once
  // more after the last entry) and answers true; answers false for an empty
  // sequence and leaves the list untouched.
  virtual bool NextSequence(MacroBlockPlacement* list) = 0;
  // Before the first sequence of each channel.
  void Reset(int channel);

 protected:
  // Position k of a macroblock in its segment selects a superblock column
  // A(k) and a superblock row offset B(k).
  static constexpr int kColumnOfPosition[5] = {2, 1, 3, 0, 4};
  static constexpr int kRowOfPosition[5] = {2, 6, 8, 0, 4};

  void Put(MacroBlockPlacement* list, int index, int x, int y);
  // The SD counting after each macroblock: five a segment, 27 segments a
  // sequence, `sequences` sequences a channel.
  void CountSD(int sequences);
  // The SD NextSequence: 135 placements, one Advance each.
  template <class Iterator>
  static bool NextSequenceSD(Iterator& iterator, MacroBlockPlacement* list);

  int32_t fChannel = 0;
  int32_t fA = 0;
  int32_t fB = 0;
  int32_t fC = 0;
  int32_t fCount = 0;
  int32_t fS = 0;
  int32_t fK = 0;
  int32_t fLastX = 0;
  int32_t fLastY = 0;
};

// Codec types 0 to 9; none for any other value.
std::unique_ptr<MacroBlockIterator> CreateMacroBlockIterator(int32_t codecType);

// The DVCProHD 59.94 Hz iterators: the counters run per macroblock and a
// type's Place maps (channel, superblock row and column, macroblock number)
// to the picture.
class MacroBlockIteratorHD60Hz : public MacroBlockIterator {
 public:
  bool NextSequence(MacroBlockPlacement* list) override;
  virtual void Place(int channel, int row, int column, int number, int* x, int* y) = 0;
};

// Type 2: 80 columns, rows 0 to 67.
class MacroBlockIterator1080i60 : public MacroBlockIteratorHD60Hz {
 public:
  void Place(int channel, int row, int column, int number, int* x, int* y) override;
};

// Types 0 and 9: 60 columns, 45 rows.
class MacroBlockIterator720p : public MacroBlockIteratorHD60Hz {
 public:
  void Place(int channel, int row, int column, int number, int* x, int* y) override;
};

// Type 1: 90 columns, rows 0 to 67; the twelfth sequence of channel 0
// places row 0 and the half-height row 67, the other channels' twelfth
// sequences are empty.
class MacroBlockIterator1080i50 : public MacroBlockIterator {
 public:
  bool NextSequence(MacroBlockPlacement* list) override;
};

// Types 5 and 6 (4:1:1): 23 columns of 32 pixels, the last of 16 x 16
// macroblocks. Advance places one macroblock and moves the counters (c
// counts the channel's DIF sequences).
class MacroBlockIterator411 : public MacroBlockIterator {
 public:
  explicit MacroBlockIterator411(int sequences) : fSequences(sequences) {}
  bool NextSequence(MacroBlockPlacement* list) override;
  virtual void Advance(int* x, int* y);

 private:
  int32_t fSequences;
};

// Types 3 and 4 (4:2:2): 45 columns of 16 pixels, rows of 8 lines.
class MacroBlockIterator422 : public MacroBlockIterator {
 public:
  explicit MacroBlockIterator422(int sequences) : fSequences(sequences) {}
  bool NextSequence(MacroBlockPlacement* list) override;
  virtual void Advance(int* x, int* y);

 private:
  int32_t fSequences;
};

// Type 7: 80 columns, 45 rows, 36 segments a sequence.
class MacroBlockIterator720FullRaster : public MacroBlockIterator {
 public:
  bool NextSequence(MacroBlockPlacement* list) override;
};

// Type 8: 120 columns, rows 0 to 67, channels 0 to 5.
class MacroBlockIterator1080FullRaster : public MacroBlockIterator {
 public:
  bool NextSequence(MacroBlockPlacement* list) override;
};

template <class Iterator>
bool MacroBlockIterator::NextSequenceSD(Iterator& iterator, MacroBlockPlacement* list) {
  for (int i = 0; i < 135; ++i) {
    int x = 0, y = 0;
    iterator.Advance(&x, &y);
    iterator.Put(list, i, x, y);
  }
  list[135] = list[134];
  return true;
}
