// The iterator factory, the shared counters and the DVCProHD iterators.
#include "video/codec/MacroBlockIterator.h"

namespace {

// The counting of the HD and full-raster iterators, after each macroblock:
// five macroblocks a segment, five segments a superblock column step (a),
// `limit` macroblock numbers (s), two halves (b), then the next channel.
struct HDCounters {
  int32_t* channel;
  int32_t* a;
  int32_t* b;
  int32_t* c;
  int32_t* count;
  int32_t* s;
  int32_t* k;
};

void CountMacroblock(const HDCounters& n, int entries, int limit, bool wrapChannel) {
  *n.count = (*n.count + 1) % entries;
  if (++*n.k < 5) return;
  *n.k = 0;
  if (++*n.a == 5) {
    *n.a = 0;
    if (++*n.s == limit) {
      *n.s = 0;
      if (++*n.b == 2) {
        *n.b = 0;
        *n.channel = wrapChannel ? ((*n.channel + 1) & 3) : *n.channel + 1;
      }
    }
  }
  *n.c = *n.b + 2 * *n.a;
}

}  // namespace

MacroBlockIterator::~MacroBlockIterator() = default;

void MacroBlockIterator::Reset(int channel) {
  fChannel = channel;
  fA = fB = fC = fCount = fS = fK = 0;
}

void MacroBlockIterator::Put(MacroBlockPlacement* list, int index, int x, int y) {
  list[index].x = static_cast<int16_t>(x);
  list[index].y = static_cast<int16_t>(y);
  fLastX = x;
  fLastY = y;
}

std::unique_ptr<MacroBlockIterator> CreateMacroBlockIterator(int32_t codecType) {
  switch (codecType) {
    case 0: case 9: return std::make_unique<MacroBlockIterator720p>();
    case 1: return std::make_unique<MacroBlockIterator1080i50>();
    case 2: return std::make_unique<MacroBlockIterator1080i60>();
    case 3: return std::make_unique<MacroBlockIterator422>(10);
    case 4: return std::make_unique<MacroBlockIterator422>(12);
    case 5: return std::make_unique<MacroBlockIterator411>(10);
    case 6: return std::make_unique<MacroBlockIterator411>(12);
    case 7: return std::make_unique<MacroBlockIterator720FullRaster>();
    case 8: return std::make_unique<MacroBlockIterator1080FullRaster>();
    default: return nullptr;
  }
}

bool MacroBlockIteratorHD60Hz::NextSequence(MacroBlockPlacement* list) {
  const HDCounters counters{&fChannel, &fA, &fB, &fC, &fCount, &fS, &fK};
  for (int i = 0; i < 135; ++i) {
    int row = fB + 2 * ((kRowOfPosition[fK] / 2 + fA + 2 * fChannel) % 5);
    int x = 0, y = 0;
    Place(fChannel, row, kColumnOfPosition[fK], fS, &x, &y);
    Put(list, i, x, y);
    CountMacroblock(counters, 135, 27, true);
  }
  list[135] = list[134];
  return true;
}

void MacroBlockIterator1080i60::Place(int channel, int row, int column, int number, int* outX, int* outY) {
  const int chx = channel & 1;
  const int chy = (channel >> 1) & 1;
  int x = (2 * column + chx) * 9 + number % 9;
  const int v = 2 * (3 * row + number / 9);
  int y = v + chy;
  // Columns 80 to 89 do not exist: their macroblocks fill the rows the
  // superblocks leave free (0 to 3, 64 to 66 and the half-height row 67).
  if ((x & 0x50) == 0x50) {
    if ((v & ~7) == 0x38) {
      x = 2 * ((x & 0x0F) + 10 * ((v & 3) | chy));
      y = 67;
    } else if ((v & 0x20) == 0) {
      x = (x & 0x0F) + 10 * ((v & 0x1F) >> 2);
      y = y & 3;
    } else {
      x = (x & 0x0F) + 10 * (((v & 0x1F) | chy) / 3);
      y = 64 + (y & 0x1F) % 3;
    }
  } else {
    y += 4;
  }
  *outX = x;
  *outY = y;
}

void MacroBlockIterator720p::Place(int channel, int row, int column, int number, int* x, int* y) {
  const int x0 = 6 * (2 * column + (channel & 1));
  const int y0 = 9 * (row >> 1);
  if ((row & 1) == 0) {
    *x = x0 + number % 6;
    *y = y0 + number / 6;
  } else {
    const int t = number + 3;
    *x = x0 + t % 6;
    *y = y0 + t / 6 + 4;
  }
}

bool MacroBlockIterator1080i50::NextSequence(MacroBlockPlacement* list) {
  if (fC == 11) {
    const bool first = fChannel == 0;
    fC = 0;
    ++fChannel;
    if (!first) return false;
    // Row 0 and the half-height row 67, which the superblocks leave free.
    for (int segment = 0; segment < 27; ++segment) {
      for (int j = 0; j < 5; ++j) {
        const int n = fS + 27 * j;
        if (n < 90)
          Put(list, 5 * segment + j, n, 0);
        else
          Put(list, 5 * segment + j, 2 * n - 180, 67);
      }
      fS = (fS + 1) % 27;
    }
    list[135] = list[134];
    return true;
  }
  static constexpr int kColumn[5] = {36, 18, 54, 0, 72};
  static constexpr int kRowStep[5] = {2, 6, 8, 0, 4};
  for (int segment = 0; segment < 27; ++segment) {
    const int q = fS / 9;
    const int r = fS % 9;
    const int chx = fChannel & 1;
    const int chy = (fChannel >> 1) & 1;
    for (int j = 0; j < 5; ++j) {
      const int t = (fA + kRowStep[j] + 4 * fChannel) % 11;
      Put(list, 5 * segment + j, 9 * chx + kColumn[j] + r, chy + 6 * t + 1 + 2 * q);
    }
    if (++fA == 11) {
      fA = 0;
      fS = (fS + 1) % 27;
    }
  }
  list[135] = list[134];
  ++fC;
  return true;
}

bool MacroBlockIterator720FullRaster::NextSequence(MacroBlockPlacement* list) {
  static constexpr int8_t kFX[72] = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5,
                                     0, 1, 2, 6, 7, 6, 7, 6, 7, 6, 7, 6, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2,
                                     3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 7, 6, 7, 6, 7, 6, 7, 6, 7};
  static constexpr int8_t kFY[72] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3,
                                     4, 4, 4, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 6, 6, 6,
                                     6, 6, 6, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 4, 5, 5, 6, 6, 7, 7, 8, 8};
  const HDCounters counters{&fChannel, &fA, &fB, &fC, &fCount, &fS, &fK};
  for (int i = 0; i < 180; ++i) {
    const int row = fB + 2 * ((kRowOfPosition[fK] / 2 + fA + 2 * fChannel) % 5);
    const int f = (row & 1) == 0 ? fS : fS + 36;
    Put(list, i, 16 * kColumnOfPosition[fK] + 8 * (fChannel & 1) + kFX[f], 9 * (row >> 1) + kFY[f]);
    CountMacroblock(counters, 180, 36, true);
  }
  list[180] = list[179];
  return true;
}

bool MacroBlockIterator1080FullRaster::NextSequence(MacroBlockPlacement* list) {
  static constexpr int kTX[6] = {0, 1, 0, 1, 2, 2};
  static constexpr int kTY[6] = {0, 0, 1, 1, 0, 1};
  const HDCounters counters{&fChannel, &fA, &fB, &fC, &fCount, &fS, &fK};
  for (int i = 0; i < 135; ++i) {
    const int channel = fChannel >= 0 && fChannel < 6 ? fChannel : 0;
    const int row = fB + 2 * ((kRowOfPosition[fK] / 2 + fA + 2 * (fChannel & 3)) % 5);
    int x = 9 * (3 * kColumnOfPosition[fK] + kTX[channel]) + fS % 9;
    int y = kTY[channel] + 6 * row + 2 * (fS / 9);
    // Columns 120 to 134 do not exist: folded into rows 0 to 3, 64 to 66
    // and the half-height row 67.
    if (x < 120) {
      y += 4;
    } else if (y < 32) {
      x = x - 120 + 15 * (y >> 2);
      y = y & 3;
    } else if (y < 56) {
      x = x - 120 + 15 * ((y - 32) / 3);
      y = 64 + (y - 32) % 3;
    } else {
      x = 2 * (x + 15 * y) - 1920;
      y = 67;
    }
    Put(list, i, x, y);
    CountMacroblock(counters, 135, 27, false);
  }
  list[135] = list[134];
  return true;
}
