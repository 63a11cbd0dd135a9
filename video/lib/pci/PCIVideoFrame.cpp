#include "video/lib/pci/PCIVideoFrame.h"

#include <cstring>

#include "video/codec/ImageScaler.h"
#include "video/lib/PCIVideoFormat.h"

namespace {

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A 291M word: bits 0-7 the byte, bit 8 its even parity, bit 9 NOT bit 8.
uint32_t AncillaryWord(uint8_t byte) {
  const uint32_t parity = static_cast<uint32_t>(__builtin_popcount(byte) & 1);
  return byte | parity << 8 | (parity ^ 1) << 9;
}

void StorePair(uint8_t* at, uint32_t y0, uint32_t y1, uint32_t y2) {
  constexpr uint32_t c = 0x200;
  Store32(at, c | y0 << 10 | c << 20);
  Store32(at + 4, y1 | c << 10 | y2 << 20);
}

}  // namespace

size_t PackV210To10Bit(uint8_t* destination, const uint8_t* source, size_t sourceBytes) {
  const size_t groups = sourceBytes / 64;
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t* in = source + 64 * g;
    uint8_t* out = destination + 60 * g;
    // Four words (twelve samples, 120 bits) make fifteen whole bytes.
    for (int q = 0; q < 4; ++q) {
      unsigned __int128 bits = 0;
      for (int w = 0; w < 4; ++w)
        bits |= static_cast<unsigned __int128>(Load32(in + 16 * q + 4 * w) & 0x3FFFFFFF) << (30 * w);
      uint8_t packed[16];
      std::memcpy(packed, &bits, 16);
      std::memcpy(out + 15 * q, packed, 15);
    }
  }
  return groups * 60;
}

PCIVideoFrame::PCIVideoFrame(const VideoFormat& format, uint8_t* slot, unsigned long vancSize, uint8_t* vanc)
    : VideoFrame(format), fVANCSize(vanc ? vancSize : 0), fVANC(vancSize ? vanc : nullptr) {
  fBuffer = slot;
  const PCIVideoFormat* f = Format();
  const unsigned long L = f ? f->BytesPerLine() : 0;
  const long h = format.Height();
  fFrame = slot ? slot + (h == 480 ? 5 * L : h == 486 ? L : 0) : nullptr;
  if (!fVANC) fVANCSize = 0;
}

PCIVideoFrame::~PCIVideoFrame() = default;

const PCIVideoFormat* PCIVideoFrame::Format() const { return fFormat.GetPCIVideoFormat(); }

bool PCIVideoFrame::Split() const {
  const VideoFormat::Flags flags = fFormat.GetFlags();
  return (flags & VideoFormat::k1080Lines) && (flags & VideoFormat::kScanMask) != VideoFormat::kProgressive;
}

unsigned long PCIVideoFrame::FirstFieldLine(const PCIVideoFormat& format) {
  const long h = format.Height();
  return h == 480 ? 3 : h == 486 ? 1 : 0;
}

unsigned long PCIVideoFrame::SecondFieldLine(const PCIVideoFormat& format) {
  return format.GetNumberOfExtraLinesAbove() / 2 + (format.GetTotalNumberOfLines() + 1) / 2;
}

void PCIVideoFrame::WriteToBuffer(void* destination, unsigned long destinationBytes, unsigned long width, bool, int) {
  const PCIVideoFormat* f = Format();
  if (!destination || !fFrame || destinationBytes == 0 || !f) return;
  const unsigned long fw = static_cast<unsigned long>(f->Width());
  const unsigned long h = static_cast<unsigned long>(f->Height());
  if (fw == 0 || h == 0) return;
  const unsigned long w = width ? width : fw;
  if (destinationBytes < w * (f->BytesPerFrame() / fw)) return;
  ImageScaler* scaler = SelectScaler(static_cast<int>(fw), static_cast<int>(h), static_cast<int>(w),
                                     static_cast<int>(h));
  if (!scaler) return;
  const unsigned long L = f->BytesPerLine();
  const unsigned long rowBytes = w == fw ? L : 2 * w;
  auto* dst = static_cast<uint8_t*>(destination);
  if (h >= 720 && !Split()) {
    scaler->ScaleFrame(dst, fFrame, static_cast<int>(rowBytes), static_cast<int>(L), static_cast<int>(h));
    return;
  }
  // The slot holds the fields one after the other; the client's picture
  // interleaves them (525-line pictures start with the second stored one).
  const uint8_t* first = fBuffer + FirstFieldLine(*f) * L;
  const uint8_t* second = fBuffer + SecondFieldLine(*f) * L;
  if (f->GetFlags() & VideoFormat::k525Lines) std::swap(first, second);
  for (unsigned long pair = 0; pair < h / 2; ++pair) {
    scaler->ScaleRow(dst + 2 * pair * rowBytes, first + pair * L, static_cast<int>(rowBytes));
    scaler->ScaleRow(dst + (2 * pair + 1) * rowBytes, second + pair * L, static_cast<int>(rowBytes));
  }
}

void PCIVideoFrame::ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long width) {
  const PCIVideoFormat* f = Format();
  if (!source || !fFrame || !f) return;
  const auto* src = static_cast<const uint8_t*>(source);
  const bool split = Split();
  const unsigned long fw = static_cast<unsigned long>(f->Width());
  const unsigned long h = static_cast<unsigned long>(f->Height());
  const unsigned long L = f->BytesPerLine();
  if (width != fw) {
    if (width < 1) return;
    const unsigned long rows = sourceBytes / (2 * width);
    ImageScaler* scaler = SelectScaler(static_cast<int>(width), static_cast<int>(rows), static_cast<int>(fw),
                                       static_cast<int>(h));
    if (!scaler) return;
    if (!split) {
      scaler->ScaleFrame(fFrame, src, static_cast<int>(L), static_cast<int>(2 * width), static_cast<int>(rows));
    } else {
      scaler->ScaleFrame(fFrame, src, static_cast<int>(L), static_cast<int>(4 * width), static_cast<int>(rows / 2));
      scaler->ScaleFrame(fFrame + L * h / 2, src + 2 * width, static_cast<int>(L), static_cast<int>(4 * width),
                         static_cast<int>(rows / 2));
    }
    return;
  }
  if (sourceBytes < f->BytesPerFrame()) return;
  const unsigned long line = f->QTFormat() == FourCC("2vuy") ? 2 * width : (width + 47) / 48 * 128;
  // Without the client's whole picture nothing is read.
  if (sourceBytes < line * h) return;
  const bool copy = line == L;
  if (!split) {
    if (copy) std::memcpy(fFrame, src, f->BytesPerFrame());
    else PackV210To10Bit(fFrame, src, line * h);
    return;
  }
  // The first field (even client lines) fills the first half, the second
  // field the second half.
  for (unsigned long l = 0; l < h; ++l) {
    uint8_t* to = fFrame + ((l & 1) * (h / 2) + l / 2) * L;
    if (copy) std::memcpy(to, src + l * line, L);
    else PackV210To10Bit(to, src + l * line, line);
  }
}

void PCIVideoFrame::BlankVANC() {
  if (!fVANC) return;
  static constexpr uint8_t kPair[8] = {0x00, 0x02, 0x01, 0x20, 0x40, 0x00, 0x08, 0x04};
  for (unsigned long i = 0; i < fVANCSize; ++i) fVANC[i] = kPair[i % 8];
}

void PCIVideoFrame::WriteVANCCaption(uint8_t did, uint8_t sdid, uint8_t count, uint8_t, const uint8_t* data) {
  if (!fVANC || (count && !data)) return;
  // Flag, three header words, the data, the checksum and padding: at most
  // 2 + (255 + 2) / 3 pairs of 8 bytes, always within 1024 bytes.
  uint32_t words[3 + 3 + 256 + 3];
  size_t n = 0;
  words[n++] = 0x000;
  words[n++] = 0x3FF;
  words[n++] = 0x3FF;
  uint32_t sum = 0;
  auto add = [&](uint8_t byte) {
    const uint32_t word = AncillaryWord(byte);
    sum += word;
    words[n++] = word;
  };
  add(did);
  add(sdid);
  add(count);
  for (unsigned i = 0; i < count; ++i) add(data[i]);
  const uint32_t checksum = (sum & 0x1FF) | ((~sum >> 8) & 1) << 9;
  words[n++] = checksum;
  while (n % 3) words[n++] = 0x040;
  for (size_t i = 0; i < n && (i / 3 + 1) * 8 <= fVANCSize; i += 3)
    StorePair(fVANC + (i / 3) * 8, words[i], words[i + 1], words[i + 2]);
}
