// A booted machine on the manual clock with both video drivers: the PCI
// video driver, started by Plug and Play for each card on the PCI Express
// bus, and the FireWire video driver, loaded at boot; units are plugged
// from machine description lines. The library's process-wide clients (the
// service host, the FireWire session) are closed between tests so that
// the drivers unload clean.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/Hardware.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"

class VideoMachineFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Drivers a case needs beside the video drivers: loaded before the buses
  // start, unloaded once they stopped.
  virtual void LoadMoreDrivers() {}
  virtual void UnloadMoreDrivers() {}

  // Plugs the units of the lines (a video node's three units, a card with
  // its bridge) and lets the drivers start them.
  std::vector<uint32_t> Plug(const std::string& lines);
  // Takes its own copy of the slots, so that the fixture's own list of
  // plugged slots can be passed while it shrinks.
  void Pull(std::vector<uint32_t> slots);
  // Runs the kernel's queued work and moves the clock past its waits.
  void Settle();
  // Runs the work on a thread of its own while the machine settles.
  void RunWhile(const std::function<void()>& work);
  template <typename F>
  bool Until(F condition) {
    for (int i = 0; i < 2000; ++i) {
      if (condition()) return true;
      Settle();
      std::this_thread::yield();
    }
    return condition();
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fPlugged;
  bool fFireWireLoaded = false;
  bool fPci = false;
  bool fFireWire = false;
};
