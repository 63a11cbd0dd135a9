// Test support for DriverHoster and the selector switch: an audio device and
// a software-bus client that record what the host does with them, and a
// machine with the control device and the real selector switch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/BusClient.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"

namespace host_test {

// The device id of a fake device: the unique id's low word plus 0x100.
constexpr uint32_t DeviceIdOf(uint64_t uniqueId) { return static_cast<uint32_t>(uniqueId) + 0x100; }

class FakeAudioDevice : public AudioDevice {
 public:
  FakeAudioDevice(uint32_t modelCode, uint64_t uniqueId) : fModel(modelCode), fUnique(uniqueId) { ++sLive; }
  ~FakeAudioDevice() override { --sLive; }

  uint32_t GetDeviceId() const override { return DeviceIdOf(fUnique); }
  uint64_t GetUniqueId() const override { return fUnique; }
  uint32_t GetModelCode() const override { return fModel; }
  uint32_t HasCapability(uint32_t value) override { return value * 2 + 1; }
  void BindDriverModel(Driver* model) override { fModelBound = model; }
  void UnbindDriverModel() override { fModelBound = nullptr; }
  bool HasDriverModel() const override { return fModelBound != nullptr; }
  bool IsModelReady() override { return ready; }
  bool SupportsRateMult(uint32_t mult) override { return mult == 1 || mult == 2; }
  void SetSampleRateMult(uint32_t mult) override { rateMult = mult; }
  bool IsConnected() const override { return fConnected; }
  void SetConnected(bool connected) override { fConnected = connected; }
  uint32_t GetInputChannelCount() override { return inputs; }
  uint32_t GetOutputChannelCount() override { return outputs; }
  void SetNameSuffix(const char16_t* suffix) override { this->suffix = suffix; }
  void OnEngineReset() override;

  static int sLive;
  // A semaphore released once per engine-reset notice.
  static HANDLE sResetSeen;
  // Channel counts given to the devices the creator makes next.
  static uint32_t sNextInputs;
  static uint32_t sNextOutputs;

  bool ready = true;
  uint32_t inputs = 2;
  uint32_t outputs = 2;
  uint32_t rateMult = 0;
  std::u16string suffix = u"(unset)";
  int engineResets = 0;

 private:
  uint32_t fModel;
  uint64_t fUnique;
  Driver* fModelBound = nullptr;
  bool fConnected = false;
};

AudioDevice* CreateFakeDevice(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId, uint64_t creationValue);

class FakeBusClient : public BusClient {
 public:
  bool IsClosing() override { return closing; }
  void AddReference() override { ++references; }
  void ReleaseReference() override { --references; }
  void SetChildMask(uint32_t mask) override { masks.push_back(mask); }
  uint32_t LastMask() const { return masks.empty() ? 0xFFFFFFFF : masks.back(); }

  bool closing = false;
  int references = 0;
  std::vector<uint32_t> masks;
};

// A stand-in driver model: the host only tells bound from unbound.
Driver* ModelToken(int n);

// The machine with the real switch, the fake device class and bus client
// installed; the host is destroyed before the machine goes.
class HostMachine {
 public:
  HostMachine();
  ~HostMachine();
  DriverHoster& Host();
  FakeBusClient& Bus() { return fBus; }
  FakeAudioDevice* Device(uint64_t uniqueId);
  // Adds an interface with a driver model bound.
  FakeAudioDevice* Arrive(uint64_t uniqueId, uint32_t modelCode = 12, int model = 1);

 private:
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  FakeBusClient fBus;
};

// An event record as a user client's ring shows it.
struct Event {
  uint64_t callback;
  uint64_t context;
  uint32_t code;
  uint32_t first;
  uint32_t second;
};

// A user program attached to the control device that calls numbered
// operations with ParamBlocks of its own and collects its events.
class ApiClient {
 public:
  ApiClient();
  interface_test::UserClient& User() { return fUser; }
  // ApiCall with `block` (its first word is set to the StatusBlock).
  uint32_t Call(uint32_t selector, std::vector<uint8_t> block, BOOL* ok = nullptr);
  // ApiCall with a ParamBlock at any address (first word already set).
  uint32_t CallAt(uint32_t selector, const void* paramBlock, BOOL* ok = nullptr);
  StatusBlock& Status() { return fStatus; }
  // RegisterClient of `kind` with callback and context words.
  uint32_t Register(uint32_t kind, uint64_t callback = 0xC0FFEE, uint64_t context = 0x1234);
  // Events received so far (drains the ring).
  std::vector<Event> Events();
  // Waits, on the ring's event, until an event `code` has arrived; answers
  // every event drained meanwhile.
  std::vector<Event> WaitForEvent(uint32_t code);

 private:
  interface_test::UserClient fUser;
  StatusBlock fStatus{};
  std::vector<Event> fPending;
};

// Little-endian ParamBlock builder (the StatusBlock word comes first).
class Block {
 public:
  Block() { U64(0); }
  Block& U64(uint64_t v) { return Bytes(&v, 8); }
  Block& U32(uint32_t v) { return Bytes(&v, 4); }
  Block& Byte(uint8_t v) { return Bytes(&v, 1); }
  Block& Bytes(const void* p, size_t n);
  std::vector<uint8_t> Done() const { return fBytes; }

 private:
  std::vector<uint8_t> fBytes;
};

// Two pages, the second without access: bytes placed at the end of the
// first are followed by memory a program cannot read.
class GuardedPage {
 public:
  GuardedPage();
  ~GuardedPage();
  // Copies `bytes` so that they end at the guard; answers their address.
  uint8_t* PlaceAtEnd(const std::vector<uint8_t>& bytes);
  uint8_t* Guard() const { return fBase + 4096; }

 private:
  uint8_t* fBase;
};

}  // namespace host_test
