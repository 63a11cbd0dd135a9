// The PCI video driver's records as the library sends and reads them: the
// user-client types, the method selectors and the 32-byte connection
// message of a driver notification.
#pragma once

#include <cstddef>
#include <cstdint>

// The connection type, a FourCC.
enum UserClientType : uint32_t {
  kUserClientTypeConfig = 0x636E6667,  // 'cnfg'
  kUserClientTypeAudio = 0x61756469,   // 'audi'
};

enum PCIVideoMethod : uint32_t {
  kPCIVideoMapBuffer = 0,
  kPCIVideoUnmapBuffer = 1,
  kPCIVideoStartVideo = 2,
  kPCIVideoStopVideo = 3,
  kPCIVideoSendTimecode = 5,
  kPCIVideoSetVideoActive = 6,
  kPCIVideoGetDeviceStatus = 7,
  kPCIVideoReadQuadlets = 8,
  kPCIVideoWriteQuadlets = 9,
  kPCIVideoSetIsochPriority = 10,
  kPCIVideoGetVideoClientName = 11,
  kPCIVideoWaitForNthFrame = 12,
  kPCIVideoSetProperty = 13,
  kPCIVideoGetProperty = 14,
  kPCIVideoGetFrameTimeInfo = 15,
  kPCIVideoSend9Pin = 21,
  kPCIVideoReceive9Pin = 22,
};

// Kinds of the connection message.
enum PCIVideoNotifyKind : uint32_t {
  kPCIVideoNotifyReferenceState = 2,
  kPCIVideoNotifyValueChanged = 3,
  kPCIVideoNotifyVideoStopped = 5,
  kPCIVideoNotifyDeviceGone = 7,
  kPCIVideoNotifyAudioRate = 8,
  kPCIVideoNotifyVideoActive = 9,
};

#pragma pack(push, 4)
struct PCIVideoUserClientNotificationMessage {
  uint32_t connection;
  uint32_t kind;
  uint64_t value1;
  uint64_t value2;
  uint32_t value3;
  uint32_t value4;
};
#pragma pack(pop)
static_assert(sizeof(PCIVideoUserClientNotificationMessage) == 32);
static_assert(offsetof(PCIVideoUserClientNotificationMessage, value2) == 16);

// The service-host message kind and size that carry a connection message.
inline constexpr uint32_t kPCIVideoConnectionMessageKind = 2;
inline constexpr uint32_t kPCIVideoConnectionMessageSize = 32;

// Answered by every method while the connection is not open
// (ERROR_INVALID_HANDLE).
inline constexpr uint32_t kPCIVideoNotOpen = 6;
// The 9-pin record's data bytes and the receive buffer.
inline constexpr uint32_t kNinePinSendBytes = 7;
inline constexpr uint32_t kNinePinReceiveBytes = 128;
// UTF-16 units of a client name field, with its terminator.
inline constexpr uint32_t kClientNameUnits = 128;
