// The sub-parser of one captured DV-family stream (DV25, DVCPro50,
// DVCProHD): it describes the stream from its format code, edit rate and
// frame layout alone and offers one wrapping, clip-wrapped DV-DIF. It
// hands no essence: the frames reach the file through the inside-out
// writer.
#pragma once

#include "platform/mxf/EssenceSubParser.h"

namespace mxflib {

struct DVFormatEntry {
  uint32_t fourCC;
  uint32_t frameLayout;  // 0 full frame, 1 separate fields, 4 segmented frame
  uint8_t containerByte;
  uint8_t codingByte;
  uint32_t storedWidth;
  uint32_t storedHeight;
  const char* aspectRatio;
  uint32_t lineMap1;
  uint32_t lineMap2;
  uint32_t componentDepth;
  uint32_t horizontalSubsampling;
  uint32_t bytesPerFrame;
  const char* p2Codec;
};

constexpr int kDVFormatCount = 12;
extern const DVFormatEntry kDVFormatTable[kDVFormatCount];

// The source-format identifier of the streams this sub-parser describes.
extern const UUID kDVSourceFormat;

class StreamingDVSource_EssenceSubParser : public EssenceSubParser {
 public:
  StreamingDVSource_EssenceSubParser(uint32_t fourCC, Rational editRate, uint32_t frameLayout);
  ~StreamingDVSource_EssenceSubParser() override;

  EssenceStreamDescriptorList IdentifyEssence(FileHandle file) override;
  WrappingOptionList IdentifyWrappingOptions(FileHandle file, EssenceStreamDescriptor& descriptor) override;
  Rational GetEditRate() override { return fEditRate; }
  uint32_t GetBytesPerEditUnit(uint32_t kagSize = 1) override;
  Position GetCurrentPosition() override { return 0; }
  DataChunkPtr Read(FileHandle file, uint32_t stream, uint64_t count = 1) override;
  EssenceSourcePtr GetEssenceSource(FileHandle file, uint32_t stream, uint64_t count = 1) override;
  Length Write(FileHandle file, uint32_t stream, MXFFile* out, uint64_t count = 1) override;
  EssenceSubParserPtr NewParser() const override;

  // The format row chosen at construction, or null.
  const DVFormatEntry* GetFormat() const { return fFormat; }
  // The codec text of the P2 clip file; empty without a row.
  const char* GetP2Codec() const { return fFormat ? fFormat->p2Codec : ""; }

  class ESP_EssenceSource : public EssenceSubParser::ESP_EssenceSource {
   public:
    using EssenceSubParser::ESP_EssenceSource::ESP_EssenceSource;
    size_t GetEssenceDataSize() override { return 0; }
    DataChunkPtr GetEssenceData(size_t size = 0, size_t maxSize = 0) override;
    int GetBERSize() override { return 8; }
  };

 private:
  MDObjectPtr BuildDescriptor() const;

  Rational fEditRate;
  MDObjectParent fDescriptor;
  const DVFormatEntry* fFormat = nullptr;
};

}  // namespace mxflib
