// A booted machine for the interface driver's Plug and Play tests: the
// simulated buses with their units, the installed interface driver, a
// software bus that records what its client asks, and either a stand-in
// driver model on a fake transport (the default, for the shell's own start
// and removal paths) or the real model classes with their transports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/bus/include/ChildBus.h"
#include "hardware/Hardware.h"
#include "hardware/MachineDescription.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

class ControlDevice;
class FunctionalDevice;

namespace pnp_test {

// The software bus as its client sees it; counts what it is asked.
class FakeChildBus final : public ChildBus {
 public:
  struct Child {
    ULONG id;
    ChildDescription description;
  };
  bool RegisterClient(BusClient* client) override;
  bool UnregisterClient(BusClient* client) override;
  ULONG AddChild(BusClient* client, const ChildDescription* description) override;
  void RemoveChild(ULONG id) override;
  ChildParentObject* SetChildContext(ULONG, ChildContext*) override { return nullptr; }
  void SetChildIdle(ULONG, bool) override {}
  ULONG GetInterfaceVersion() override { return version; }

  std::vector<Child> Children();
  size_t Clients();

  ULONG version = kChildBusInterfaceVersion;
  bool refuse = false;

 private:
  std::mutex fLock;
  std::vector<BusClient*> fClients;
  std::vector<Child> fChildren;
  ULONG fNextId = 1;
};

// The software bus driver: a root device whose function device is named
// "\DosDevices\ZARNBUS", answers IOCTL_CHILDBUS_GET_OBJECT with the fake
// bus, and enables the bus interface while started.
class SoftwareBus {
 public:
  explicit SoftwareBus(platform::wdm::Machine& machine);
  ~SoftwareBus();
  NTSTATUS Arrive();   // adds the bus's root device
  void Leave();        // removes it
  FakeChildBus& Bus() { return fBus; }

 private:
  platform::wdm::Machine& fMachine;
  FakeChildBus fBus;
  PDEVICE_OBJECT fPdo = nullptr;
};

// The machine runs on the manual clock; Settle moves it past the drivers'
// waits.
class PnpMachine {
 public:
  // `generation5`: a system of generation 5 (a bus reset before the
  // product is read); otherwise the default system, of generation 4.
  // `standInModel` false: the driver entry installs the real model
  // classes, audio devices and FireWire transport.
  explicit PnpMachine(bool generation5 = false, bool standInModel = true);
  ~PnpMachine();

  platform::wdm::Machine& Machine() { return *fMachine; }
  hardware::Hardware& Hardware() { return fHardware; }
  platform::bus::Buses& Buses() { return *fBuses; }
  SoftwareBus& SoftBus() { return *fSoftBus; }

  // Plugs a unit of the description line ("firewire Tavrikmk3 product=21")
  // and lets the machine settle; answers the slot.
  uint32_t Plug(const std::string& line);
  void Pull(uint32_t slot);
  // Runs queued kernel work (and, on the manual clock, the waits it makes).
  void Settle();
  // How Settle (and so Plug and Pull) moves the manual clock to a deadline.
  // By default in one step; a unit whose host takes its work on a driver
  // thread of its own as it comes (a PCI Express unit's timing entries, of
  // which its ring holds twelve) would run ahead of that thread over a long
  // step, so its test moves the clock in pieces that let the thread keep
  // up. Null gives back the default.
  using ClockMover = std::function<void(platform::Ticks to)>;
  void SetClockMover(ClockMover mover) { fClockMover = std::move(mover); }
  // Moves the manual clock to `to` as Settle does.
  void MoveClockTo(platform::Ticks to);

  ControlDevice* Control();
  // The functional device on the unit of a slot, null when none.
  FunctionalDevice* FunctionalOf(uint32_t slot);
  // Interface links of the class enabled now.
  std::vector<std::u16string> EnabledInterfaces(const GUID& guid);
  bool UnloadClean(std::string* report);

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::unique_ptr<SoftwareBus> fSoftBus;
  ClockMover fClockMover;
  bool fLoaded = false;
};

// Counters of the stand-in model and its transport.
struct ModelRecord {
  int live = 0;
  int created = 0;
  uint32_t lastProduct = 0;
  uint32_t lastBusKind = 0;
  uint32_t lastFactoryBusKind = 0;
  int sleeps = 0;
  int removals = 0;
};
ModelRecord& Models();

// Runs a host operation that sleeps on the machine clock (a rate change, a
// stop that drains) on a thread of its own while `step` moves the clock by
// a millisecond. On a loaded machine the operation gets a few real
// milliseconds to reach each sleep before the clock moves on without it.
// Past the budget the clock keeps moving until it returns, so an overrun
// fails the case (the answer is false) instead of leaving the join waiting
// for a clock that no longer moves.
bool RunWhileClockMoves(const std::function<void()>& operation, const std::function<void()>& step,
                        int budgetMs);

}  // namespace pnp_test
