#include "video/codec/ChannelCompressor.h"

#include "video/codec/CodecCpu.h"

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
  fFirstHalfIndex = 0;
  RunChannels(2);
  // Nothing ran (no state: the frame was skipped), or both halves ran in
  // turn on one thread, the second going on from the first.
  if (fFirstHalfIndex == 0 || fEntering[0] == fFirstHalfIndex) return;
  const int sequences = DVFormats::DecodedSequences(fType);
  DVCProCompressor again(fSourceKind, fType, fToleranceSearch);
  again.SetSource(fSource, fRowStep);
  fReencoded = again.ReencodeUntilAgreed(0, fDestination, sequences / 2, sequences, fFirstHalfIndex, fEntering);
}

void ChannelCompressor::ProcessChannel(State* state, int part) {
  auto* own = static_cast<CompressorState*>(state);
  if (!own || !own->Encoder()) return;
  if (!fSplit) {
    own->Encoder()->EncodeChannel(part, fDestination);
    return;
  }
  auto* encoder = static_cast<DVCProCompressor*>(own->Encoder());
  const int sequences = DVFormats::DecodedSequences(fType);
  if (part == 0) {
    encoder->EncodeSequences(0, fDestination, 0, sequences / 2, nullptr);
    fFirstHalfIndex = encoder->PreviousIndex();
  } else if (part == 1) {
    encoder->EncodeSequences(0, fDestination, sequences / 2, sequences, fEntering);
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
