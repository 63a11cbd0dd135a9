#include "video/lib/VideoFrame.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned long k2vuy = FourCC("2vuy");
constexpr unsigned long kV210 = FourCC("v210");

void PutWord(uint8_t* at, uint32_t word) {
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
  at[2] = static_cast<uint8_t>(word >> 16);
  at[3] = static_cast<uint8_t>(word >> 24);
}

// Black over one line: chroma 128 and luma 16 per '2vuy' pixel, the
// 10-bit pair 512/64 in 'v210'.
void PaintBlack(uint8_t* line, unsigned long bytes, unsigned long code) {
  if (code == k2vuy) {
    for (unsigned long i = 0; i + 1 < bytes; i += 2) {
      line[i] = 0x80;
      line[i + 1] = 0x10;
    }
  } else {
    for (unsigned long i = 0; i + 7 < bytes; i += 8) {
      PutWord(line + i, 0x20010200);
      PutWord(line + i + 4, 0x04080040);
    }
  }
}

constexpr double kPi = 3.1415926536;
constexpr double kBitRate = 0.5034965;  // bits per microsecond

int Bit(uint32_t word, long n) { return n >= 0 && n < 32 ? static_cast<int>((word >> n) & 1) : 0; }

}  // namespace

VideoFrame::VideoFrame(const VideoFormat& format) : fFormat(format) {}

VideoFrame::VideoFrame(const VideoFrame& other) = default;

VideoFrame& VideoFrame::operator=(const VideoFrame& other) {
  fFormat = other.fFormat;
  fBuffer = other.fBuffer;
  fFrame = other.fFrame;
  fVSyncTimestamp = other.fVSyncTimestamp;
  fTimecode = other.fTimecode;
  fTimecodeTime = other.fTimecodeTime;
  fLine21Dirty = other.fLine21Dirty;
  return *this;
}

VideoFrame::~VideoFrame() = default;

void VideoFrame::WriteToBuffer(void* destination, unsigned long destinationBytes, unsigned long, bool, int) {
  if (!destination || !fFrame || destinationBytes == 0) return;
  const unsigned long bytes = fFormat.BytesPerFrame();
  if (destinationBytes >= bytes) std::memcpy(destination, fFrame, bytes);
}

void VideoFrame::WriteVANCCaption(uint8_t, uint8_t, uint8_t, uint8_t, const uint8_t*) {}

uint8_t* VideoFrame::CaptionLine(unsigned long& lineBytes) const {
  const unsigned long code = fFormat.QTFormat();
  const long width = fFormat.Width();
  if (!fFrame || width <= 0) return nullptr;
  if (code == k2vuy) lineBytes = 2 * static_cast<unsigned long>(width);
  else if (code == kV210) lineBytes = static_cast<unsigned long>(width) * 16 / 6;
  else return nullptr;
  // 486-line pictures start above the caption line; the others start
  // below it, with the line three lines before the picture in its slot.
  if (fFormat.Height() == 486) return fFrame + lineBytes;
  // A picture that starts less than three lines into its slot has no
  // caption lines there: nothing is drawn in front of the slot.
  if (!fBuffer || fFrame < fBuffer || static_cast<unsigned long>(fFrame - fBuffer) < 3 * lineBytes) return nullptr;
  return fFrame - 3 * lineBytes;
}

int VideoFrame::Line21Luma(unsigned j, uint32_t word) {
  const double t = (j + 122) / 13.5;
  if (t < 10.074) return 0;
  if (t < 23.977055562451774)
    return static_cast<int>(16 + 62.5 * (1 + std::sin(2 * kPi * kBitRate * (t - 10.570527781225888))));
  if (t < 27.308) return 0;
  const double u = t - 27.452;
  if (u > 34.26052778122589) return 0;
  const double x = u * kBitRate;
  const long c = static_cast<long>(x);  // toward zero
  const double r = x - c;
  double e = c >= 0 ? Bit(word, c) : 0;
  if (r > 0.927496504) {
    const double f = (1 + std::sin(((r - 0.927496504) / 0.145006992 - 0.5) * kPi)) / 2;
    e = Bit(word, c + 1) * f + (1 - f) * e;
  } else if (r < 0.072503496) {
    const double f = (1 + std::sin(r / 0.145006992 * kPi)) / 2;
    e = (1 - f) * (c > 0 ? Bit(word, c - 1) : 0) + f * e;
  }
  return static_cast<int>(16 + 125 * e);
}

void VideoFrame::WriteLine21Caption(const uint8_t* bytes, unsigned long count) {
  unsigned long lineBytes = 0;
  uint8_t* line = CaptionLine(lineBytes);
  if (!line) return;
  uint8_t caption[4] = {0x80, 0x80, 0x80, 0x80};
  if (count > 4) count = 4;
  if (bytes) std::memcpy(caption, bytes, count);
  const unsigned width = static_cast<unsigned>(fFormat.Width());
  const bool v210 = fFormat.QTFormat() == kV210;
  for (int field = 0; field < 2; ++field, line += lineBytes) {
    const uint32_t pair = caption[2 * field] | static_cast<uint32_t>(caption[2 * field + 1]) << 8;
    const uint32_t word = pair << 1 | 1;
    if (!v210) {
      for (unsigned j = 0; j < width; ++j) {
        line[2 * j] = 128;
        line[2 * j + 1] = static_cast<uint8_t>(Line21Luma(j, word));
      }
    } else {
      for (unsigned long at = 0, j = 0; at + 7 < lineBytes; at += 8, j += 3) {
        const uint32_t y0 = static_cast<uint32_t>(Line21Luma(static_cast<unsigned>(j), word));
        const uint32_t y1 = static_cast<uint32_t>(Line21Luma(static_cast<unsigned>(j + 1), word));
        const uint32_t y2 = static_cast<uint32_t>(Line21Luma(static_cast<unsigned>(j + 2), word));
        PutWord(line + at, 0x20000200 + (y0 << 12));
        PutWord(line + at + 4, (((4 * y1) & 0x3FF) | 0x80000 | (y2 << 22)) & 0x3FFFFFFF);
      }
    }
  }
  fLine21Dirty = true;
}

void VideoFrame::ClearLine21Caption() {
  if (!fLine21Dirty) return;
  fLine21Dirty = false;
  unsigned long lineBytes = 0;
  uint8_t* line = CaptionLine(lineBytes);
  if (!line) return;
  PaintBlack(line, lineBytes, fFormat.QTFormat());
  PaintBlack(line + lineBytes, lineBytes, fFormat.QTFormat());
}
