// SetTimer and KillTimer over the queues' timer lists. Thread timers get
// process-wide IDs so that any thread can kill them.
#include <map>
#include <mutex>

#include "platform/ui/src/ThreadQueue.h"
#include "platform/ui/timers.h"
#include "platform/win32/errors.h"
#include "platform/win32/threads.h"

namespace platform::ui {

namespace {

struct ThreadTimers {
  std::mutex lock;
  std::map<UINT_PTR, DWORD> owners;  // thread timer ID -> owning thread
  UINT_PTR next = 1;
};

ThreadTimers& TT() {
  static ThreadTimers* timers = new ThreadTimers;  // outlives every thread's queue
  return *timers;
}

}  // namespace

void ForgetThreadTimersOf(DWORD threadId) {
  std::lock_guard<std::mutex> lock(TT().lock);
  std::erase_if(TT().owners, [&](const auto& entry) { return entry.second == threadId; });
}

}  // namespace platform::ui

using platform::ui::ThreadQueue;
using platform::ui::TT;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (hwnd) {
    if (!platform::ui::IsLiveWindow(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (platform::ui::WindowThreadId(hwnd) != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    ThreadQueue::Current().SetTimer(hwnd, id, elapse, proc);
    return id ? id : 1;
  }
  ThreadQueue& queue = ThreadQueue::Current();
  UINT_PTR timerId = 0;
  {
    std::lock_guard<std::mutex> lock(TT().lock);
    auto it = TT().owners.find(id);
    if (id && it != TT().owners.end() && it->second == queue.ThreadId()) {
      timerId = id;  // an existing timer of this thread is replaced
    } else {
      do {
        timerId = TT().next++;
        if (TT().next == 0) TT().next = 1;
      } while (TT().owners.count(timerId));
      TT().owners[timerId] = queue.ThreadId();
    }
  }
  queue.SetTimer(nullptr, timerId, elapse, proc);
  return timerId;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  DWORD thread = 0;
  if (hwnd) {
    thread = platform::ui::WindowThreadId(hwnd);
    if (!thread) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  } else {
    std::lock_guard<std::mutex> lock(TT().lock);
    auto it = TT().owners.find(id);
    if (it == TT().owners.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    thread = it->second;
    TT().owners.erase(it);
  }
  auto queue = ThreadQueue::Find(thread);
  if (!queue || !queue->KillTimer(hwnd, id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
