#include "hardware/fwvideo/FwVideoLines.h"

#include <algorithm>

namespace hardware {

std::vector<std::vector<uint8_t>> FwVideoLines::Packets(const std::vector<uint8_t>& frame, uint32_t packetBytes,
                                                        bool line625, uint8_t sourceNode) {
  std::vector<std::vector<uint8_t>> packets;
  if (packetBytes < kCipBytes + kDataBlockBytes) return packets;
  const size_t payload = (packetBytes - kCipBytes) / kDataBlockBytes * kDataBlockBytes;
  uint8_t dbc = 0;
  for (size_t at = 0; at < frame.size(); at += payload) {
    const size_t bytes = std::min(payload, frame.size() - at);
    std::vector<uint8_t> packet(kCipBytes + bytes);
    packet[0] = sourceNode & 0x3F;
    packet[1] = kDataBlockBytes / 4;
    packet[3] = dbc;
    packet[4] = 0x80 | 0x20;
    packet[5] = line625 ? 0x80 : 0x00;
    packet[6] = packet[7] = 0xFF;
    std::copy(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + bytes), packet.begin() + kCipBytes);
    dbc = static_cast<uint8_t>(dbc + (bytes + kDataBlockBytes - 1) / kDataBlockBytes);
    packets.push_back(std::move(packet));
  }
  return packets;
}

}  // namespace hardware
