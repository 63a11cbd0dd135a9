#include "videoconsole/services/FireWireVideoDirectory.h"

#include <cstring>

#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace Orvanta {

namespace {
// A selector's record: the status address, then the selector's fields.
struct Record {
  struct Status {
    char text[80];
    uint32_t code;
  } status{};
  alignas(8) uint8_t bytes[64] = {};
  Record() {
    const uint64_t at = reinterpret_cast<uint64_t>(&status);
    std::memcpy(bytes, &at, 8);
  }
  Record& U32(size_t at, uint32_t v) {
    std::memcpy(bytes + at, &v, 4);
    return *this;
  }
};
constexpr uint32_t kClientKind = 1;
constexpr uint32_t kClientCookie = 0x5A560001;  // "ZV", the console's mark
}  // namespace

FireWireVideoDirectory::FireWireVideoDirectory() : fDevice(INVALID_HANDLE_VALUE) {}

FireWireVideoDirectory::~FireWireVideoDirectory() {
  std::lock_guard<std::mutex> lock(fLock);
  CloseLocked();
}

void FireWireVideoDirectory::CloseLocked() {
  // Closing the handle ends the session and its client.
  if (fDevice != INVALID_HANDLE_VALUE) CloseHandle(fDevice);
  fDevice = INVALID_HANDLE_VALUE;
  if (fEvent) CloseHandle(fEvent);
  fEvent = nullptr;
  fClient = 0;
}

uint32_t FireWireVideoDirectory::Send(uint32_t function, uint32_t selector, uint64_t argument, bool* ok) {
  alignas(8) uint8_t block[kCallBlockBytes] = {};
  const uint64_t header = reinterpret_cast<uint64_t>(fHeader);
  std::memcpy(block + kCallHeaderAt, &header, 8);
  std::memcpy(block + kCallArgumentAt, &argument, 8);
  std::memcpy(block + kCallSelectorAt, &selector, 4);
  uint32_t result = 0;
  DWORD bytes = 0;
  const BOOL done =
      DeviceIoControl(fDevice, FWVideoIoctl(function), block, sizeof block, &result, sizeof result, &bytes, nullptr);
  if (ok) *ok = done != FALSE;
  return result;
}

uint32_t FireWireVideoDirectory::Call(uint32_t selector, const void* record, bool* ok) {
  return Send(3, selector, reinterpret_cast<uint64_t>(record), ok);
}

bool FireWireVideoDirectory::Open() {
  std::lock_guard<std::mutex> lock(fLock);
  if (fDevice != INVALID_HANDLE_VALUE && fClient) return true;
  CloseLocked();
  fDevice = CreateFileW(reinterpret_cast<LPCWSTR>(kFWVideoUserDeviceName), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  if (fDevice == INVALID_HANDLE_VALUE) return false;
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::memset(fHeader, 0, sizeof fHeader);
  const uint32_t magic = kHeaderMagic, magic2 = kHeaderMagic2, size = kHeaderBytes;
  std::memcpy(fHeader + kHeaderMagicAt, &magic, 4);
  std::memcpy(fHeader + kHeaderSizeAt, &size, 4);
  std::memcpy(fHeader + kHeaderMagic2At, &magic2, 4);
  const uint64_t event = reinterpret_cast<uint64_t>(fEvent);
  std::memcpy(fHeader + kHeaderEventAt, &event, 8);
  bool ok = false;
  if (Send(1, 0, kFWVideoOpenUser, &ok) != 1 || !ok) {
    CloseLocked();
    return false;
  }
  Record r;
  r.U32(8, kClientKind).U32(12, kClientCookie);
  fClient = Call(kFWVideoApiRegisterClient, r.bytes, &ok);
  if (!ok || r.status.code != 0 || fClient == 0) {
    CloseLocked();
    return false;
  }
  return true;
}

std::vector<FireWireVideoDirectory::Unit> FireWireVideoDirectory::Units() {
  std::vector<Unit> units;
  if (!Open()) return units;
  std::lock_guard<std::mutex> lock(fLock);
  bool ok = false;
  Record count;
  const uint32_t nodes = Call(kFWVideoApiGetNodeCount, count.bytes, &ok);
  if (!ok || count.status.code != 0) return units;
  for (uint32_t i = 0; i < nodes; ++i) {
    Record nth;
    nth.U32(8, i);
    const uint32_t handle = Call(kFWVideoApiGetNthNode, nth.bytes, &ok);
    if (!ok || nth.status.code != 0) continue;
    auto property = [&](uint32_t key) {
      Record p;
      p.U32(8, fClient).U32(12, handle).U32(16, key);
      const uint32_t value = Call(kFWVideoApiGetNodeProperty, p.bytes, &ok);
      return ok && p.status.code == 0 ? value : 0u;
    };
    const uint32_t type = property(0);
    if (type != 20 && type != 36) continue;
    const uint64_t unique = static_cast<uint64_t>(property(2)) << 32 | property(1);
    units.push_back(Unit{handle, type, unique});
  }
  return units;
}

bool FireWireVideoDirectory::HasNode(uint32_t handle) {
  for (const Unit& unit : Units())
    if (unit.handle == handle) return true;
  return false;
}

bool FireWireVideoDirectory::ReadRegister(uint32_t handle, uint32_t offset, uint32_t* value) {
  if (!Open()) return false;
  std::lock_guard<std::mutex> lock(fLock);
  Record r;
  r.U32(8, handle).U32(12, offset);
  bool ok = false;
  const uint32_t read = Call(kFWVideoApiReadQuadlet, r.bytes, &ok);
  if (!ok || r.status.code != 0) return false;
  *value = read;
  return true;
}

bool FireWireVideoDirectory::WriteRegister(uint32_t handle, uint32_t offset, uint32_t value) {
  if (!Open()) return false;
  std::lock_guard<std::mutex> lock(fLock);
  Record r;
  r.U32(8, fClient).U32(12, handle).U32(16, offset).U32(20, value);
  bool ok = false;
  Call(kFWVideoApiWriteQuadlet, r.bytes, &ok);
  return ok && r.status.code == 0;
}

}  // namespace Orvanta
