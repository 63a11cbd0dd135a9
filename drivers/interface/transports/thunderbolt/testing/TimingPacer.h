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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"
#include "hardware/pcie/ThunderboltUnit.h"
#include "platform/win32/clock.h"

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

// Paces every Thunderbolt unit of a machine to its provider's worker,
// wherever the test's clock moves: in the test's own steps (CatchUp after
// each) and in the machine's settling, where it is made the machine's
// clock mover. Moved to a deadline in one step, the unit would post every
// timing entry up to it while the worker may not run at all (a loaded
// machine): past twelve the ring overruns, and the entries are lost. So
// the clock moves in pieces that end where a unit has work due (but last
// a millisecond at least, a few entries at the highest rates), and the
// worker takes each piece's entries before the next.
class MachinePacer {
 public:
  explicit MachinePacer(pnp_test::PnpMachine& machine) : fMachine(machine) {
    fMachine.SetClockMover([this](platform::Ticks to) { MoveTo(to); });
  }
  ~MachinePacer() { fMachine.SetClockMover(nullptr); }
  MachinePacer(const MachinePacer&) = delete;
  MachinePacer& operator=(const MachinePacer&) = delete;

  // The bus's work up to now, then each provider's worker through the
  // entries its unit posted.
  void CatchUp() {
    fMachine.Buses().SettlePci();
    for (const auto& slot : fMachine.Hardware().Units(hardware::BusFamily::kPcie)) {
      auto* unit = dynamic_cast<hardware::ThunderboltUnit*>(slot.unit.get());
      if (unit) fPacers[slot.id].CatchUp(ProviderOf(slot.id), unit->TimingEntriesPosted());
    }
  }
  // Moves the clock to `to`, catching up at the end of every piece (the
  // caller has caught up with now).
  void MoveTo(platform::Ticks to) {
    using platform::Clock;
    while (Clock::Now() < to) {
      platform::Ticks end = to;
      for (const auto& slot : fMachine.Hardware().Units(hardware::BusFamily::kPcie))
        if (auto* unit = dynamic_cast<hardware::ThunderboltUnit*>(slot.unit.get()))
          end = std::min(end, std::max<platform::Ticks>(unit->NextDue(), Clock::Now() + kShortestPiece));
      Clock::Advance(end - Clock::Now());
      CatchUp();
    }
  }
  // The pacing of one slot's unit (for a test's report).
  const TimingPacer& Of(uint32_t slot) { return fPacers[slot]; }

 private:
  ThunderboltProvider* ProviderOf(uint32_t slot) {
    FunctionalDevice* functional = fMachine.FunctionalOf(slot);
    Driver* model = functional ? functional->Model() : nullptr;
    return model ? dynamic_cast<ThunderboltProvider*>(model->GetProvider()) : nullptr;
  }

  static constexpr platform::Ticks kShortestPiece = platform::kTicksPerMillisecond;
  pnp_test::PnpMachine& fMachine;
  std::map<uint32_t, TimingPacer> fPacers;
};

}  // namespace thunderbolt_test
