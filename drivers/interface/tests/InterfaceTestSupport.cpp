#include "drivers/interface/tests/InterfaceTestSupport.h"

#include <sys/mman.h>

#include <cstring>

#include "drivers/interface/shell/ParamBlockReader.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace interface_test {

DriverMachine::DriverMachine() {
  Switch().SetHandler(kEchoSelector, [](const interface_testing::MethodCall&, ParamBlockReader& reader) {
    StatusBlock* status = reader.Status();
    const uint32_t value = reader.U32();
    reader.SetStatusCode(status, value);
    return value + 1;
  });
  Switch().SetHandler(6, [this](const interface_testing::MethodCall& call, ParamBlockReader& reader) {
    reader.Status();
    reader.U32();
    ClientTarget target = reader.Target();
    target.session = call.sessionId;
    std::lock_guard<std::mutex> lock(fMutex);
    fLastTarget = target;
    return kRegisteredClientId;
  });
}

ClientTarget DriverMachine::LastTarget() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fLastTarget;
}

UserClient::UserClient() {
  fBlock = new ClientBlock;
  InitClientBlock(*fBlock);
  fDevice = CreateFileW(u"\\\\.\\ZarnFWA", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fBlock->eventHandle = reinterpret_cast<uint64_t>(fEvent);
  fBlock->self = reinterpret_cast<uint64_t>(fBlock);
}

UserClient::~UserClient() {
  Close();
  if (fEvent) CloseHandle(fEvent);
  delete fBlock;
}

bool UserClient::IsOpen() const { return fDevice != INVALID_HANDLE_VALUE; }

void UserClient::Close() {
  if (fDevice != INVALID_HANDLE_VALUE) CloseHandle(fDevice);
  fDevice = INVALID_HANDLE_VALUE;
}

uint32_t UserClient::Send(uint32_t n, uint32_t selector, uint64_t argument, BOOL* ok, DWORD* returned) {
  MethodRequest request{};
  request.clientBlock = reinterpret_cast<uint64_t>(fBlock);
  request.argument = argument;
  request.selector = selector;
  uint32_t result = 0;
  DWORD bytes = 0;
  const BOOL done = DeviceIoControl(fDevice, 0x222003 + 4 * n, &request, sizeof(request), &result, sizeof(result),
                                    &bytes, nullptr);
  if (ok) *ok = done;
  if (returned) *returned = bytes;
  return result;
}

NotificationRing* UserClient::Ring() const {
  return reinterpret_cast<NotificationRing*>(static_cast<uintptr_t>(fBlock->ringAddress));
}

std::vector<UserClient::Record> UserClient::Drain(uint32_t payloadBytes) {
  std::vector<Record> records;
  NotificationRing* ring = Ring();
  if (!ring) return records;
  auto* writeIndex = reinterpret_cast<volatile LONG*>(&ring->writeIndex);
  auto* readIndex = reinterpret_cast<volatile LONG*>(&ring->readIndex);
  for (;;) {
    const uint32_t w = static_cast<uint32_t>(InterlockedCompareExchange(writeIndex, 0, 0));
    const uint32_t r = static_cast<uint32_t>(InterlockedCompareExchange(readIndex, 0, 0));
    if (w == r) break;
    const NotificationRecord& record = ring->records[r];
    records.push_back({record.kind, std::vector<uint8_t>(record.payload, record.payload + payloadBytes)});
    InterlockedExchange(readIndex, static_cast<LONG>((r + 1) % kRingRecords));
  }
  return records;
}

NoAccessPage::NoAccessPage() {
  fPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
}

NoAccessPage::~NoAccessPage() {
  if (fPage != MAP_FAILED) munmap(fPage, 4096);
}

}  // namespace interface_test
