#include "clientapi/common/ClientModeApiSession.h"

#include <cassert>
#include <cstring>
#include <new>

#include "platform/com/libloaderapi.h"
#include "platform/win32/files.h"
#include "platform/win32/format.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace clientapi {

namespace {

constexpr DWORD kAttachWaitMs = 1000;
constexpr uint32_t kControlCodeBase = 0x222003;

uint64_t Word(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t LoadIndex(const uint32_t* index) { return __atomic_load_n(index, __ATOMIC_SEQ_CST); }
void StoreIndex(uint32_t* index, uint32_t value) { __atomic_store_n(index, value, __ATOMIC_SEQ_CST); }

}  // namespace

ClientModeApiSession::ClientModeApiSession(const char16_t* deviceName) {
  InitClientBlock(fBlock);
  fBlock.self = Word(&fBlock);
  fBlock.clientObject = Word(this);
  fBlock.clientCallback = Word(reinterpret_cast<const void*>(&ClientModeApiSession::CallbackEntry));

  fHandleCell = new (std::nothrow) HANDLE(INVALID_HANDLE_VALUE);
  if (!fHandleCell) return;
  WCHAR path[64];
  swprintf(path, 64, u"\\\\.\\%s", deviceName);
  *fHandleCell = CreateFileW(path, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  fBlock.clientWord = Word(fHandleCell);
  if (*fHandleCell == INVALID_HANDLE_VALUE) return;

  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  fAttached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!fEvent || !fAttached) return;
  fBlock.eventHandle = Word(fEvent);
}

void ClientModeApiSession::Start() {
  if (fThread || !fEvent || !fAttached) return;
  // The block names the thread before the thread runs: its first request
  // hands the block to the driver (and, attached to a served machine, the
  // block's page to the machine).
  fThread = CreateThread(nullptr, 0, &ClientModeApiSession::NotificationThread, this, CREATE_SUSPENDED, &fThreadId);
  if (!fThread) return;
  fBlock.thread = Word(fThread);
  const HANDLE thread = fThread, attached = fAttached;
  ResumeThread(thread);
  // The thread attaches; the session is usable once it says so. A slow
  // attach leaves the session closed for now and the thread going on.
  WaitForSingleObject(attached, kAttachWaitMs);
}

ClientModeApiSession::~ClientModeApiSession() { Close(); }

bool ClientModeApiSession::IsClosed() const { return !fActive.load(); }

HANDLE ClientModeApiSession::Device() const { return fHandleCell ? *fHandleCell : INVALID_HANDLE_VALUE; }

bool ClientModeApiSession::SendControlRequest(uint32_t n, uint32_t selector, uint64_t argument, uint32_t size,
                                              uint32_t* result) {
  *result = 0;
  // The size does not travel: the driver reads each field at its own
  // offset. A block size without a block is a caller's mistake.
  assert((!size || argument) && "!size || param");
  (void)size;
  const HANDLE device = Device();
  if (device == INVALID_HANDLE_VALUE || !device) return false;
  MethodRequest request{};
  request.clientBlock = Word(&fBlock);
  request.argument = argument;
  request.selector = selector;
  uint32_t output = 0;
  DWORD returned = 0;
  const BOOL ok = DeviceIoControl(device, kControlCodeBase + 4 * n, &request, sizeof(request), &output,
                                  sizeof(output), &returned, nullptr);
  *result = output;
  return ok != FALSE;
}

void ClientModeApiSession::CallbackEntry(const uint8_t* record) {
  uint64_t blockAddress = 0, payload = 0;
  uint32_t kind = 0;
  std::memcpy(&blockAddress, record, sizeof(blockAddress));
  std::memcpy(&payload, record + 8, sizeof(payload));
  std::memcpy(&kind, record + 32, sizeof(kind));
  const auto* block = reinterpret_cast<const ClientBlock*>(static_cast<uintptr_t>(blockAddress));
  if (!block || !payload) return;
  auto* session = reinterpret_cast<ClientModeApiSession*>(static_cast<uintptr_t>(block->clientObject));
  if (session) session->Dispatch(kind, reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(payload)));
}

DWORD WINAPI ClientModeApiSession::NotificationThread(LPVOID parameter) {
  static_cast<ClientModeApiSession*>(parameter)->RunNotifications();
  return 0;
}

void ClientModeApiSession::RunNotifications() {
  uint32_t attached = 0;
  SendControlRequest(1, 0, kUserAttachValue, 0, &attached);
  auto* ring = reinterpret_cast<NotificationRing*>(static_cast<uintptr_t>(fBlock.ringAddress));
  // An attached session whose ring is unusable keeps serving calls but
  // receives no notifications. The ring is checked before the constructor
  // is released, while the attach is certainly still in place.
  const bool usable = attached != 0 && ring && *RingRegionSizeWord(ring) == kRingRegionSize;
  fRingUsable.store(usable);
  fActive.store(attached != 0 && !fClosing.load());
  SetEvent(fAttached);
  if (!usable || !fActive.load()) return;
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetProAudioPriority();
  while (!fClosing.load()) {
    // Drain before waiting: a post that came before the first wait is not
    // left in the ring.
    Drain(ring);
    WaitForSingleObjectEx(fEvent, INFINITE, TRUE);
  }
}

void ClientModeApiSession::DiscardPendingNotifications() {
  if (!fRingUsable.load() || fClosing.load()) return;
  auto* ring = reinterpret_cast<NotificationRing*>(static_cast<uintptr_t>(fBlock.ringAddress));
  fDiscardUpTo.store(LoadIndex(&ring->writeIndex));
  // The thread looks at the request when it next finds records.
  if (fEvent) SetEvent(fEvent);
}

bool ClientModeApiSession::NotificationsPending() const {
  if (!fRingUsable.load() || fClosing.load()) return false;
  auto* ring = reinterpret_cast<NotificationRing*>(static_cast<uintptr_t>(fBlock.ringAddress));
  return LoadIndex(&ring->writeIndex) != LoadIndex(&ring->readIndex);
}

void ClientModeApiSession::Drain(NotificationRing* ring) {
  for (;;) {
    if (fClosing.load()) return;
    const uint32_t w = LoadIndex(&ring->writeIndex);
    const uint32_t r = LoadIndex(&ring->readIndex);
    if (w == r || r >= kRingRecords) return;
    const int64_t upTo = fDiscardUpTo.exchange(-1);
    if (upTo >= 0 && upTo < kRingRecords && static_cast<uint32_t>(upTo) != r) {
      StoreIndex(&ring->readIndex, static_cast<uint32_t>(upTo));
      continue;
    }
    const NotificationRecord& record = ring->records[r];
    Dispatch(record.kind, record.payload);
    StoreIndex(&ring->readIndex, (r + 1) % kRingRecords);
  }
}

void ClientModeApiSession::SetProAudioPriority() {
  // The multimedia scheduler's module is optional: loaded once per process,
  // a failed load is not retried and is no error; missing functions are
  // skipped.
  using JoinTask = HANDLE (*)(LPCWSTR task, LPDWORD taskIndex);
  using SetTaskPriority = BOOL (*)(HANDLE task, int priority);
  constexpr int kHighPriority = 2;
  static const HMODULE avrt = LoadLibraryW(u"avrt.dll");
  if (!avrt) return;
  const auto join = reinterpret_cast<JoinTask>(GetProcAddress(avrt, "AvSetMmThreadCharacteristicsW"));
  const auto priority = reinterpret_cast<SetTaskPriority>(GetProcAddress(avrt, "AvSetMmThreadPriority"));
  if (!join) return;
  DWORD taskIndex = 0;
  HANDLE task = join(u"Pro Audio", &taskIndex);
  if (task && priority) priority(task, kHighPriority);
}

void ClientModeApiSession::Close() {
  if (fClosed) return;
  fClosed = true;
  fClosing.store(true);
  fActive.store(false);
  if (fThread) {
    // The thread may be inside a callback: it finishes the record, sees the
    // closing flag and ends. It is joined before the block goes away.
    if (fEvent) SetEvent(fEvent);
    WaitForSingleObject(fThread, INFINITE);
    CloseHandle(fThread);
    fThread = nullptr;
    fBlock.thread = 0;
  }
  uint32_t ignored = 0;
  if (Device() != INVALID_HANDLE_VALUE) SendControlRequest(2, 0, 0, 0, &ignored);
  if (fEvent) CloseHandle(fEvent);
  if (fAttached) CloseHandle(fAttached);
  fEvent = fAttached = nullptr;
  if (fHandleCell) {
    if (*fHandleCell != INVALID_HANDLE_VALUE) CloseHandle(*fHandleCell);
    delete fHandleCell;
    fHandleCell = nullptr;
  }
}

}  // namespace clientapi
