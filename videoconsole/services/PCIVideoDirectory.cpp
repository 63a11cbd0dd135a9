#include "videoconsole/services/PCIVideoDirectory.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "video/lib/RecordBytes.h"

namespace Orvanta {

namespace {
constexpr char16_t kHostName[] = u"\\\\.\\ZARNPCIVideoServiceHost";
constexpr char kCardClass[] = "com_zarn_driver_PCIVideo_Device";
constexpr uint32_t kRegisterNotification = 0x222007;
constexpr uint32_t kFindServices = 0x22200B;
constexpr uint32_t kOpenConnection = 0x22200F;
constexpr uint32_t kCloseConnection = 0x222013;
constexpr uint32_t kCallMethod = 0x222017;
constexpr uint32_t kConfigConnection = 0x636E6667;  // 'cnfg'
constexpr uint32_t kReadKey = 8;
constexpr uint32_t kMessages = 64;
constexpr uint32_t kMessageBytes = 64;
constexpr size_t kPage = 4096;
constexpr size_t kRingBytes = kMessages * kMessageBytes;
constexpr size_t kMaxCards = 16;

using record_bytes::Get;
using record_bytes::Put;
}  // namespace

PCIVideoDirectory::PCIVideoDirectory() {
  fMemory = static_cast<uint8_t*>(std::aligned_alloc(kPage, 2 * kPage + kRingBytes));
  if (fMemory) std::memset(fMemory, 0, 2 * kPage + kRingBytes);
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fWait = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

PCIVideoDirectory::~PCIVideoDirectory() {
  {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    CloseLocked();
  }
  if (fEvent) CloseHandle(fEvent);
  if (fWait) CloseHandle(fWait);
  // The file is closed: the driver has let go of the ring.
  std::free(fMemory);
}

void PCIVideoDirectory::CloseLocked() {
  if (fFile) CloseHandle(fFile);
  fFile = nullptr;
}

int32_t PCIVideoDirectory::Request(uint32_t code, void* record, uint32_t length) {
  OVERLAPPED o{};
  o.hEvent = fWait;
  DWORD bytes = 0;
  if (!DeviceIoControl(fFile, code, record, length, nullptr, 0, &bytes, &o)) {
    if (GetLastError() != ERROR_IO_PENDING) return o.Internal ? static_cast<int32_t>(o.Internal) : -1;
    GetOverlappedResult(fFile, &o, &bytes, TRUE);
  }
  return static_cast<int32_t>(o.Internal);
}

bool PCIVideoDirectory::Open() {
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (fFile) return true;
  if (!fMemory) return false;
  HANDLE file = CreateFileW(kHostName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  fFile = file;
  // The notification ring (its write-offset word on a page of its own).
  uint8_t block[40] = {};
  Put<uint64_t>(block, reinterpret_cast<uintptr_t>(fEvent));
  Put<uint32_t>(block + 8, 1);
  Put<uint32_t>(block + 12, kMessageBytes);
  Put<uint32_t>(block + 16, kMessages);
  Put<uint64_t>(block + 24, reinterpret_cast<uintptr_t>(fMemory + kRingBytes + kPage - kRingBytes % kPage));
  Put<uint64_t>(block + 32, reinterpret_cast<uintptr_t>(fMemory));
  if (Request(kRegisterNotification, block, sizeof block) != 0) {
    CloseLocked();
    return false;
  }
  return true;
}

std::vector<uint32_t> PCIVideoDirectory::Services() {
  std::vector<uint32_t> services;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  if (!Open()) return services;
  uint8_t block[144] = {};
  std::memcpy(block, kCardClass, sizeof kCardClass - 1);
  uint32_t ids[kMaxCards] = {};
  Put<uint32_t>(block + 128, kMaxCards);
  Put<uint64_t>(block + 136, reinterpret_cast<uintptr_t>(ids));
  if (Request(kFindServices, block, sizeof block) != 0) return services;
  const uint32_t count = Get<uint32_t>(block + 132);
  for (uint32_t i = 0; i < count && i < kMaxCards; ++i) services.push_back(ids[i]);
  return services;
}

bool PCIVideoDirectory::ReadModel(uint32_t service, uint32_t* model) {
  uint8_t open[12] = {};
  Put<uint32_t>(open, service);
  Put<uint32_t>(open + 4, kConfigConnection);
  if (Request(kOpenConnection, open, sizeof open) != 0) return false;
  uint32_t connection = Get<uint32_t>(open + 8);
  uint32_t key = 0;
  uint8_t out[20] = {};
  uint8_t call[32] = {};
  Put<uint32_t>(call, connection);
  Put<uint32_t>(call + 4, kReadKey);
  Put<uint32_t>(call + 8, 4);
  Put<uint32_t>(call + 12, sizeof out);
  Put<uint64_t>(call + 16, reinterpret_cast<uintptr_t>(&key));
  Put<uint64_t>(call + 24, reinterpret_cast<uintptr_t>(out));
  const int32_t status = Request(kCallMethod, call, sizeof call);
  Request(kCloseConnection, &connection, sizeof connection);
  if (status != 0) return false;
  // Key 0's low nine bits name the model.
  *model = Get<uint32_t>(out + 4) & 0x1FF;
  return true;
}

std::vector<PCIVideoDirectory::Card> PCIVideoDirectory::Cards() {
  std::vector<Card> cards;
  std::lock_guard<std::recursive_mutex> lock(fLock);
  for (uint32_t service : Services()) {
    uint32_t model = 0;
    if (ReadModel(service, &model)) cards.push_back(Card{service, model});
  }
  return cards;
}

}  // namespace Orvanta
