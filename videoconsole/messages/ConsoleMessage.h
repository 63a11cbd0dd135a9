// The 8-byte record other programs write to a console's mailslot (the
// shared one of every sender), and the values of the device notices the
// console answers.
#pragma once

#include <cstdint>

#include "asio/consolemessage/ConsoleMessage.h"

// The value of a DeviceNotice message.
namespace DeviceNotice {
inline constexpr int32_t CaptureRefusedPlaybackOnly = 0;
inline constexpr int32_t PlaybackRefusedByInput = 1;
}  // namespace DeviceNotice
