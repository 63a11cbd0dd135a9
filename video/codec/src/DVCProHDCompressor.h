// The HD encoder (types 0, 1, 2 and 9): five 16 x 16 macroblocks of eight
// DCT blocks per segment, frame or field DCT per macroblock, one quantiser
// index 1-31 per macroblock chosen within 2400 code bits from a step
// estimate and the previous segment's choice.
#pragma once

#include <cstdint>
#include <memory>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/MacroBlockIterator.h"
#include "video/codec/src/DifVlc.h"

// The weighting matrices the HD encoder and decoder share, in natural
// order: 1080-line luminance, 1080-line chrominance, 720-line luminance,
// 720-line chrominance (entry 0 plays no part).
extern const uint16_t kHDWeights[4][64];

class DVCProHDCompressor : public CompressorBase {
 public:
  static constexpr int kMaxIndex = 31;
  static constexpr int kBlocks = 40;

  DVCProHDCompressor(int32_t sourceKind, DVCodecType type, int32_t toleranceSearch, int32_t segmentBytes);
  ~DVCProHDCompressor() override;

  void SetSource(const uint8_t* source, int32_t rowStep) override;
  void EncodeChannel(int32_t channel, uint8_t* frame) override;
  void EncodeSegmentHD(uint8_t* out, uint8_t sequenceByte, int firstBlock, const MacroBlockPlacement* placements);
  // One segment of the full-raster types: an 80-byte header and one code
  // stream of 16-bit little-endian units, zero-filled to the segment's end.
  void EncodeFullRasterSegment(uint8_t* out, const MacroBlockPlacement* placements);

  // What the last segment chose, for the tests.
  int FieldFlag(int macroblock) const { return fField[macroblock]; }
  int MacroblockIndex(int macroblock) const { return fIndex[macroblock]; }
  int SegmentIndex() const { return fSegmentIndex; }
  int ChosenCount() const { return fChosenCount; }
  int BlockClass(int block) const { return fClass[block]; }
  int BlockDC(int block) const { return fDC[block]; }
  int BlockPeak(int block) const { return fPeak[block]; }
  int Budget() const { return fBudget; }
  // Bits of the last full-raster segment's code stream.
  int StreamBits() const { return fStreamBits; }
  uint64_t FineMask() const { return fFineMask; }
  // Unquantised magnitude of scan position `position` of block `block`.
  int Magnitude(int block, int position) const { return fWeighted[block][position]; }

  // The quantiser table: step, QNO and the class the step contains.
  static int Step(int q);
  static int Qno(int q);
  static int Class0(int q);
  // The doubling count and class of a block of `peak` at index q: the
  // class is class0(q) + n, n limited to 3 - class0(q) (the magnitudes at
  // that step are then limited to 255).
  static void BlockScale(int q, int peak, int* n, int* cls);

 private:
  void Unpack(const MacroBlockPlacement* placements);
  void UnpackV210(const MacroBlockPlacement& placement, int16_t (*blocks)[64]);
  void UnpackReduced(const MacroBlockPlacement& placement, int16_t (*blocks)[64]);
  // Scan positions the step estimate and the lists look at: all 64, or 32
  // and 16 for the half- and quarter-size sources.
  int CodedPositions() const {
    return fSourceKind == kSource2vuyHalf ? 32 : (fSourceKind == kSource2vuyQuarter ? 16 : 64);
  }
  void ChooseDctModes(const MacroBlockPlacement* placements);
  void Transform();
  void TransformFullRaster();
  void ChooseIndices();
  void PackFullRaster(uint8_t* out);
  int EstimateStep() const;
  void ListSignificant(int step);
  int CountBits(int q, int set);
  void Pack(uint8_t* out, uint8_t sequenceByte, int firstBlock);

  int32_t fToleranceSearch;
  const uint8_t* fSource = nullptr;
  int32_t fRowStep = 0;
  bool fFieldAllowed;
  const uint16_t* fLumaWeights;
  const uint16_t* fChromaWeights;
  int32_t fSourceKind;
  DVCodecType fType;
  int32_t fDepth;
  int32_t fPreviousIndex = 6;
  int32_t fPreviousLevel = 96;
  int32_t fSegmentBytes;
  int32_t fBudget;
  int32_t fZeroTarget;
  std::unique_ptr<MacroBlockIterator> fIterator;

  alignas(64) int16_t fSamples[kBlocks][64];
  alignas(64) int16_t fScan[64];
  uint16_t fWeighted[kBlocks][64];
  uint8_t fPositions[kBlocks][64];
  uint16_t fListed[kBlocks][64];
  int32_t fListCount[kBlocks];
  uint16_t fQuantised[2][kBlocks][64];
  uint64_t fSigns[kBlocks];
  int32_t fPeak[kBlocks];
  int32_t fClass[kBlocks];
  int16_t fDC[kBlocks];
  int32_t fField[5];
  int32_t fSetIndex[2];
  int32_t fMacroblockCount[2][5];
  int32_t fIndex[5];
  int32_t fSegmentIndex = 0;
  int32_t fChosenCount = 0;
  int32_t fStreamBits = 0;
  uint64_t fFineMask = 0;
  alignas(16) uint8_t fBits[kBlocks][DifVlc::kBufferBytes];
  BlockBitBuffer fBuffers[kBlocks];
};
