// The booted machine of the USB MIDI driver's tests: simulated interfaces of
// the three families on the USB bus, the software bus with the test function
// driver on its children, the manual clock moved a millisecond at a time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/bus/BusDriver.h"
#include "drivers/bus/testing/TestFunctionDriver.h"
#include "drivers/midi/include/UsbMidi.h"
#include "drivers/midi/usb/UsbMidiDriver.h"
#include "hardware/Hardware.h"
#include "hardware/usbmidi/UsbMidiUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/clock.h"

namespace usbmiditest {

using hardware::UsbMidiUnit;
using Bytes = std::vector<uint8_t>;

class Listener final : public MidiPortListener {
 public:
  NTSTATUS QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return STATUS_NOT_SUPPORTED;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void OnData(const UCHAR* bytes, ULONG count, const ULONGLONG* time) override {
    std::lock_guard<std::mutex> lock(fLock);
    EXPECT_EQ(*time, 0u);
    received.insert(received.end(), bytes, bytes + count);
  }
  void OnWriteDone() override { ++writeDone; }
  Bytes Received() {
    std::lock_guard<std::mutex> lock(fLock);
    return received;
  }
  std::atomic<int> writeDone{0};

 private:
  std::mutex fLock;
  Bytes received;
};

class UsbMidiMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    bustest::ResetFunctionDrivers();
    fMachine = std::make_unique<platform::wdm::Machine>();
    InstallMidiFunctionDriver();
    ASSERT_EQ(AddSoftwareBus(*fMachine), STATUS_SUCCESS);
    InstallUsbMidiDriver(*fMachine);
    fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
    ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
    Settle();
  }
  // The driver on the interfaces' bus children: the test function driver
  // here, the MIDI port driver in its own tests.
  virtual void InstallMidiFunctionDriver() {
    fMachine->RegisterDriver(bustest::kMidiFunctionService, bustest::TestFunctionDriverEntry);
  }
  void TearDown() override {
    for (auto& [slot, unit] : fUnits) fHardware.Pull(slot);
    Step(20);
    Wait(2100);
    std::string left;
    EXPECT_TRUE(fBuses->Stop(&left)) << left;
    fBuses.reset();
    // The software bus keeps its child records (for revival) until it
    // goes; they are charged to the driver that added them.
    platform::wdm::UnloadReport busReport;
    fMachine->UnloadDriver(kChildBusServiceName, &busReport);
    platform::wdm::UnloadReport report;
    fMachine->UnloadDriver(kUsbMidiServiceName, &report);
    EXPECT_TRUE(report.Clean()) << report.Describe();
    fMachine.reset();
    platform::Clock::SetManual(false);
  }
  void Settle() {
    for (int round = 0; round < 3; ++round) {
      fBuses->SettleUsb();
      platform::wdm::SettleKernel();
      auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!SoftwareBusWorkerIdle() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  void Step(int ms) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      Settle();
    }
  }
  // Traffic time: each millisecond's frame on the bus and the completions
  // and DPCs it brings, without waiting for queued work items.
  void Tick(int ms = 1) {
    for (int i = 0; i < ms; ++i) {
      platform::Clock::AdvanceMs(1);
      fBuses->SettleUsb();
      platform::wdm::SettleKernel(false);
    }
  }
  void Wait(int ms) {
    for (int i = 0; i < ms; i += 50) {
      platform::Clock::AdvanceMs(50);
      Settle();
    }
  }
  std::shared_ptr<UsbMidiUnit> Plug(uint16_t product, UsbMidiUnit::Profile profile, uint64_t serial = 0) {
    auto unit = std::make_shared<UsbMidiUnit>("midi", UsbMidiUnit::DescriptorOf(product, profile),
                                              serial ? serial : 0x5A524E0000000000ull + fUnits.size() + 1, profile);
    const uint32_t slot = fHardware.Plug(unit);
    fUnits.push_back({slot, unit});
    Step(30);
    // The software bus reports its new children in a batch after 2 s.
    Wait(2100);
    return unit;
  }
  // Plugs a unit whose start talks to it on the machine clock (the select
  // family's AV model: its identity exchange sleeps inside the start
  // request). That request runs on a system work item and holds the
  // machine's device tree, so neither waiting for the work items (Settle)
  // nor asking the machine about the device may happen meanwhile: the
  // first would wait for a clock no one moves, the second for the tree.
  // The clock moves a millisecond only once one thread more than before
  // the plug waits in the machine (the start, asleep or waiting for the
  // bus), and then only the bus and the DPCs catch up. The exchange ends
  // when the start closes its port, which puts the unit back unconfigured.
  // Answers the milliseconds of machine clock the exchange took.
  int PlugThroughStart(const std::shared_ptr<UsbMidiUnit>& unit) {
    const int idle = platform::Clock::BlockedThreads();
    const uint32_t unconfigured = unit->Unconfigures();
    const uint32_t slot = fHardware.Plug(unit);
    fUnits.push_back({slot, unit});
    // The start may end between a look at the unit and the wait, so the
    // wait is looked at in short slices.
    int ms = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (unit->Unconfigures() == unconfigured) {
      if (!platform::Clock::WaitForBlockedThreads(idle + 1, 5)) {
        if (std::chrono::steady_clock::now() > end) {
          ADD_FAILURE() << "the start neither waits nor ends at " << ms << " ms";
          break;
        }
        continue;
      }
      Tick();
      ++ms;
    }
    Step(30);
    Wait(2100);
    return ms;
  }
  std::shared_ptr<UsbMidiUnit> Plug(uint16_t product) { return Plug(product, UsbMidiUnit::ProfileOf(product)); }
  // The USB MIDI device of the n-th live child, as its function driver
  // holds it.
  UsbMidiDevice* DeviceOfChild(size_t n) {
    size_t k = 0;
    for (const auto& f : bustest::FunctionInstances())
      if (!f.removed && f.parent && k++ == n) return static_cast<UsbMidiDevice*>(f.parent);
    return nullptr;
  }
  // Port 0 of the n-th live child, its reads sent out; null when it does
  // not open.
  UsbMidiPort* OpenPortZero(size_t n, Listener* listener) {
    UsbMidiDevice* d = DeviceOfChild(n);
    EXPECT_NE(d, nullptr);
    UsbMidiPort* port = nullptr;
    if (d) {
      EXPECT_EQ(d->OpenPort(0, listener, &port), STATUS_SUCCESS);
    }
    Step(2);
    return port;
  }
  UsbMidiDeviceInfo Info(size_t n) {
    UsbMidiDeviceInfo info{};
    UsbMidiDevice* d = DeviceOfChild(n);
    EXPECT_NE(d, nullptr);
    if (d) {
      EXPECT_EQ(d->GetDeviceInfo(&info), STATUS_SUCCESS);
    }
    return info;
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<std::pair<uint32_t, std::shared_ptr<UsbMidiUnit>>> fUnits;
};

}  // namespace usbmiditest
