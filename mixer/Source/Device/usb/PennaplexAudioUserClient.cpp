#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace {

constexpr uint32_t kStreamProperty = 5;
constexpr uint32_t kRegisterBuffersMethod = 6;
constexpr uint32_t kUnregisterBuffersMethod = 7;
constexpr size_t kPageBytes = 4096;

template <typename T>
void Put(uint8_t* record, size_t at, T value) {
  std::memcpy(record + at, &value, sizeof value);
}

template <typename T>
uint64_t AddressWord(T* pointer) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The multimedia scheduler's module is optional: loaded once per process,
// a failed load is not retried and is no error; missing functions are
// skipped.
void JoinProAudio() {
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

}  // namespace

PennaplexAudioUserClient::PennaplexAudioUserClient(const PennaplexService& service, void* owner,
                                                   NotificationTarget target)
    : PennaplexServiceClient(service, owner, target) {}

PennaplexAudioUserClient::~PennaplexAudioUserClient() {
  ReleaseBuffers();
  PennaplexAudioUserClient::Close();
  // The closed connection took the service's registration with it; a
  // thread that never ended keeps the block for good.
  fRegistered = false;
  if (!fThread) FreeBlock();
}

bool PennaplexAudioUserClient::Open() { return PennaplexServiceClient::Open(); }

void PennaplexAudioUserClient::Close() {
  if (fStarted) {
    CallSelector4(kStreamProperty, 0);
    fStarted = false;
  }
  PennaplexServiceClient::Close();
  fRegistered = false;
}

void PennaplexAudioUserClient::SetBufferCallback(BufferCallback callback, void* user) {
  fCallback = callback;
  fCallbackUser = user;
}

bool PennaplexAudioUserClient::RegisterBuffers(uint32_t inputs, uint32_t outputs, uint32_t bytesPerChannel) {
  if (fBlock || fThread) return false;
  const uint64_t total = static_cast<uint64_t>(inputs + outputs) * bytesPerChannel;
  if (total == 0 || total > UINT32_MAX) return false;
  // Whole pages: the block shares no page with anything else the service
  // host locks.
  const size_t bytes = (static_cast<size_t>(total) + kPageBytes - 1) / kPageBytes * kPageBytes;
  fBlock = static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, bytes));
  if (!fBlock) return false;
  std::memset(fBlock, 0, bytes);
  fBlockBytes = static_cast<size_t>(total);
  fThread = new (std::nothrow) BufferCallbackThread(this, fCallbackUser, fCallback);
  if (!fThread || !fThread->Start()) {
    StopBufferThread();
    FreeBlock();
    return false;
  }
  uint8_t record[kRegistrationBytes] = {};
  Put<uint64_t>(record, 0, AddressWord(fThread->Event()));
  Put<uint32_t>(record, 8, inputs);
  Put<uint32_t>(record, 12, outputs);
  Put<uint32_t>(record, 16, bytesPerChannel);
  Put<uint32_t>(record, 20, static_cast<uint32_t>(total));
  Put<uint64_t>(record, 24, AddressWord(fBlock));
  Put<uint64_t>(record, 32, AddressWord(fThread->IndexWord()));
  Put<uint64_t>(record, 40, AddressWord(fThread->PositionWord()));
  uint32_t status = 1;
  if (IsOpen() && CallMethod(kRegisterBuffersMethod, record, sizeof record, &status, sizeof status) && status == 0) {
    fRegistered = true;
    return true;
  }
  // Nothing was registered: no period reaches the thread, which ends at once.
  if (StopBufferThread()) FreeBlock();
  return false;
}

bool PennaplexAudioUserClient::ReleaseBuffers() {
  const bool ended = StopBufferThread();
  if (fRegistered) {
    uint32_t status = 1;
    if (CallMethod(kUnregisterBuffersMethod, nullptr, 0, &status, sizeof status) && status == 0) fRegistered = false;
  }
  if (!ended || fRegistered) return false;
  FreeBlock();
  return true;
}

void PennaplexAudioUserClient::StartAudio() {
  if (!fBlock) return;
  fStarted = CallSelector4(kStreamProperty, 1);
}

void PennaplexAudioUserClient::StopAudio() {
  if (!fStarted) return;
  CallSelector4(kStreamProperty, 0);
  fStarted = false;
}

bool PennaplexAudioUserClient::StopBufferThread() {
  if (!fThread) return true;
  if (!fThread->Stop(kThreadStopWaitMs)) return false;
  delete fThread;
  fThread = nullptr;
  return true;
}

void PennaplexAudioUserClient::FreeBlock() {
  std::free(fBlock);
  fBlock = nullptr;
  fBlockBytes = 0;
}

PennaplexAudioUserClient::BufferCallbackThread::BufferCallbackThread(PennaplexAudioUserClient* owner, void* user,
                                                                     BufferCallback callback)
    : fOwner(owner), fUser(user), fCallback(callback) {}

PennaplexAudioUserClient::BufferCallbackThread::~BufferCallbackThread() {
  if (fThread) CloseHandle(fThread);
  if (fEvent) CloseHandle(fEvent);
}

bool PennaplexAudioUserClient::BufferCallbackThread::Start() {
  fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!fEvent) return false;
  fThread = CreateThread(nullptr, 0, &BufferCallbackThread::Run, this, 0, &fThreadId);
  if (!fThread) return false;
  SetThreadPriority(fThread, THREAD_PRIORITY_TIME_CRITICAL);
  return true;
}

bool PennaplexAudioUserClient::BufferCallbackThread::Stop(DWORD waitMs) {
  if (!fThread) return true;
  InterlockedExchange(&fStop, 1);
  SetEvent(fEvent);
  // The thread itself never waits for its own end.
  if (GetCurrentThreadId() == fThreadId) return false;
  return WaitForSingleObject(fThread, waitMs) == WAIT_OBJECT_0;
}

DWORD WINAPI PennaplexAudioUserClient::BufferCallbackThread::Run(LPVOID self) {
  static_cast<BufferCallbackThread*>(self)->Loop();
  return 0;
}

void PennaplexAudioUserClient::BufferCallbackThread::Loop() {
  JoinProAudio();
  CoInitialize(nullptr);
  for (;;) {
    if (WaitForSingleObject(fEvent, INFINITE) != WAIT_OBJECT_0) break;
    if (InterlockedCompareExchange(&fStop, 0, 0)) break;
    ResetEvent(fEvent);
    if (!fCallback) continue;
    const uint32_t index = __atomic_load_n(&fIndex, __ATOMIC_ACQUIRE);
    try {
      fCallback(fOwner, fUser, index);
    } catch (...) {
      // A host's failure in one period is not the stream's end.
    }
  }
  CoUninitialize();
}
