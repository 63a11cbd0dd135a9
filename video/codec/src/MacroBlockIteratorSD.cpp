// The SD iterators (4:1:1 and 4:2:2): one Advance per macroblock, c
// counting the DIF sequences of the channel.
#include "video/codec/MacroBlockIterator.h"

bool MacroBlockIterator411::NextSequence(MacroBlockPlacement* list) { return NextSequenceSD(*this, list); }
bool MacroBlockIterator422::NextSequence(MacroBlockPlacement* list) { return NextSequenceSD(*this, list); }

void MacroBlockIterator::CountSD(int sequences) {
  fCount = (fCount + 1) % 135;
  if (++fK < 5) return;
  fK = 0;
  if (++fS < 27) return;
  fS = 0;
  if (++fC == sequences) {
    fC = 0;
    fCount = 0;
  }
}

void MacroBlockIterator411::Advance(int* x, int* y) {
  // Superblock rows rise and fall through the six macroblock rows of a
  // superblock, the odd columns starting half-way.
  static constexpr int8_t kEven[27] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2};
  static constexpr int8_t kOdd[27] = {3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 1, 2, 3, 4, 5};
  static constexpr int kColumnStart[5] = {0, 4, 9, 13, 18};
  const int column = kColumnOfPosition[fK];
  const int d = (fC + kRowOfPosition[fK]) % fSequences;
  if ((column & 1) == 0) {
    *x = kColumnStart[column] + fS / 6;
    // The right-edge macroblocks are 16 x 16: two 8-line rows each.
    *y = (column == 4 && fS > 23) ? 2 * kEven[fS] + 6 * d : kEven[fS] + 6 * d;
  } else {
    *x = kColumnStart[column] + (fS + 3) / 6;
    *y = kOdd[fS] + 6 * d;
  }
  CountSD(fSequences);
}

void MacroBlockIterator422::Advance(int* x, int* y) {
  static constexpr int8_t kRowOfNumber[6] = {0, 1, 2, 2, 1, 0};
  const int column = kColumnOfPosition[fK];
  const int d = (fC + kRowOfPosition[fK]) % fSequences;
  *x = 9 * column + fS / 3;
  *y = 3 * (fChannel + 2 * d) + kRowOfNumber[fS % 6];
  CountSD(fSequences);
}
