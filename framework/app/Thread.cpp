#include "framework/app/Thread.h"

#include "framework/app/Mutex.h"
#include "framework/app/WithMinTimerResolution.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

namespace Orvanta {

namespace {

// Handed to the new thread, which owns and frees it.
struct StartRecord {
  Thread::RunHandler* handler;
  Mutex startLock;
};

DWORD WINAPI ThreadProc(LPVOID parameter) {
  auto* start = static_cast<StartRecord*>(parameter);
  if (start && start->handler) {
    // Runs the body only once the creator has finished setting the thread up.
    start->startLock.Lock();
    try {
      start->handler->Run();
    } catch (...) {
    }
    start->startLock.Unlock();
  }
  delete start;
  return 0;
}

}  // namespace

class Thread::ThreadData : public WithMinTimerResolution {
 public:
  explicit ThreadData(RunHandler* handler) : fHandler(handler) {
    auto* start = new StartRecord{handler, {}};
    start->startLock.Lock();
    fHandle = CreateThread(nullptr, 0, ThreadProc, start, 0, &fThreadId);
    if (fHandle) {
      SetThreadPriority(fHandle, THREAD_PRIORITY_NORMAL);
      start->startLock.Unlock();
    } else {
      start->startLock.Unlock();
      delete start;
      fThreadId = 0;
    }
  }

  ~ThreadData() {
    if (fHandle) {
      WaitForSingleObject(fHandle, INFINITE);
      CloseHandle(fHandle);
    }
  }

  RunHandler* fHandler;
  HANDLE fHandle = nullptr;
  DWORD fThreadId = 0;
};

Thread::Thread(RunHandler* handler) : fData(new ThreadData(handler)) {}

Thread::~Thread() { delete fData; }

DWORD Thread::GetThreadID() const { return fData->fThreadId; }

}  // namespace Orvanta
