// The machine clock. One clock serves the whole machine: every time-out,
// timer, sleep and simulated device reads it. It runs on real time by
// default; a test switches it to manual and advances it, and every timed
// wait wakes exactly when the clock passes its deadline.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

namespace platform {

// Time in 100 ns ticks since the machine booted (monotonic).
using Ticks = int64_t;
constexpr Ticks kTicksPerMillisecond = 10'000;
constexpr Ticks kTicksPerSecond = 10'000'000;
constexpr Ticks kNever = INT64_MAX;

class Clock {
 public:
  // Ticks since boot on the machine clock.
  static Ticks Now();
  // Wall time as a FILETIME value (100 ns since 1601-01-01 UTC). In manual
  // mode the wall clock moves with the manual clock from the moment the mode
  // was entered (or from SetWallTime).
  static int64_t WallTime();

  // Manual mode: time stands still until Advance.
  static void SetManual(bool manual);
  static bool IsManual();
  // Moves the manual clock forward and wakes every wait whose deadline passed.
  static void Advance(Ticks delta);
  static void AdvanceMs(int64_t ms) { Advance(ms * kTicksPerMillisecond); }
  // Sets the manual wall time (FILETIME units); only in manual mode.
  static void SetWallTime(int64_t filetime);

  // Blocks the calling (test) thread, in real time, until at least `count`
  // threads sleep in a timed or untimed wait of the machine, or `realMs`
  // real milliseconds pass. Lets a test advance a manual clock only once the
  // thread under test is really waiting, with no guessing sleeps. Returns
  // whether the count was reached.
  static bool WaitForBlockedThreads(int count, int realMs = 10'000);
  // Blocks the calling (test) thread, in real time, until every thread the
  // machine started (CreateThread, PsCreateSystemThread) sleeps in a
  // machine wait or has ended, or `realMs` real milliseconds pass: what a
  // step of the manual clock woke has done its work before the next step,
  // however loaded the machine running the test is. A thread that waits on
  // something else (a socket, a plain condition) keeps it from returning
  // early, so callers bound `realMs`. Returns whether all were asleep.
  static bool WaitForMachineThreadsAsleep(int realMs = 10'000);
  // Threads blocked in machine waits right now.
  static int BlockedThreads();
  // Earliest deadline of a blocked timed wait (kNever when there is none).
  static Ticks NextDeadline();

 private:
  static void SetManualLocked(bool manual);
};

// Makes QueryPerformanceFrequency answer another frequency (ticks per
// second); 0 gives back the counter's own. The counter itself keeps
// counting the clock's ticks: for code that converts with the frequency.
void SetPerformanceFrequencyOverride(LONGLONG ticksPerSecond);

// Converts a relative time-out in milliseconds (INFINITE allowed) to a deadline.
Ticks DeadlineAfterMs(DWORD ms);

}  // namespace platform

void GetSystemTimeAsFileTime(LPFILETIME time);
void GetSystemTime(SYSTEMTIME* time);
void GetLocalTime(SYSTEMTIME* time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
DWORD GetTickCount();
// The multimedia timer's milliseconds: the machine clock, as GetTickCount.
DWORD timeGetTime();
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void Sleep(DWORD ms);
DWORD SleepEx(DWORD ms, BOOL alertable);
