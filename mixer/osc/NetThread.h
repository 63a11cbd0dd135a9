// A native thread that starts its body only after its creator has stored
// the thread's handle and ID.
#pragma once

#include "platform/win32/types.h"

class NetThread {
 public:
  using Callback = int (*)(void* argument);

  NetThread() = default;
  ~NetThread();
  NetThread(const NetThread&) = delete;
  NetThread& operator=(const NetThread&) = delete;

  // 0 on success, 1 when the thread could not be created.
  int Start(Callback callback, void* argument);
  // Waits for the body to return (no time-out) and closes the handle.
  void Join();
  DWORD ThreadId() const { return fThreadId; }

 private:
  static DWORD WINAPI ThreadProc(LPVOID record);

  HANDLE fThread = nullptr;
  DWORD fThreadId = 0;
};
