#include "drivers/video/fwvideo/FWVideoWorkerThread.h"

#include "drivers/video/fwvideo/FWVideoDebug.h"

FWVideoWorkerThread::FWVideoWorkerThread(WorkerCallback* callback, KPRIORITY priority) : fCallback(callback), fPriority(priority) {
  KeInitializeEvent(&fEvent, NotificationEvent, FALSE);
}

bool FWVideoWorkerThread::Start() {
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ThreadMain, this)))
    return false;
  const NTSTATUS status = ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &fThread, nullptr);
  ZwClose(handle);
  return NT_SUCCESS(status);
}

void FWVideoWorkerThread::ThreadMain(PVOID context) {
  auto* self = static_cast<FWVideoWorkerThread*>(context);
  KeSetPriorityThread(KeGetCurrentThread(), self->fPriority);
  for (;;) {
    const NTSTATUS wait = KeWaitForSingleObject(&self->fEvent, Executive, KernelMode, FALSE, nullptr);
    if (!NT_SUCCESS(wait) || __atomic_load_n(&self->fStop, __ATOMIC_SEQ_CST)) break;
    KeClearEvent(&self->fEvent);
    __try {
      self->fCallback->Work();
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      (void)GetExceptionCode();
      FWVideoPrint("WTF exception handling worker thread!\n");
      // The pass ended early: what it left queued runs in the next one
      // (its signal may have come before this pass cleared the event).
      self->Signal();
    }
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void FWVideoWorkerThread::Stop() {
  if (!fThread) return;
  InterlockedExchange(&fStop, 1);
  Signal();
  KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(fThread);
  fThread = nullptr;
}
