#include "platform/win32/rpc.h"

#include <mutex>
#include <random>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"

namespace {

// 100 ns intervals from 1582-10-15 (the UUID epoch) to 1601-01-01.
constexpr uint64_t kUuidEpochToFileTime = 0x00146BF33E42C000ULL;

std::mutex gMutex;
uint64_t gLastTime = 0;
bool gSeeded = false;
uint16_t gClockSequence = 0;
uint8_t gNode[6];

uint64_t RandomBits() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

RPC_STATUS UuidCreateSequential(UUID* uuid) {
  if (!uuid) return ERROR_INVALID_PARAMETER;
  uint64_t time;
  uint16_t sequence;
  uint8_t node[6];
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gSeeded) {
      uint64_t bits = RandomBits();
      gClockSequence = static_cast<uint16_t>(bits & 0x3FFF);
      for (int i = 0; i < 6; ++i) gNode[i] = static_cast<uint8_t>(bits >> (16 + 8 * i));
      gNode[0] |= 0x01;  // multicast bit: not a network card's address
      gSeeded = true;
    }
    time = static_cast<uint64_t>(platform::Clock::WallTime()) + kUuidEpochToFileTime;
    if (time <= gLastTime) time = gLastTime + 1;
    gLastTime = time;
    sequence = gClockSequence;
    for (int i = 0; i < 6; ++i) node[i] = gNode[i];
  }
  uuid->Data1 = static_cast<uint32_t>(time);
  uuid->Data2 = static_cast<uint16_t>(time >> 32);
  uuid->Data3 = static_cast<uint16_t>(((time >> 48) & 0x0FFF) | 0x1000);
  uuid->Data4[0] = static_cast<uint8_t>(0x80 | (sequence >> 8));
  uuid->Data4[1] = static_cast<uint8_t>(sequence);
  for (int i = 0; i < 6; ++i) uuid->Data4[2 + i] = node[i];
  return RPC_S_OK;
}

RPC_STATUS UuidCreate(UUID* uuid) {
  if (!uuid) return ERROR_INVALID_PARAMETER;
  uint64_t a = RandomBits(), b = RandomBits();
  uuid->Data1 = static_cast<uint32_t>(a);
  uuid->Data2 = static_cast<uint16_t>(a >> 32);
  uuid->Data3 = static_cast<uint16_t>(((a >> 48) & 0x0FFF) | 0x4000);
  uuid->Data4[0] = static_cast<uint8_t>(0x80 | (b & 0x3F));
  for (int i = 1; i < 8; ++i) uuid->Data4[i] = static_cast<uint8_t>(b >> (8 * i));
  return RPC_S_OK;
}
