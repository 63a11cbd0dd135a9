// The FireWire video driver's control protocol: the control device's six
// METHOD_NEITHER requests, the 294-byte call block, the client's 92-byte
// session header, the 301072-byte notification ring with its 294-byte
// records, the open kinds and the API's selectors and records.
#pragma once

#include <cstddef>
#include <cstdint>

// The control device: "\DosDevices\ZARNFWVideo" (user mode "\\.\ZARNFWVideo").
inline constexpr char16_t kFWVideoDeviceName[] = u"\\DosDevices\\ZARNFWVideo";
inline constexpr char16_t kFWVideoUserDeviceName[] = u"\\\\.\\ZARNFWVideo";

// CTL_CODE(0x22, 0x800 + n, METHOD_NEITHER, FILE_ANY_ACCESS).
constexpr uint32_t FWVideoIoctl(uint32_t n) { return (0x22u << 16) | ((0x800u + n) << 2) | 3u; }
inline constexpr uint32_t IOCTL_FWVIDEO_OPEN_SESSION = FWVideoIoctl(1);        // 0x222007
inline constexpr uint32_t IOCTL_FWVIDEO_CLOSE_SESSION = FWVideoIoctl(2);       // 0x22200B
inline constexpr uint32_t IOCTL_FWVIDEO_CALL_METHOD = FWVideoIoctl(3);         // 0x22200F
inline constexpr uint32_t IOCTL_FWVIDEO_COMPLETE_CALLBACK = FWVideoIoctl(4);   // 0x222013
inline constexpr uint32_t IOCTL_FWVIDEO_GET_GATEWAY = FWVideoIoctl(5);         // 0x222017
inline constexpr uint32_t IOCTL_FWVIDEO_CLEAR_GATEWAY = FWVideoIoctl(6);       // 0x22201B
static_assert(IOCTL_FWVIDEO_OPEN_SESSION == 0x222007 && IOCTL_FWVIDEO_CLEAR_GATEWAY == 0x22201B);
// The raw code by which a kernel client asks for the gateway entry.
inline constexpr uint32_t kFWVideoRawGatewayCode = 5;

// The function of a request code (1-6), or 0 for another code.
constexpr uint32_t FWVideoFunction(uint32_t code) {
  if ((code & 0xFFFF0003u) != 0x00220003u) return 0;
  const uint32_t n = ((code >> 2) & 0xFFF) - 0x800;
  return n >= 1 && n <= 6 ? n : 0;
}

// The call block (input of every user request).
inline constexpr size_t kCallBlockBytes = 294;
inline constexpr size_t kCallHeaderAt = 0;
inline constexpr size_t kCallArgumentAt = 8;
inline constexpr size_t kCallSelectorAt = 24;

// The session header (client memory; kernel memory for kernel sessions).
inline constexpr size_t kHeaderBytes = 92;
inline constexpr size_t kHeaderMagicAt = 0;    // "NRAZ" in memory order
inline constexpr size_t kHeaderSizeAt = 4;     // 92
inline constexpr size_t kHeaderEventAt = 32;   // user sessions: event handle
inline constexpr size_t kHeaderRingAt = 40;    // written: the ring's user address
inline constexpr size_t kHeaderCallbackAt = 56;  // kernel sessions: notification function
inline constexpr size_t kHeaderSessionAt = 80;   // kernel sessions: the session object
inline constexpr size_t kHeaderMagic2At = 88;    // "ZARN" in memory order
inline constexpr uint32_t kHeaderMagic = 0x5A41524E;   // bytes 'N','R','A','Z'
inline constexpr uint32_t kHeaderMagic2 = 0x4E52415A;  // bytes 'Z','A','R','N'

// Open kinds: 16-bit guard values of the protocol.
inline constexpr uint32_t kFWVideoOpenUser = 0x5A55;
inline constexpr uint32_t kFWVideoOpenKernel = 0x5A4B;

// The notification ring.
inline constexpr uint32_t kFWVideoRingRecords = 1024;
inline constexpr uint32_t kRingRecordBytes = 294;
inline constexpr uint32_t kRingBytes = 301072;
inline constexpr uint32_t kRingWriteIndexAt = 301064;
inline constexpr uint32_t kRingReadIndexAt = 301068;
static_assert(kFWVideoRingRecords * kRingRecordBytes <= kRingWriteIndexAt && kRingReadIndexAt + 4 == kRingBytes);
inline constexpr uint32_t kRecordPayloadAddressAt = 16;
inline constexpr uint32_t kRecordTypeAt = 32;
inline constexpr uint32_t kRecordFlagAt = 36;
inline constexpr uint32_t kRecordPayloadAt = 38;
inline constexpr uint32_t kRecordPayloadMax = 256;

// The 40-byte notification payload (ring type 1).
inline constexpr uint32_t kNotificationType = 1;
struct FWVideoNotification {
  uint8_t target[16];
  uint64_t zero;
  uint32_t key, a, b, c;
};
static_assert(sizeof(FWVideoNotification) == 40);

// Selectors of IOCTL_FWVIDEO_CALL_METHOD.
enum FWVideoSelector : uint32_t {
  kFWVideoApiCheckVersion = 0,
  kFWVideoApiNop = 3,
  kFWVideoApiRegisterClient = 4,
  kFWVideoApiUnregisterClient = 5,
  kFWVideoApiGetNodeCount = 6,
  kFWVideoApiGetNthNode = 7,
  kFWVideoApiGetNodeProperty = 8,
  kFWVideoApiSetNodeProperty = 9,
  kFWVideoApiReadQuadlet = 10,
  kFWVideoApiWriteQuadlet = 11,
  kFWVideoApiWriteBlock = 12,
  kFWVideoApiReadBlock = 13,
  kFWVideoApiUploadConfig = 14,
  kFWVideoApiOpenIsoc = 15,
  kFWVideoApiCloseIsoc = 16,
  kFWVideoApiSetupIsoc = 17,
  kFWVideoApiTeardownIsoc = 18,
  kFWVideoApiStartIsoc = 19,
  kFWVideoApiStopIsoc = 20,
  kFWVideoApiAttachBuffer = 21,
  kFWVideoApiDetachBuffer = 22,
};
inline constexpr uint32_t kFWVideoApiVersion = 2;
inline constexpr uint32_t kFWVideoFirstClientId = 0x800000;
inline constexpr uint32_t kFWVideoMaxClients = 128;

// The isochronous setup record of selector 17.
inline constexpr uint32_t kIsocSetupBytes = 40;
