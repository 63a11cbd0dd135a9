// Paces a test's machine clock to the Thunderbolt provider's worker: after
// each millisecond the test waits until the worker has taken every timing
// entry the unit posted, so each period is done before the next one is
// written. Entries the host never takes (a ring started again drops what
// was pending) would keep the worker behind for good: when it takes
// nothing for five seconds, what it missed is counted as gone and the
// pacing goes on from there; after a few such losses it stops, so a test
// that goes wrong fails on its checks instead of waiting five seconds a
// millisecond.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"

namespace thunderbolt_test {

class TimingPacer {
 public:
  // Waits (in real time, at most five seconds) for the worker to reach
  // `posted` entries, less those counted as gone.
  void CatchUp(const ThunderboltProvider* provider, uint32_t posted) {
    if (!provider || Stalled()) return;
    const uint32_t target = posted - fGone;
    const uint32_t before = provider->TimingEntriesDone();
    if (static_cast<int32_t>(before - target) >= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (static_cast<int32_t>(provider->TimingEntriesDone() - target) < 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    const uint32_t after = provider->TimingEntriesDone();
    if (static_cast<int32_t>(after - target) >= 0 || after != before) return;
    fGone = posted - after;
    ++fLosses;
  }
  bool Stalled() const { return fLosses > kMostLosses; }
  uint32_t Gone() const { return fGone; }

 private:
  static constexpr int kMostLosses = 3;
  uint32_t fGone = 0;
  int fLosses = 0;
};

}  // namespace thunderbolt_test
