#include "video/lib/PCIVideoFormat.h"

#include <cstring>

#include "video/lib/VideoServiceImpl.h"

namespace {

using F = VideoFormat;

constexpr double kRates[] = {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};
constexpr double kInterlacedHDRates[] = {25.0, 29.97, 30.0};

}  // namespace

const PCIVideoFormat::FormatData PCIVideoFormat::kFormatTable[kNumberOfFormats] = {
    {FourCC("v210"), 0x024, 1920, 720, 480, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x004, 1920, 720, 486, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x002, 1920, 720, 576, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x008, 3456, 1280, 720, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x110, 4800, 1920, 1080, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x210, 4800, 1920, 1080, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x310, 4800, 1920, 1080, UString(u"10-bit"), 0},
    {FourCC("2vuy"), 0x024, 1440, 720, 480, UString(u"8-bit"), 0},
    {FourCC("2vuy"), 0x004, 1440, 720, 486, UString(u"8-bit"), 0},
    {FourCC("2vuy"), 0x002, 1440, 720, 576, UString(u"8-bit"), 0},
    {FourCC("2vuy"), 0x008, 2560, 1280, 720, UString(u"8-bit"), 0},
    {FourCC("2vuy"), 0x110, 3840, 1920, 1080, UString(u"8-bit"), 0},
    {FourCC("2vuy"), 0x210, 3840, 1920, 1080, UString(u"8-bit"), 0},
    {FourCC("2vuy"), 0x310, 3840, 1920, 1080, UString(u"8-bit"), 0},
    {FourCC("v210"), 0x110, 5120, 1920, 1080, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x210, 5120, 1920, 1080, UString(u"10-bit"), 0},
    {FourCC("v210"), 0x310, 5120, 1920, 1080, UString(u"10-bit"), 0},
    {FourCC("2vuy"), 0x042, 1440, 720, 576, UString(u"8-bit"), 0},
    {FourCC("dvc "), 0x424, 0, 720, 480, UString(u"DV/DVCPro"), 120000},
    {FourCC("dvpp"), 0x442, 0, 720, 576, UString(u"DVCPro"), 144000},
    {FourCC("dv5n"), 0x424, 0, 720, 480, UString(u"DVCPro50"), 240000},
    {FourCC("dv5p"), 0x442, 0, 720, 576, UString(u"DVCPro50"), 288000},
    {FourCC("dvhp"), 0x408, 0, 960, 720, UString(u"DVCProHD 720p60"), 240000},
    {FourCC("dvhq"), 0x408, 0, 960, 720, UString(u"DVCProHD 720p50"), 288000},
    {FourCC("dvh6"), 0x510, 0, 1280, 1080, UString(u"DVCProHD 1080i60"), 480000},
    {FourCC("dvh6"), 0x610, 0, 1280, 1080, UString(u"DVCProHD 1080i60"), 480000},
    {FourCC("dvh6"), 0x710, 0, 1280, 1080, UString(u"DVCProHD 1080i60"), 480000},
    {FourCC("dvh5"), 0x510, 0, 1440, 1080, UString(u"DVCProHD 1080i50"), 576000},
    {FourCC("dvh5"), 0x610, 0, 1440, 1080, UString(u"DVCProHD 1080i50"), 576000},
    {FourCC("dvh5"), 0x710, 0, 1440, 1080, UString(u"DVCProHD 1080i50"), 576000},
};

namespace {

constexpr int kNoRow = -1;

// What a request that selects no row holds: no code, no raster, no name.
const PCIVideoFormat::FormatData kEmptyRow = {0, 0, 0, 0, 0, UString(), 0};

int LookupRow(unsigned long code, VideoFormat::Flags flags) {
  const auto& t = PCIVideoFormat::kFormatTable;
  const uint32_t scan = flags & F::kScanMask;
  if (code != FourCC("v210") && code != FourCC("2vuy") && (flags & F::kConverted)) {
    for (int i = 18; i <= 29; ++i)
      if (t[i].code == code && (t[i].flags & F::kScanMask) == scan) return i;
  }
  const bool eight = code != FourCC("v210");
  if (!(flags & (F::k720Lines | F::k1080Lines))) {
    if (flags & F::k525Lines) {
      if (flags & F::k480ActiveLines) return eight ? 7 : 0;
      return eight ? 8 : 1;
    }
    if (flags & F::kExtraLine) return 17;
    return eight ? 9 : 2;
  }
  if (flags & F::k720Lines) return eight ? 10 : 3;
  // A 1080 request that states no scan names no row of the table.
  if (scan == 0) return kNoRow;
  const int scanIndex = scan == F::kProgressive ? 1 : scan == F::kSegmentedFrame ? 2 : 0;
  if (eight) return 11 + scanIndex;
  if (flags & F::kDense10Bit) return 4 + scanIndex;
  return 14 + scanIndex;
}

const PCIVideoFormat::FormatData& RowOf(int row) {
  return row == kNoRow ? kEmptyRow : PCIVideoFormat::kFormatTable[row];
}

}  // namespace

PCIVideoFormat::PCIVideoFormat() : fRow(kFormatTable[0]) {}
PCIVideoFormat::PCIVideoFormat(const FormatData& row) : fRow(row) {}
PCIVideoFormat::PCIVideoFormat(unsigned long code, VideoFormat::Flags flags)
    : fRow(RowOf(LookupRow(code, flags))) {}
PCIVideoFormat::PCIVideoFormat(const PCIVideoFormat& other) = default;
PCIVideoFormat& PCIVideoFormat::operator=(const PCIVideoFormat& other) = default;
PCIVideoFormat::~PCIVideoFormat() = default;

std::unique_ptr<VideoFormatImpl> PCIVideoFormat::Copy() const {
  return std::unique_ptr<VideoFormatImpl>(new PCIVideoFormat(*this));
}

std::unique_ptr<VideoFormatImpl> PCIVideoFormat::CopyHardwareFormat(const VideoConfigPtr&) const {
  if (!(fRow.flags & F::kConverted)) return Copy();
  return std::unique_ptr<VideoFormatImpl>(new PCIVideoFormat(FourCC("2vuy"), fRow.flags & ~F::kConverted));
}

bool PCIVideoFormat::IsValid() const { return true; }
unsigned long PCIVideoFormat::QTFormat() const { return fRow.code; }
bool PCIVideoFormat::IsNTSC() const { return Height() < 487; }

bool PCIVideoFormat::Equals(const VideoFormatImpl& other) const {
  const auto* same = dynamic_cast<const PCIVideoFormat*>(&other);
  return same && same->fRow.code == fRow.code && same->fRow.flags == fRow.flags && same->Width() == Width() &&
         same->Height() == Height();
}

unsigned long PCIVideoFormat::BytesPerFrame() const {
  if (fRow.flags & F::kConverted) return fRow.frameBytes;
  return static_cast<unsigned long>(Height()) * fRow.bytesPerLine;
}

unsigned long PCIVideoFormat::GetMaxBytesPerFrame(unsigned long) const {
  return GetTotalNumberOfLines() * fRow.bytesPerLine;
}

long PCIVideoFormat::Width() const { return static_cast<long>(fRow.width); }
long PCIVideoFormat::Height() const { return static_cast<long>(fRow.height); }
UString PCIVideoFormat::Name() const { return fRow.name; }
VideoFormat::Flags PCIVideoFormat::GetFlags() const { return fRow.flags; }

bool PCIVideoFormat::IsBottomFieldFirst() const {
  if (fRow.flags & F::k525Lines) return true;
  if (fRow.flags & F::k625Lines) return (fRow.flags & F::kExtraLine) != 0;
  return false;
}

unsigned long PCIVideoFormat::GetNumPossibleFrameRates() const {
  const long h = Height();
  if (h <= 576) return 1;
  if (h == 720) return 8;
  return (fRow.flags & F::kScanMask) == F::kInterlaced ? 3 : 5;
}

double PCIVideoFormat::GetNthPossibleFrameRate(unsigned long n) const {
  const long h = Height();
  if (h < 576) return 29.97;
  if (h == 576) return 25.0;
  if (h == 720) return n < 8 ? kRates[n] : 29.97;
  if ((fRow.flags & F::kScanMask) == F::kInterlaced) return n < 3 ? kInterlacedHDRates[n] : 29.97;
  return n < 5 ? kRates[n] : 29.97;
}

unsigned long PCIVideoFormat::GetNumberOfExtraLinesAbove() const {
  const long h = Height();
  return h == 480 ? 5 : h == 486 ? 1 : 0;
}

unsigned long PCIVideoFormat::GetNumberOfExtraLinesBelow() const {
  const long h = Height();
  if (h == 480) return 2;
  if (h == 576) return (fRow.flags & F::kExtraLine) ? 1 : 0;
  return 0;
}

unsigned long PCIVideoFormat::GetTotalNumberOfLines() const {
  return static_cast<unsigned long>(Height()) + GetNumberOfExtraLinesAbove() + GetNumberOfExtraLinesBelow();
}

unsigned long PCIVideoFormat::GetOffsetToFrameData() const { return GetNumberOfExtraLinesAbove() * fRow.bytesPerLine; }
unsigned long PCIVideoFormat::BytesPerLine() const { return fRow.bytesPerLine; }

void PCIVideoFormat::ClearFrameToBlack(void* slot) const {
  const uint32_t L = fRow.bytesPerLine;
  if (!slot || L == 0) return;
  auto* line = static_cast<uint8_t*>(slot);
  if (fRow.code == FourCC("2vuy")) {
    // Chroma 128, luma 16.
    for (uint32_t i = 0; i < L; ++i) line[i] = (i & 1) ? 0x10 : 0x80;
  } else if (L == 4800) {
    // Dense 10-bit samples 512, 64, 512, 64 in five bytes.
    static constexpr uint8_t kGroup[5] = {0x00, 0x02, 0x01, 0x20, 0x10};
    for (uint32_t i = 0; i < L; ++i) line[i] = kGroup[i % 5];
  } else {
    static constexpr uint8_t kPair[8] = {0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04};
    for (uint32_t i = 0; i < L; ++i) line[i] = kPair[i % 8];
  }
  const unsigned long lines = GetTotalNumberOfLines();
  for (unsigned long l = 1; l < lines; ++l) std::memcpy(line + l * L, line, L);
}

unsigned long PCIVideoFormat::GetNumberOfPlaybackFormats() { return 14; }

VideoFormat PCIVideoFormat::GetNthPlaybackFormat(unsigned long n) {
  if (n >= GetNumberOfPlaybackFormats()) throw kVideoParameterError;
  return VideoFormat(std::unique_ptr<VideoFormatImpl>(new PCIVideoFormat(kFormatTable[n])));
}
