// The DV codec's frame formats: the ten codec types with their picture
// sizes and sampling, how a compressed frame is cut into channels, DIF
// sequences and video segments, and the coefficient scan orders. The
// decoder and the encoders walk a channel with DVFormats::ForEachSegment,
// which keeps the buffer layout in one place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "video/codec/MacroBlockIterator.h"

typedef int32_t DVCodecType;

// 0 DVCProHD 720p 59.94 Hz, 1 DVCProHD 1080 50 Hz, 2 DVCProHD 1080
// 59.94 Hz, 3 DVCPro50 525/60, 4 DVCPro50 625/50, 5 DV 525/60, 6 DVCPro25
// 625/50, 7 full raster 720 lines, 8 full raster 1080 lines, 9 DVCProHD
// 720p 50 Hz.
constexpr DVCodecType kDVCodecTypeCount = 10;

struct DVPictureSize {
  int32_t width;
  int32_t lines;
};
// Indexed by codec type; an all-zero pair follows the last type.
extern const DVPictureSize kDVPictureSizes[kDVCodecTypeCount + 1];

// Natural positions (row-major 8 x 8) of the 8-8 zig-zag and of the 2-4-8
// scan, in scan order.
extern const int32_t kScan88[64];
extern const int32_t kScan248[64];

class DVFormats {
 public:
  static constexpr int kDifBlockBytes = 80;
  static constexpr int kBlocksPerSequence = 150;
  static constexpr int kSequenceBytes = kBlocksPerSequence * kDifBlockBytes;  // 12000
  static constexpr int kSequenceHeaderBytes = 6 * kDifBlockBytes;              // header, subcode, VAUX
  static constexpr int kSegmentBytes = 5 * kDifBlockBytes;                     // standard types
  static constexpr int kGroupsPerSequence = 9;
  static constexpr int kMacroblocksPerSegment = 5;

  static bool IsValid(DVCodecType type) { return type >= 0 && type < kDVCodecTypeCount; }
  // Types 0, 1, 2, 7, 8, 9.
  static bool IsHD(DVCodecType type) { return IsValid(type) && ((0x387 >> type) & 1) != 0; }
  // Types 5 and 6 (4:1:1 sampling).
  static bool Is411(DVCodecType type) { return type == 5 || type == 6; }
  static bool IsFullRaster(DVCodecType type) { return type == 7 || type == 8; }

  // The number handed to RunChannels: 2, 4, 4, 2, 2, 1, 1, 2, 6, 2; 1 for
  // anything else.
  static int ChannelsPerFrame(DVCodecType type);
  // DIF sequences of a channel that carry picture, and those the buffer
  // holds (type 9 passes two over; 0 for an invalid type).
  static int DecodedSequences(DVCodecType type);
  static int BufferSequences(DVCodecType type);
  // Video segments per DIF sequence: 36 for type 7, else 27.
  static int SegmentsPerSequence(DVCodecType type);
  // Placements NextSequence lists for one sequence (5 per segment).
  static int PlacementsPerSequence(DVCodecType type) { return 5 * SegmentsPerSequence(type); }
  // Bytes of one video segment: frame bytes / 720 (type 7), / 1620 (type 8),
  // 400 for the standard types.
  static int SegmentBytes(DVCodecType type, size_t frameBytes);
  // Frame size of the standard types (0 for the full-raster types, whose
  // size is the format's).
  static size_t StandardFrameBytes(DVCodecType type);
  // Offset of channel `index` in the frame buffer.
  static size_t ChannelOffset(DVCodecType type, int index, int segmentBytes);
  // The channel number the placement uses: the index, except for types 0
  // and 9, whose number comes from the FSC and FSP bits of the channel's
  // first DIF block (byte 1: bit 3 FSC, bit 2 FSP): FSC + 2 (1 - FSP).
  // A second channel that names the first one's number takes that number
  // with FSC flipped (channelStart must then lie within the frame behind
  // the first channel).
  static int PlacementChannel(DVCodecType type, const uint8_t* channelStart, int index);

  // Walks channel `index` of one frame in DIF order: the iterator is reset
  // to the channel and asked before each sequence; fn(segment, placements)
  // is called for every video segment with its five placements. Header,
  // subcode, VAUX and audio blocks, the sequences a type passes over and
  // the empty sequences the iterator reports are not touched. Byte is
  // uint8_t or const uint8_t.
  template <class Byte, class Fn>
  static void ForEachSegment(DVCodecType type, Byte* frame, size_t frameBytes, int index,
                             MacroBlockIterator& iterator, Fn&& fn) {
    ForEachSegment(type, frame, frameBytes, index, iterator, 0, DecodedSequences(type), fn);
  }
  // The same walk over the channel's sequences [first, end) only: the
  // iterator is reset to the channel and asked before every sequence up to
  // `end`, the passed-over ones too, so the placements are those of the
  // whole walk.
  template <class Byte, class Fn>
  static void ForEachSegment(DVCodecType type, Byte* frame, size_t frameBytes, int index,
                             MacroBlockIterator& iterator, int first, int end, Fn&& fn);
};

template <class Byte, class Fn>
void DVFormats::ForEachSegment(DVCodecType type, Byte* frame, size_t frameBytes, int index,
                               MacroBlockIterator& iterator, int first, int end, Fn&& fn) {
  if (!IsValid(type) || !frame) return;
  const int segmentBytes = SegmentBytes(type, frameBytes);
  const int segments = SegmentsPerSequence(type);
  MacroBlockPlacement placements[MacroBlockIterator::kMaxPlacements];
  Byte* channel = frame + ChannelOffset(type, index, segmentBytes);
  iterator.Reset(PlacementChannel(type, channel, index));
  Byte* sequence = channel;
  const int sequences = end < DecodedSequences(type) ? end : DecodedSequences(type);
  for (int s = 0; s < sequences; ++s) {
    if (IsFullRaster(type)) {
      iterator.NextSequence(placements);
      for (int g = 0; g < segments && s >= first; ++g)
        fn(sequence + static_cast<size_t>(g) * segmentBytes, placements + 5 * g);
      sequence += static_cast<size_t>(segments) * segmentBytes;
      continue;
    }
    if (iterator.NextSequence(placements) && s >= first) {
      Byte* block = sequence + kSequenceHeaderBytes;
      for (int group = 0; group < kGroupsPerSequence; ++group) {
        block += kDifBlockBytes;  // the group's audio block
        for (int k = 0; k < 3; ++k, block += kSegmentBytes) fn(block, placements + 5 * (3 * group + k));
      }
    }
    sequence += kSequenceBytes;
  }
}
