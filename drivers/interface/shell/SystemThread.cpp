#include "drivers/interface/shell/SystemThread.h"

PVOID StartSystemThread(PKSTART_ROUTINE routine, PVOID context, KPRIORITY priority) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, routine, context)))
    return nullptr;
  PVOID thread = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &thread, nullptr)))
    KeSetPriorityThread(static_cast<PKTHREAD>(thread), priority);
  ZwClose(handle);
  return thread;
}
