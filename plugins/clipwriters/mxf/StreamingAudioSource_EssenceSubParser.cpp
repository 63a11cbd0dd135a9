#include "plugins/clipwriters/mxf/StreamingAudioSource_EssenceSubParser.h"

#include <string>

namespace mxflib {

const UUID kAudioSourceFormat{{0x45, 0x54, 0x57, 0x62, 0xD6, 0xB4, 0x2E, 0x4E, 0xF3, 'Z', 'A', 'R', 'N', 'A', 'E', 'S'}};

StreamingAudioSource_EssenceSubParser::StreamingAudioSource_EssenceSubParser(int32_t sampleRate,
                                                                             uint32_t bitsPerSample)
    : fSampleRate(sampleRate), fBitsPerSample(bitsPerSample), fBytesPerSample((bitsPerSample + 7) / 8) {}

StreamingAudioSource_EssenceSubParser::~StreamingAudioSource_EssenceSubParser() { fDescriptor.reset(); }

EssenceStreamDescriptorList StreamingAudioSource_EssenceSubParser::IdentifyEssence(FileHandle) {
  EssenceStreamDescriptorList list;
  MDObjectPtr descriptor = MDObject::New(AES3PCMDescriptor_UL);
  if (!descriptor) return list;
  std::string rate = std::to_string(fSampleRate) + "/1";
  descriptor->SetString("SampleRate", rate);
  descriptor->SetString("AudioSamplingRate", rate);
  descriptor->SetUInt("Locked", 1);
  descriptor->SetUInt("ChannelCount", 1);
  descriptor->SetUInt("QuantizationBits", fBitsPerSample);
  descriptor->SetUInt("BlockAlign", fBytesPerSample);
  descriptor->SetUInt("AvgBps", uint64_t(fBytesPerSample) * uint64_t(fSampleRate));
  auto stream = std::make_shared<EssenceStreamDescriptor>();
  stream->ID = 0;
  stream->Description = "AES3 audio essence";
  stream->SourceFormat = kAudioSourceFormat;
  stream->Descriptor = descriptor;
  fDescriptor = descriptor;
  list.push_back(stream);
  return list;
}

WrappingOptionList StreamingAudioSource_EssenceSubParser::IdentifyWrappingOptions(
    FileHandle, EssenceStreamDescriptor& descriptor) {
  WrappingOptionList list;
  MDObjectPtr linked = fDescriptor.lock();
  if (descriptor.SourceFormat != kAudioSourceFormat || !linked || descriptor.Descriptor != linked) return list;
  auto option = std::make_shared<WrappingOption>();
  option->Handler = shared_from_this();
  option->Name = "clip";
  option->Description = "SMPTE 382M clip wrapping of AES3 audio data";
  option->WrappingUL = std::make_shared<UL>(AES3ClipContainerLabel());
  option->GCEssenceType = 0x16;
  option->GCElementType = 0x04;
  option->ThisWrapType = WrappingOption::Clip;
  option->CanSlave = true;
  option->CanIndex = false;
  option->CBRIndex = true;
  option->BERSize = 0;
  list.push_back(option);
  return list;
}

uint32_t StreamingAudioSource_EssenceSubParser::GetBytesPerEditUnit(uint32_t) { return fBytesPerSample; }

DataChunkPtr StreamingAudioSource_EssenceSubParser::Read(FileHandle, uint32_t, uint64_t) { return nullptr; }

EssenceSourcePtr StreamingAudioSource_EssenceSubParser::GetEssenceSource(FileHandle, uint32_t stream, uint64_t) {
  return std::make_shared<ESP_EssenceSource>(shared_from_this(), kNoFile, stream, 0);
}

Length StreamingAudioSource_EssenceSubParser::Write(FileHandle, uint32_t, MXFFile*, uint64_t) { return 0; }

EssenceSubParserPtr StreamingAudioSource_EssenceSubParser::NewParser() const {
  return std::make_shared<StreamingAudioSource_EssenceSubParser>(fSampleRate, fBitsPerSample);
}

DataChunkPtr StreamingAudioSource_EssenceSubParser::ESP_EssenceSource::GetEssenceData(size_t, size_t) {
  return nullptr;
}

}  // namespace mxflib
