// What the DV encoders write around the video segments: the header
// section of each DIF sequence (header, subcode and VAUX blocks carrying
// the VS and VSC packs), the audio blocks, and the channel walk that puts
// them and the encoded segments in DIF order.
#pragma once

#include <cstdint>

#include "video/codec/DVFormats.h"
#include "video/codec/MacroBlockIterator.h"

namespace DifFraming {

constexpr int kPackBytes = 10;
// The VS pack then the VSC pack of a codec type (types 0-7 and 9; type 8
// has none and gets type 2's).
const uint8_t* StreamPacks(DVCodecType type);

// (s × 16) | the channel code 0x07, 0x0F, 0x03, 0x0B of channels 0-3.
uint8_t SequenceByte(int sequence, int channel);

// The 480 bytes of sequence `sequence`'s header section.
void BuildHeaderSection(uint8_t* out, int sequence, int channel, bool tenSequences, const uint8_t* packs);
// An audio block of group `group` (0-8).
void BuildAudioBlock(uint8_t* out, uint8_t sequenceByte, int group);
// The nine groups of a sequence the iterator reports empty: audio blocks
// and video blocks of no data.
void BuildEmptySequence(uint8_t* out, uint8_t sequenceByte);

// The same walk over the channel's sequences [firstSequence, endSequence)
// only, the iterator asked for the sequences before them too, so the
// placements are those of the whole walk. With `framing` the header
// sections, audio blocks and empty sequences are written; without it only
// the segments are visited. The walk ends when `segment` answers false.
template <class Segment>
void WalkSequences(DVCodecType type, MacroBlockIterator& iterator, int channel, uint8_t* frame, int firstSequence,
                   int endSequence, bool framing, Segment&& segment) {
  const int sequences = endSequence < DVFormats::DecodedSequences(type) ? endSequence : DVFormats::DecodedSequences(type);
  const int buffered = DVFormats::BufferSequences(type);
  const uint8_t* packs = StreamPacks(type);
  MacroBlockPlacement placements[MacroBlockIterator::kMaxPlacements];
  iterator.Reset(channel);
  uint8_t* out = frame + static_cast<size_t>(channel) * buffered * DVFormats::kSequenceBytes;
  for (int s = 0; s < sequences; ++s, out += DVFormats::kSequenceBytes) {
    const bool walked = s >= firstSequence;
    if (walked && framing) BuildHeaderSection(out, s, channel, buffered == 10, packs);
    const uint8_t id = SequenceByte(s, channel);
    uint8_t* block = out + DVFormats::kSequenceHeaderBytes;
    if (!iterator.NextSequence(placements)) {
      if (walked && framing) BuildEmptySequence(block, id);
      continue;
    }
    if (!walked) continue;
    for (int g = 0; g < DVFormats::kGroupsPerSequence; ++g) {
      if (framing) BuildAudioBlock(block, id, g);
      block += DVFormats::kDifBlockBytes;
      for (int k = 0; k < 3; ++k, block += DVFormats::kSegmentBytes)
        if (!segment(block, id, g * 15 + k * 5, placements + 5 * (3 * g + k))) return;
    }
  }
}

// The channel walk of the standard types: `segment(out, sequenceByte,
// firstBlock, placements)` fills five DIF video blocks.
template <class Segment>
void WalkChannel(DVCodecType type, MacroBlockIterator& iterator, int channel, uint8_t* frame, Segment&& segment) {
  WalkSequences(type, iterator, channel, frame, 0, DVFormats::DecodedSequences(type), true,
                [&](uint8_t* out, uint8_t id, int first, const MacroBlockPlacement* placements) {
                  segment(out, id, first, placements);
                  return true;
                });
}

// The quantiser search shared by the encoders. `count(q, set)` returns the
// segment's code bits at index q and keeps the per-macroblock counts in
// result set 0 or 1; `setIndex[set]` tells which index each set holds.
// Simple search (tolerance 0) or tolerance search, indices 1 ... maxIndex.
extern const int kSearchTolerance[32];

template <class Count>
int SearchQuantiser(int start, int maxIndex, int budget, bool tolerance, int32_t setIndex[2], Count&& count) {
  int q = start < 1 ? 1 : (start > maxIndex ? maxIndex : start);
  setIndex[1] = 0;
  int last = 0;
  auto evaluate = [&](int index, int set) {
    setIndex[set] = index;
    last = set;
    return count(index, set);
  };
  auto step = [&](int index) { return evaluate(index, 1 - last); };
  if (!tolerance) {
    if (evaluate(q, 0) > budget) {
      while (q < maxIndex)
        if (step(++q) <= budget) break;
    } else {
      while (q > 1) {
        if (step(q - 1) > budget) break;
        --q;
      }
    }
    return q;
  }
  int slack = budget - evaluate(q, 0);
  if (slack >= 0 && slack < kSearchTolerance[q]) return q;
  if (q > 4 && slack >= 512) {
    q = q - slack / 256 < 1 ? 1 : q - slack / 256;
    slack = budget - evaluate(q, 0);
    if (slack >= 0 && slack < kSearchTolerance[q]) return q;
  } else if (slack < -512) {
    q = q + (-slack) / 256 > maxIndex ? maxIndex : q + (-slack) / 256;
    slack = budget - evaluate(q, 0);
    if (slack >= 0 && slack < kSearchTolerance[q]) return q;
  }
  if (slack < 0) {
    while (q < maxIndex)
      if (step(++q) <= budget) break;
    return q;
  }
  int best = q;
  while (q > 1) {
    slack = budget - step(--q);
    if (slack < 0) break;
    best = q;
    if (slack < kSearchTolerance[q]) break;
  }
  return best;
}

}  // namespace DifFraming
