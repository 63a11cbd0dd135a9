// The message queue of one thread: posted and input messages, messages sent
// from other threads, the quit request and the thread's timers. Internal to
// the window layer.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ui/ui_types.h"
#include "platform/win32/clock.h"
#include "platform/win32/dispatcher.h"

namespace platform::ui {

// A message sent from another thread, answered by the queue's thread.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  DispatcherObject done{DispatcherObject::Kind::NotificationEvent};
};

struct QueueTimer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  Ticks elapse = 0;
  Ticks due = 0;
  TIMERPROC proc = nullptr;
};

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId);
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // The calling thread's queue, created on first use and retired when the
  // thread ends.
  static ThreadQueue& Current();
  // The queue of a thread, or null when that thread has none (yet).
  static std::shared_ptr<ThreadQueue> Find(DWORD threadId);

  DWORD ThreadId() const { return fThreadId; }
  DispatcherObject* WakeEvent() { return &fWake; }

  // False when the queue has been retired (its thread ended).
  bool Post(const MSG& msg, bool front = false);
  void PostQuit(int exitCode);
  bool EnqueueSent(const std::shared_ptr<SentMessage>& sent);

  // Delivers the messages sent from other threads; true when any was.
  bool DeliverSentMessages();
  // One pass over the queue in fetch order; false when nothing matched.
  bool Fetch(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove);
  // Sleeps until the queue gets work or the deadline (and the next timer)
  // passes.
  void WaitForWork(Ticks deadline);
  // What is queued now, as QS_* bits.
  DWORD Status();

  // Timers; a null window's timer gets its ID from the caller (unique per
  // process). Setting an existing (window, ID) pair replaces it.
  void SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
  bool KillTimer(HWND hwnd, UINT_PTR id);
  Ticks NextTimerDue();
  // Drops the window's timers and posted messages.
  void ForgetWindow(HWND hwnd);

  // Ends the queue: answers pending sends with 0, drops everything.
  void Retire();

 private:
  void Wake();

  const DWORD fThreadId;
  DispatcherObject fWake{DispatcherObject::Kind::SynchronizationEvent};
  std::mutex fLock;
  std::deque<MSG> fPosted;
  std::deque<std::shared_ptr<SentMessage>> fSent;
  std::vector<QueueTimer> fTimers;
  bool fQuit = false;
  int fQuitCode = 0;
  bool fRetired = false;
};

// Window-table services the queue needs (WindowTable.cpp).
bool IsLiveWindow(HWND hwnd);
DWORD WindowThreadId(HWND hwnd);
WNDPROC WindowProcedure(HWND hwnd);
void DestroyWindowsOfThread(DWORD threadId);
bool IsWindowOrDescendant(HWND hwnd, HWND ancestor);

// Top-level windows (not message-only) get the message (WindowTable.cpp).
void PostToTopLevelWindows(UINT message, WPARAM wParam, LPARAM lParam);

// Windows of other programs on the serving machine (MachineWindows.cpp).
uintptr_t WindowHandleBase();
bool IsOtherProgramsWindow(HWND hwnd);
bool IsOtherProgramsLiveWindow(HWND hwnd);
bool BroadcastsAreTheMachines();
bool PostToOtherProgram(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendToOtherProgram(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// FindWindowW of this program's windows alone (WindowTable.cpp), and of the
// other programs' (MachineWindows.cpp; null when not attached).
HWND FindOwnWindow(LPCWSTR className, LPCWSTR windowName);
HWND FindOtherProgramsWindow(LPCWSTR className, LPCWSTR windowName);
// Another program's SetForegroundWindow of this window (DefWindowProcW):
// true when the message was that request.
bool HandleForegroundRequest(HWND hwnd, UINT message);

// Keyboard state as fetched key messages change it (Keyboard.cpp).
void NoteKeyMessage(const MSG& msg);

// Thread timers: process-wide ID to owning thread (Timers.cpp).
void ForgetThreadTimersOf(DWORD threadId);

}  // namespace platform::ui
