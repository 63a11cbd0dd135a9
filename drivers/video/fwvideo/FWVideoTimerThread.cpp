#include "drivers/video/fwvideo/FWVideoTimerThread.h"

FWVideoTimerThread::FWVideoTimerThread(TimerCallback* callback) : fCallback(callback) {
  KeInitializeTimer(&fTimer);
  KeInitializeMutex(&fMutex, 0);
}

FWVideoTimerThread::~FWVideoTimerThread() { Stop(); }

void FWVideoTimerThread::SetDue(LONGLONG ms) {
  LARGE_INTEGER due;
  due.QuadPart = -ms * 10'000;
  KeSetTimer(&fTimer, due, nullptr);
  // A stop began meanwhile (its expiry now may have come before this one
  // and been replaced by it): the thread must still wake at once, or Stop
  // waits for the new due time. Stop sets its flag before its expiry, so
  // a due time set after that expiry sees the flag here.
  if (__atomic_load_n(&fStop, __ATOMIC_SEQ_CST)) {
    LARGE_INTEGER now;
    now.QuadPart = 0;
    KeSetTimer(&fTimer, now, nullptr);
  }
}

bool FWVideoTimerThread::Start() {
  SetDue(kIdleMs);
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, ThreadMain, this)))
    return false;
  const NTSTATUS status = ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &fThread, nullptr);
  ZwClose(handle);
  return NT_SUCCESS(status);
}

void FWVideoTimerThread::ThreadMain(PVOID context) {
  auto* self = static_cast<FWVideoTimerThread*>(context);
  for (;;) {
    KeWaitForSingleObject(&self->fTimer, Executive, KernelMode, FALSE, nullptr);
    if (__atomic_load_n(&self->fStop, __ATOMIC_SEQ_CST)) break;
    KeWaitForSingleObject(&self->fMutex, Executive, KernelMode, FALSE, nullptr);
    if (self->IsArmed()) self->fCallback->OnTimer();
    self->Disarm();
    KeReleaseMutex(&self->fMutex, FALSE);
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void FWVideoTimerThread::Arm(LONGLONG ms) {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  InterlockedExchange(&fArmed, 1);
  SetDue(ms);
  KeReleaseMutex(&fMutex, FALSE);
}

void FWVideoTimerThread::Disarm() {
  KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr);
  InterlockedExchange(&fArmed, 0);
  SetDue(kIdleMs);
  KeReleaseMutex(&fMutex, FALSE);
}

void FWVideoTimerThread::Stop() {
  if (fThread) {
    InterlockedExchange(&fStop, 1);
    LARGE_INTEGER now;
    now.QuadPart = 0;
    KeSetTimer(&fTimer, now, nullptr);
    KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(fThread);
    fThread = nullptr;
  }
  // The thread may have ended on an expiry of its own before the stop's
  // was set: no timer stays set in memory about to be freed.
  KeCancelTimer(&fTimer);
}
