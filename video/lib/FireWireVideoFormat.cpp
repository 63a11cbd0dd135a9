#include "video/lib/FireWireVideoFormat.h"

#include <algorithm>

#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/firewire/FireWireVideoConfig.h"

namespace {

using F = VideoFormat;

constexpr double kRates[] = {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};
constexpr double kInterlacedHDRates[] = {25.0, 29.97, 30.0};

// The compressed full-raster kinds only the Quiven4 carries.
bool IsFullRaster(unsigned long code) {
  return code == FourCC("FRL0") || code == FourCC("FRM0") || code == FourCC("FR10") || code == FourCC("FRPr");
}

}  // namespace

const FireWireVideoFormat::FormatData FireWireVideoFormat::kFormatTable[kNumberOfFormats] = {
    {FourCC("2vuy"), 0x024, 691200, 720, 480, UString(u"Uncompressed 8-bit")},
    {FourCC("2vuy"), 0x004, 699840, 720, 486, UString(u"Uncompressed 8-bit")},
    {FourCC("2vuy"), 0x002, 829440, 720, 576, UString(u"Uncompressed 8-bit")},
    {FourCC("v210"), 0x024, 921600, 720, 480, UString(u"Uncompressed 10-bit")},
    {FourCC("v210"), 0x004, 933120, 720, 486, UString(u"Uncompressed 10-bit")},
    {FourCC("v210"), 0x002, 1105920, 720, 576, UString(u"Uncompressed 10-bit")},
    {FourCC("dvc "), 0x024, 120000, 720, 480, UString(u"DV/DVCPro")},
    {FourCC("dvpp"), 0x002, 144000, 720, 576, UString(u"DVCPro")},
    {FourCC("dv5n"), 0x024, 240000, 720, 480, UString(u"DVCPro50")},
    {FourCC("dv5p"), 0x002, 288000, 720, 576, UString(u"DVCPro50")},
    {FourCC("dvhp"), 0x008, 240000, 960, 720, UString(u"DVCProHD 720p60")},
    {FourCC("dvhq"), 0x008, 288000, 960, 720, UString(u"DVCProHD 720p50")},
    {FourCC("dvh6"), 0x010, 480000, 1280, 1080, UString(u"DVCProHD 1080i60")},
    {FourCC("dvh5"), 0x010, 576000, 1440, 1080, UString(u"DVCProHD 1080i50")},
    {FourCC("dvh3"), 0x010, 480000, 1280, 1080, UString(u"DVCProHD 1080p30")},
    {FourCC("dvh2"), 0x010, 576000, 1440, 1080, UString(u"DVCProHD 1080p25")},
    {FourCC("FRL0"), 0x008, 408960, 1280, 720, UString(u"Full Raster 720")},
    {FourCC("FRL0"), 0x010, 842400, 1920, 1080, UString(u"Full Raster 1080")},
    {FourCC("FRM0"), 0x008, 506880, 1280, 720, UString(u"Full Raster 720")},
    {FourCC("FRM0"), 0x010, 1049760, 1920, 1080, UString(u"Full Raster 1080")},
    {FourCC("FR10"), 0x008, 731520, 1280, 720, UString(u"Full Raster 720")},
    {FourCC("FR10"), 0x010, 1645920, 1920, 1080, UString(u"Full Raster 1080")},
    {FourCC("FRPr"), 0x008, 288000, 1280, 720, UString(u"Full Raster preview")},
    {FourCC("FRPr"), 0x010, 648000, 1920, 1080, UString(u"Full Raster preview")},
    {FourCC("2vuy"), 0x408, 1843200, 1280, 720, UString(u"Full Raster 8-bit 720")},
    {FourCC("2vuy"), 0x410, 4147200, 1920, 1080, UString(u"Full Raster 8-bit 1080")},
    {FourCC("v210"), 0x408, 2488320, 1280, 720, UString(u"Full Raster 10-bit 720")},
    {FourCC("v210"), 0x410, 5529600, 1920, 1080, UString(u"Full Raster 10-bit 1080")},
};

namespace {

// The row of a code and flags; the scan bits of the request are added to
// the uncompressed and full-raster rows.
FireWireVideoFormat::FormatData Lookup(unsigned long code, VideoFormat::Flags flags) {
  const auto& t = FireWireVideoFormat::kFormatTable;
  auto uncompressed = [&](int hd720, int hd1080, int pal, int ntsc480, int ntsc486) {
    if ((flags & F::k720Lines) && (flags & F::kConverted)) return hd720;
    if ((flags & F::k1080Lines) && (flags & F::kConverted)) return hd1080;
    if (flags & F::k625Lines) return pal;
    if (flags & F::k480ActiveLines) return ntsc480;
    return ntsc486;
  };
  int row = 6;
  bool addScan = true;
  if (code == FourCC("2vuy")) row = uncompressed(24, 25, 2, 0, 1);
  else if (code == FourCC("v210")) row = uncompressed(26, 27, 5, 3, 4);
  else if (code == FourCC("FRL0")) row = (flags & F::k720Lines) ? 16 : 17;
  else if (code == FourCC("FRM0")) row = (flags & F::k720Lines) ? 18 : 19;
  else if (code == FourCC("FR10")) row = (flags & F::k720Lines) ? 20 : 21;
  else if (code == FourCC("FRPr")) row = (flags & F::k720Lines) ? 22 : 23;
  else {
    addScan = false;
    for (int i = 7; i <= 15; ++i)
      if (t[i].code == code) row = i;
  }
  FireWireVideoFormat::FormatData data = t[row];
  if (addScan) data.flags |= flags & F::kScanMask;
  return data;
}

}  // namespace

FireWireVideoFormat::FireWireVideoFormat() : fRow(kFormatTable[0]) {}
FireWireVideoFormat::FireWireVideoFormat(const FormatData& row) : fRow(row) {}
FireWireVideoFormat::FireWireVideoFormat(unsigned long code, VideoFormat::Flags flags) : fRow(Lookup(code, flags)) {}
FireWireVideoFormat::FireWireVideoFormat(const FireWireVideoFormat& other) = default;
FireWireVideoFormat& FireWireVideoFormat::operator=(const FireWireVideoFormat& other) = default;
FireWireVideoFormat::~FireWireVideoFormat() = default;

std::unique_ptr<VideoFormatImpl> FireWireVideoFormat::Copy() const {
  return std::unique_ptr<VideoFormatImpl>(new FireWireVideoFormat(*this));
}

std::unique_ptr<VideoFormatImpl> FireWireVideoFormat::CopyHardwareFormat(const VideoConfigPtr& config) const {
  // The device runs full raster for a converted row; for 10-bit rows the
  // Quiven4's full-raster quality picks the kind.
  if (!(fRow.flags & F::kConverted)) return Copy();
  unsigned long code = FourCC("FRL0");
  auto* base = const_cast<VideoConfig*>(config.get());
  FireWireVideoConfig* fw = base ? base->GetFireWireVideoConfig(false) : nullptr;
  if (fRow.code == FourCC("v210") && fw && fw->GetSoftwareID() == 36) {
    const unsigned long quality = fw->GetFullRasterBandwidth();
    if (quality == 250) code = FourCC("FRM0");
    else if (quality == 400) code = FourCC("FR10");
  }
  return std::unique_ptr<VideoFormatImpl>(new FireWireVideoFormat(code, fRow.flags & ~F::kConverted));
}

bool FireWireVideoFormat::IsValid() const { return true; }
unsigned long FireWireVideoFormat::QTFormat() const { return fRow.code; }
bool FireWireVideoFormat::IsNTSC() const { return Height() < 487; }

bool FireWireVideoFormat::Equals(const VideoFormatImpl& other) const {
  const auto* same = dynamic_cast<const FireWireVideoFormat*>(&other);
  return same && same->fRow.code == fRow.code && same->fRow.width == fRow.width &&
         same->fRow.height == fRow.height && same->fRow.flags == fRow.flags;
}

unsigned long FireWireVideoFormat::BytesPerFrame() const { return fRow.bytesPerFrame; }

unsigned long FireWireVideoFormat::GetFWDataSize(unsigned long softwareID) const {
  const bool ntsc480 = Width() == 720 && Height() == 480;
  const unsigned long code = fRow.code;
  if (code == FourCC("2vuy")) return softwareID != 20 && ntsc480 ? 699840 : static_cast<unsigned long>(Height()) * 1440;
  if (code == FourCC("v210")) return softwareID != 20 && ntsc480 ? 933120 : static_cast<unsigned long>(Height()) * 1920;
  if (code == FourCC("dvc ")) return 108000;
  if (code == FourCC("dvpp")) return 0x1FA40;
  if (code == FourCC("dv5n") || code == FourCC("dvhp") || code == FourCC("dvhq")) return 216000;
  if (code == FourCC("dv5p")) return 259200;
  if (code == FourCC("dvh3") || code == FourCC("dvh6")) return 432000;
  if (code == FourCC("dvh2") || code == FourCC("dvh5")) return 518400;
  if (IsFullRaster(code)) return softwareID == 36 ? fRow.bytesPerFrame : 0;
  return 0;
}

unsigned long FireWireVideoFormat::GetMaxFWPacketSize(unsigned long softwareID, double framesPerSecond) const {
  const unsigned long code = fRow.code;
  const bool line525 = Height() < 576;
  if (code == FourCC("2vuy")) return line525 && softwareID == 36 ? 2656 : 2624;
  if (code == FourCC("v210")) return line525 && softwareID == 36 ? 3552 : 3520;
  if (code == FourCC("dv5n") || code == FourCC("dv5p")) return 832;
  if (code == FourCC("dvc ") || code == FourCC("dvpp")) return 416;
  if (code == FourCC("dvh2") || code == FourCC("dvh5")) return framesPerSecond >= 29.97 - 0.02 ? 2000 : 1664;
  if (code == FourCC("dvh3") || code == FourCC("dvh6")) return 1664;
  if (code == FourCC("dvhp") || code == FourCC("dvhq")) return 1696;
  if (IsFullRaster(code)) {
    const unsigned long segments = Height() == 720 ? 127 : 263;
    return ((GetFWDataSize(36) + 4) / segments + 31) & ~31ul;
  }
  return 0;
}

unsigned long FireWireVideoFormat::GetFullRasterSegmentSize() const {
  return GetFWDataSize(36) / (Height() == 720 ? 720 : 1620);
}

unsigned long FireWireVideoFormat::GetMaxBytesPerFrame(unsigned long softwareID) const {
  return std::min(GetFWDataSize(softwareID), BytesPerFrame());
}

long FireWireVideoFormat::Width() const { return static_cast<long>(fRow.width); }
long FireWireVideoFormat::Height() const { return static_cast<long>(fRow.height); }
UString FireWireVideoFormat::Name() const { return fRow.name; }
VideoFormat::Flags FireWireVideoFormat::GetFlags() const { return fRow.flags; }
bool FireWireVideoFormat::IsBottomFieldFirst() const { return Height() <= 576; }

unsigned long FireWireVideoFormat::GetNumPossibleFrameRates() const {
  const long h = Height();
  const uint32_t scan = fRow.flags & F::kScanMask;
  if (h < 576) return scan == F::kInterlaced || scan == F::kProgressive ? 1 : 2;
  if (h == 576) return 1;
  if (h == 720) return 8;
  return scan == F::kInterlaced ? 3 : 5;
}

double FireWireVideoFormat::GetNthPossibleFrameRate(unsigned long n) const {
  if (n >= GetNumPossibleFrameRates()) return 29.97;
  const long h = Height();
  const uint32_t scan = fRow.flags & F::kScanMask;
  if (h < 576) {
    if (scan == F::kInterlaced) return 29.97;
    if (scan == F::kProgressive) return 23.976;
    return n == 0 ? 23.976 : 29.97;
  }
  if (h == 576) return 25.0;
  if (h == 720) return kRates[n];
  if (scan == F::kInterlaced) return kInterlacedHDRates[n];
  return kRates[n];
}

unsigned long FireWireVideoFormat::GetNumberOfPlaybackFormats() { return 22; }

VideoFormat FireWireVideoFormat::GetNthPlaybackFormat(unsigned long n) {
  if (n >= GetNumberOfPlaybackFormats()) throw kVideoParameterError;
  return VideoFormat(std::unique_ptr<VideoFormatImpl>(new FireWireVideoFormat(kFormatTable[n])));
}
