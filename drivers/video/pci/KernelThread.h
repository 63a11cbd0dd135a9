// A system thread that waits on its wake event, clears it, runs its
// handler and repeats until stopped.
#pragma once

#include <functional>

#include "platform/wdm/wdm.h"

namespace pcivideo {

class KernelThread {
 public:
  KernelThread(KPRIORITY priority, std::function<void()> handler);
  ~KernelThread() { Stop(); }
  KernelThread(const KernelThread&) = delete;
  KernelThread& operator=(const KernelThread&) = delete;

  NTSTATUS Start();
  void Wake() { KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE); }
  void Stop();

 private:
  static KSTART_ROUTINE Main;

  KPRIORITY fPriority;
  std::function<void()> fHandler;
  KEVENT fWake;
  volatile LONG fStop = 0;
  PVOID fThread = nullptr;
};

}  // namespace pcivideo
