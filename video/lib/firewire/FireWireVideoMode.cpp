#include "video/lib/firewire/FireWireVideoMode.h"

#include "video/lib/VideoFormat.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"

FireWireVideoMode::FireWireVideoMode(VideoIsoc& isoc) : VideoMode(isoc) {}
FireWireVideoMode::FireWireVideoMode(const FireWireVideoMode& other) : VideoMode(other) {}
FireWireVideoMode::~FireWireVideoMode() = default;

bool FireWireVideoMode::IsActive() { return GetProgram() != nullptr; }

FireWireVideoIsoc& FireWireVideoMode::GetFireWireDevice() const {
  return dynamic_cast<FireWireVideoIsoc&>(GetIsoc());
}

void FireWireVideoMode::ConvertVideoFormat(const VideoFormat& format, uint32_t& code, uint32_t& pal,
                                           uint32_t& resolution) {
  const unsigned long kind = format.QTFormat();
  const uint32_t palCode = format.IsNTSC() ? 0 : 0x100;
  switch (kind) {
    case 0x32767579:  // '2vuy'
      code = 0x2000, pal = palCode;
      break;
    case 0x76323130:  // 'v210'
      code = 0x3000, pal = palCode;
      break;
    case 0x64766320:  // 'dvc '
    case 0x64767070:  // 'dvpp'
      code = 0, pal = palCode;
      break;
    case 0x6476356E:  // 'dv5n'
    case 0x64763570:  // 'dv5p'
      code = 0x1000, pal = palCode;
      break;
    case 0x64766870:  // 'dvhp'
    case 0x64766871:  // 'dvhq'
      code = 0x4000, resolution = 512;
      break;
    case 0x64766832:  // 'dvh2'
    case 0x64766835:  // 'dvh5'
      code = 0x5000;
      if (resolution == 512) resolution = 768;
      break;
    case 0x64766833:  // 'dvh3'
    case 0x64766836:  // 'dvh6'
      code = 0x6000;
      if (resolution == 512) resolution = 768;
      break;
    default:
      code = 0x7000;
      if (format.Height() == 720) resolution = 512;
      else if (format.Height() == 1080 && resolution == 512) resolution = 768;
      break;
  }
  const VideoFormat::Flags scan = format.GetFlags() & VideoFormat::kScanMask;
  if (format.Height() == 1080) {
    if (scan == VideoFormat::kInterlaced) resolution = 1024;
    else if (scan == VideoFormat::kProgressive) resolution = 768;
    else if (scan == VideoFormat::kSegmentedFrame) resolution = 1280;
  }
  if (format.IsNTSC() && scan == VideoFormat::kProgressive && resolution == 1024) resolution = 768;
}
