// The card's rasters: per row the active size, the card lines of both
// fields, where each field's first line sits in a frame, and the line
// offsets of capture and playback.
#pragma once

#include <cstdint>

namespace pcivideo {

struct RasterGeometry {
  uint32_t width;
  uint32_t height;
  uint32_t field1First, field1Last;
  uint32_t field2First, field2Last;
  uint32_t field1Position, field2Position;
  int32_t captureOffset;
  int32_t playbackOffset;

  bool Interlaced() const { return field2First < field2Last; }
  // The row for the format word, with the direction's offset applied to
  // the four line numbers.
  static RasterGeometry ForFormat(uint32_t formatWord, uint32_t key772, bool playback);
  static const RasterGeometry& Row(uint32_t row);
  static uint32_t RowFor(uint32_t formatWord, uint32_t key772, bool playback);
};

// The frame period in nanoseconds of the format word's rate code.
uint32_t FramePeriodNs(uint32_t formatWord);

}  // namespace pcivideo
