#include "drivers/interface/shell/TimerThread.h"

#include "drivers/interface/shell/SystemThread.h"

TimerThread::TimerThread(Routine routine, void* context) : fRoutine(routine), fContext(context) {
  KeInitializeTimerEx(&fTimer, SynchronizationTimer);
  KeInitializeEvent(&fStop, NotificationEvent, FALSE);
  fThread = StartSystemThread(ThreadMain, this, kPriority);
}

TimerThread::~TimerThread() {
  if (fThread) {
    KeSetEvent(&fStop, IO_NO_INCREMENT, FALSE);
    KeWaitForSingleObject(fThread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(fThread);
    fThread = nullptr;
  }
  KeCancelTimer(&fTimer);
}

void TimerThread::ThreadMain(PVOID self) {
  static_cast<TimerThread*>(self)->Loop();
  PsTerminateSystemThread(STATUS_SUCCESS);
}

void TimerThread::Loop() {
  PVOID objects[2] = {&fStop, &fTimer};
  KWAIT_BLOCK waitBlocks[2];
  for (;;) {
    // The stop event comes first, so it wins when both are signalled.
    const NTSTATUS status =
        KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, nullptr, waitBlocks);
    if (status == STATUS_WAIT_1) {
      if (fRoutine) fRoutine(fContext);
      continue;
    }
    return;  // stop, or a failed wait
  }
}

void TimerThread::Start(LONG periodMs, bool repeat) {
  if (periodMs <= 0) return;
  fDueTime = static_cast<LONGLONG>(periodMs) * -10000;
  LARGE_INTEGER due;
  due.QuadPart = fDueTime;
  KeSetTimerEx(&fTimer, due, repeat ? periodMs : 0, nullptr);
}

void TimerThread::Stop() { KeCancelTimer(&fTimer); }
