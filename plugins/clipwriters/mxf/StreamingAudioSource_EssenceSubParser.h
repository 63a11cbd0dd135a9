// The sub-parser of one captured audio channel: mono PCM of a sample rate
// and width, described as clip-wrapped AES3 audio. Like the DV
// sub-parser it hands no samples; they reach the file through the
// inside-out writer.
#pragma once

#include "platform/mxf/EssenceSubParser.h"

namespace mxflib {

extern const UUID kAudioSourceFormat;

class StreamingAudioSource_EssenceSubParser : public EssenceSubParser {
 public:
  StreamingAudioSource_EssenceSubParser(int32_t sampleRate, uint32_t bitsPerSample);
  ~StreamingAudioSource_EssenceSubParser() override;

  EssenceStreamDescriptorList IdentifyEssence(FileHandle file) override;
  WrappingOptionList IdentifyWrappingOptions(FileHandle file, EssenceStreamDescriptor& descriptor) override;
  Rational GetEditRate() override { return Rational{fSampleRate, 1}; }
  uint32_t GetBytesPerEditUnit(uint32_t kagSize = 1) override;
  Position GetCurrentPosition() override { return 0; }
  DataChunkPtr Read(FileHandle file, uint32_t stream, uint64_t count = 1) override;
  EssenceSourcePtr GetEssenceSource(FileHandle file, uint32_t stream, uint64_t count = 1) override;
  Length Write(FileHandle file, uint32_t stream, MXFFile* out, uint64_t count = 1) override;
  EssenceSubParserPtr NewParser() const override;

  class ESP_EssenceSource : public EssenceSubParser::ESP_EssenceSource {
   public:
    using EssenceSubParser::ESP_EssenceSource::ESP_EssenceSource;
    size_t GetEssenceDataSize() override { return 0; }
    DataChunkPtr GetEssenceData(size_t size = 0, size_t maxSize = 0) override;
    int GetBERSize() override { return 8; }
  };

 private:
  int32_t fSampleRate;
  uint32_t fBitsPerSample;
  uint32_t fBytesPerSample;
  MDObjectParent fDescriptor;
};

}  // namespace mxflib
