#include "framework/app/RemoveLock.h"

#include <cstdio>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace Orvanta {

RemoveLock::RemoveLock() : fDrained(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

RemoveLock::~RemoveLock() {
  if (fDrained) CloseHandle(fDrained);
}

bool RemoveLock::Acquire() {
  Mutex::WithLock lock(fMutex);
  if (fRemoving) return false;
  ++fHolds;
  return true;
}

LONG RemoveLock::Release() {
  Mutex::WithLock lock(fMutex);
  if (--fHolds <= 0) SetEvent(fDrained);
  return fHolds;
}

LONG RemoveLock::Retain() {
  Mutex::WithLock lock(fMutex);
  if (fRemoving) return 0;
  return ++fHolds;
}

LONG RemoveLock::Holds() {
  Mutex::WithLock lock(fMutex);
  return fHolds;
}

void RemoveLock::Reset() {
  Mutex::WithLock lock(fMutex);
  fHolds = 1;
  fRemoving = false;
  ResetEvent(fDrained);
}

bool RemoveLock::ReleaseAndWait(DWORD timeoutMs) {
  {
    Mutex::WithLock lock(fMutex);
    fRemoving = true;
    fHolds -= 2;
    if (fHolds <= 0) {
      SetEvent(fDrained);
      return true;
    }
  }
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    {
      Mutex::WithLock lock(fMutex);
      if (fHolds <= 0) return true;
    }
    const ULONGLONG waited = GetTickCount64() - start;
    if (timeoutMs != INFINITE && waited >= timeoutMs) return false;
    WaitForSingleObject(fDrained, timeoutMs == INFINITE ? INFINITE : static_cast<DWORD>(timeoutMs - waited));
  }
}

bool RemoveLock::IsRemoving() {
  Mutex::WithLock lock(fMutex);
  return fRemoving;
}

void RemoveLock::ReleaseAndWait() {
  {
    Mutex::WithLock lock(fMutex);
    --fHolds;
    fRemoving = true;
  }
  {
    Mutex::WithLock lock(fMutex);
    if (--fHolds <= 0) SetEvent(fDrained);
  }
  bool reported = false;
  for (;;) {
    {
      Mutex::WithLock lock(fMutex);
      if (fHolds <= 0) return;
    }
    DWORD result = WaitForSingleObject(fDrained, reported ? INFINITE : kDiagnosticAfterMs);
    if (result == WAIT_TIMEOUT && !reported) {
      LONG holds;
      {
        Mutex::WithLock lock(fMutex);
        holds = fHolds;
      }
      std::printf("RemoveLock - still waiting for %d hold(s) after %u ms\n", static_cast<int>(holds),
                  static_cast<unsigned>(kDiagnosticAfterMs));
      std::fflush(stdout);
      reported = true;
    }
  }
}

}  // namespace Orvanta
