#include "drivers/interface/shell/WorkerThread.h"

#include "drivers/interface/shell/SystemThread.h"

WorkerThread::WorkerThread(Owner* owner, KPRIORITY priority) : fOwner(owner), fPriority(priority) {
  KeInitializeEvent(&fWake, NotificationEvent, FALSE);
  fThread = StartSystemThread(ThreadMain, this, fPriority);
}

WorkerThread::~WorkerThread() {
  if (!fThread) return;
  InterlockedExchange(&fStop, 1);
  KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(fThread);
  fThread = nullptr;
}

void WorkerThread::ThreadMain(PVOID self) {
  static_cast<WorkerThread*>(self)->Loop();
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void WorkerThread::Loop() {
  for (;;) {
    const NTSTATUS status = KeWaitForSingleObject(&fWake, Executive, KernelMode, FALSE, nullptr);
    if (status != STATUS_SUCCESS) return;
    // Cleared before the stop flag is read: a stop that sets the event just
    // after the read would otherwise be cleared away and never seen.
    KeClearEvent(&fWake);
    if (InterlockedCompareExchange(&fStop, 0, 0)) return;
    if (fOwner) fOwner->DoWork();
  }
}

void WorkerThread::Wake() {
  if (!InterlockedCompareExchange(&fStop, 0, 0)) KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE);
}
