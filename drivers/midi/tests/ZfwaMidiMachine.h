// The machine of the interface MIDI driver's tests: the interface driver
// as the machine installs and loads it, the software bus, zfwamidi on the
// interface driver's MIDI child, and the waits these make on the manual
// clock.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "drivers/bus/BusDriver.h"
#include "drivers/interface/shell/ControlDevice.h"
#include "drivers/interface/shell/DriverShell.h"
#include "platform/bus/Buses.h"
#include "platform/win32/clock.h"
#include "platform/wdm/Machine.h"

namespace zfwamiditest {

inline ControlDevice* Control() {
  DriverShell* shell = DriverShell::Instance();
  return shell ? shell->Control() : nullptr;
}

// Runs `call` on a thread of its own while `step` moves the machine clock
// a millisecond at a time: the interface driver starts and stops its
// audio on the clock, and its host may hold its API while it sleeps there.
template <typename F>
auto WhileClockMoves(F call, const std::function<void()>& step) {
  std::atomic<bool> done{false};
  decltype(call()) result{};
  std::thread worker([&] {
    result = call();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < until) {
    step();
    std::this_thread::yield();
  }
  worker.join();
  return result;
}

// The waits the interface driver makes on the machine clock while its
// devices come and go (a bus reset's settling, the control device's last
// second) pass here: whenever the kernel's work stands still, the clock
// moves to the next deadline, up to three seconds ahead.
inline void SettleDevices() {
  using platform::Clock;
  const platform::Ticks limit = Clock::Now() + 3000 * platform::kTicksPerMillisecond;
  for (int step = 0; step < 200; ++step) {
    const bool idle = platform::wdm::SettleKernel(true, 20);
    const platform::Ticks next = std::min(Clock::NextDeadline(), platform::wdm::NextTimerDue());
    if (next == platform::kNever || next > limit) {
      if (idle) return;
      continue;
    }
    if (next > Clock::Now()) Clock::Advance(next - Clock::Now());
  }
}

// Runs the software bus's queued work to its end.
inline void SettleBus() {
  for (int round = 0; round < 4; ++round) {
    platform::wdm::SettleKernel();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  }
  platform::wdm::SettleKernel();
}

}  // namespace zfwamiditest
