#include "plugins/premiere/CaptureSettings.h"

#include <cstring>

#include "plugins/premiere/CaptureDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoFormat.h"

namespace zarn_premiere {

namespace {

constexpr size_t kHeaderWords = 4;
constexpr size_t kCommonWords = 15;
constexpr size_t kAllWords = 18;

uint32_t ReadWord(const uint8_t* bytes, size_t word) {
  const uint8_t* p = bytes + word * 4;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

void WriteWord(uint8_t* bytes, size_t word, uint32_t value) {
  uint8_t* p = bytes + word * 4;
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// The compression setting's capture format.
struct CodecRow {
  uint32_t compression;
  uint32_t fourCC;
  uint32_t flags;
};
constexpr CodecRow kCodecRows[] = {
    {0x000, FourCC("dvc "), 0x24},  {0x100, FourCC("dvpp"), 0x42},  {0x200, FourCC("dvhp"), 0x08},
    {0x300, FourCC("dvh6"), 0x210}, {0x400, FourCC("dvh6"), 0x110}, {0x500, FourCC("dvh6"), 0x310},
};

}  // namespace

uint32_t CaptureSettings::Size(const VideoConfigPtr& config) {
  return IsFireWireConfig(config) ? kFireWireLength : kLength;
}

CaptureSettings::CaptureSettings(const VideoConfigPtr& config, uint32_t captureFourCC)
    : deviceCode(kNoDeviceCode), length(Size(config)) {
  if (const_cast<VideoConfigPtr&>(config).get()) FillFromDevice(config, captureFourCC);
}

CaptureSettings& CaptureSettings::operator=(const CaptureSettings& other) {
  // magic and tag are the same constants in every record.
  deviceCode = other.deviceCode;
  length = other.length;
  frameRate = other.frameRate;
  videoInput = other.videoInput;
  audioBitDepth = other.audioBitDepth;
  sampleRate = other.sampleRate;
  showSettingsInPreview = other.showSettingsInPreview;
  std::memcpy(audioInputs, other.audioInputs, sizeof(audioInputs));
  pixelFormat = other.pixelFormat;
  formatFlags = other.formatFlags;
  audioMonitoring = other.audioMonitoring;
  return *this;
}

void CaptureSettings::FillFromDevice(const VideoConfigPtr& config, uint32_t captureFourCC) {
  VideoConfig* device = const_cast<VideoConfigPtr&>(config).get();
  if (!device) return;
  if (IsFireWireConfig(config))
    deviceCode = kFireWireFamilyCode;
  else if (IsPCIConfig(config))
    deviceCode = kPCIFamilyCode;
  if (VideoConfig::ConfigMode* mode = device->GetCaptureConfigMode()) frameRate = RateValue(mode->GetFrameRate());
  videoInput = static_cast<int32_t>(device->GetInputSource());
  if (!IsPCIConfig(config)) return;
  const uint32_t compression = GetCaptureCompression(config);
  uint32_t fourCC = 0, flags = 0;
  for (const CodecRow& row : kCodecRows)
    if (row.compression == compression) {
      fourCC = row.fourCC;
      flags = row.flags;
    }
  if (IsUncompressedFourCC(captureFourCC)) {
    fourCC = captureFourCC;
    flags &= ~0x40u;
  }
  const VideoFormat format(config, fourCC, flags | VideoFormat::kConverted);
  pixelFormat = static_cast<uint32_t>(format.QTFormat());
  formatFlags = format.GetFlags();
}

bool CaptureSettings::Read(const void* block, uint32_t blockSize) {
  if (!block || blockSize < kHeaderWords * 4) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  if (ReadWord(bytes, 0) != magic || ReadWord(bytes, 1) != deviceCode || ReadWord(bytes, 2) != tag ||
      ReadWord(bytes, 3) != length)
    return false;
  // The length word is the record's own: a block the host holds shorter
  // than that is not read past its end.
  if (blockSize < length || length < kCommonWords * 4) return false;
  CaptureSettings read(*this);
  read.frameRate = ReadWord(bytes, 4);
  read.videoInput = static_cast<int32_t>(ReadWord(bytes, 5));
  read.audioBitDepth = static_cast<int32_t>(ReadWord(bytes, 6));
  read.sampleRate = static_cast<int32_t>(ReadWord(bytes, 7));
  read.showSettingsInPreview = static_cast<int32_t>(ReadWord(bytes, 8));
  for (int i = 0; i < kAudioTracks; ++i) read.audioInputs[i] = static_cast<int32_t>(ReadWord(bytes, 9 + i));
  uint32_t bytesRead = kCommonWords * 4;
  if (length >= kAllWords * 4) {
    read.pixelFormat = ReadWord(bytes, 15);
    read.formatFlags = ReadWord(bytes, 16);
    read.audioMonitoring = ClampAudioMonitoring(static_cast<int32_t>(ReadWord(bytes, 17)));
    const bool ownUncompressed = IsUncompressedFourCC(pixelFormat);
    const bool fits = ownUncompressed ? read.pixelFormat == pixelFormat : !IsUncompressedFourCC(read.pixelFormat);
    if (!fits) return false;
    bytesRead += 12;
  }
  if (bytesRead != length) return false;
  *this = read;
  return true;
}

void CaptureSettings::Write(void* block) const {
  auto* bytes = static_cast<uint8_t*>(block);
  const uint32_t words[kAllWords] = {magic,
                                     deviceCode,
                                     tag,
                                     length,
                                     frameRate,
                                     static_cast<uint32_t>(videoInput),
                                     static_cast<uint32_t>(audioBitDepth),
                                     static_cast<uint32_t>(sampleRate),
                                     static_cast<uint32_t>(showSettingsInPreview),
                                     static_cast<uint32_t>(audioInputs[0]),
                                     static_cast<uint32_t>(audioInputs[1]),
                                     static_cast<uint32_t>(audioInputs[2]),
                                     static_cast<uint32_t>(audioInputs[3]),
                                     static_cast<uint32_t>(audioInputs[4]),
                                     static_cast<uint32_t>(audioInputs[5]),
                                     pixelFormat,
                                     formatFlags,
                                     static_cast<uint32_t>(audioMonitoring)};
  const size_t count = length >= kAllWords * 4 ? kAllWords : kCommonWords;
  for (size_t i = 0; i < count; ++i) WriteWord(bytes, i, words[i]);
}

}  // namespace zarn_premiere
