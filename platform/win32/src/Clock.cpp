// The machine clock: real time, or a manual clock that moves only when a
// test advances it. Switching modes keeps the clock monotonic.
#include "platform/win32/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/win32/dispatcher.h"
#include "platform/win32/shared_clock.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace platform {
namespace {

// FILETIME of 1970-01-01 00:00 UTC.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;

struct ClockState {
  bool manual = false;
  Ticks manualNow = 0;
  int64_t manualWall = 0;
  Ticks realOffset = 0;  // added to the steady clock so switching back stays monotonic
  int64_t wallOffset = 0;
};

ClockState& State() {
  static ClockState state;
  return state;
}

// The system's monotonic clock in 100 ns, the same in every process.
Ticks MonotonicTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

Ticks BootTicks() {
  static const Ticks boot = MonotonicTicks();
  return boot;
}

// The boot is taken first: never after the moment it is subtracted from.
Ticks SteadyTicks() {
  const Ticks boot = BootTicks();
  return MonotonicTicks() - boot;
}

// The pages this machine publishes its clock to, and the page this program
// follows (null: its own clock). Guarded by the dispatcher's lock.
std::vector<SharedClockPage*>& Published() {
  static auto* pages = new std::vector<SharedClockPage*>;
  return *pages;
}
std::atomic<SharedClockPage*> gFollowed{nullptr};
std::function<void()>& Observer() {
  static auto* observer = new std::function<void()>;
  return *observer;
}

void WriteLocked(SharedClockPage* page) {
  const ClockState& s = State();
  page->sequence.fetch_add(1);
  page->manual.store(s.manual ? 1 : 0);
  page->manualNow.store(s.manualNow);
  page->manualWall.store(s.manualWall);
  page->realOffset.store(s.realOffset);
  page->wallOffset.store(s.wallOffset);
  page->boot.store(BootTicks());
  page->sequence.fetch_add(1);
}

void PublishLocked() {
  for (SharedClockPage* page : Published()) WriteLocked(page);
}

void TellObserver() {
  std::function<void()> observer;
  {
    std::lock_guard<std::mutex> lock(Dispatcher::Lock());
    observer = Observer();
  }
  if (observer) observer();
}

// The followed page's clock, read consistently.
struct Followed {
  bool manual;
  Ticks manualNow;
  int64_t manualWall;
  Ticks realOffset;
  int64_t wallOffset;
  Ticks boot;
};
Followed ReadFollowed(const SharedClockPage* page) {
  Followed f{};
  for (;;) {
    const uint32_t before = page->sequence.load();
    if (before & 1) continue;
    f.manual = page->manual.load() != 0;
    f.manualNow = page->manualNow.load();
    f.manualWall = page->manualWall.load();
    f.realOffset = page->realOffset.load();
    f.wallOffset = page->wallOffset.load();
    f.boot = page->boot.load();
    if (page->sequence.load() == before) return f;
  }
}

Ticks FollowedNow(const SharedClockPage* page) {
  const Followed f = ReadFollowed(page);
  return f.manual ? f.manualNow : MonotonicTicks() - f.boot + f.realOffset;
}

int64_t RealWall() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100 + kUnixEpochAsFileTime;
}

}  // namespace

Ticks Clock::Now() {
  if (const SharedClockPage* page = gFollowed.load()) return FollowedNow(page);
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  ClockState& s = State();
  return s.manual ? s.manualNow : SteadyTicks() + s.realOffset;
}

int64_t Clock::WallTime() {
  if (const SharedClockPage* page = gFollowed.load()) {
    const Followed f = ReadFollowed(page);
    return f.manual ? f.manualWall : RealWall() + f.wallOffset;
  }
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  ClockState& s = State();
  return s.manual ? s.manualWall : RealWall() + s.wallOffset;
}

void Clock::SetManual(bool manual) {
  SetManualLocked(manual);
  TellObserver();
}

void Clock::SetManualLocked(bool manual) {
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  ClockState& s = State();
  if (manual == s.manual) return;
  if (manual) {
    s.manualNow = SteadyTicks() + s.realOffset;
    s.manualWall = RealWall() + s.wallOffset;
  } else {
    s.realOffset = s.manualNow - SteadyTicks();
    s.wallOffset = s.manualWall - RealWall();
  }
  s.manual = manual;
  PublishLocked();
  // Every sleeping waiter recomputes how it waits (real deadline or none).
  Dispatcher::WakeAllLocked();
}

bool Clock::IsManual() {
  if (const SharedClockPage* page = gFollowed.load()) return ReadFollowed(page).manual;
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  return State().manual;
}

void Clock::Advance(Ticks delta) {
  if (delta < 0) delta = 0;
  {
    std::lock_guard<std::mutex> lock(Dispatcher::Lock());
    ClockState& s = State();
    if (!s.manual) return;
    s.manualNow += delta;
    s.manualWall += delta;
    PublishLocked();
  }
  Dispatcher::WakeForClock();
  TellObserver();
}

void Clock::SetWallTime(int64_t filetime) {
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  ClockState& s = State();
  if (s.manual) s.manualWall = filetime;
  PublishLocked();
}

Ticks DeadlineAfterMs(DWORD ms) {
  if (ms == INFINITE) return kNever;
  return Clock::Now() + static_cast<Ticks>(ms) * kTicksPerMillisecond;
}

// Called by the dispatcher with its lock held.
Ticks ClockNowLocked() {
  if (const SharedClockPage* page = gFollowed.load()) return FollowedNow(page);
  ClockState& s = State();
  return s.manual ? s.manualNow : SteadyTicks() + s.realOffset;
}
bool ClockManualLocked() {
  if (const SharedClockPage* page = gFollowed.load()) return ReadFollowed(page).manual;
  return State().manual;
}
SharedClockPage* FollowedClockPage() { return gFollowed.load(); }

void PublishClock(SharedClockPage* page) {
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  WriteLocked(page);
  Published().push_back(page);
}

void StopPublishingClock(SharedClockPage* page) {
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  auto& pages = Published();
  pages.erase(std::remove(pages.begin(), pages.end(), page), pages.end());
}

void SetClockObserver(std::function<void()> observer) {
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  Observer() = std::move(observer);
}

void FollowSharedClock(SharedClockPage* page) {
  gFollowed.store(page);
  WakeForSharedClock();
}

void WakeForSharedClock() {
  std::lock_guard<std::mutex> lock(Dispatcher::Lock());
  Dispatcher::WakeAllLocked();
}

}  // namespace platform

using platform::Clock;

void GetSystemTimeAsFileTime(LPFILETIME time) {
  int64_t t = Clock::WallTime();
  time->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
  time->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* st) {
  if (!fileTime || !st) return FALSE;
  uint64_t t = (static_cast<uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  if (t > 0x7FFFFFFFFFFFFFFFull) return FALSE;
  int64_t unix100 = static_cast<int64_t>(t) - platform::kUnixEpochAsFileTime;
  int64_t secs = unix100 >= 0 ? unix100 / 10000000 : -((-unix100 + 9999999) / 10000000);
  int64_t rem = unix100 - secs * 10000000;
  time_t tt = static_cast<time_t>(secs);
  struct tm tmv;
  if (!gmtime_r(&tt, &tmv)) return FALSE;
  st->wYear = static_cast<WORD>(tmv.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tmv.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tmv.tm_wday);
  st->wDay = static_cast<WORD>(tmv.tm_mday);
  st->wHour = static_cast<WORD>(tmv.tm_hour);
  st->wMinute = static_cast<WORD>(tmv.tm_min);
  st->wSecond = static_cast<WORD>(tmv.tm_sec);
  st->wMilliseconds = static_cast<WORD>(rem / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
  if (!st || !fileTime) return FALSE;
  if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601)
    return FALSE;
  struct tm tmv {};
  tmv.tm_year = st->wYear - 1900;
  tmv.tm_mon = st->wMonth - 1;
  tmv.tm_mday = st->wDay;
  tmv.tm_hour = st->wHour;
  tmv.tm_min = st->wMinute;
  tmv.tm_sec = st->wSecond;
  time_t secs = timegm(&tmv);
  int64_t t = static_cast<int64_t>(secs) * 10000000 + st->wMilliseconds * 10000LL + platform::kUnixEpochAsFileTime;
  fileTime->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFF);
  fileTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
  return TRUE;
}

void GetSystemTime(SYSTEMTIME* st) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(SYSTEMTIME* st) {
  int64_t t = Clock::WallTime() - platform::kUnixEpochAsFileTime;
  time_t secs = static_cast<time_t>(t / 10000000);
  struct tm tmv;
  localtime_r(&secs, &tmv);
  st->wYear = static_cast<WORD>(tmv.tm_year + 1900);
  st->wMonth = static_cast<WORD>(tmv.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(tmv.tm_wday);
  st->wDay = static_cast<WORD>(tmv.tm_mday);
  st->wHour = static_cast<WORD>(tmv.tm_hour);
  st->wMinute = static_cast<WORD>(tmv.tm_min);
  st->wSecond = static_cast<WORD>(tmv.tm_sec);
  st->wMilliseconds = static_cast<WORD>((t % 10000000) / 10000);
}

DWORD GetTickCount() { return static_cast<DWORD>(Clock::Now() / platform::kTicksPerMillisecond); }
DWORD timeGetTime() { return GetTickCount(); }
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(Clock::Now() / platform::kTicksPerMillisecond); }

// The performance counter counts the machine clock's 100 ns ticks.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = Clock::Now();
  return TRUE;
}

namespace {
std::atomic<LONGLONG> gFrequencyOverride{0};
}  // namespace

void platform::SetPerformanceFrequencyOverride(LONGLONG ticksPerSecond) { gFrequencyOverride = ticksPerSecond; }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  const LONGLONG overridden = gFrequencyOverride.load();
  frequency->QuadPart = overridden > 0 ? overridden : platform::kTicksPerSecond;
  return TRUE;
}

void Sleep(DWORD ms) { SleepEx(ms, FALSE); }

DWORD SleepEx(DWORD ms, BOOL) {
  if (ms == 0) {
    sched_yield();
    return 0;
  }
  platform::Dispatcher::SleepUntil(platform::DeadlineAfterMs(ms));
  return 0;
}
