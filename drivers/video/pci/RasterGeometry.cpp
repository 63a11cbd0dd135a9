#include "drivers/video/pci/RasterGeometry.h"

namespace pcivideo {

namespace {

constexpr RasterGeometry kRows[10] = {
    {720, 487, 20, 263, 283, 525, 0, 1, 0, -3},  {720, 576, 23, 310, 336, 623, 0, 1, 2, 0},
    {1280, 720, 26, 745, 0, 0, 0, 0, 5, 0},      {1920, 1080, 42, 1121, 0, 0, 0, 0, 4, 4},
    {1920, 1080, 21, 560, 584, 1123, 0, 1, 2, 0}, {1920, 1080, 21, 560, 584, 1123, 0, 1, 2, 2},
    {720, 487, 21, 263, 283, 525, 2, 1, 0, -3},  {720, 487, 23, 262, 286, 525, 4, 5, 0, -3},
    {720, 487, 23, 262, 286, 525, 6, 7, 0, -3},  {720, 577, 23, 310, 336, 623, 1, 2, 2, 0},
};

constexpr uint32_t kFramePeriods[8] = {41708375, 41666666, 40000000, 33366700,
                                       33333333, 20000000, 16683350, 16666666};

uint32_t Shift(uint32_t line, int32_t offset) { return static_cast<uint32_t>(static_cast<int32_t>(line) + offset); }

}  // namespace

const RasterGeometry& RasterGeometry::Row(uint32_t row) { return kRows[row < 10 ? row : 0]; }

uint32_t RasterGeometry::RowFor(uint32_t formatWord, uint32_t key772, bool playback) {
  const uint32_t code = (formatWord >> 8) & 0xF;
  if (code == 0 && !playback) {
    const uint32_t standard = formatWord & 0xF;
    return standard == 3 ? 7 : standard == 4 ? 8 : 6;
  }
  if (code == 1 && (key772 & 8)) return 9;
  return code <= 5 ? code : 0;
}

RasterGeometry RasterGeometry::ForFormat(uint32_t formatWord, uint32_t key772, bool playback) {
  RasterGeometry g = Row(RowFor(formatWord, key772, playback));
  const int32_t offset = playback ? g.playbackOffset : g.captureOffset;
  g.field1First = Shift(g.field1First, offset);
  g.field1Last = Shift(g.field1Last, offset);
  g.field2First = Shift(g.field2First, offset);
  g.field2Last = Shift(g.field2Last, offset);
  return g;
}

uint32_t FramePeriodNs(uint32_t formatWord) { return kFramePeriods[(formatWord >> 12) & 7]; }

}  // namespace pcivideo
