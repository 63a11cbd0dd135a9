// Threads as handle-table objects: a thread object is signalled when its
// thread ends and keeps its exit code, priority and creation time.
#include "platform/win32/threads.h"
#include "platform/win32/thread_origins.h"

#include <execinfo.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/dispatcher.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace platform {

class ThreadObject : public KernelObject {
 public:
  ThreadObject() : fObject(DispatcherObject::Kind::Signalled, 0) {}
  DispatcherObject* Waitable() override { return &fObject; }
  const char* TypeName() const override { return "Thread"; }

  DispatcherObject fObject;
  std::atomic<DWORD> fId{0};
  std::atomic<DWORD> fExitCode{STILL_ACTIVE};
  std::atomic<int> fPriority{THREAD_PRIORITY_NORMAL};
  int64_t fCreationTime = 0;
  int64_t fExitTime = 0;
  std::mutex fSuspendLock;
  std::condition_variable fResumed;
  int fSuspendCount = 0;
  // Counted among the machine's threads: from creation, or for a thread
  // created suspended from the resume that lets it run.
  bool fCounted = false;
  // Whether the thread still runs its start routine, and where it came
  // from: the routine, then the creating calls' return addresses (written
  // before the thread starts, not after).
  std::atomic<bool> fRunningStart{false};
  std::vector<const void*> fOrigin;
};

namespace {

struct ThreadRegistry {
  std::mutex lock;
  std::map<DWORD, std::weak_ptr<ThreadObject>> byId;
};

ThreadRegistry& Registry() {
  static ThreadRegistry* r = new ThreadRegistry;
  return *r;
}

thread_local std::shared_ptr<ThreadObject> tSelf;

struct ThreadExit {
  DWORD code;
};

int64_t ProcessStartTime() {
  static const int64_t start = Clock::WallTime();
  return start;
}
const int64_t kEarlyStart = ProcessStartTime();

constexpr int kOriginCalls = 12;

// The unwinder loads on its first use: once here, not while a thread is
// made on a timed path.
const bool kUnwinderReady = [] {
  void* calls[2];
  return backtrace(calls, 2) > 0;
}();

}  // namespace

// The calling thread's object; threads the layer did not create (the main
// thread, library threads) get one on first use.
std::shared_ptr<KernelObject> CurrentThreadObject() {
  if (!tSelf) {
    auto self = std::make_shared<ThreadObject>();
    self->fId = static_cast<DWORD>(Dispatcher::CurrentThreadId());
    self->fCreationTime = self->fId == static_cast<DWORD>(getpid()) ? ProcessStartTime() : Clock::WallTime();
    std::lock_guard<std::mutex> lock(Registry().lock);
    Registry().byId[self->fId] = self;
    tSelf = self;
  }
  return tSelf;
}

DWORD MainThreadId() { return static_cast<DWORD>(getpid()); }

std::vector<std::vector<const void*>> RunningThreadOrigins() {
  std::vector<std::vector<const void*>> origins;
  std::lock_guard<std::mutex> lock(Registry().lock);
  for (const auto& [id, weak] : Registry().byId)
    if (auto object = weak.lock())
      if (object->fRunningStart.load()) origins.push_back(object->fOrigin);
  return origins;
}

}  // namespace platform

using platform::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->fCreationTime = platform::Clock::WallTime();
  object->fSuspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  {
    // Deep enough for a library's thread class and the object owning the
    // thread; no deeper, so that making a thread stays cheap.
    void* calls[platform::kOriginCalls];
    const int depth = backtrace(calls, platform::kOriginCalls);
    object->fOrigin.push_back(reinterpret_cast<const void*>(start));
    // Past this function's own frame.
    for (int i = 1; i < depth; ++i) object->fOrigin.push_back(calls[i]);
  }
  object->fRunningStart = true;
  // Counted before it runs, so whoever steps the clock right after this
  // call already waits for the new thread's first work.
  if (!object->fSuspendCount) {
    object->fCounted = true;
    platform::Dispatcher::CountMachineThread(1);
  }
  std::promise<DWORD> started;
  std::future<DWORD> id = started.get_future();
  try {
    std::thread([object, start, parameter, &started] {
      DWORD self = static_cast<DWORD>(platform::Dispatcher::CurrentThreadId());
      object->fId = self;
      platform::tSelf = object;
      {
        std::lock_guard<std::mutex> lock(platform::Registry().lock);
        platform::Registry().byId[self] = object;
      }
      started.set_value(self);
      {
        std::unique_lock<std::mutex> lock(object->fSuspendLock);
        object->fResumed.wait(lock, [&] { return object->fSuspendCount == 0; });
      }
      DWORD code = 0;
      platform::Dispatcher::EnterMachineThread();
      try {
        code = start(parameter);
      } catch (const platform::ThreadExit& exit) {
        code = exit.code;
      }
      object->fRunningStart = false;
      platform::Dispatcher::LeaveMachineThread();
      object->fExitCode = code;
      object->fExitTime = platform::Clock::WallTime();
      {
        std::lock_guard<std::mutex> lock(platform::Registry().lock);
        platform::Registry().byId.erase(self);
      }
      object->fObject.SignalForever();
      platform::tSelf.reset();
    }).detach();
  } catch (const std::system_error&) {
    if (object->fCounted) platform::Dispatcher::CountMachineThread(-1);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD tid = id.get();
  if (threadId) *threadId = tid;
  return platform::InsertHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto t = platform::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard<std::mutex> lock(t->fSuspendLock);
  int previous = t->fSuspendCount;
  if (t->fSuspendCount > 0 && --t->fSuspendCount == 0) {
    if (!t->fCounted) {
      t->fCounted = true;
      platform::Dispatcher::CountMachineThread(1);
    }
    t->fResumed.notify_all();
  }
  return static_cast<DWORD>(previous);
}

void ExitThread(DWORD exitCode) {
  // Threads of this layer unwind to their start wrapper; any other thread
  // (the main thread) ends the way the C library ends threads.
  if (platform::tSelf && platform::tSelf->fId != platform::MainThreadId()) throw platform::ThreadExit{exitCode};
  pthread_exit(nullptr);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = platform::LookupHandleAs<ThreadObject>(thread);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->fExitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(platform::Dispatcher::CurrentThreadId()); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetThreadId(HANDLE thread) {
  auto t = platform::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->fId;
}

HANDLE OpenThread(DWORD, BOOL, DWORD threadId) {
  if (threadId == GetCurrentThreadId()) return platform::InsertHandle(platform::CurrentThreadObject());
  std::lock_guard<std::mutex> lock(platform::Registry().lock);
  auto it = platform::Registry().byId.find(threadId);
  if (it != platform::Registry().byId.end())
    if (auto t = it->second.lock()) return platform::InsertHandle(t);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto t = platform::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  static const int kValid[] = {THREAD_PRIORITY_IDLE,    THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
                               THREAD_PRIORITY_NORMAL,  THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                               THREAD_PRIORITY_TIME_CRITICAL};
  for (int v : kValid)
    if (v == priority) {
      t->fPriority = priority;
      return TRUE;
    }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

int GetThreadPriority(HANDLE thread) {
  auto t = platform::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return t->fPriority;
}

static void ToFileTime(int64_t t, LPFILETIME out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
  out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
}

BOOL GetThreadTimes(HANDLE thread, LPFILETIME creation, LPFILETIME exit, LPFILETIME kernel, LPFILETIME user) {
  auto t = platform::LookupHandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  ToFileTime(t->fCreationTime, creation);
  ToFileTime(t->fExitTime, exit);
  ToFileTime(0, kernel);
  ToFileTime(0, user);
  return TRUE;
}

BOOL SwitchToThread() {
  sched_yield();
  return TRUE;
}

namespace {
std::atomic<int> gMmcssRegistrations{0};
}

HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR task, LPDWORD taskIndex) {
  if (!task) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (taskIndex) *taskIndex = 1;
  int n = ++gMmcssRegistrations;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1000 + 4 * n));
}

BOOL AvRevertMmThreadCharacteristics(HANDLE) {
  --gMmcssRegistrations;
  return TRUE;
}
