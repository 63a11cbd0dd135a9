#include "hardware/fwvideo/FwVideoDv.h"

#include <algorithm>

namespace hardware {

namespace {

constexpr uint32_t Code(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint8_t>(t[3]);
}

}  // namespace

DvKind FwVideoDv::KindOf(uint32_t code) {
  // Sequences, places, channels, 50 Hz, signal type (IEC 61834 / SMPTE
  // 314M / SMPTE 370M).
  if (code == Code("dvpp")) return {12, 12, 1, true, 0};
  if (code == Code("dv5n")) return {10, 10, 2, false, 4};
  if (code == Code("dv5p")) return {12, 12, 2, true, 4};
  if (code == Code("dvh6") || code == Code("dvh3")) return {10, 10, 4, false, 0x14};
  if (code == Code("dvh5") || code == Code("dvh2")) return {12, 12, 4, true, 0x14};
  if (code == Code("dvhp")) return {10, 10, 2, false, 0x18};
  if (code == Code("dvhq")) return {10, 12, 2, true, 0x18};
  return {10, 10, 1, false, 0};
}

uint32_t FwVideoDv::CodeOfDifFrame(const uint8_t* dif, size_t bytes) {
  const bool fifty = bytes > 3 && (dif[3] & 0x80) != 0;
  uint32_t type = 0;
  // The three VAUX blocks (3-5) of the first sequence, 15 packs of 5 bytes
  // after each block's 3-byte identifier.
  for (uint32_t block = 3; block <= 5 && type == 0; ++block)
    for (uint32_t pack = 0; pack < 15; ++pack) {
      const size_t at = block * kBlockBytes + 3 + pack * 5;
      if (at + 5 > bytes) break;
      if (dif[at] == 0x60) {
        type = dif[at + 3] & 0x1F;
        break;
      }
    }
  switch (type) {
    case 0x04: return fifty ? Code("dv5p") : Code("dv5n");
    case 0x14: return fifty ? Code("dvh5") : Code("dvh6");
    case 0x18: return fifty ? Code("dvhq") : Code("dvhp");
    default: return fifty ? Code("dvpp") : Code("dvc ");
  }
}

std::vector<uint8_t> FwVideoDv::DeviceFrame(const uint8_t* dif, uint32_t bytes, const DvKind& kind) {
  if (!dif || bytes < DifFrameBytes(kind)) return {};
  std::vector<uint8_t> frame;
  frame.reserve(static_cast<size_t>(kind.channels) * kind.sequences * 135 * kBlockBytes);
  for (uint32_t c = 0; c < kind.channels; ++c)
    for (uint32_t s = 0; s < kind.sequences; ++s) {
      const uint8_t* sequence = dif + (static_cast<size_t>(c) * kind.slots + s) * kSequenceBytes;
      // Blocks 7-21, 23-37, ...: the fifteen video blocks after each audio
      // block.
      for (uint32_t group = 0; group < 9; ++group) {
        const uint8_t* video = sequence + (7 + 16 * group) * kBlockBytes;
        frame.insert(frame.end(), video, video + 15 * kBlockBytes);
      }
    }
  return frame;
}

std::vector<std::vector<uint8_t>> FwVideoDv::Packets(const std::vector<uint8_t>& frame, const DvKind& kind,
                                                     uint32_t packetBytes, uint8_t sourceNode, uint8_t dbc) {
  std::vector<std::vector<uint8_t>> packets;
  if (packetBytes < kCipBytes + kBlockBytes) return packets;
  const uint32_t blocksPerPacket = (packetBytes - kCipBytes) / kBlockBytes;
  const uint8_t fdf = static_cast<uint8_t>((kind.fiftyHz ? 0x80 : 0) | (kind.signalType & 0x1F) << 2);
  for (size_t at = 0; at < frame.size(); at += static_cast<size_t>(blocksPerPacket) * kBlockBytes) {
    const size_t payload = std::min<size_t>(static_cast<size_t>(blocksPerPacket) * kBlockBytes, frame.size() - at);
    std::vector<uint8_t> packet(kCipBytes + payload);
    packet[0] = sourceNode & 0x3F;
    packet[1] = 20;  // one DIF block of 20 quadlets a data block
    packet[2] = 0;
    packet[3] = dbc;
    packet[4] = 0x80;  // second header quadlet, FMT 0
    packet[5] = fdf;
    packet[6] = 0xFF;
    packet[7] = 0xFF;
    std::copy(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + payload), packet.begin() + kCipBytes);
    dbc = static_cast<uint8_t>(dbc + payload / kBlockBytes);
    packets.push_back(std::move(packet));
  }
  return packets;
}

}  // namespace hardware
