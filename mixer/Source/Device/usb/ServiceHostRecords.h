// The records of the service host's five requests and of its ring
// messages, as the console sends and reads them. Handles and addresses take
// 8-byte fields (low half first) whatever the console's own pointer size.
#pragma once

#include <cstddef>
#include <cstdint>

// The code of request n (1 to 5): device type 0x22, function 0x800 + n,
// any access, METHOD_NEITHER.
constexpr uint32_t ServiceHostRequestCode(uint32_t n) { return 0x00220003u | (0x2000u + 4u * n); }
constexpr uint32_t IOCTL_SERVICE_HOST_REGISTER_NOTIFICATION = ServiceHostRequestCode(1);
constexpr uint32_t IOCTL_SERVICE_HOST_FIND_SERVICES = ServiceHostRequestCode(2);
constexpr uint32_t IOCTL_SERVICE_HOST_OPEN_USER_CLIENT = ServiceHostRequestCode(3);
constexpr uint32_t IOCTL_SERVICE_HOST_CLOSE_USER_CLIENT = ServiceHostRequestCode(4);
constexpr uint32_t IOCTL_SERVICE_HOST_CALL_METHOD = ServiceHostRequestCode(5);
static_assert(IOCTL_SERVICE_HOST_REGISTER_NOTIFICATION == 0x222007);
static_assert(IOCTL_SERVICE_HOST_CALL_METHOD == 0x222017);

struct ServiceHostNotifyBlock {
  uint64_t dataEvent;
  uint32_t portID;
  uint32_t messageSize;
  uint32_t messageCount;
  uint32_t padding;
  uint64_t controlBlock;  // {write offset, read offset, ring size}
  uint64_t ring;
};
static_assert(sizeof(ServiceHostNotifyBlock) == 40);
static_assert(offsetof(ServiceHostNotifyBlock, controlBlock) == 24);

struct ServiceHostFindBlock {
  char className[128];
  uint32_t capacity;
  uint32_t count;
  uint64_t ids;
};
static_assert(sizeof(ServiceHostFindBlock) == 144);
static_assert(offsetof(ServiceHostFindBlock, ids) == 136);

struct ServiceHostOpenBlock {
  uint32_t serviceID;
  uint32_t typeTag;
  uint32_t connectionID;
};
static_assert(sizeof(ServiceHostOpenBlock) == 12);

struct ServiceHostCallBlock {
  uint32_t connectionID;
  uint32_t selector;
  uint32_t inSize;
  uint32_t outSize;
  uint64_t in;
  uint64_t out;
};
static_assert(sizeof(ServiceHostCallBlock) == 32);

struct ServiceHostNotification {
  uint32_t kind;
  uint32_t subKind;
  uint32_t payload[14];
};
static_assert(sizeof(ServiceHostNotification) == 64);

// Notification kinds and sub-kinds the host reads.
constexpr uint32_t kServiceArrivalKind = 0;
constexpr uint32_t kServiceRemovalKind = 1;
constexpr uint32_t kServiceChangeSubKind = 4;
constexpr uint32_t kMethodResultKind = 2;
constexpr uint32_t kMethodResultSubKind = 12;
// The user-client type tag of the USB family's audio user client ('PXAU').
constexpr uint32_t kPennaplexAudioUserClientType = 0x50584155;
