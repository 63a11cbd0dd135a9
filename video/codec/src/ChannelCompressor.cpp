#include "video/codec/ChannelCompressor.h"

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
  RunChannels(DVFormats::ChannelsPerFrame(fType));
}

void ChannelCompressor::ProcessChannel(State* state, int channel) {
  auto* own = static_cast<CompressorState*>(state);
  if (own && own->Encoder()) own->Encoder()->EncodeChannel(channel, fDestination);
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
