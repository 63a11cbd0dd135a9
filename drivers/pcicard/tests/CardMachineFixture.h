// A booted machine with the card driver installed and the PCI Express bus
// reporting the units a test plugs: the bridge and one or two cards. The
// machine clock is manual; the card's periods run as a test advances it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/interface/shell/ControlProtocol.h"
#include "hardware/Hardware.h"
#include "hardware/pcicard/CardBridge.h"
#include "hardware/pcicard/PciKqrCard.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/testing/TestSupport.h"

class CardMachineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs units and starts the buses (the driver loads and starts).
  void Boot(std::vector<std::shared_ptr<hardware::PcieUnit>> units);
  std::shared_ptr<hardware::PciKqrCard> Card(uint16_t device, bool dead = false);
  // Moves the clock in steps of one millisecond and lets the card, its
  // interrupts and the DPCs follow each step.
  void Run(int64_t milliseconds);
  // The PnP node of the slot.
  platform::wdm::Machine::DeviceInfo Node(uint32_t slot);
  bool UnloadClean(std::string* description);
  // The card's stored settings gone: the next boot starts from the
  // driver's defaults, not from what an earlier case's card saved when it
  // was unloaded.
  static void ForgetStoredSettings();
  // Shuts the machine down (the API session closed, the drivers unloaded,
  // the buses stopped, the units pulled) and boots a new one with the
  // units given; `unplugged` runs while no unit is plugged (a box plugged
  // into a card then is there from the new machine's start). The registry
  // stays.
  void Reboot(std::vector<std::shared_ptr<hardware::PcieUnit>> units, const std::function<void()>& unplugged = {});
  // Through the control device: opens the output pair (an even output
  // channel) at unity and unmutes the input's cell in it at unity. The
  // caller commits the mixer.
  static void RouteAtUnity(StatusBlock* status, uint32_t pair, uint32_t input);

  // Each test boots on a root of its own, and the programs it starts
  // attach there: the driver keeps settings (the wave flags) in the
  // registry, which a later run must not find.
  struct RootOfItsOwn {
    RootOfItsOwn() : fPrevious(std::getenv("ZARN_ROOT") ? std::getenv("ZARN_ROOT") : "") {
      setenv("ZARN_ROOT", fRoot.Path().c_str(), 1);
    }
    ~RootOfItsOwn() { setenv("ZARN_ROOT", fPrevious.c_str(), 1); }
    platform::testing::ScopedMachineRoot fRoot;
    std::string fPrevious;
  } fRoot;
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  bool fUnloaded = false;
};
