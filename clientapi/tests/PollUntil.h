// Polls a condition that another thread (a session's notification thread)
// makes true, yielding in between, for at most the given wall time.
#pragma once

#include <chrono>
#include <thread>

template <class Condition>
bool PollUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}
