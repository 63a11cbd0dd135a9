// Fetching, posting, sending and dispatching messages.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/src/ThreadQueue.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"

using platform::Ticks;
using platform::ui::ThreadQueue;

namespace {

thread_local MSG tLastFetched{};

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));

bool ValidFilter(HWND hwnd) {
  if (!hwnd || hwnd == kThreadMessagesOnly || platform::ui::IsLiveWindow(hwnd)) return true;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return false;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MSG{hwnd, message, wParam, lParam, GetTickCount(), platform::ui::CursorPosition()};
}

}  // namespace

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilter(hwnd)) return -1;
  ThreadQueue& queue = ThreadQueue::Current();
  while (!queue.Fetch(msg, hwnd, filterMin, filterMax, true)) queue.WaitForWork(platform::kNever);
  tLastFetched = *msg;
  return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidFilter(hwnd)) return FALSE;
  bool remove = (removeMessage & PM_REMOVE) != 0;
  if (!ThreadQueue::Current().Fetch(msg, hwnd, filterMin, filterMax, remove)) return FALSE;
  if (remove) tLastFetched = *msg;
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return ThreadQueue::Current().Post(MakeMessage(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
  if (hwnd == HWND_BROADCAST) {
    if (platform::ui::BroadcastsAreTheMachines())
      return platform::ui::PostToOtherProgram(hwnd, message, wParam, lParam) ? TRUE : FALSE;
    platform::ui::PostToTopLevelWindows(message, wParam, lParam);
    return TRUE;
  }
  if (!platform::ui::IsLiveWindow(hwnd) && platform::ui::IsOtherProgramsWindow(hwnd))
    return platform::ui::PostToOtherProgram(hwnd, message, wParam, lParam) ? TRUE : FALSE;
  if (!platform::ui::IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto queue = ThreadQueue::Find(platform::ui::WindowThreadId(hwnd));
  if (!queue || !queue->Post(MakeMessage(hwnd, message, wParam, lParam))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue = ThreadQueue::Find(threadId);
  if (!queue && threadId == GetCurrentThreadId()) {
    ThreadQueue::Current();
    queue = ThreadQueue::Find(threadId);
  }
  if (!queue || !queue->Post(MakeMessage(nullptr, message, wParam, lParam))) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

void PostQuitMessage(int exitCode) { ThreadQueue::Current().PostQuit(exitCode); }

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!platform::ui::IsLiveWindow(hwnd) && platform::ui::IsOtherProgramsWindow(hwnd))
    return platform::ui::SendToOtherProgram(hwnd, message, wParam, lParam);
  if (!platform::ui::IsLiveWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  DWORD owner = platform::ui::WindowThreadId(hwnd);
  if (owner == GetCurrentThreadId()) {
    WNDPROC proc = platform::ui::WindowProcedure(hwnd);
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
  }
  auto target = ThreadQueue::Find(owner);
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  auto sent = std::make_shared<platform::ui::SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  if (!target->EnqueueSent(sent)) return 0;
  // While waiting for the answer, messages sent to this thread are answered
  // too, so two threads sending to each other do not lock up.
  ThreadQueue& self = ThreadQueue::Current();
  for (;;) {
    self.DeliverSentMessages();
    if (sent->done.State()) break;
    platform::DispatcherObject* objects[2] = {&sent->done, self.WakeEvent()};
    platform::Dispatcher::Wait(objects, 2, false, platform::kNever);
  }
  return sent->result;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (!platform::ui::IsLiveWindow(msg->hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (platform::ui::WindowThreadId(msg->hwnd) != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  WNDPROC proc = platform::ui::WindowProcedure(msg->hwnd);
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL WaitMessage() {
  ThreadQueue& queue = ThreadQueue::Current();
  while (queue.Status() == 0) queue.WaitForWork(platform::kNever);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  DWORD status = ThreadQueue::Current().Status() & flags;
  return (status << 16) | status;
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD wakeMask, DWORD flags) {
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<platform::KernelObject>> held;
  std::vector<platform::DispatcherObject*> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = platform::LookupHandle(handles[i]);
    platform::DispatcherObject* waitable = object ? object->Waitable() : nullptr;
    if (!waitable) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    held.push_back(object);
    objects.push_back(waitable);
  }
  ThreadQueue& queue = ThreadQueue::Current();
  Ticks deadline = platform::DeadlineAfterMs(ms);
  if (flags & MWMO_WAITALL) {
    // Every object (the queue is not part of a wait-all).
    auto outcome = platform::Dispatcher::Wait(objects.data(), static_cast<int>(objects.size()), true, deadline);
    if (outcome.result == platform::WaitResult::Timeout) return WAIT_TIMEOUT;
    if (outcome.result == platform::WaitResult::Failed) return WAIT_FAILED;
    return WAIT_OBJECT_0;
  }
  if (count == 0) {
    if (platform::ui::WindowSystem* system = platform::ui::GetWindowSystem()) {
      // Only the queue is waited for: the window system waits, so that its
      // events (input, repaints) become messages meanwhile.
      for (;;) {
        if (queue.Status() & wakeMask) return WAIT_OBJECT_0;
        if (platform::Clock::Now() >= deadline) return WAIT_TIMEOUT;
        Ticks until = deadline;
        if (wakeMask & QS_TIMER) until = std::min(until, queue.NextTimerDue());
        system->WaitForWork(queue.WakeEvent(), until);
      }
    }
  }
  objects.push_back(queue.WakeEvent());
  for (;;) {
    if (queue.Status() & wakeMask) return WAIT_OBJECT_0 + count;
    Ticks until = deadline;
    Ticks due = queue.NextTimerDue();
    if ((wakeMask & QS_TIMER) && due < until) until = due;
    auto outcome = platform::Dispatcher::Wait(objects.data(), static_cast<int>(objects.size()), false, until);
    if (outcome.result == platform::WaitResult::Object || outcome.result == platform::WaitResult::Abandoned) {
      if (outcome.index < static_cast<int>(count))
        return (outcome.result == platform::WaitResult::Abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) +
               outcome.index;
      continue;  // the queue got work: re-check it against the mask
    }
    if (outcome.result == platform::WaitResult::Failed) return WAIT_FAILED;
    if (until == deadline) return (queue.Status() & wakeMask) ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, ms, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

LONG GetMessageTime() { return static_cast<LONG>(tLastFetched.time); }

DWORD GetMessagePos() {
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(tLastFetched.pt.x), static_cast<WORD>(tLastFetched.pt.y)));
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  return GetMessageW(msg, hwnd, filterMin, filterMax);
}
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage) {
  return PeekMessageW(msg, hwnd, filterMin, filterMax, removeMessage);
}
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hwnd, message, wParam, lParam);
}
LRESULT DispatchMessageA(const MSG* msg) { return DispatchMessageW(msg); }
