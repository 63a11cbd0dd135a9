#include "video/codec/ChannelCompressor.h"

#include "video/codec/CodecCpu.h"

#include <memory>

#include "video/codec/src/DVCProCompressor.h"
#include "video/codec/src/DVCProHDCompressor.h"

CompressorBase::~CompressorBase() = default;

ChannelCompressor::ChannelCompressor(int32_t sourceKind, DVCodecType type) : fSourceKind(sourceKind), fType(type) {}

void ChannelCompressor::EncodeFrame(int32_t toleranceSearch, const uint8_t* source, int32_t rowStep,
                                    uint8_t* destination, size_t frameBytes) {
  fToleranceSearch = toleranceSearch;
  fSource = source;
  fRowStep = rowStep;
  fDestination = destination;
  fSegmentBytes = DVFormats::SegmentBytes(fType, frameBytes);
  if (!source || !destination || rowStep == 0 || !DVFormats::IsValid(fType)) return;
  // A destination smaller than the type's frame would be written past its
  // end: such a frame is skipped, as any frame the codec cannot handle.
  if (DVFormats::IsFullRaster(fType) ? fSegmentBytes < kMinimumSegmentBytes
                                     : frameBytes < DVFormats::StandardFrameBytes(fType))
    return;
  fReencoded = 0;
  fSplit = DVFormats::Is411(fType) && DVFormats::ChannelsPerFrame(fType) == 1 && CodecCpu::ProcessorCount() > 1;
  if (!fSplit) {
    RunChannels(DVFormats::ChannelsPerFrame(fType));
    return;
  }
  const int sequences = DVFormats::DecodedSequences(fType);
  fNextSequence.store(0, std::memory_order_relaxed);
  fEncodedSequences.store(0, std::memory_order_relaxed);
  RunChannels(2);
  // No state could be made: the frame was skipped.
  if (fEncodedSequences.load(std::memory_order_relaxed) != sequences) return;
  // The seams, in walk order: each sequence again from the index the one
  // before it truly ended with, as far as its own start guessed wrong.
  std::unique_ptr<DVCProCompressor> mender;
  int previous = DVCProCompressor::kStartIndex;
  for (int q = 0; q < sequences; ++q) {
    if (fEntering[q][0] == previous) {
      previous = fLeaving[q];
      continue;
    }
    if (!mender) {
      mender = std::make_unique<DVCProCompressor>(fSourceKind, fType, fToleranceSearch);
      mender->SetSource(fSource, fRowStep);
    }
    bool agreed = false;
    fReencoded += mender->ReencodeUntilAgreed(0, fDestination, q, q + 1, previous, fEntering[q], &agreed);
    previous = agreed ? fLeaving[q] : mender->PreviousIndex();
  }
}

void ChannelCompressor::ProcessChannel(State* state, int part) {
  auto* own = static_cast<CompressorState*>(state);
  if (!own || !own->Encoder()) return;
  if (!fSplit) {
    own->Encoder()->EncodeChannel(part, fDestination);
    return;
  }
  // Either part takes the channel's next sequence not yet taken, until
  // none is left, going on from the index its own last one ended with.
  auto* encoder = static_cast<DVCProCompressor*>(own->Encoder());
  const int sequences = DVFormats::DecodedSequences(fType);
  for (;;) {
    const int q = fNextSequence.fetch_add(1, std::memory_order_relaxed);
    if (q >= sequences) break;
    encoder->EncodeSequences(0, fDestination, q, q + 1, fEntering[q]);
    fLeaving[q] = static_cast<uint8_t>(encoder->PreviousIndex());
    fEncodedSequences.fetch_add(1, std::memory_order_relaxed);
  }
}

std::unique_ptr<ChannelProcessor::State> ChannelCompressor::CreateState() {
  std::unique_ptr<CompressorBase> encoder;
  if (DVFormats::IsHD(fType))
    encoder = std::make_unique<DVCProHDCompressor>(fSourceKind, fType, fToleranceSearch, fSegmentBytes);
  else if (DVFormats::IsValid(fType) && !DVFormats::IsHD(fType))
    encoder = std::make_unique<DVCProCompressor>(fSourceKind, fType, fToleranceSearch);
  if (!encoder) return nullptr;
  encoder->SetSource(fSource, fRowStep);
  return std::make_unique<CompressorState>(std::move(encoder));
}
