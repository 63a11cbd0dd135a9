// A machine with the simulated USB bus and one first-generation unit (a
// Tavrikmk3 Hybrid, product 53), a minimal model class on the real Driver
// base whose provider is the real USB provider on that bus, and a model
// factory whose engine records what the provider hands it. Passive-level
// operations that wait on the machine clock run beside a loop that moves
// it (RunWithClock).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/transports/usb/USBProvider.h"
#include "drivers/interface/transports/usb/USBStreamEngine.h"
#include "hardware/Hardware.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"

namespace usb_test {

class UsbModel final : public Driver {
 public:
  UsbModel(uint32_t productId, DeviceContext& context, ModelFactory* factory)
      : Driver(productId, context, factory, FindModelDescriptor(18), kBusUSB) {}
  ~UsbModel() override { ReleaseTransport(); }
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
  void RequestEngineReset(uint32_t reason) override {
    std::lock_guard<std::mutex> lock(fLock);
    resets.push_back(reason);
  }
  std::vector<uint32_t> Words() {
    std::lock_guard<std::mutex> lock(fLock);
    return words;
  }
  std::vector<uint32_t> Resets() {
    std::lock_guard<std::mutex> lock(fLock);
    return resets;
  }
  std::vector<std::vector<uint8_t>> Blocks() {
    std::lock_guard<std::mutex> lock(fLock);
    return blocks;
  }

 private:
  std::mutex fLock;
  std::vector<uint32_t> words;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint32_t> resets;
};

class RecordingEngine final : public USBStreamEngine {
 public:
  void SetUp(StatusBlock* status, const USBEngineSetup& s) override {
    setup = s;
    if (error) status->code = error;
  }
  void OnPositionWord(uint32_t word) override { words.push_back(word); }
  void EnableMidi(bool) override {}
  void GetMeasuredRate(FixedPoint64* rate) override { *rate = FixedPoint64(); }
  void ReadInput(int32_t*, int32_t*, uint64_t*, uint64_t*) override {}
  bool TakeSyncBytes(uint32_t*, const uint8_t**) override { return false; }
  void WriteOutput(const int32_t*, const int32_t*) override {}
  uint32_t SendMidiBytes(void*, const uint8_t*, uint32_t count) override { return count; }
  void Stop() override { ++stops; }
  bool IsLocked() override { return false; }
  const void* GetChannelLayout() override { return nullptr; }
  uint32_t GetFramesPerPeriod() override { return 0; }
  void Start() override { ++starts; }
  void Halt() override {}
  void NotifyPeriod(uint32_t) override {}
  USBEngineSetup setup{};
  uint32_t error = 0;
  std::vector<uint32_t> words;
  int starts = 0;
  int stops = 0;
};

class RecordingFactory final : public ModelFactory {
 public:
  explicit RecordingFactory(const ModelProduct& product) : ModelFactory(product, kBusUSB) {}
  IOManager* CreateEngine() override {
    if (realEngine) return ModelFactory::CreateEngine();
    return lastEngine = new (std::nothrow) RecordingEngine;
  }
  RecordingEngine* lastEngine = nullptr;
  bool realEngine = false;
};

class UsbBench : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a passive-level operation on a thread of its own while the
  // clock moves a millisecond at a time (the bus and the kernel settled
  // after each); false when it took more than `budgetMs`.
  bool RunWithClock(const std::function<void()>& operation, int budgetMs = 2000);
  // Moves the clock `ms` milliseconds, settling after each.
  void Step(int ms);
  void Settle();
  // The provider's Start, with the clock moving.
  void StartProvider();
  // A stream start for a layout with these input and output slots.
  void StartStreaming(StatusBlock* status, uint32_t inSlots, uint32_t outSlots, uint32_t rateCode = 1,
                      uint32_t blocks = 16);

  // What the description line of the unit says; tests may change it before
  // the bench's SetUp.
  std::string fLine = "usb Tavrikmk3Hybrid product=53 release=0x0135 unique=0x5A524E0000530001";
  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::FirstGenerationUsbUnit> fUnit;
  uint32_t fSlot = 0;
  PDEVICE_OBJECT fPdo = nullptr;
  RemoveGate fGuard;
  DeviceContext fContext;
  RecordingFactory* fFactory = nullptr;
  UsbModel* fModel = nullptr;
  USBProvider* fProvider = nullptr;
  uint32_t fLayout[9] = {};
  ClockRoute fRoute = {0, 1};
};

}  // namespace usb_test
