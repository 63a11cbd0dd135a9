#include "platform/ui/src/ThreadQueue.h"

#include <algorithm>
#include <map>

#include "platform/ui/messages.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"

namespace platform::ui {

namespace {

struct QueueRegistry {
  std::mutex lock;
  std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;  // outlives every thread's queue
  return *registry;
}

// Retires the thread's queue when the thread ends.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    DWORD id = queue->ThreadId();
    DestroyWindowsOfThread(id);
    ForgetThreadTimersOf(id);
    {
      std::lock_guard<std::mutex> lock(Registry().lock);
      auto it = Registry().queues.find(id);
      if (it != Registry().queues.end() && it->second == queue) Registry().queues.erase(it);
    }
    queue->Retire();
  }
};

thread_local QueueHolder tHolder;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

// A null filter takes every message; (HWND)-1 only thread messages; a
// window its own messages and those of its children.
bool MatchesWindow(HWND messageWindow, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return messageWindow == nullptr;
  return messageWindow && IsWindowOrDescendant(messageWindow, filter);
}

}  // namespace

ThreadQueue::ThreadQueue(DWORD threadId) : fThreadId(threadId) {}

ThreadQueue::~ThreadQueue() = default;

ThreadQueue& ThreadQueue::Current() {
  if (!tHolder.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    {
      std::lock_guard<std::mutex> lock(Registry().lock);
      Registry().queues[queue->ThreadId()] = queue;
    }
    tHolder.queue = queue;
  }
  return *tHolder.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::Find(DWORD threadId) {
  std::lock_guard<std::mutex> lock(Registry().lock);
  auto it = Registry().queues.find(threadId);
  return it == Registry().queues.end() ? nullptr : it->second;
}

void ThreadQueue::Wake() {
  fWake.Set();
  if (WindowSystem* system = GetWindowSystem()) system->Wake(fThreadId);
}

bool ThreadQueue::Post(const MSG& msg, bool front) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fRetired) return false;
    if (front)
      fPosted.push_front(msg);
    else
      fPosted.push_back(msg);
  }
  Wake();
  return true;
}

void ThreadQueue::PostQuit(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    fQuit = true;
    fQuitCode = exitCode;
  }
  Wake();
}

bool ThreadQueue::EnqueueSent(const std::shared_ptr<SentMessage>& sent) {
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fRetired) return false;
    fSent.push_back(sent);
  }
  Wake();
  return true;
}

bool ThreadQueue::DeliverSentMessages() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (fSent.empty()) return any;
      sent = fSent.front();
      fSent.pop_front();
    }
    any = true;
    // The sender is released even when the procedure throws; the exception
    // goes on in this thread, where the procedure ran.
    struct Answer {
      SentMessage* sent;
      ~Answer() { sent->done.Set(); }
    } answer{sent.get()};
    WNDPROC proc = WindowProcedure(sent->hwnd);
    if (proc) sent->result = proc(sent->hwnd, sent->message, sent->wParam, sent->lParam);
  }
}

bool ThreadQueue::Fetch(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  DeliverSentMessages();
  std::lock_guard<std::mutex> lock(fLock);
  for (auto it = fPosted.begin(); it != fPosted.end(); ++it) {
    if (!MatchesWindow(it->hwnd, filter) || !InRange(it->message, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) {
      fPosted.erase(it);
      NoteKeyMessage(*out);
    }
    return true;
  }
  if (fQuit) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(fQuitCode), 0, GetTickCount(), CursorPosition()};
    if (remove) fQuit = false;
    return true;
  }
  if (InRange(WM_TIMER, filterMin, filterMax)) {
    Ticks now = Clock::Now();
    QueueTimer* best = nullptr;
    for (QueueTimer& timer : fTimers) {
      if (timer.due > now || !MatchesWindow(timer.hwnd, filter)) continue;
      if (!best || timer.due < best->due) best = &timer;
    }
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), GetTickCount(),
                 CursorPosition()};
      // One WM_TIMER per expiry: the next period starts when it is taken.
      if (remove) best->due = now + best->elapse;
      return true;
    }
  }
  return false;
}

void ThreadQueue::WaitForWork(Ticks deadline) {
  Ticks due = NextTimerDue();
  if (due < deadline) deadline = due;
  if (WindowSystem* system = GetWindowSystem())
    system->WaitForWork(&fWake, deadline);
  else
    Dispatcher::WaitOne(&fWake, deadline);
}

DWORD ThreadQueue::Status() {
  std::lock_guard<std::mutex> lock(fLock);
  DWORD status = 0;
  for (const MSG& msg : fPosted) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
      status |= QS_KEY;
    else if (msg.message == WM_MOUSEMOVE)
      status |= QS_MOUSEMOVE;
    else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
      status |= QS_MOUSEBUTTON;
    else
      status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  }
  if (fQuit) status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!fSent.empty()) status |= QS_SENDMESSAGE;
  Ticks now = Clock::Now();
  for (const QueueTimer& timer : fTimers)
    if (timer.due <= now) status |= QS_TIMER;
  return status;
}

void ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (elapseMs < 10) elapseMs = 10;
  if (elapseMs > 0x7FFFFFFFu) elapseMs = 0x7FFFFFFFu;
  Ticks elapse = static_cast<Ticks>(elapseMs) * kTicksPerMillisecond;
  {
    std::lock_guard<std::mutex> lock(fLock);
    QueueTimer timer{hwnd, id, elapse, Clock::Now() + elapse, proc};
    auto it = std::find_if(fTimers.begin(), fTimers.end(),
                           [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != fTimers.end())
      *it = timer;
    else
      fTimers.push_back(timer);
  }
  // A waiting fetch must take the new deadline into account.
  Wake();
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = std::find_if(fTimers.begin(), fTimers.end(),
                         [&](const QueueTimer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == fTimers.end()) return false;
  fTimers.erase(it);
  return true;
}

Ticks ThreadQueue::NextTimerDue() {
  std::lock_guard<std::mutex> lock(fLock);
  Ticks due = kNever;
  for (const QueueTimer& timer : fTimers) due = std::min(due, timer.due);
  return due;
}

void ThreadQueue::ForgetWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(fLock);
  std::erase_if(fTimers, [&](const QueueTimer& t) { return t.hwnd == hwnd; });
  std::erase_if(fPosted, [&](const MSG& m) { return m.hwnd == hwnd; });
}

void ThreadQueue::Retire() {
  std::deque<std::shared_ptr<SentMessage>> sent;
  {
    std::lock_guard<std::mutex> lock(fLock);
    fRetired = true;
    sent.swap(fSent);
    fPosted.clear();
    fTimers.clear();
  }
  for (auto& s : sent) {
    s->result = 0;
    s->done.Set();
  }
}

}  // namespace platform::ui
