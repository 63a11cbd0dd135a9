// A machine with the simulated 1394 bus and one FireWire unit (the default
// machine description's), a minimal model class on the real Driver base
// whose provider is the real FireWire provider on that bus, and a stream
// engine and model factory for the provider's stream start.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/transports/firewire/FireWireProvider.h"
#include "drivers/interface/transports/firewire/FireWireStreamEngine.h"
#include "hardware/Hardware.h"
#include "hardware/firewire/FireWireUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"

namespace fw_test {

// The hooks a model class fills, answered plainly, and what the provider
// reports recorded.
class MinimalModel final : public Driver {
 public:
  MinimalModel(uint32_t productId, DeviceContext& context, ModelFactory* factory)
      : Driver(productId, context, factory, FindModelDescriptor(12), kBusFireWire) {}
  ~MinimalModel() override { ReleaseTransport(); }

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
  void OnLockLost(SharedStreamStatus* status) override {
    std::lock_guard<std::mutex> lock(fLock);
    lockLost.push_back(status);
  }
  // As the models with nothing to wait for do: the engine may unmute.
  void OnUnmutePending() override {
    if (GetProvider() && GetProvider()->GetEngine()) GetProvider()->GetEngine()->SetUnmutePending(false);
  }
  bool IsStreamReady() override { return ready.load(); }
  // The unit's last link report: the engine also counts the model ready
  // while it is not 0 (a model that is not ready clears both).
  void SetReadyWord(uint32_t word) { __atomic_store_n(&fReadyWord, word, __ATOMIC_SEQ_CST); }
  // The configuration word the stream start writes (its rate field).
  void SetConfigWord(uint32_t word) { fConfigWord = word; }
  std::atomic<bool> ready{true};
  NTSTATUS WriteStreamFormat(uint32_t value) override {
    streamFormats.push_back(value);
    return STATUS_SUCCESS;
  }

  std::vector<uint32_t> Words() {
    std::lock_guard<std::mutex> lock(fLock);
    return words;
  }
  std::vector<std::vector<uint8_t>> Blocks() {
    std::lock_guard<std::mutex> lock(fLock);
    return blocks;
  }
  std::vector<uint32_t> Resets() {
    std::lock_guard<std::mutex> lock(fLock);
    return resets;
  }
  // The shared status each call of OnLockLost came with, in order.
  std::vector<SharedStreamStatus*> LockLost() {
    std::lock_guard<std::mutex> lock(fLock);
    return lockLost;
  }
  std::vector<uint32_t> streamFormats;

 private:
  std::mutex fLock;
  std::vector<uint32_t> words;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint32_t> resets;
  std::vector<SharedStreamStatus*> lockLost;
};

class TestEngine final : public FireWireStreamEngine {
 public:
  static inline int live = 0;
  TestEngine() { ++live; }
  ~TestEngine() override { --live; }
  void Configure(StatusBlock* status, const FireWireEngineSetup& s) override {
    setup = s;
    if (configureError) status->code = configureError;
  }
  uint32_t TransmitQuadletsPerFrame() override { return transmitQuadlets; }
  uint32_t ReceiveQuadletsPerFrame() override { return receiveQuadlets; }
  uint32_t GetTransmitDescriptorCount() override { return 40; }
  uint32_t GetReceiveDescriptorCount() override { return 24; }
  void SetTransmitResource(HANDLE r) override { transmit = r; }
  void SetReceiveResource(HANDLE r) override { receive = r; }
  bool AttachBuffers() override { return attach; }
  void Stop() override {}
  void EnableMidi(bool) override {}
  void GetMeasuredRate(FixedPoint64* rate) override { *rate = FixedPoint64(); }
  void ReadInput(int32_t*, int32_t*, uint64_t*, uint64_t*) override {}
  bool TakeSyncBytes(uint32_t*, const uint8_t**) override { return false; }
  void WriteOutput(const int32_t*, const int32_t*) override {}
  uint32_t SendMidiBytes(void*, const uint8_t*, uint32_t count) override { return count; }
  bool IsLocked() override { return true; }
  const void* GetChannelLayout() override { return nullptr; }
  uint32_t GetFramesPerPeriod() override { return 0; }
  void Start() override { ++starts; }
  void Halt() override {}
  void NotifyPeriod(uint32_t) override {}

  FireWireEngineSetup setup{};
  uint32_t configureError = 0;
  uint32_t transmitQuadlets = 19;
  uint32_t receiveQuadlets = 13;
  HANDLE transmit = nullptr;
  HANDLE receive = nullptr;
  bool attach = true;
  int starts = 0;
};

class TestFactory final : public ModelFactory {
 public:
  explicit TestFactory(const ModelProduct& product) : ModelFactory(product, kBusFireWire) {}
  IOManager* CreateEngine() override {
    // The product's own engine from the installed transports.
    if (realEngine) return ModelFactory::CreateEngine();
    lastEngine = new (std::nothrow) TestEngine;
    if (lastEngine) {
      lastEngine->transmitQuadlets = transmitQuadlets;
      lastEngine->receiveQuadlets = receiveQuadlets;
    }
    return lastEngine;
  }
  TestEngine* lastEngine = nullptr;
  bool realEngine = false;
  uint32_t transmitQuadlets = 19;
  uint32_t receiveQuadlets = 13;
};

class FireWireBench : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Waits until the bus has done everything it owes.
  void Settle() { fBuses->Settle1394(); }
  // A register's full address.
  static uint64_t Reg(uint32_t offset) { return 0xFFFFF0000000ull + offset; }
  // Points the unit's status addresses at the provider's host ranges, as
  // the model's start does.
  void WireNotifyAddresses();

  // The product of the machine's one unit and of the model that drives
  // it (a fixture sets it before SetUp).
  uint32_t fProduct = 21;
  std::unique_ptr<platform::wdm::Machine> fMachine = std::make_unique<platform::wdm::Machine>();
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::shared_ptr<hardware::FireWireUnit> fUnit;
  uint32_t fSlot = 0;
  PDEVICE_OBJECT fPdo = nullptr;
  RemoveGate fGuard;
  DeviceContext fContext;
  TestFactory* fFactory = nullptr;  // the model owns it
  MinimalModel* fModel = nullptr;
  FireWireProvider* fProvider = nullptr;
};

}  // namespace fw_test
