// The DV decoder's frame object: one compressed frame of a codec type into
// a picture, its DIF sequences decoded in parallel (RunChannels, one thread
// a channel, two for a frame of one; each thread takes the next sequence
// not yet taken), each segment by segment:
// the code words of five macroblocks, dequantisation, the inverse
// transforms and the store, which converts and places the macroblocks.
//
// Output modes: 0 32-bit pixels (blue, green, red, alpha 255; BT.601 for
// the SD types, BT.709 for the HD ones), 1 '2vuy' (samples 1 ... 254), 2
// 'v210' (samples 4 ... 1019), packed from a planar picture of 16-bit
// samples. In single-field mode only the even lines are produced, one
// pitch apart, half the picture's height.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "video/codec/ChannelProcessor.h"
#include "video/codec/DVFormats.h"
#include "video/codec/MacroBlockIterator.h"

enum : int32_t {
  kDecodeArgb = 0,
  kDecode2vuy = 1,
  kDecodeV210 = 2,
};

class ChannelDecompressor : public ChannelProcessor {
 public:
  class DecompressorState;

  ChannelDecompressor(DVCodecType type, int32_t outputMode);
  ~ChannelDecompressor() override;

  // One frame of `frameBytes` into `destination`, rows `pitch` bytes apart
  // (negative for a bottom-up picture). The destination holds the type's
  // picture (or half of its lines in single-field mode) in the mode's
  // format. A frame short of the type's size is not decoded.
  void DecodeFrame(const uint8_t* source, size_t frameBytes, uint8_t* destination, int32_t pitch,
                   int32_t singleField);

  // Decodes part `part` of the current frame (see WorkParts).
  void ProcessChannel(State* state, int part) override;
  std::unique_ptr<State> CreateState() override;

  DVCodecType Type() const { return fType; }
  int32_t OutputMode() const { return fOutputMode; }

  // The SD and HD dequantisation factors, for the tests: the SD factor of
  // natural position p for a block in 2-4-8 mode or not, class and QNO;
  // the HD step of class and QNO, the weight factor T(p) and the shift
  // n(p / 4) of a matrix (0 1080 luminance, 1 1080 chrominance, 2 720
  // luminance, 3 720 chrominance).
  static int SDFactor(bool mode248, int cls, int qno, int position);
  static int HDStep(int cls, int qno);
  static int HDFactor(int matrix, int position);
  static int HDShift(int matrix, int position);

 private:
  // How many threads a frame takes: one a channel, and two for the
  // one-channel 4:1:1 types. The DIF sequences of a channel decode
  // independently, given the placements the channel's walk gives them, so
  // each thread takes the frame's next sequence not yet taken until none
  // is left: a thread the system holds back leaves its share to the others.
  int WorkParts() const;
  // Once per decoder: every sequence's placements for each channel number
  // a frame of the type can place by. Per frame: the channel numbers (read
  // from the frame for types 0 and 9) and the count of sequences taken.
  void PrepareSequences();
  void DecodeSequence(DecompressorState& state, int channel, int sequence);
  const MacroBlockPlacement* SequencePlacements(int placementChannel, int sequence) const;
  void DecodeSegmentSD(DecompressorState& state, const uint8_t* segment, const MacroBlockPlacement* placements);
  void DecodeSegmentHD(DecompressorState& state, const uint8_t* segment, const MacroBlockPlacement* placements);
  void DecodeSegmentFullRaster(DecompressorState& state, const uint8_t* segment,
                               const MacroBlockPlacement* placements);
  struct Tile;
  void StoreTile(const Tile& tile) const;
  // The vector stores of modes 0 and 1 for a macroblock wholly inside the
  // picture's width (false otherwise: the tile path then cuts it). `blocks`
  // are the macroblock's blocks after the transforms (HD in frame order).
  bool StoreHDLines(const int16_t (*blocks)[64], bool halfRow, int px, int py) const;
  bool StoreSDLines(const int16_t (*blocks)[64], int px, int py) const;
  bool StoresLines(int px, int width) const;
  uint8_t* LineStart(int line, int px) const;
  void SmoothChroma411(uint8_t* destination, int32_t pitch, int lines) const;
  // The smoothing done by the vector '2vuy' store: each line of samples in
  // its macroblock, and the group at a boundary between two macroblocks by
  // whichever of the two is stored second.
  void ArriveAtBoundary(int boundary, int row) const;

  DVCodecType fType;
  int32_t fOutputMode;
  uint8_t* fIntermediate = nullptr;  // mode 2, 64-byte aligned start
  void* fIntermediateMemory = nullptr;
  const uint8_t* fSource = nullptr;
  size_t fFrameBytes = 0;
  int32_t fSegmentBytes = 400;
  uint8_t* fDestination = nullptr;
  int32_t fPitch = 0;
  int32_t fSingleField = 0;
  bool fSmoothing = false;  // ProcessChannel smooths the 4:1:1 chroma of half the lines
  bool fSmoothInStore = false;
  // Per 8-line row and boundary between 4:1:1 macroblock columns (22), how
  // many of its two macroblocks are stored.
  std::unique_ptr<std::atomic<int>[]> fBoundaries;
  // [placement channel][sequence] lists of MacroBlockIterator::kMaxPlacements,
  // and whether the sequence holds picture (an empty one is not read).
  std::vector<MacroBlockPlacement> fPlacements;
  std::vector<uint8_t> fSequenceHoldsPicture;
  int fPlacementChannels = 0;
  int fPlacementChannel[6] = {};
  std::atomic<int> fNextSequence{0};
};
