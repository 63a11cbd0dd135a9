#include "drivers/interface/shell/WorkerThread.h"

WorkerThread::WorkerThread(Owner* owner, KPRIORITY priority) : fOwner(owner), fPriority(priority) {
  KeInitializeEvent(&fWake, NotificationEvent, FALSE);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, ThreadMain, this)))
    return;
  PVOID thread = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &thread, nullptr))) {
    fThread = thread;
    KeSetPriorityThread(static_cast<PKTHREAD>(fThread), fPriority);
  }
  ZwClose(handle);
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
    if (status != STATUS_SUCCESS || InterlockedCompareExchange(&fStop, 0, 0)) return;
    KeClearEvent(&fWake);
    if (fOwner) fOwner->DoWork();
  }
}

void WorkerThread::Wake() {
  if (!InterlockedCompareExchange(&fStop, 0, 0)) KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE);
}
