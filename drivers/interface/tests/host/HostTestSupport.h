// Test support for DriverHoster and the selector switch: an audio device and
// a software-bus client that record what the host does with them, and a
// machine with the control device and the real selector switch.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/BusClient.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/tests/InterfaceTestSupport.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/win32/testing/TestSupport.h"

namespace host_test {

// The device id of a fake device: the unique id's low word plus 0x100.
constexpr uint32_t DeviceIdOf(uint64_t uniqueId) { return static_cast<uint32_t>(uniqueId) + 0x100; }

// What fake devices did, in order, across all devices: "<verb> <unique id
// in hex>" with the machine time in ms for the streaming calls.
struct DeviceCall {
  std::string what;
  uint64_t uniqueId;
  int64_t atMs;
};

// The unit's own operations come from the test unit; the ones the host's
// core tests watch are recorded here.
class FakeAudioDevice : public interface_testing::TestAudioUnit {
 public:
  FakeAudioDevice(uint32_t modelCode, uint64_t uniqueId)
      : TestAudioUnit(nullptr, modelCode, uniqueId), fModel(modelCode), fUnique(uniqueId) {
    ++sLive;
  }
  ~FakeAudioDevice() override { --sLive; }

  uint32_t GetDeviceId() const override { return DeviceIdOf(fUnique); }
  uint64_t GetUniqueId() const override { return fUnique; }
  uint32_t GetModelCode() const override { return fModel; }
  uint32_t HasCapability(uint32_t value) override { return value * 2 + 1; }
  void GetDeviceName(char16_t* buffer, uint32_t count) override;
  void BindDriverModel(Driver* model) override { fModelBound = model; }
  void UnbindDriverModel() override { fModelBound = nullptr; }
  bool HasDriverModel() const override { return fModelBound != nullptr; }
  bool IsModelReady() override { return ready; }
  bool SupportsRateMult(uint32_t mult) override { return mult < 8 && (multMask & (1u << mult)) != 0; }
  void SetSampleRateMult(uint32_t mult) override { rateMult = mult; }
  uint32_t RateMultiplier() override { return rateMult; }
  bool RateChangeNeedsRestart() override { return rateRestart; }
  bool ClockChangeNeedsRestart() override { return clockRestart; }
  bool HasVideoSync() override { return videoSync; }
  bool UsesRestrictedBufferSizes() override { return restrictedBuffers; }
  bool IsConnected() const override { return fConnected; }
  void SetConnected(bool connected) override { fConnected = connected; }
  uint32_t GetInputChannelCount() override { return inputs; }
  uint32_t GetOutputChannelCount() override { return outputs; }
  void SetNameSuffix(const char16_t* suffix) override { this->suffix = suffix; }
  void OnEngineReset() override;

  // The driver's worker thread reads the sources while a test may change
  // them (SetSources): both under the fake's own lock; an index the list
  // no longer has answers source 0.
  uint32_t ClockSourceCount() override {
    std::lock_guard<std::mutex> hold(fSourcesLock);
    return static_cast<uint32_t>(sources.size());
  }
  uint8_t ClockSourceAt(uint32_t index) override {
    std::lock_guard<std::mutex> hold(fSourcesLock);
    return index < sources.size() ? sources[index] : 0;
  }
  void SetSources(std::vector<uint8_t> list) {
    std::lock_guard<std::mutex> hold(fSourcesLock);
    sources = std::move(list);
  }
  // "Source <n>".
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t DefaultClockSourceNumber() override { return defaultSource; }
  uint32_t ClockMasterValue() override { return masterValue; }
  uint32_t GetClockChoice() const override { return clockChoice; }
  void SetClockChoice(uint32_t choice) override { clockChoice = choice; }
  void ApplyClock(StatusBlock* status, bool monitorTakeover, uint32_t source, bool isClockDevice,
                  uint32_t rateIndex) override;
  void SetClockDisplayText(const char16_t* text) override { displayText = text; }

  bool MustDrainBeforeStop() override { return mustDrain; }
  bool IsStreaming() const override { return fStreaming; }
  void StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels, uint32_t firstOutput,
                      uint32_t firstInput, EngineSyncBlock* sync) override;
  void StartClock(StatusBlock* status) override;
  void StopStreaming(StatusBlock* status, bool fullStop) override;
  void ProcessPeriod(uint32_t time, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                     uint64_t* period) override;
  void CompletePeriod(uint32_t time, int32_t* currentHalf) override;
  void SetBufferService(bool on) override { bufferService = on; }
  void SetStreaming(StatusBlock* status, bool on) override;

  bool IsPrefsReady() override {
    ++prefsAsked;
    return prefsReady;
  }
  uint32_t OpticalModeCount() override { return opticalModes; }
  uint32_t GetOpticalInputMode() override { return opticalIn; }
  uint32_t GetOpticalOutputMode() override { return opticalOut; }
  void SetOpticalInputMode(uint32_t mode) override { opticalIn = mode; }
  void SetOpticalOutputMode(uint32_t mode) override { opticalOut = mode; }
  // Reads and writes the value "FakeSetting".
  void LoadPrefs(StatusBlock* status, RegistryKey& key) override;
  void SavePrefs(StatusBlock* status, RegistryKey& key) override;

  static int sLive;
  // A semaphore released once per engine-reset notice.
  static HANDLE sResetSeen;
  // Channel counts given to the devices the creator makes next.
  static uint32_t sNextInputs;
  static uint32_t sNextOutputs;
  static std::vector<DeviceCall> sCalls;
  static std::vector<std::string> CallsOf(const char* prefix);

  bool ready = true;
  uint32_t inputs = 2;
  uint32_t outputs = 2;
  uint32_t rateMult = 0;
  uint32_t multMask = (1u << 1) | (1u << 2);
  bool rateRestart = false;
  bool clockRestart = false;
  bool videoSync = false;
  bool restrictedBuffers = false;
  std::u16string name = u"Interface";
  std::u16string suffix = u"(unset)";
  int engineResets = 0;

  std::vector<uint8_t> sources = {0, 1, 6};
  std::mutex fSourcesLock;
  uint32_t defaultSource = 0;
  uint32_t masterValue = 0;
  uint32_t clockChoice = kFollowSystemClock;
  struct ClockApplied {
    bool takeover;
    uint32_t source;
    bool isClock;
    uint32_t rateIndex;
  };
  std::vector<ClockApplied> clockApplied;
  // The driver's worker thread applies clocks while a test looks: the list
  // is kept under the fake's lock.
  std::mutex fClockLock;
  ClockApplied LastClockApplied() {
    std::lock_guard<std::mutex> hold(fClockLock);
    return clockApplied.empty() ? ClockApplied{} : clockApplied.back();
  }
  bool NoClockApplied() {
    std::lock_guard<std::mutex> hold(fClockLock);
    return clockApplied.empty();
  }
  void ClearClockApplied() {
    std::lock_guard<std::mutex> hold(fClockLock);
    clockApplied.clear();
  }
  std::u16string displayText;

  bool mustDrain = false;
  bool bufferService = false;
  // Non-zero: StartStreaming records this error.
  uint32_t failStart = 0;
  struct StreamStart {
    uint32_t bufferMult, totalChannels, firstOutput, firstInput;
    EngineSyncBlock* sync;
  };
  std::vector<StreamStart> starts;
  std::vector<bool> stops;  // the full-stop flag of each stop
  std::vector<bool> streamingSwitch;
  // Added to the position and period values of every period.
  uint64_t positionStep = 0;
  uint64_t periodStep = 0;
  // Written into the current half's first word of each of the device's
  // input channels in every period.
  int32_t marker = 0;
  uint32_t firstInputChannel = 0;
  std::vector<int32_t*> periods;
  std::vector<int32_t*> completed;

  std::atomic<bool> prefsReady{true};
  std::atomic<int> prefsAsked{0};
  uint32_t opticalModes = 3;
  uint32_t opticalIn = 0;
  uint32_t opticalOut = 0;
  uint32_t setting = 0;
  uint32_t failSave = 0;
  int loads = 0;

 private:
  void Log(const char* what);

  uint32_t fModel;
  uint64_t fUnique;
  Driver* fModelBound = nullptr;
  bool fConnected = false;
  bool fStreaming = false;
};

AudioDevice* CreateFakeDevice(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId, uint64_t creationValue);

class FakeBusClient : public ChildBusClient {
 public:
  bool IsClosing() override { return closing; }
  void AddReference() override { ++references; }
  void ReleaseReference() override { --references; }
  // A mask given while the host's API mutex is held would deadlock a
  // child whose driver calls the host as it starts or goes: counted.
  void SetChildMask(uint32_t mask) override {
    masks.push_back(mask);
    if (DriverHoster* host = DriverHoster::Existing(); host && KeReadStateMutex(host->ApiMutex()) <= 0)
      ++masksUnderApiMutex;
  }
  void Disconnect() override {}
  uint32_t LastMask() const { return masks.empty() ? 0xFFFFFFFF : masks.back(); }

  bool closing = false;
  int references = 0;
  std::vector<uint32_t> masks;
  int masksUnderApiMutex = 0;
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
  // On the manual clock: lets the settle timer of the last arrival fire and
  // waits, through `client` (registered), until preferences were loaded and
  // saved (two settings events).
  void Settle(class ApiClient& client);

 private:
  // Every host machine has a registry of its own.
  platform::testing::ScopedMachineRoot fRoot;
  SelectorSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  FakeBusClient fBus;
};

// Runs `operation` on a thread of its own while the test thread moves the
// manual clock to each deadline the machine waits for, until it returns.
// Answers the milliseconds the clock moved.
int64_t RunOnManualClock(const std::function<void()>& operation);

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
  // Buffer-switch and tick records received so far (drains the ring).
  std::vector<interface_test::UserClient::Record> Periods();

 private:
  void Pump();

  interface_test::UserClient fUser;
  StatusBlock fStatus{};
  std::vector<Event> fPending;
  std::vector<interface_test::UserClient::Record> fPeriods;
};

// The machine hive as user programs see it (paths below HKEY_LOCAL_MACHINE).
// False when the key or value is missing.
bool ReadMachineValue(const char16_t* subKey, const char16_t* name, DWORD* type, std::vector<uint8_t>* data);
bool ReadMachineDword(const char16_t* subKey, const char16_t* name, DWORD* value);
void WriteMachineValue(const char16_t* subKey, const char16_t* name, DWORD type, const void* data, DWORD size);
void WriteMachineDword(const char16_t* subKey, const char16_t* name, DWORD value);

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
