// The simulated hardware of one machine: the units plugged into each of
// its buses. Tests and programs plug units in and pull them out while the
// machine runs; the bus drivers of the kernel side listen and re-enumerate.
// Listeners run on the thread that plugs or pulls, after the change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "hardware/Unit.h"

namespace hardware {

class MachineDescription;

class Hardware {
 public:
  struct Slot {
    uint32_t id;  // unique for the machine's life, never 0
    std::shared_ptr<Unit> unit;
  };
  using Listener = std::function<void(BusFamily family)>;

  Hardware() = default;
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  // Plugs the unit into its family's bus; answers its slot id.
  uint32_t Plug(std::shared_ptr<Unit> unit);
  // Pulls the unit of the slot; false when no unit is there.
  bool Pull(uint32_t slotId);
  // Plugs every unit the description names; answers their slot ids.
  std::vector<uint32_t> Apply(const MachineDescription& description);

  std::vector<Slot> Units(BusFamily family) const;
  std::shared_ptr<Unit> Find(uint32_t slotId) const;

  // Answers a token for RemoveListener.
  uint32_t AddListener(Listener listener);
  void RemoveListener(uint32_t token);

 private:
  void Tell(BusFamily family);

  mutable std::mutex fLock;
  std::vector<Slot> fSlots;
  uint32_t fNextId = 1;
  std::vector<std::pair<uint32_t, Listener>> fListeners;
  uint32_t fNextToken = 1;
};

}  // namespace hardware
