#include "video/lib/VideoClientModeApiSession.h"

#include <cstring>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/FWVideoRecords.h"
#include "video/lib/RecordBytes.h"

namespace {

constexpr char16_t kDevicePath[] = u"\\\\.\\ZARNFWVideo";
constexpr DWORD kAttachWaitMs = 1000;
constexpr DWORD kThreadEndWaitMs = 500;

using record_bytes::Get;
using record_bytes::Put;

uint64_t Word(const void* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

VideoClientModeApiSession::VideoClientModeApiSession() {
  std::memcpy(fHeader, "NRAZ", 4);
  Put<uint32_t>(fHeader + 4, kFWVideoHeaderBytes);
  std::memcpy(fHeader + kHeaderTailMagicAt, "ZARN", 4);
  Put<uint64_t>(fHeader + kHeaderSelfAt, Word(fHeader));
  Put<uint64_t>(fHeader + kHeaderSessionAt, Word(this));
  Put<uint64_t>(fHeader + kHeaderDirectCallbackAt, Word(reinterpret_cast<const void*>(&DirectCallback)));

  fDevice = new HANDLE(CreateFileW(kDevicePath, 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  Put<uint64_t>(fHeader + kHeaderDeviceHolderAt, Word(fDevice));
  if (*fDevice == INVALID_HANDLE_VALUE) return;
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!fEvent) return;
  Put<uint64_t>(fHeader + kHeaderEventAt, Word(fEvent));
  // The attach signal has an event of its own: on the notification event
  // the thread's own first wait could take it before the constructor does.
  fAttachEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!fAttachEvent) return;
  fThread = CreateThread(nullptr, 0, &VideoClientModeApiSession::NotificationThread, fHeader, 0, &fThreadId);
  if (!fThread) return;
  Put<uint64_t>(fHeader + kHeaderThreadAt, Word(fThread));
  WaitForSingleObject(fAttachEvent, kAttachWaitMs);
}

VideoClientModeApiSession::~VideoClientModeApiSession() {
  if (fEvent && fThread) {
    fAttached = false;
    SetEvent(fEvent);
    // The thread reads this object and the driver's ring until it returns,
    // so nothing it uses goes before it ends: past the usual wait it can
    // only be in a callback, which returns. Its own callback ending the
    // session is not waited for.
    if (GetCurrentThreadId() != fThreadId && WaitForSingleObject(fThread, kThreadEndWaitMs) == WAIT_TIMEOUT)
      WaitForSingleObject(fThread, INFINITE);
  }
  if (fEvent) CloseHandle(fEvent);
  if (fAttachEvent) CloseHandle(fAttachEvent);
  if (fThread) CloseHandle(fThread);
  if (fDevice) {
    if (*fDevice != INVALID_HANDLE_VALUE) CloseHandle(*fDevice);
    delete fDevice;
  }
}

bool VideoClientModeApiSession::Failed() { return !fAttached.load(); }

void VideoClientModeApiSession::DeliverNotification(uint32_t, const uint8_t*) {}

uint8_t* VideoClientModeApiSession::Ring() const {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get<uint64_t>(fHeader + kHeaderRingAt)));
}

uint32_t VideoClientModeApiSession::SendRequest(uint32_t n, uint32_t selector, uint64_t parameter) {
  if (!fDevice || *fDevice == INVALID_HANDLE_VALUE) return 0;
  uint8_t block[kFWVideoCallBlockBytes] = {};
  Put<uint64_t>(block, Word(fHeader));
  Put<uint64_t>(block + 8, parameter);
  Put<uint32_t>(block + 24, n == kFWVideoCallMethodRequest ? selector : 0);
  uint32_t result = 0;
  DWORD returned = 0;
  if (!DeviceIoControl(*fDevice, FWVideoRequestCode(n), block, sizeof block, &result, sizeof result, &returned,
                       nullptr))
    return 0;
  return result;
}

uint64_t VideoClientModeApiSession::GetGatewayEntry() {
  if (!fAttached.load()) return 0;
  alignas(8) uint8_t answer[24] = {};
  SendRequest(kFWVideoClearGatewayRequest, 0, Word(answer));
  return Get<uint64_t>(answer + 16);
}

uint32_t VideoClientModeApiSession::DirectCallback(uint8_t* record) {
  if (!record) return 0;
  auto* header = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(Get<uint64_t>(record)));
  if (!header) return 0;
  auto* session =
      reinterpret_cast<VideoClientModeApiSession*>(static_cast<uintptr_t>(Get<uint64_t>(header + kHeaderSessionAt)));
  if (!session || session->fHeader != header) return 0;
  const auto* payload = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get<uint64_t>(record + 8)));
  session->DeliverNotification(Get<uint32_t>(record + 24), payload);
  if (record[28] != 0) return session->SendRequest(kFWVideoCompleteCallbackRequest, 0, Word(record));
  record[29] = 0;
  return 0;
}

DWORD WINAPI VideoClientModeApiSession::NotificationThread(LPVOID argument) {
  auto* header = static_cast<uint8_t*>(argument);
  auto* session =
      reinterpret_cast<VideoClientModeApiSession*>(static_cast<uintptr_t>(Get<uint64_t>(header + kHeaderSessionAt)));
  session->fAttached = session->SendRequest(kFWVideoOpenSessionRequest, 0, kFWVideoUserSessionOpen) != 0;
  SetEvent(session->fAttachEvent);
  uint8_t* ring = session->Ring();
  if (!session->fAttached.load() || !ring || Get<uint32_t>(ring) != kFWVideoRingBytes) return 0;
  HANDLE self = OpenThread(THREAD_SET_INFORMATION, FALSE, GetCurrentThreadId());
  if (self) SetThreadPriority(self, THREAD_PRIORITY_TIME_CRITICAL);
  // What arrived while the constructor took the attach signal.
  session->Drain();
  while (session->fAttached.load()) {
    WaitForSingleObjectEx(session->fEvent, INFINITE, TRUE);
    if (!session->fAttached.load()) break;
    session->Drain();
  }
  if (self) {
    SetThreadPriority(self, THREAD_PRIORITY_NORMAL);
    CloseHandle(self);
  }
  return 0;
}

void VideoClientModeApiSession::Drain() {
  uint8_t* ring = Ring();
  if (!ring) return;
  auto* producer = reinterpret_cast<volatile LONG*>(ring + kFWVideoProducerAt);
  auto* consumer = reinterpret_cast<volatile LONG*>(ring + kFWVideoConsumerAt);
  for (;;) {
    const LONG write = InterlockedCompareExchange(producer, 0, 0);
    const LONG read = InterlockedCompareExchange(consumer, 0, 0);
    if (write == read) break;
    // Indexes outside the ring would read beyond it: the ring is left as
    // it stands.
    if (read < 0 || read >= static_cast<LONG>(kFWVideoRingEntries) || write < 0 ||
        write >= static_cast<LONG>(kFWVideoRingEntries))
      break;
    const uint8_t* entry = ring + static_cast<size_t>(read) * kFWVideoEntryBytes;
    try {
      DeliverNotification(Get<uint32_t>(entry + kFWVideoEntryTypeAt), entry + kFWVideoEntryPayloadAt);
    } catch (...) {
    }
    const LONG next = read + 1 == static_cast<LONG>(kFWVideoRingEntries) ? 0 : read + 1;
    InterlockedExchange(consumer, next);
  }
}

void Video_ClientModeApiSession::DeliverNotification(uint32_t type, const uint8_t* payload) {
  if (type != kFWVideoNotifyCallback || !payload) return;
  FWVideoCallbackPayload message;
  std::memcpy(&message, payload, sizeof message);
  // The driver hands back what was registered; only a callback this
  // process registered is ever called.
  if (!zarnvideo::IsRegisteredFWVideoCallback(message.callback)) return;
  auto callback = reinterpret_cast<FWVideoCallback>(static_cast<uintptr_t>(message.callback));
  callback(reinterpret_cast<void*>(static_cast<uintptr_t>(message.context)), message.code, message.node, message.a,
           message.b);
}
