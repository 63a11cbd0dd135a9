#include "drivers/video/pci/KernelThread.h"

namespace pcivideo {

KernelThread::KernelThread(KPRIORITY priority, std::function<void()> handler)
    : fPriority(priority), fHandler(std::move(handler)) {
  KeInitializeEvent(&fWake, SynchronizationEvent, FALSE);
}

NTSTATUS KernelThread::Start() {
  HANDLE handle = nullptr;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  NTSTATUS status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, Main, this);
  if (!NT_SUCCESS(status)) return status;
  status = ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &fThread, nullptr);
  ZwClose(handle);
  return status;
}

void KernelThread::Main(PVOID context) {
  auto* self = static_cast<KernelThread*>(context);
  KeSetPriorityThread(KeGetCurrentThread(), self->fPriority);
  for (;;) {
    KeWaitForSingleObject(&self->fWake, Executive, KernelMode, FALSE, nullptr);
    if (InterlockedCompareExchange(&self->fStop, 0, 0)) break;
    try {
      self->fHandler();
    } catch (...) {
      DbgPrint("WTF exception handling worker thread!\n");
    }
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void KernelThread::Stop() {
  if (!fThread) return;
  InterlockedExchange(&fStop, 1);
  KeSetEvent(&fWake, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(fThread);
  fThread = nullptr;
}

}  // namespace pcivideo
