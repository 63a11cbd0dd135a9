#include "platform/mxf/GCWriter.h"

#include "platform/mxf/Report.h"

namespace mxflib {

GCWriter::GCWriter(MXFFilePtr file, uint32_t bodySID, int indexBase)
    : LinkedFile(std::move(file)), BodySID(bodySID), IndexBase(indexBase) {}

uint32_t GCWriter::AddEssenceElement(uint8_t essenceType, uint8_t elementType) {
  uint8_t number = 1;
  for (const Element& element : fElements)
    if (element.Type == essenceType) ++number;
  fElements.push_back(Element{essenceType, elementType, number});
  return uint32_t(fElements.size() - 1);
}

UL GCWriter::GetElementKey(uint32_t streamID) const {
  UL key = Labels::GCEssenceElement;
  if (streamID >= fElements.size()) return key;
  const Element& element = fElements[streamID];
  uint8_t count = 0;
  for (const Element& each : fElements)
    if (each.Type == element.Type) ++count;
  key.bytes[12] = element.Type;
  key.bytes[13] = count;
  key.bytes[14] = element.ElementType;
  key.bytes[15] = element.Number;
  return key;
}

uint32_t GCWriter::GetTrackNumber(uint32_t streamID) const {
  UL key = GetElementKey(streamID);
  return (uint32_t(key.bytes[12]) << 24) | (uint32_t(key.bytes[13]) << 16) | (uint32_t(key.bytes[14]) << 8) |
         key.bytes[15];
}

void GCWriter::AddEssenceData(uint32_t streamID, const EssenceSourcePtr& source, bool fastClipWrap) {
  if (!source) {
    error("GCWriter::AddEssenceData called without an essence source\n");
    return;
  }
  WriteBlock block;
  UL key = GetElementKey(streamID);
  block.Buffer.assign(key.bytes.begin(), key.bytes.end());
  block.Source = source;
  block.LenSize = source->GetBERSize();
  block.FastClipWrap = fastClipWrap;
  if (uint32_t size = source->GetBytesPerEditUnit(KAGSize))
    block.IndexMan = std::make_shared<IndexManager>(true, size);
  if (!fastClipWrap) {
    DataChunkPtr data = source->GetEssenceData();
    Bytes length = MakeBER(data ? data->Size() : 0, unsigned(block.LenSize));
    if (length.empty()) length = MakeBER(data ? data->Size() : 0);
    block.Buffer.insert(block.Buffer.end(), length.begin(), length.end());
    if (data) block.Buffer.insert(block.Buffer.end(), data->Data.begin(), data->Data.end());
  }
  block.Size = block.Buffer.size();
  WriteQueue.emplace(NextWriteOrder++, std::move(block));
}

void GCWriter::AddEssenceData(uint32_t streamID, const DataChunk& data) {
  WriteBlock block;
  block.Buffer = MakeKLV(GetElementKey(streamID), data.Data);
  block.Size = block.Buffer.size();
  WriteQueue.emplace(NextWriteOrder++, std::move(block));
}

void GCWriter::Flush() {
  for (auto& [order, block] : WriteQueue) {
    (void)order;
    StreamOffset += LinkedFile ? LinkedFile->Write(block.Buffer) : 0;
  }
  WriteQueue.clear();
}

}  // namespace mxflib
