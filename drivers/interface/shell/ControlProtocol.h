// The records of the interface driver's control protocol. User programs reach
// the control device through four device-control requests; kernel child
// drivers call the ApiGateway directly. Every record is packed little-endian
// and carries 64-bit address fields, also for 32-bit clients, which
// zero-extend their pointers.
//
// The header stands alone (standard integer types only), so client
// libraries take the records, codes and attach values from here rather than
// keeping copies of their own.
#pragma once

#include <cstddef>
#include <cstdint>

// Device-control requests of the control device: device type 0x22, any
// access, METHOD_NEITHER. The driver decodes only the function number; the
// gateway call type is the function number minus 0x800.
constexpr uint32_t kIoctlApiAttach = 0x222007;   // function 0x801, call type 1
constexpr uint32_t kIoctlApiDetach = 0x22200B;   // function 0x802, call type 2
constexpr uint32_t kIoctlApiCall = 0x22200F;     // function 0x803, call type 3
constexpr uint32_t kIoctlGetGateway = 0x222013;  // function 0x804, call type 4
// Kernel clients ask for the gateway entry with this raw code (no device
// type, function or method bits) and an 8-byte output buffer.
constexpr uint32_t kIoctlRawGetGateway = 4;

constexpr uint32_t kFunctionBase = 0x800;
constexpr uint32_t FunctionOfControlCode(uint32_t code) { return (code >> 2) & 0xFFF; }

enum GatewayCallType : uint32_t {
  kCallOpen = 1,
  kCallClose = 2,
  kCallMethod = 3,
  kCallGateway = 4,
};

// The two attach values. A user client asks for a notification ring, a
// kernel client for callbacks; the driver accepts no other value.
constexpr uint32_t kUserAttachValue = 0x5541;
constexpr uint32_t kKernelAttachValue = 0x4B41;

// The driver's API version, checked by operation 0.
constexpr uint32_t kDriverApiVersion = 26;
constexpr uint32_t kApiVersionTooOld = 20;
constexpr uint32_t kApiVersionTooNew = 19;

// "NRAZ" and "ZARN" as they lie in memory, read as little-endian words.
constexpr uint32_t kClientBlockLeadingMagic = 0x5A41524E;
constexpr uint32_t kClientBlockTrailingMagic = 0x4E52415A;
constexpr uint32_t kClientBlockVersion = 1;

#pragma pack(push, 1)

// The client's block, set up before ApiAttach and kept until after ApiDetach.
// The driver reads leadingMagic, size, version, eventHandle, kernelCallback,
// driverSession and trailingMagic, and writes ringAddress and driverSession.
struct ClientBlock {
  uint32_t leadingMagic;
  uint32_t size;
  uint32_t version;
  uint64_t clientWord;
  uint64_t thread;
  uint64_t clientCallback;
  uint64_t eventHandle;
  uint64_t ringAddress;
  uint64_t gatewayEntry;
  uint64_t kernelCallback;
  uint64_t self;
  uint64_t clientObject;
  uint64_t driverSession;
  uint32_t trailingMagic;
};
static_assert(sizeof(ClientBlock) == 96);
static_assert(offsetof(ClientBlock, eventHandle) == 36);
static_assert(offsetof(ClientBlock, ringAddress) == 44);
static_assert(offsetof(ClientBlock, kernelCallback) == 60);
static_assert(offsetof(ClientBlock, driverSession) == 84);
static_assert(offsetof(ClientBlock, trailingMagic) == 92);

// Fills the header words a client must set before it attaches.
inline void InitClientBlock(ClientBlock& block) {
  block = ClientBlock{};
  block.leadingMagic = kClientBlockLeadingMagic;
  block.size = sizeof(ClientBlock);
  block.version = kClientBlockVersion;
  block.trailingMagic = kClientBlockTrailingMagic;
}

// The input buffer of every request. The driver reads only the ClientBlock
// address, the argument and the selector, from the first 40 bytes it checks.
struct MethodRequest {
  uint64_t clientBlock;
  uint64_t argument;
  uint64_t reserved1;
  uint64_t reserved2;
  uint32_t selector;
  uint8_t reserved3[266];
};
static_assert(sizeof(MethodRequest) == 302);
static_assert(offsetof(MethodRequest, selector) == 32);
constexpr size_t kMethodRequestReadSize = 40;
static_assert(kMethodRequestReadSize >= offsetof(MethodRequest, selector) + sizeof(uint32_t));

// The error record that every ParamBlock names.
struct StatusBlock {
  char text[80];
  uint32_t code;
};
static_assert(sizeof(StatusBlock) == 84);

// A notification target: callback and context are the client's and come back
// unchanged at the start of every payload; session is the driver's opaque
// reference to the session the notifications go to.
struct ClientTarget {
  uint64_t callback;
  uint64_t context;
  uint64_t session;
};
static_assert(sizeof(ClientTarget) == 24);

// The 12-byte descriptor of a caller buffer in a ParamBlock.
struct BufferDescriptor {
  uint64_t address;
  uint32_t capacity;
};
static_assert(sizeof(BufferDescriptor) == 12);

enum NotificationKind : uint32_t {
  kNotifyBufferSwitch = 0,
  kNotifyEvent = 1,
  kNotifyMidiBytes = 2,
  kNotifyTick = 3,
};

constexpr uint32_t kMaxInlinePayload = 256;

struct NotificationRecord {
  uint8_t reserved1[16];
  uint64_t payloadAddress;  // 0 when the payload stands inline
  uint8_t reserved2[16];
  uint32_t kind;
  uint16_t reserved3;
  uint8_t payload[kMaxInlinePayload];
};
static_assert(sizeof(NotificationRecord) == 302);
static_assert(offsetof(NotificationRecord, payloadAddress) == 16);
static_assert(offsetof(NotificationRecord, kind) == 40);
static_assert(offsetof(NotificationRecord, payload) == 46);

constexpr uint32_t kRingRecords = 1024;
constexpr uint32_t kRingRegionSize = 309264;

// One per user session: driver memory mapped read-write into the client. The
// region size lies in the first (unused) bytes of record 0. The driver writes
// only writeIndex, the client only readIndex, both with interlocked accesses.
struct NotificationRing {
  NotificationRecord records[kRingRecords];
  uint64_t reserved;
  uint32_t writeIndex;
  uint32_t readIndex;
};
static_assert(sizeof(NotificationRing) == kRingRegionSize);
static_assert(offsetof(NotificationRing, writeIndex) == 309256);
static_assert(offsetof(NotificationRing, readIndex) == 309260);

inline uint32_t* RingRegionSizeWord(NotificationRing* ring) { return reinterpret_cast<uint32_t*>(ring); }

// The period stamp that buffer switches and ticks carry.
struct PeriodStamp {
  uint64_t position;  // reported position plus one buffer length, or 0
  uint64_t zero1;
  uint64_t period;  // the reported period value, zero-extended
  uint64_t zero2;
};
static_assert(sizeof(PeriodStamp) == 32);

struct BufferSwitchPayload {
  ClientTarget target;
  PeriodStamp stamp;
  uint64_t currentHalf;
  uint64_t otherHalf;
};
static_assert(sizeof(BufferSwitchPayload) == 72);

struct EventPayload {
  ClientTarget target;
  uint32_t code;
  uint32_t first;
  uint32_t second;
};
static_assert(sizeof(EventPayload) == 36);

struct MidiBytesPayload {
  ClientTarget target;
  uint32_t source;
  uint8_t data[4];
  uint32_t count;
};
static_assert(sizeof(MidiBytesPayload) == 36);

struct TickPayload {
  ClientTarget target;
  PeriodStamp stamp;
};
static_assert(sizeof(TickPayload) == 56);

#pragma pack(pop)
