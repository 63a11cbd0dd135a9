#include "platform/mxf/EssenceSubParser.h"

namespace mxflib {

size_t EssenceSubParser::ESP_EssenceSource::GetEssenceDataSize() {
  if (!RemainingData) RemainingData = Caller->Read(File, Stream, RequestedCount);
  return RemainingData ? RemainingData->Size() : 0;
}

DataChunkPtr EssenceSubParser::ESP_EssenceSource::GetEssenceData(size_t size, size_t maxSize) {
  (void)size;
  (void)maxSize;
  DataChunkPtr data = RemainingData ? RemainingData : Caller->Read(File, Stream, RequestedCount);
  RemainingData = nullptr;
  if (!data) AtEndOfData = true;
  return data;
}

bool EssenceSubParser::ESP_EssenceSource::EndOfItem() {
  // A clip-wrapped item ends with the data; other wrappings with each read.
  if (Caller->SelectedWrapping && Caller->SelectedWrapping->ThisWrapType == WrappingOption::Clip) return AtEndOfData;
  return true;
}

}  // namespace mxflib
