// A machine with the PCI Express bus and one simulated interface on it, and
// a provider started on the interface's physical device with the start
// resources its bus gives; a small driver model that records what the
// provider passes up.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "drivers/interface/models/DeviceContext.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"
#include "hardware/Hardware.h"
#include "hardware/pcie/ThunderboltUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/clock.h"

// What the tests reach inside the provider: the worker's drain with a
// pending timing count as the interrupt routine left it (the entries it
// processed and where it read after), and table buffers short by pages.
struct ThunderboltProvider::TestAccess {
  static std::pair<uint32_t, uint32_t> Drain(ThunderboltProvider& p, LONG pending);
  // The message ring's read position after `pending` messages from slot 0
  // (the slots hold nothing a model acts on).
  static uint32_t DrainMessages(ThunderboltProvider& p, LONG pending);
  static void ShortenTables(ThunderboltProvider& p, int32_t pages) { p.fTableShortBy = pages; }
  static NTSTATUS TableStatus(const ThunderboltProvider& p) { return p.fLastTableStatus; }
};

namespace thunderbolt_test {

class RecordingModel final : public Driver {
 public:
  explicit RecordingModel(DeviceContext& context)
      : Driver(71, context, nullptr, FindModelDescriptor(24), kBusPCIExpress) {}
  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  void ReadBootVersion(PKEVENT, uint32_t, char16_t*) override {}
  bool HandleStatusFlags(uint32_t) override { return false; }
  uint32_t ComputeClockConfig(StatusBlock*, const ClockRoute&, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t ClockToInternal(uint32_t word) override { return word; }
  void PrepareStart(StatusBlock*, uint32_t, const void*) override {}
  void HandleStatusWord(uint32_t word) override {
    std::lock_guard<std::mutex> lock(fLock);
    words.push_back(word);
  }
  void HandleStatusBlock(const uint8_t* bytes, uint32_t length) override {
    std::lock_guard<std::mutex> lock(fLock);
    blocks.emplace_back(bytes, bytes + length);
  }
  void RequestEngineReset(uint32_t reason) override { resets.push_back(reason); }
  uint8_t GetModeByte() override { return modeByte; }
  void HandleDevicePacket(const uint8_t*) override { ++packets; }

  std::vector<uint32_t> Words() {
    std::lock_guard<std::mutex> lock(fLock);
    return words;
  }
  std::vector<std::vector<uint8_t>> Blocks() {
    std::lock_guard<std::mutex> lock(fLock);
    return blocks;
  }

  std::vector<uint32_t> resets;
  uint8_t modeByte = 1;
  std::atomic<int> packets{0};

 private:
  std::mutex fLock;
  std::vector<uint32_t> words;
  std::vector<std::vector<uint8_t>> blocks;
};

// Polls (real time, bounded) until the condition holds: the provider's
// worker and the bus's clock thread run on their own.
inline bool WaitUntil(const std::function<bool()>& condition, int realMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::yield();
  }
  return true;
}

class ThunderboltFixture : public ::testing::Test {
 protected:
  void SetUp() override { Plug(); }
  void TearDown() override {
    // On the real clock: a command a test left unanswered times out.
    platform::Clock::SetManual(false);
    fProvider.reset();
    fModel.reset();
    if (fBuses) {
      std::string left;
      EXPECT_TRUE(fBuses->Stop(&left)) << left;
      fBuses.reset();
    }
  }

  // Plugs the unit (after the test's settings) and makes the provider.
  virtual void Configure(hardware::ThunderboltUnit&) {}
  void Plug();
  // The start resources of the unit's physical device.
  std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> Resources();
  PDEVICE_OBJECT Physical() const { return fBuses->ChildOf(fSlot); }
  void MakeProvider();

  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::ThunderboltUnit> fUnit =
      std::make_shared<hardware::ThunderboltUnit>("Tavrikx", 0x5A524E0000000047ull);
  uint32_t fSlot = 0;
  DeviceContext fContext{};
  std::unique_ptr<RecordingModel> fModel;
  std::unique_ptr<ThunderboltProvider> fProvider;
};

}  // namespace thunderbolt_test
