// A booted machine with the USB buses and the USB interface family's
// service host loaded (its control device there before any interface is),
// into which tests plug the family's simulated interfaces and pull them
// again. Every plug and pull returns once Plug and Play has worked it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hardware/Hardware.h"

namespace platform::wdm {
class Machine;
}
namespace platform::bus {
class Buses;
}

namespace hardware {

class PennaplexServiceHost;
class PennaplexUnit;

class PennaplexServiceHostBench {
 public:
  // `machine`: boots one of its own when null.
  explicit PennaplexServiceHostBench(platform::wdm::Machine* machine = nullptr);
  // Pulls every interface and unloads the host.
  ~PennaplexServiceHostBench();
  PennaplexServiceHostBench(const PennaplexServiceHostBench&) = delete;
  PennaplexServiceHostBench& operator=(const PennaplexServiceHostBench&) = delete;

  bool Booted() const { return fBooted; }
  // Plugs an interface; answers its slot (0 on failure).
  uint32_t Plug(uint32_t model, uint32_t serial, uint32_t firmware = 0x150003);
  bool Pull(uint32_t slot);
  std::shared_ptr<PennaplexUnit> Unit(uint32_t slot) const;
  PennaplexServiceHost& Host() const;
  Hardware& GetHardware() { return fHardware; }
  // Unloads the host now; what it left behind (empty when clean).
  std::string Unload();

 private:
  std::unique_ptr<platform::wdm::Machine> fOwnMachine;
  platform::wdm::Machine* fMachine;
  Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  bool fBooted = false;
  bool fLoaded = false;
  uint32_t fLine = 0;
};

}  // namespace hardware
