// The message a program drops into a console's mailslot to have the
// console show itself or tell the user something: 8 bytes, little-endian,
// one mailslot message each. The console id names both the console's
// mailslot ("\\.\mailslot\ZARN\<id>") and the named mutex whose existence
// means the console runs.
#pragma once

#include <cstdint>

struct ConsoleMessage {
  uint32_t type;
  int32_t value;
};
static_assert(sizeof(ConsoleMessage) == 8);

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

enum class ConsoleMessageType : uint32_t {
  // value 0: capture refused, the device plays only; 1: playback refused
  // by the selected input.
  DeviceNotice = 2,
  // value bits 0-3: the ConsoleKind mask of the windows to show; bits 4-7:
  // the ConsolePage to select.
  ShowConsole = 3,
};

// The console windows a ShowConsole message asks for.
enum ConsoleKind : uint32_t {
  kConsoleKindFireWireVideo = 1,
  kConsoleKindPCIVideo = 2,
  kConsoleKindAudioSetup = 4,
};

// The page of the PCI video console a ShowConsole message selects.
enum ConsolePage : uint32_t {
  kConsolePageSetup = 16,
  kConsolePagePlayback = 32,
  kConsolePageAudio = 64,
};

namespace InterAppMsgApi {

// The consoles a sender reaches: the video console ("ZARN Video") and the
// interface audio console ("ZARN Audio Console").
enum SenderConsole : uint32_t {
  kAudioConsole = 0,
  kVideoConsole = 1,
};

inline constexpr char kVideoConsoleID[] = "com.zarn.firewire.video.configapp";
inline constexpr char kAudioConsoleID[] = "com.zarn.firewire.audio.configapp";
inline constexpr char16_t kMailslotPrefix[] = u"\\\\.\\mailslot\\ZARN\\";

// Flags bit 0 of SendConsoleMessage: the console is not started.
inline constexpr uint32_t kDoNotLaunch = 1;
// How long a launch waits for the console's mutex, in 100 ns units.
inline constexpr int64_t kLaunchWaitTicks = 5'000'000;

}  // namespace InterAppMsgApi
