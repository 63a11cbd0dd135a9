// The SD encoder (types 3 and 4, 4:2:2; 5 and 6, 4:1:1): five macroblocks of
// four or six DCT blocks per segment, each block in 8-8 or 2-4-8 mode, one
// quantiser index 1-15 per macroblock chosen within 2560 code bits.
#pragma once

#include <cstdint>
#include <memory>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/MacroBlockIterator.h"
#include "video/codec/src/DifVlc.h"

class DVCProCompressor : public CompressorBase {
 public:
  static constexpr int kBudget = 2560;
  static constexpr int kMaxIndex = 15;
  static constexpr int kSlots = 30;  // six areas of five DIF blocks
  // The previous index a new encoder's first search starts from.
  static constexpr int kStartIndex = 6;

  DVCProCompressor(int32_t sourceKind, DVCodecType type, int32_t toleranceSearch);
  ~DVCProCompressor() override;

  void SetSource(const uint8_t* source, int32_t rowStep) override;
  void EncodeChannel(int32_t channel, uint8_t* frame) override;
  // The channel's sequences [first, end) only, framing included; when
  // `entering` is given, the previous index each segment starts from is
  // written there, one per segment in walk order.
  void EncodeSequences(int32_t channel, uint8_t* frame, int first, int end, uint8_t* entering);
  // Encodes the segments of sequences [first, end) again from `previous`
  // on, until a segment starts from the index `entering` says the earlier
  // walk started it from: from there on the earlier walk's segments are
  // those this one would write (*agreed then true). Answers the segments
  // encoded again.
  int ReencodeUntilAgreed(int32_t channel, uint8_t* frame, int first, int end, int previous, const uint8_t* entering,
                          bool* agreed);
  // Five DIF video blocks of one segment.
  void EncodeSegmentSD(uint8_t* out, uint8_t sequenceByte, int firstBlock, const MacroBlockPlacement* placements);

  // What the last segment chose, for the tests.
  int BlockMode(int macroblock, int block) const { return fMode[macroblock * fBlocksPerMacroblock + block]; }
  int BlockClass(int macroblock, int block) const { return fClass[macroblock * fBlocksPerMacroblock + block]; }
  int MacroblockIndex(int macroblock) const { return fIndex[macroblock]; }
  int SegmentIndex() const { return fSegmentIndex; }
  // Code bits of the last segment at its chosen indices.
  int ChosenCount() const { return fChosenCount; }
  int PreviousIndex() const { return fPreviousIndex; }

  // The shift of quantiser index q (1-15), class c and area a.
  static int QuantiserShift(int q, int c, int a);
  // The weights of the 8-8 and 2-4-8 scans (position 0 is 0).
  static const uint16_t* Weights88();
  static const uint16_t* Weights248();

 private:
  void Unpack(const MacroBlockPlacement* placements);
  void Unpack2vuy(const MacroBlockPlacement* placements);
  void Transform();
  int CountBits(int q, int set);
  void Pack(uint8_t* out, uint8_t sequenceByte, int firstBlock);

  int32_t fToleranceSearch;
  int32_t fSourceKind;
  DVCodecType fType;
  const uint8_t* fSource = nullptr;
  int32_t fRowStep = 0;
  bool f411;
  int32_t fLumaBlocks;
  int32_t fBlocksPerMacroblock;
  int32_t fPreviousIndex = kStartIndex;
  std::unique_ptr<MacroBlockIterator> fIterator;

  alignas(64) int16_t fSamples[kSlots][64];
  alignas(64) int16_t fCoefficients[64];
  uint16_t fWeighted[kSlots][64];
  uint8_t fPositions[kSlots][64];
  uint16_t fQuantised[2][kSlots][64];
  int32_t fListCount[kSlots];
  uint8_t fAreaStart[kSlots][5];  // list index of each area's first entry, and the count
  uint64_t fSigns[kSlots];
  int32_t fClass[kSlots];
  int32_t fMode[kSlots];
  int16_t fDC[kSlots];
  int32_t fSetIndex[2];
  int32_t fMacroblockCount[2][5];
  int32_t fIndex[5];
  int32_t fSegmentIndex = 0;
  int32_t fChosenCount = 0;
  alignas(16) uint8_t fBits[kSlots][DifVlc::kBufferBytes];
  BlockBitBuffer fBuffers[kSlots];
};
