#include "video/codec/DVFormats.h"

const DVPictureSize kDVPictureSizes[kDVCodecTypeCount + 1] = {
    {960, 720}, {1440, 1080}, {1280, 1080}, {720, 480}, {720, 576}, {720, 480},
    {720, 576}, {1280, 720}, {1920, 1080}, {960, 720}, {0, 0},
};

const int32_t kScan88[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Each position of the zig-zag over the upper four rows, followed by the
// same position four rows down (the difference field's coefficient).
const int32_t kScan248[64] = {
    0,  32, 1,  33, 8,  40, 2,  34, 9,  41, 16, 48, 24, 56, 17, 49, 10, 42, 3,  35, 4,  36,
    11, 43, 18, 50, 25, 57, 26, 58, 19, 51, 12, 44, 5,  37, 6,  38, 13, 45, 20, 52, 27, 59,
    28, 60, 21, 53, 14, 46, 7,  39, 15, 47, 22, 54, 29, 61, 30, 62, 23, 55, 31, 63,
};

int DVFormats::ChannelsPerFrame(DVCodecType type) {
  switch (type) {
    case 0: case 3: case 4: case 7: case 9: return 2;
    case 1: case 2: return 4;
    case 8: return 6;
    default: return 1;
  }
}

int DVFormats::DecodedSequences(DVCodecType type) {
  switch (type) {
    case 1: case 4: case 6: return 12;
    case 0: case 2: case 3: case 5: case 7: case 8: case 9: return 10;
    default: return 0;
  }
}

int DVFormats::BufferSequences(DVCodecType type) { return type == 9 ? 12 : DecodedSequences(type); }

int DVFormats::SegmentsPerSequence(DVCodecType type) { return type == 7 ? 36 : 27; }

int DVFormats::SegmentBytes(DVCodecType type, size_t frameBytes) {
  if (type == 7) return static_cast<int>(frameBytes / 720);
  if (type == 8) return static_cast<int>(frameBytes / 1620);
  return kSegmentBytes;
}

size_t DVFormats::StandardFrameBytes(DVCodecType type) {
  if (!IsValid(type) || IsFullRaster(type)) return 0;
  return static_cast<size_t>(ChannelsPerFrame(type)) * BufferSequences(type) * kSequenceBytes;
}

size_t DVFormats::ChannelOffset(DVCodecType type, int index, int segmentBytes) {
  if (IsFullRaster(type))
    return static_cast<size_t>(index) * DecodedSequences(type) * SegmentsPerSequence(type) * segmentBytes;
  return static_cast<size_t>(index) * BufferSequences(type) * kSequenceBytes;
}

namespace {

int ChannelOfBlockId(uint8_t id) {
  const int fsc = (id >> 3) & 1;
  const int fsp = (id >> 2) & 1;
  return fsc + 2 * (1 - fsp);
}

}  // namespace

int DVFormats::PlacementChannel(DVCodecType type, const uint8_t* channelStart, int index) {
  if (type != 0 && type != 9) return index;
  const int own = ChannelOfBlockId(channelStart[1]);
  if (index <= 0) return own;
  // The FSC bit (the number's low bit) chooses which half of the
  // macroblock columns a channel fills; FSP only turns the order its rows
  // come in. A malformed frame may give both channels one FSC (the same
  // number, or numbers apart by FSP): the second channel then takes its
  // other FSC, so that the two channels (decoded side by side) fill the
  // picture between them and never place the same macroblocks.
  const uint8_t* first = channelStart - static_cast<size_t>(index) * BufferSequences(type) * kSequenceBytes;
  return ((own ^ ChannelOfBlockId(first[1])) & 1) == 0 ? own ^ 1 : own;
}
