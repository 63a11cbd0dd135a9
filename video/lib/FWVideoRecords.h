// The FireWire video driver's records as the library writes and reads
// them: the request codes, the 294-byte call block, the 92-byte session
// header, the notification ring and its entries, the status record and
// the registration.
#pragma once

#include <cstddef>
#include <cstdint>

// CTL_CODE(0x22, 0x800 + n, METHOD_NEITHER, FILE_ANY_ACCESS).
constexpr uint32_t FWVideoRequestCode(uint32_t n) { return (0x22u << 16) | ((0x800u + n) << 2) | 3u; }
inline constexpr uint32_t kFWVideoOpenSessionRequest = 1;
inline constexpr uint32_t kFWVideoCallMethodRequest = 3;
inline constexpr uint32_t kFWVideoCompleteCallbackRequest = 4;
inline constexpr uint32_t kFWVideoClearGatewayRequest = 6;
static_assert(FWVideoRequestCode(1) == 0x222007 && FWVideoRequestCode(3) == 0x22200F);
static_assert(FWVideoRequestCode(4) == 0x222013 && FWVideoRequestCode(6) == 0x22201B);

// The user-mode session-open value agreed with the driver.
inline constexpr uint32_t kFWVideoUserSessionOpen = 0x5A55;
// The API version the library speaks.
inline constexpr uint32_t kFWVideoClientVersion = 2;

inline constexpr size_t kFWVideoCallBlockBytes = 294;
inline constexpr size_t kFWVideoHeaderBytes = 92;
inline constexpr size_t kFWVideoRingBytes = 301072;
inline constexpr uint32_t kFWVideoRingEntries = 1024;
inline constexpr size_t kFWVideoEntryBytes = 294;
inline constexpr size_t kFWVideoProducerAt = 301064;
inline constexpr size_t kFWVideoConsumerAt = 301068;
inline constexpr size_t kFWVideoEntryTypeAt = 32;
inline constexpr size_t kFWVideoEntryPayloadAt = 38;

// Header offsets.
inline constexpr size_t kHeaderDeviceHolderAt = 8;
inline constexpr size_t kHeaderThreadAt = 16;
inline constexpr size_t kHeaderDirectCallbackAt = 24;
inline constexpr size_t kHeaderEventAt = 32;
inline constexpr size_t kHeaderRingAt = 40;
inline constexpr size_t kHeaderSelfAt = 64;
inline constexpr size_t kHeaderSessionAt = 72;
inline constexpr size_t kHeaderTailMagicAt = 88;

enum FWVideoApiSelector : uint32_t {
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

inline constexpr uint32_t kFWVideoNotifyCallback = 1;

struct FWVideoApiStatus {
  char text[80];
  uint32_t error;
};
static_assert(sizeof(FWVideoApiStatus) == 84);
// Written by the library itself: no session could be had.
inline constexpr uint32_t kFWVideoStatusNoSession = 5;

// The callback a registration names: (context, code, node, a, b).
using FWVideoCallback = void (*)(void* context, uint32_t code, uint32_t node, uint32_t a, uint32_t b);

struct FWVideoRegistration {
  uint64_t callback;
  uint64_t context;
  uint64_t reserved;
};
static_assert(sizeof(FWVideoRegistration) == 24);

#pragma pack(push, 4)
struct FWVideoCallbackPayload {
  uint64_t callback;
  uint64_t context;
  uint64_t driverWord;
  uint32_t code;
  uint32_t node;
  uint32_t a;
  uint32_t b;
};
// Parameter blocks: the status address, then u32 fields at 4-byte steps.
struct FWVideoRegisterBlock {
  uint64_t status;
  uint32_t kind;
  uint64_t callback;
  uint64_t context;
  uint64_t reserved;
  uint64_t gateway;
};
struct FWVideoIdBlock {
  uint64_t status;
  uint32_t value;
};
struct FWVideoNodePropertyBlock {
  uint64_t status;
  uint32_t client;
  uint32_t node;
  uint32_t key;
};
#pragma pack(pop)
static_assert(sizeof(FWVideoCallbackPayload) == 40);
static_assert(sizeof(FWVideoRegisterBlock) == 44 && offsetof(FWVideoRegisterBlock, gateway) == 36);
static_assert(sizeof(FWVideoIdBlock) == 12);
static_assert(sizeof(FWVideoNodePropertyBlock) == 20);
