// Timers on the UI thread's native thread timers. Every native timer fires
// once: the timer procedure kills it and a repeating timer is set again for
// its next period. A timer started on another thread waits in the
// pending-start list until a posted WM_TIMER lets the UI thread set it.
#include "framework/app/Timer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <vector>

#include "framework/app/AtomicLong.h"
#include "framework/app/Mutex.h"
#include "framework/app/RemoveLock.h"
#include "framework/app/TimeBase.h"
#include "framework/app/WithMinTimerResolution.h"
#include "platform/ui/messages.h"
#include "platform/ui/timers.h"
#include "platform/win32/threads.h"

namespace Orvanta {

class Timer::TimerData : public WithMinTimerResolution {
 public:
  explicit TimerData(Timer* owner) : fOwner(owner) {}
  ~TimerData();

  void Schedule(double fireTime);
  void SetNativeTimer(double fireTime);
  void Stop();
  // From ~Timer: frees the data, or, when this thread is inside the timer's
  // own firing, leaves the free to the end of that firing.
  static void Destroy(TimerData* data);

  static TimerData* KillNativeTimer(UINT_PTR id);
  // Fires a timer whose hold KillNativeTimer granted, and gives the hold back.
  static void FireWithHold(TimerData* data);
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);
  static void CALLBACK PendingStartProc(HWND, UINT, UINT_PTR, DWORD);

  UINT_PTR fNativeID = 0;
  Timer* fOwner;
  double fInterval = 0;
  double fFireTime = 0;
  AtomicLong fFiring;
  RemoveLock fRemoveLock;
  bool fOneShot = false;

  // The thread running the outermost firing (0 when none).
  std::atomic<DWORD> fFiringThread{0};
  // Counts Stops (also those inside Start and SetInterval): a firing
  // schedules the next period only when no Stop came in while it ran.
  unsigned fStops = 0;
  // Destroyed during its own firing; the firing frees the data at its end.
  bool fFreeAfterFiring = false;
};

namespace {

// The process-wide timer state, guarded by the timer lock. Never destroyed:
// timers of static objects may go after it otherwise.
struct TimerState {
  Mutex lock;
  std::map<UINT_PTR, Timer::TimerData*> registry;
  std::vector<Timer::TimerData*> pending;
  UINT_PTR keepAliveID = 0;
};

TimerState& S() {
  static TimerState* state = new TimerState;
  return *state;
}

}  // namespace

Timer::TimerData::~TimerData() {
  if (!fRemoveLock.IsRemoving() && fRemoveLock.Acquire()) fRemoveLock.ReleaseAndWait();
  Stop();
}

void Timer::TimerData::Destroy(TimerData* data) {
  if (data->fFiring.Get() > 0 && data->fFiringThread.load() == GetCurrentThreadId()) {
    // Waiting here would wait for this very thread, and the firing would
    // then go on with freed data.
    data->fOwner = nullptr;
    data->Stop();
    data->fFreeAfterFiring = true;
    return;
  }
  delete data;
}

void Timer::TimerData::Schedule(double fireTime) {
  Mutex::WithLock lock(S().lock);
  if (GetCurrentThreadId() == GetMainThreadID()) {
    SetNativeTimer(fireTime);
    return;
  }
  fFireTime = fireTime;
  S().pending.push_back(this);
  if (!S().keepAliveID) S().keepAliveID = SetTimer(nullptr, 0, 0x7FFFFFFF, PendingStartProc);
  // A failed post leaves the timer pending until the next one gets through.
  PostThreadMessageW(GetMainThreadID(), WM_TIMER, 0, reinterpret_cast<LPARAM>(&PendingStartProc));
}

void Timer::TimerData::SetNativeTimer(double fireTime) {
  double now = GetCurrentTime();
  if (fInterval > 0) {
    if (fireTime < now) fireTime += std::floor((now - fireTime) / fInterval) * fInterval;
    while (fireTime < now) fireTime += fInterval;
  } else {
    fireTime = now;
  }
  fFireTime = fireTime;
  double difference = fireTime - now;
  UINT elapse = 10;
  // To the nearest millisecond: cut off, a due time of now + 0.05 s read
  // back a moment later as 0.04899... s would fire a millisecond early.
  if (difference > 0)
    elapse = difference * 1000.0 >= 2147483647.0 ? 0x7FFFFFFFu : static_cast<UINT>(std::llround(difference * 1000.0));
  fNativeID = SetTimer(nullptr, 0, elapse, TimerProc);
  if (fNativeID) S().registry[fNativeID] = this;
}

void Timer::TimerData::Stop() {
  Mutex::WithLock lock(S().lock);
  ++fStops;
  auto it = std::find(S().pending.begin(), S().pending.end(), this);
  if (it != S().pending.end()) {
    S().pending.erase(it);
    return;
  }
  if (TimerData* data = KillNativeTimer(fNativeID)) data->fRemoveLock.Release();
}

Timer::TimerData* Timer::TimerData::KillNativeTimer(UINT_PTR id) {
  Mutex::WithLock lock(S().lock);
  if (!id) return nullptr;
  auto it = S().registry.find(id);
  if (it == S().registry.end()) return nullptr;
  TimerData* data = it->second;
  KillTimer(nullptr, id);
  data->fNativeID = 0;
  bool granted = data->fRemoveLock.Acquire();
  S().registry.erase(it);
  return granted ? data : nullptr;
}

void Timer::TimerData::FireWithHold(TimerData* data) {
  if (data->fOwner) {
    if (data->fFiring.Increment() == 1) {
      data->fFiringThread.store(GetCurrentThreadId());
      unsigned stops;
      {
        Mutex::WithLock lock(S().lock);
        stops = data->fStops;
      }
      double fireTime = data->fFireTime;
      try {
        data->fOwner->TimerFired();
      } catch (...) {
      }
      data->fFiringThread.store(0);
      if (data->fOwner && !data->fOneShot) {
        Mutex::WithLock lock(S().lock);
        if (data->fStops == stops) data->Schedule(fireTime + data->fInterval);
      }
    }
    data->fFiring.Decrement();
  }
  // Only this thread sets the flag, so it can be read before the hold goes;
  // after the release another thread may free the data.
  bool freeNow = data->fFreeAfterFiring && data->fFiring.Get() == 0;
  data->fRemoveLock.Release();
  if (freeNow) delete data;
}

void CALLBACK Timer::TimerData::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  TimerData* fired = KillNativeTimer(id);
  if (fired) FireWithHold(fired);
  // Overdue timers fire together with the first whose message arrived.
  double now = GetCurrentTime();
  std::vector<UINT_PTR> overdue;
  {
    Mutex::WithLock lock(S().lock);
    for (const auto& [nativeID, data] : S().registry)
      if (data != fired && data->fFireTime < now) overdue.push_back(nativeID);
  }
  for (UINT_PTR nativeID : overdue)
    if (TimerData* data = KillNativeTimer(nativeID)) FireWithHold(data);
}

void CALLBACK Timer::TimerData::PendingStartProc(HWND, UINT, UINT_PTR, DWORD) {
  // Native timers live on the UI thread only.
  if (GetCurrentThreadId() != GetMainThreadID()) return;
  Mutex::WithLock lock(S().lock);
  std::vector<TimerData*> pending;
  pending.swap(S().pending);
  for (TimerData* data : pending) data->SetNativeTimer(data->fFireTime);
}

Timer::Timer() : fData(new TimerData(this)) {}

Timer::~Timer() { TimerData::Destroy(fData); }

void Timer::SetInterval(double seconds) {
  Mutex::WithLock lock(S().lock);
  fData->fInterval = seconds;
  if (fData->fNativeID) {
    bool oneShot = fData->fOneShot;
    fData->Stop();
    fData->fOneShot = oneShot;
    fData->Schedule(GetCurrentTime() + seconds);
  }
}

double Timer::GetInterval() const { return fData->fInterval; }

void Timer::Start(bool oneShot) {
  Mutex::WithLock lock(S().lock);
  fData->Stop();
  fData->fOneShot = oneShot;
  fData->Schedule(GetCurrentTime() + fData->fInterval);
}

void Timer::Stop() { fData->Stop(); }

}  // namespace Orvanta
