#include "framework/app/Mutex.h"

#include <cmath>

#include "framework/app/WithMinTimerResolution.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace Orvanta {

class Mutex::ImplData : public WithMinTimerResolution {
 public:
  ImplData() { InitializeCriticalSection(&fSection); }
  ~ImplData() {
    if (fEvent) CloseHandle(fEvent);
    DeleteCriticalSection(&fSection);
  }

  CRITICAL_SECTION fSection;
  int fDepth = 0;
  int fWaiters = 0;
  HANDLE fEvent = nullptr;  // auto-reset, created on first need
};

Mutex::Mutex() : fImpl(new ImplData) {}

Mutex::~Mutex() { delete fImpl; }

void Mutex::Lock() {
  EnterCriticalSection(&fImpl->fSection);
  ++fImpl->fDepth;
}

void Mutex::Unlock() {
  --fImpl->fDepth;
  LeaveCriticalSection(&fImpl->fSection);
}

bool Mutex::Wait(double seconds) {
  ImplData& d = *fImpl;
  ++d.fWaiters;
  if (!d.fEvent) d.fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  int depth = d.fDepth;
  d.fDepth = 0;
  for (int i = 0; i < depth; ++i) LeaveCriticalSection(&d.fSection);
  DWORD timeout;
  if (seconds < 0)
    timeout = INFINITE;
  else if (seconds == 0)
    timeout = 0;
  else if (seconds * 1000.0 >= 4294967293.0)
    timeout = 0xFFFFFFFEu;  // the longest wait that is still limited
  else
    timeout = static_cast<DWORD>(std::ceil(seconds * 1000.0)) + 1;
  DWORD result = WaitForSingleObject(d.fEvent, timeout);
  for (int i = 0; i < depth; ++i) EnterCriticalSection(&d.fSection);
  d.fDepth = depth;
  --d.fWaiters;
  return result == WAIT_OBJECT_0;
}

void Mutex::Signal() {
  ImplData& d = *fImpl;
  if (d.fWaiters <= 0) return;
  if (!d.fEvent) d.fEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetEvent(d.fEvent);
}

}  // namespace Orvanta
