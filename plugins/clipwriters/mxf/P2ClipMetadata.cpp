#include "plugins/clipwriters/mxf/P2ClipMetadata.h"

#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>

#include "framework/items/XMLWriter.h"

namespace {

UString Text(const std::string& bytes) { return UString(bytes.c_str(), UString::kASCII); }
UString Decimal(int64_t value) { return Text(std::to_string(value)); }
UString Flag(bool value) { return UString(value ? u"true" : u"false"); }

UString DateText(int64_t seconds) {
  std::time_t time = std::time_t(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
  return Text(text);
}

constexpr const char16_t* kNamespace = u"urn:schemas-Professional-Plug-in:P2:ClipMetadata:v3.0";
constexpr const char16_t* kSchemaInstance = u"http://www.w3.org/2001/XMLSchema-instance";

}  // namespace

std::unique_ptr<P2ClipMetadata> P2ClipMetadata::Create() { return std::make_unique<P2ClipMetadata>(); }

void P2ClipMetadata::SetClipName(const char* name) { fClipName = UString(name ? name : "", UString::kASCII); }
void P2ClipMetadata::SetUserClipName(const UString& name) { fUserClipName = name; }

void P2ClipMetadata::SetGlobalClipID(const uint8_t* umid) {
  std::string hex;
  char pair[3];
  auto add = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      std::snprintf(pair, sizeof pair, "%02X", umid[i]);
      hex += pair;
    }
  };
  add(0, 16);
  add(24, 32);
  add(16, 24);
  fGlobalClipID = Text(hex);
}

void P2ClipMetadata::SetDuration(int64_t frames) { fDuration = Decimal(frames); }

void P2ClipMetadata::SetEditUnit(int32_t a, int32_t b) {
  fEditUnit = Text(std::to_string(a) + "/" + std::to_string(b));
}

void P2ClipMetadata::SetCodec(const char* codec) { fCodec = UString(codec ? codec : "", UString::kASCII); }
void P2ClipMetadata::SetVideoDataSize(int64_t bytes) { fVideoDataSize = Decimal(bytes); }
void P2ClipMetadata::SetValidAudioFlag(bool valid) { fValidAudioFlag = valid; }
void P2ClipMetadata::SetDropFrameFlag(bool drop) { fDropFrameFlag = drop; }

void P2ClipMetadata::SetFrameRate(int32_t numerator, int32_t denominator, bool interlaced) {
  char suffix = 'p';
  if (interlaced) {
    numerator *= 2;
    suffix = 'i';
  }
  char text[32];
  if (denominator != 0 && numerator % denominator == 0)
    std::snprintf(text, sizeof text, "%d%c", numerator / denominator, suffix);
  else
    std::snprintf(text, sizeof text, "%.2f%c", double(float(numerator) / float(denominator)), suffix);
  fFrameRate = Text(text);
}

void P2ClipMetadata::SetStartTimecode(int hours, int minutes, int seconds, int frames) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
  fStartTimecode = Text(text);
}

void P2ClipMetadata::SetPulldown(const UString& pulldown) { fPulldown = pulldown; }

void P2ClipMetadata::SetAspectRatio(int32_t numerator, int32_t denominator) {
  fAspectRatio = Text(std::to_string(numerator) + ":" + std::to_string(denominator));
}

void P2ClipMetadata::SetAudioChannelCount(int32_t count) {
  fAudioChannelCount = count < 0 ? 0 : count;
  fAudioDataSizes.resize(size_t(fAudioChannelCount));
}

void P2ClipMetadata::SetAudioDataSize(int32_t channel, int64_t bytes) {
  // The list holds one size per channel; an index past it would write
  // outside the list.
  if (channel < 0 || channel >= fAudioChannelCount) return;
  fAudioDataSizes[size_t(channel)] = Decimal(bytes);
}

void P2ClipMetadata::SetSamplingRate(int32_t rate) { fSamplingRate = Decimal(rate); }
void P2ClipMetadata::SetBitsPerSample(int32_t bits) { fBitsPerSample = Decimal(bits); }

void P2ClipMetadata::WriteXML(std::ostream& stream) const {
  using Orvanta::XMLWriter;
  XMLWriter writer(stream, UString(), UString(), UString());
  auto start = [&](const char16_t* name) {
    writer.StartElement(UString(name));
    writer.Indent();
  };
  auto end = [&]() {
    writer.Outdent();
    writer.EndElement();
  };
  auto element = [&](const char16_t* name, const UString& text) { writer.WriteElement(UString(name), text); };

  writer.StartElement(UString(u"P2Main"));
  writer.WriteAttribute(UString(u"xmlns:xsi"), UString(kSchemaInstance));
  writer.WriteAttribute(UString(u"xmlns"), UString(kNamespace));
  writer.Indent();
  start(u"ClipContent");
  element(u"ClipName", fClipName);
  element(u"GlobalClipID", fGlobalClipID);
  element(u"Duration", fDuration);
  element(u"EditUnit", fEditUnit);

  start(u"EssenceList");
  writer.StartElement(UString(u"Video"));
  writer.WriteAttribute(UString(u"ValidAudioFlag"), Flag(fValidAudioFlag));
  writer.Indent();
  element(u"VideoFormat", UString(u"MXF"));
  element(u"Codec", fCodec);
  writer.StartElement(UString(u"FrameRate"));
  if (fFrameRate.Find(UString(u"29.97")) >= 0 || fFrameRate.Find(UString(u"59.94")) >= 0)
    writer.WriteAttribute(UString(u"DropFrameFlag"), Flag(fDropFrameFlag));
  writer.WriteText(fFrameRate);
  writer.EndElement();
  element(u"StartTimecode", fStartTimecode);
  if (!fPulldown.IsEmpty()) element(u"Pulldown", fPulldown);
  element(u"AspectRatio", fAspectRatio);
  start(u"VideoIndex");
  element(u"StartByteOffset", UString(u"32768"));
  element(u"DataSize", fVideoDataSize);
  end();
  end();
  for (int32_t channel = 0; channel < fAudioChannelCount; ++channel) {
    start(u"Audio");
    element(u"AudioFormat", UString(u"MXF"));
    element(u"SamplingRate", fSamplingRate);
    element(u"BitsPerSample", fBitsPerSample);
    start(u"AudioIndex");
    element(u"StartByteOffset", UString(u"32768"));
    element(u"DataSize", fAudioDataSizes[size_t(channel)]);
    end();
    end();
  }
  end();

  start(u"ClipMetadata");
  element(u"UserClipName", fUserClipName.IsEmpty() ? fGlobalClipID : fUserClipName);
  element(u"DataSource", UString(u"SHOOTING"));
  start(u"Access");
  if (fCreationDate != 0) element(u"CreationDate", DateText(fCreationDate));
  if (fLastUpdateDate != 0) element(u"LastUpdateDate", DateText(fLastUpdateDate));
  end();
  start(u"Device");
  element(u"Manufacturer", UString(u"ZARN"));
  element(u"ModelName", UString(u"ZARN Video"));
  end();
  start(u"Shoot");
  if (fStartDate != 0) element(u"StartDate", DateText(fStartDate));
  if (fEndDate != 0) element(u"EndDate", DateText(fEndDate));
  end();
  start(u"Thumbnail");
  element(u"FrameOffset", UString(u"0"));
  element(u"ThumbnailFormat", UString(u"BMP"));
  element(u"Width", UString(u"80"));
  element(u"Height", UString(u"60"));
  end();
  end();
  end();
  end();
  writer.Flush();
}
