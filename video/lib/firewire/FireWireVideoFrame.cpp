#include "video/lib/firewire/FireWireVideoFrame.h"

#include <algorithm>
#include <cstring>

#include "video/codec/ImageScaler.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoServiceImpl.h"

namespace {

bool IsUncompressedOrFullRaster(unsigned long code) {
  return code == FourCC("2vuy") || code == FourCC("v210") || code == FourCC("FRL0") || code == FourCC("FRM0") ||
         code == FourCC("FR10") || code == FourCC("FRPr");
}

bool IsDV(unsigned long code) {
  for (unsigned long dv : {FourCC("dvc "), FourCC("dvpp"), FourCC("dv5n"), FourCC("dv5p"), FourCC("dvh2"),
                           FourCC("dvh3"), FourCC("dvh5"), FourCC("dvh6"), FourCC("dvhp"), FourCC("dvhq")})
    if (code == dv) return true;
  return false;
}

// DIF block identifiers: section type, sequence, channel, block number.
enum Section : uint8_t { kHeader = 0, kSubcode = 1, kVAUX = 2, kAudio = 3, kVideo = 4 };

void Identify(uint8_t* block, Section section, uint32_t sequence, uint32_t channel, uint32_t number) {
  block[0] = static_cast<uint8_t>(section << 5 | 0x10 | 0x0F);
  block[1] = static_cast<uint8_t>((sequence & 0xF) << 4 | (channel & 1) << 3 | ((channel & 2) ? 0 : 4) | 3);
  block[2] = static_cast<uint8_t>(number);
}

}  // namespace

// ---- the ring frame ----

FireWireVideoFrame::FireWireVideoFrame(unsigned long softwareID, const VideoFormat& format, unsigned long headerBytes,
                                       uint8_t* buffer, unsigned long index)
    : VideoFrame(format), fSoftwareID(softwareID), fHeaderBytes(headerBytes), fIndex(index) {
  fBuffer = buffer;
  fFrame = buffer ? buffer + headerBytes : nullptr;
}

FireWireVideoFrame::~FireWireVideoFrame() = default;

unsigned long FireWireVideoFrame::GetIndex() const { return fIndex; }

void FireWireVideoFrame::WriteToBuffer(void* destination, unsigned long destinationBytes, unsigned long, bool flag,
                                       int value) {
  const long height = fFormat.Height();
  const unsigned long step = height > 0 ? fFormat.BytesPerFrame() / static_cast<unsigned long>(height) : 0;
  PackFrame(destination, destinationBytes, step, flag, value);
}

std::unique_ptr<FireWireVideoFrame> FireWireVideoFrame::CreateFrame(unsigned long softwareID, const VideoFormat& format,
                                                                    double, unsigned long headerBytes, uint8_t* buffer,
                                                                    unsigned long index) {
  const unsigned long code = format.QTFormat();
  if (IsUncompressedOrFullRaster(code))
    return std::make_unique<Uncompressed_Frame>(softwareID, format, headerBytes, buffer, index);
  if (IsDV(code)) return std::make_unique<DVCProNTSC_Frame>(softwareID, format, headerBytes, buffer, index);
  throw kVideoParameterError;
}

// ---- uncompressed ----

Uncompressed_Frame::Uncompressed_Frame(unsigned long softwareID, const VideoFormat& format, unsigned long headerBytes,
                                       uint8_t* buffer, unsigned long index)
    : FireWireVideoFrame(softwareID, format, headerBytes, buffer, index) {
  const FireWireVideoFormat* fw = format.GetFireWireVideoFormat();
  fSlotBytes = fw ? std::min(format.BytesPerFrame(), fw->GetFWDataSize(softwareID)) : format.BytesPerFrame();
  if (softwareID != 36 || format.Height() != 480 || !fFrame) return;
  // The Quiven4 carries 486 lines: the frame is lines 4-483 of the slot,
  // the six lines around it black.
  const bool tenBit = format.QTFormat() == FourCC("v210");
  const unsigned long line = tenBit ? 1920 : 1440;
  auto black = [&](unsigned long first, unsigned long count) {
    uint8_t* at = fFrame + first * line;
    if (tenBit) {
      const uint32_t pair[2] = {0x20010200, 0x04080040};
      for (unsigned long i = 0; i + 8 <= count * line; i += 8) std::memcpy(at + i, pair, 8);
    } else {
      const uint16_t pixel = 0x1080;
      for (unsigned long i = 0; i + 2 <= count * line; i += 2) std::memcpy(at + i, &pixel, 2);
    }
  };
  black(0, 4);
  black(484, 2);
  fFrame += 4 * line;
}

void Uncompressed_Frame::ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long rowBytes) {
  if (!source || !fFrame || sourceBytes == 0 || static_cast<long>(rowBytes) <= 0) return;
  const long width = fFormat.Width();
  const long height = fFormat.Height();
  if (static_cast<long>(rowBytes) == width) {
    std::memcpy(fFrame, source, std::min(sourceBytes, fSlotBytes));
    return;
  }
  // The client's raster: rowBytes pixels of 2 bytes a line.
  const long sourceLines = static_cast<long>(sourceBytes / (rowBytes * 2));
  ImageScaler* scaler = SelectScaler(static_cast<int>(rowBytes), static_cast<int>(sourceLines), static_cast<int>(width),
                                     static_cast<int>(height));
  if (!scaler || height <= 0) return;
  const long destinationRow = static_cast<long>(fFormat.BytesPerFrame()) / height;
  const long rows = std::min({sourceLines, height, static_cast<long>(fSlotBytes) / destinationRow});
  scaler->ScaleFrame(fFrame, static_cast<const uint8_t*>(source), static_cast<int>(destinationRow),
                     static_cast<int>(rowBytes * 2), static_cast<int>(rows));
}

void Uncompressed_Frame::PackFrame(void* destination, unsigned long destinationBytes, unsigned long step, bool, int) {
  const unsigned long bytes = fFormat.BytesPerFrame();
  const long height = fFormat.Height();
  if (!destination || !fFrame || destinationBytes < bytes || height <= 0) return;
  const unsigned long line = bytes / static_cast<unsigned long>(height);
  if (step == line) {
    std::memcpy(destination, fFrame, fSlotBytes);
    return;
  }
  auto* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = fFrame;
  for (unsigned long at = 0, done = 0; done + line <= fSlotBytes && at + line <= destinationBytes; at += step, done += line)
    std::memcpy(out + at, in + done, line);
}

// ---- DV ----

DVCProNTSC_Frame::Kind DVCProNTSC_Frame::KindOf(unsigned long code) {
  if (code == FourCC("dvpp")) return {12, 1, true, 1, {0x60, 0xFF, 0xFF, 0x20, 0xFF}, {0x61, 0x3F, 0xC8, 0xFC, 0xFF}};
  if (code == FourCC("dv5n")) return {10, 2, false, 1, {0x60, 0xFF, 0xFF, 0x04, 0xFF}, {0x61, 0x3F, 0xC8, 0xFC, 0xFF}};
  if (code == FourCC("dv5p")) return {12, 2, true, 1, {0x60, 0xFF, 0xFF, 0x24, 0xFF}, {0x61, 0x3F, 0xC8, 0xFC, 0xFF}};
  if (code == FourCC("dvh6") || code == FourCC("dvh3"))
    return {10, 4, false, 0, {0x60, 0xFF, 0xFF, 0xD4, 0x7F}, {0x61, 0x3F, 0xCA, 0xFC, 0xFF}};
  if (code == FourCC("dvh5") || code == FourCC("dvh2"))
    return {12, 4, true, 0, {0x60, 0xFF, 0xFF, 0xF4, 0x7F}, {0x61, 0x3F, 0xCA, 0xFC, 0xFF}};
  if (code == FourCC("dvhp")) return {10, 2, false, 0, {0x60, 0xFF, 0xFF, 0xD8, 0x7F}, {0x61, 0x3F, 0xCA, 0xFC, 0xFF}};
  if (code == FourCC("dvhq")) return {10, 2, true, 0, {0x60, 0xFF, 0xFF, 0xF8, 0x7F}, {0x61, 0x3F, 0xCA, 0xFC, 0xFF}};
  return {10, 1, false, 0, {0x60, 0xFF, 0xFF, 0x00, 0xFF}, {0x61, 0x3F, 0xC8, 0xFC, 0xFF}};
}

DVCProNTSC_Frame::DVCProNTSC_Frame(unsigned long softwareID, const VideoFormat& format, unsigned long headerBytes,
                                   uint8_t* buffer, unsigned long index)
    : FireWireVideoFrame(softwareID, format, headerBytes, buffer, index) {}

void DVCProNTSC_Frame::ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long) {
  UnpackFrame(source, sourceBytes);
}

void DVCProNTSC_Frame::UnpackFrame(const void* source, unsigned long sourceBytes) {
  if (!fFrame || !fBuffer || !source) return;
  const unsigned long code = fFormat.QTFormat();
  const Kind kind = KindOf(code);
  const bool skipChannelTail = code == FourCC("dvhq");
  // A short source gives what it holds and no more.
  const unsigned long needed =
      kind.channels * (kind.sequences * kSequenceBytes + (skipChannelTail ? 2 * kSequenceBytes : 0));
  if (sourceBytes < needed - (skipChannelTail ? 2 * kSequenceBytes : 0)) return;
  const auto* in = static_cast<const uint8_t*>(source);
  uint8_t* out = fFrame;
  for (uint32_t c = 0; c < kind.channels; ++c) {
    for (uint32_t s = 0; s < kind.sequences; ++s) {
      for (uint32_t k = 0; k < 9; ++k) {
        std::memcpy(out, in + 560 + 1280 * k, 15 * kBlockBytes);
        out += 15 * kBlockBytes;
      }
      in += kSequenceBytes;
    }
    if (skipChannelTail) in += 2 * kSequenceBytes;
  }
}

void DVCProNTSC_Frame::PackFrame(void* destination, unsigned long destinationBytes, unsigned long step, bool flag,
                                 int) {
  if (!fFrame || !fBuffer || !destination) return;
  const unsigned long code = fFormat.QTFormat();
  const Kind kind = KindOf(code);
  const bool hq = code == FourCC("dvhq");
  const bool hp = code == FourCC("dvhp");
  const uint32_t slots = hq ? 12 : kind.sequences;
  if (destinationBytes < static_cast<unsigned long>(kind.channels) * slots * kSequenceBytes) return;
  // The 720-line kinds build their channels 2 and 3 when asked.
  const bool upper = (hp || hq) && (step & 0xFF) != 0 && flag;
  const uint32_t firstChannel = upper ? 2 : 0;
  auto* out = static_cast<uint8_t*>(destination);
  const uint8_t* in = fFrame;
  for (uint32_t c = 0; c < kind.channels; ++c) {
    const uint32_t channel = firstChannel + c;
    for (uint32_t s = 0; s < slots; ++s) {
      uint8_t* sequence = out;
      out += kSequenceBytes;
      if (s >= kind.sequences) {
        // The 720/50 kind's two unused sequence slots: empty video blocks.
        std::memset(sequence, 0, kSequenceBytes);
        for (uint32_t b = 0; b < 150; ++b) Identify(sequence + b * kBlockBytes, kVideo, s, channel, b);
        continue;
      }
      std::memset(sequence, 0xFF, kSequenceBytes);
      uint8_t* header = sequence;
      Identify(header, kHeader, s, channel, 0);
      header[3] = kind.twelveSequences ? 0xBF : 0x3F;
      // The application IDs: 1 for the SMPTE 314M kinds (DVCPRO and
      // DVCPRO50), 0 for IEC 61834 DV and the HD kinds' own.
      const uint8_t apt = kind.apt;
      header[4] = static_cast<uint8_t>(0xF8 | apt);
      header[5] = header[6] = header[7] = static_cast<uint8_t>(0x78 | apt);
      for (uint32_t b = 0; b < 2; ++b) Identify(sequence + (1 + b) * kBlockBytes, kSubcode, s, channel, b);
      for (uint32_t b = 0; b < 3; ++b) Identify(sequence + (3 + b) * kBlockBytes, kVAUX, s, channel, b);
      // The source and source-control packs, at byte 3 of the first VAUX
      // block and at byte 48 of the third in every sequence: decoders look
      // for the signal type at the third block's place of sequence 0.
      for (uint8_t* packs : {sequence + 3 * kBlockBytes + 3, sequence + 5 * kBlockBytes + 48}) {
        std::memcpy(packs, kind.sourcePack, 5);
        std::memcpy(packs + 5, kind.sourceControlPack, 5);
      }
      for (uint32_t k = 0; k < 9; ++k) {
        uint8_t* audio = sequence + (6 + 16 * k) * kBlockBytes;
        Identify(audio, kAudio, s, channel, k);
        uint8_t* video = audio + kBlockBytes;
        std::memcpy(video, in, 15 * kBlockBytes);
        // The upper channels of the 720/60 kind are numbered here, not
        // taken from the stored blocks.
        if (hp && upper)
          for (uint32_t b = 0; b < 15; ++b) Identify(video + b * kBlockBytes, kVideo, s, channel, video[b * kBlockBytes + 2]);
        in += 15 * kBlockBytes;
      }
    }
  }
}
