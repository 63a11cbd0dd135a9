// Work with the machine clock standing still while the devices do their
// part, as the machine's tests ask: a time-out the work waits with cannot
// fire before the device had its turn, however busy the computer is. Only
// work that takes seconds (a device that does not answer) sees the clock
// move on, a millisecond each millisecond, so its time-outs end it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/win32/clock.h"

inline void RunWithClockStill(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    const auto start = std::chrono::steady_clock::now();
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!done && std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) platform::Clock::AdvanceMs(1);
    }
  });
  work();
  done = true;
  watchdog.join();
}
