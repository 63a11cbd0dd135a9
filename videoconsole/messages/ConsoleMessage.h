// The 8-byte record other programs write to a console's mailslot: a 32-bit
// unsigned type, then a 32-bit signed value, little-endian, one record per
// write. The sender in the video ASIO driver writes the same record.
#pragma once

#include <cstdint>
#include <cstring>

struct ConsoleMessage {
  uint32_t type;
  int32_t value;
};
static_assert(sizeof(ConsoleMessage) == 8, "the console message is 8 bytes on the wire");

namespace ConsoleMessageType {
inline constexpr uint32_t DeviceNotice = 2;
inline constexpr uint32_t ShowConsole = 3;
}  // namespace ConsoleMessageType

namespace DeviceNotice {
inline constexpr int32_t CaptureRefusedPlaybackOnly = 0;
inline constexpr int32_t PlaybackRefusedByInput = 1;
}  // namespace DeviceNotice

// Bits 0-3 of a show value: the console kinds.
namespace ConsoleKind {
inline constexpr int32_t FireWire = 1;
inline constexpr int32_t PCI = 2;
inline constexpr int32_t AvidAudioSetup = 4;
inline constexpr int32_t Mask = 15;
}  // namespace ConsoleKind

// Bits 4-7 of a show value: the page of the PCI console.
namespace ConsolePage {
inline constexpr int32_t Setup = 16;
inline constexpr int32_t Playback = 32;
inline constexpr int32_t Audio = 64;
inline constexpr int32_t Mask = 0xF0;
}  // namespace ConsolePage

// The wire bytes of a message and back (little-endian whatever the host).
inline void EncodeConsoleMessage(const ConsoleMessage& message, uint8_t out[8]) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(message.type >> (8 * i));
    out[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(message.value) >> (8 * i));
  }
}
inline ConsoleMessage DecodeConsoleMessage(const uint8_t in[8]) {
  uint32_t type = 0, value = 0;
  for (int i = 0; i < 4; ++i) {
    type |= static_cast<uint32_t>(in[i]) << (8 * i);
    value |= static_cast<uint32_t>(in[4 + i]) << (8 * i);
  }
  return ConsoleMessage{type, static_cast<int32_t>(value)};
}
