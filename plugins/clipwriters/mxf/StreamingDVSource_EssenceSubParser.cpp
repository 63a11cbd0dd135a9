#include "plugins/clipwriters/mxf/StreamingDVSource_EssenceSubParser.h"

#include <string>

#include "plugins/clipwriters/mxf/FourCC.h"

namespace mxflib {

const DVFormatEntry kDVFormatTable[kDVFormatCount] = {
    {MakeFourCC("dvc "), 1, 0x40, 0x01, 720, 240, "4/3", 23, 285, 8, 4, 120000, "DV25_411"},
    {MakeFourCC("dvpp"), 1, 0x41, 0x02, 720, 288, "4/3", 23, 335, 8, 4, 144000, "DV25_411"},
    {MakeFourCC("dv5n"), 1, 0x50, 0x03, 720, 240, "4/3", 23, 285, 8, 2, 240000, "DV50_422"},
    {MakeFourCC("dv5p"), 1, 0x51, 0x04, 720, 288, "4/3", 23, 335, 8, 2, 288000, "DV50_422"},
    {MakeFourCC("dvh6"), 1, 0x60, 0x05, 1920, 540, "16/9", 21, 584, 10, 2, 480000, "DV100_1080/59.94i"},
    {MakeFourCC("dvh6"), 0, 0x60, 0x05, 1920, 1080, "16/9", 42, 0, 10, 2, 480000, "DV100_1080/59.94i"},
    {MakeFourCC("dvh6"), 4, 0x60, 0x05, 1920, 1080, "16/9", 21, 584, 10, 2, 480000, "DV100_1080/59.94i"},
    {MakeFourCC("dvh5"), 1, 0x61, 0x06, 1920, 540, "16/9", 21, 584, 10, 2, 576000, "DV100_1080/50i"},
    {MakeFourCC("dvh5"), 0, 0x61, 0x06, 1920, 1080, "16/9", 42, 0, 10, 2, 576000, "DV100_1080/50i"},
    {MakeFourCC("dvh5"), 4, 0x61, 0x06, 1920, 1080, "16/9", 21, 584, 10, 2, 576000, "DV100_1080/50i"},
    {MakeFourCC("dvhp"), 0, 0x62, 0x07, 1280, 720, "16/9", 26, 0, 10, 2, 240000, "DV100_720/59.94p"},
    {MakeFourCC("dvhq"), 0, 0x63, 0x08, 1280, 720, "16/9", 26, 0, 10, 2, 288000, "DV100_720/50p"},
};

const UUID kDVSourceFormat{{0x45, 0x54, 0x57, 0x62, 0xD6, 0xB4, 0x2E, 0x4E, 0xF3, 0xD2, 'Z', 'A', 'R', 'N', 'D', 'V'}};

StreamingDVSource_EssenceSubParser::StreamingDVSource_EssenceSubParser(uint32_t fourCC, Rational editRate,
                                                                       uint32_t frameLayout)
    : fEditRate(editRate) {
  for (const DVFormatEntry& row : kDVFormatTable) {
    if (row.fourCC == fourCC && row.frameLayout == frameLayout) {
      fFormat = &row;
      break;
    }
  }
}

StreamingDVSource_EssenceSubParser::~StreamingDVSource_EssenceSubParser() { fDescriptor.reset(); }

MDObjectPtr StreamingDVSource_EssenceSubParser::BuildDescriptor() const {
  MDObjectPtr descriptor = MDObject::New(CDCIEssenceDescriptor_UL);
  if (!descriptor) return nullptr;
  descriptor->SetString("SampleRate", std::to_string(fEditRate.Numerator) + "/" + std::to_string(fEditRate.Denominator));
  descriptor->SetUInt("FrameLayout", fFormat->frameLayout);
  descriptor->SetUInt("StoredWidth", fFormat->storedWidth);
  descriptor->SetUInt("StoredHeight", fFormat->storedHeight);
  descriptor->SetString("AspectRatio", fFormat->aspectRatio);
  MDObjectPtr lineMap = descriptor->AddChild("VideoLineMap");
  lineMap->AddChild()->SetInt(fFormat->lineMap1);
  lineMap->AddChild()->SetInt(fFormat->lineMap2);
  UL coding = DVCodingLabel(fFormat->codingByte);
  descriptor->SetValue("PictureEssenceCoding", Bytes(coding.bytes.begin(), coding.bytes.end()));
  descriptor->SetUInt("ComponentDepth", fFormat->componentDepth);
  descriptor->SetUInt("HorizontalSubsampling", fFormat->horizontalSubsampling);
  descriptor->SetUInt("VerticalSubsampling", 1);
  return descriptor;
}

EssenceStreamDescriptorList StreamingDVSource_EssenceSubParser::IdentifyEssence(FileHandle) {
  EssenceStreamDescriptorList list;
  if (!fFormat) return list;
  MDObjectPtr descriptor = BuildDescriptor();
  if (!descriptor) return list;
  auto stream = std::make_shared<EssenceStreamDescriptor>();
  stream->ID = 0;
  stream->Description = "DV-DIF video essence";
  stream->SourceFormat = kDVSourceFormat;
  stream->Descriptor = descriptor;
  fDescriptor = descriptor;
  list.push_back(stream);
  return list;
}

WrappingOptionList StreamingDVSource_EssenceSubParser::IdentifyWrappingOptions(FileHandle,
                                                                               EssenceStreamDescriptor& descriptor) {
  WrappingOptionList list;
  MDObjectPtr linked = fDescriptor.lock();
  if (!fFormat || descriptor.SourceFormat != kDVSourceFormat || !linked || descriptor.Descriptor != linked)
    return list;
  auto option = std::make_shared<WrappingOption>();
  option->Handler = shared_from_this();
  option->Name = "clip";
  option->Description = "SMPTE 383M clip wrapping of DV-DIF video data";
  option->WrappingUL = std::make_shared<UL>(DVDIFContainerLabel(fFormat->containerByte, 0x02));
  option->GCEssenceType = 0x18;
  option->GCElementType = 0x02;
  option->ThisWrapType = WrappingOption::Clip;
  option->CanSlave = true;
  option->CanIndex = false;
  option->CBRIndex = true;
  option->BERSize = 0;
  list.push_back(option);
  return list;
}

uint32_t StreamingDVSource_EssenceSubParser::GetBytesPerEditUnit(uint32_t) {
  return fFormat ? fFormat->bytesPerFrame : 0;
}

DataChunkPtr StreamingDVSource_EssenceSubParser::Read(FileHandle, uint32_t, uint64_t) { return nullptr; }

EssenceSourcePtr StreamingDVSource_EssenceSubParser::GetEssenceSource(FileHandle, uint32_t stream, uint64_t) {
  return std::make_shared<ESP_EssenceSource>(shared_from_this(), kNoFile, stream, 0);
}

Length StreamingDVSource_EssenceSubParser::Write(FileHandle, uint32_t, MXFFile*, uint64_t) { return 0; }

EssenceSubParserPtr StreamingDVSource_EssenceSubParser::NewParser() const {
  if (!fFormat) return std::make_shared<StreamingDVSource_EssenceSubParser>(0, fEditRate, ~0u);
  return std::make_shared<StreamingDVSource_EssenceSubParser>(fFormat->fourCC, fEditRate, fFormat->frameLayout);
}

DataChunkPtr StreamingDVSource_EssenceSubParser::ESP_EssenceSource::GetEssenceData(size_t, size_t) {
  return nullptr;
}

}  // namespace mxflib
