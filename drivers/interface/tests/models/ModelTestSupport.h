// A fake transport for the driver-model tests: a provider whose requests
// read and write a register table, record every access, and fail on demand;
// a minimal model class on the Driver base; and an audio device that
// records what the model reports.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "platform/win32/clock.h"

namespace model_test {

struct Access {
  bool write;
  uint64_t address;
  uint32_t value;
  bool kept;  // made with a completion callback
  bool operator==(const Access&) const = default;
};

class FakeProvider;

// Runs against the provider's register table at once; a kept request
// completes inside its submission.
class FakeRequest final : public AsyncRequest {
 public:
  FakeRequest(FakeProvider& provider, bool write, uint64_t address, AsyncRequest::Callback callback, void* context)
      : AsyncRequest(nullptr), fProvider(&provider), fWrite(write), fAddress(address), fKept(callback != nullptr) {
    SetCallback(callback, context);
  }
  ~FakeRequest() override;
  void SetValue(uint32_t value) override { fValue = value; }
  uint32_t GetValue() const override { return fValue; }
  void SetData(const void*, uint32_t) override {}
  const void* GetData() const override { return &fValue; }
  NTSTATUS Submit() override;
  NTSTATUS OnComplete(NTSTATUS status) override {
    return fCallback ? fCallback(nullptr, fContext, status) : STATUS_MORE_PROCESSING_REQUIRED;
  }
  void Forget() { fProvider = nullptr; }

 private:
  FakeProvider* fProvider;
  bool fWrite;
  uint64_t fAddress;
  bool fKept;
  uint32_t fValue = 0;
};

class FakeEngine final : public IOManager {
 public:
  void Stop() override { ++stops; }
  void EnableMidi(bool enable) override { midi.push_back(enable); }
  int32_t GetAppliedClockSource() override { return appliedSource; }
  void GetMeasuredRate(FixedPoint64* rate) override { *rate = FixedPoint64::FromDouble(measuredRate); }
  double measuredRate = 0;
  void ReadInput(int32_t*, int32_t*, uint64_t*, uint64_t* stamp) override {
    if (stamp) *stamp = readStamp;
  }
  bool TakeSyncBytes(uint32_t* count, const uint8_t** data) override {
    if (syncBytes.empty()) return false;
    *count = static_cast<uint32_t>(syncBytes.size());
    *data = syncBytes.data();
    return true;
  }
  uint64_t readStamp = 0;
  std::vector<uint8_t> syncBytes;
  void WriteOutput(const int32_t*, const int32_t*) override {}
  uint32_t SendMidiBytes(void*, const uint8_t*, uint32_t count) override { return count; }
  bool IsLocked() override { return false; }
  const void* GetChannelLayout() override { return nullptr; }
  uint32_t GetFramesPerPeriod() override { return 0; }
  void Start() override {}
  void Halt() override {}
  void NotifyPeriod(uint32_t) override {}
  int stops = 0;
  std::vector<bool> midi;
  int32_t appliedSource = 2;
};

class FakeProvider final : public TransportProvider {
 public:
  ~FakeProvider() override {
    std::vector<FakeRequest*> left;
    left.swap(fRequests);
    for (FakeRequest* request : left) {
      request->Forget();
      delete request;
    }
    if (destroyed) *destroyed = true;
  }
  bool IsReady() override { return ready; }
  NTSTATUS Start() override { return startStatus; }
  void SetOwner(Driver* o) override { owner = o; }
  AsyncRequest* CreateReadRequest(uint64_t address, AsyncRequest::Callback callback, void* context) override {
    return Make(false, address, callback, context);
  }
  AsyncRequest* CreateWriteRequest(uint64_t address, AsyncRequest::Callback callback, void* context) override {
    return Make(true, address, callback, context);
  }
  const uint32_t* GetFirmwareVersion() override { return &firmware; }
  uint64_t GetUniqueID() override { return uniqueId; }
  uint32_t GetTransmitChannel() override { return transmitChannel; }
  uint32_t GetReceiveChannel() override { return receiveChannel; }
  void StartStreaming(StatusBlock* status, const StreamStart& start) override {
    lastStart = start;
    if (startStreamingError) status->code = startStreamingError;
  }
  void StopStreaming(StatusBlock*, bool final) override { stopStreaming.push_back(final); }
  IOManager* GetEngine() override { return hasEngine ? &engine : nullptr; }
  void UpdateGenerationCount() override { ++generationUpdates; }
  void MarkResetPending(Driver*) override { ++resetsPending; }
  void ApplyPendingReset() override {}
  void StopDevice() override { ++deviceStops; }
  void ResetDevice() override { ++resets; }
  uint8_t GetStatusByte(uint32_t value) override {
    statusQueries.push_back(value);
    return statusByte;
  }
  uint16_t GetStatusBits() override { return statusBits; }
  void Poll(uint32_t a, uint32_t b, uint32_t c) override { polls.push_back({a, b, c}); }
  void NotifySleep() override { ++sleeps; }
  void NotifyRemoval() override { ++removals; }
  uint32_t GetCycleTime() override { return cycleTime; }
  uint32_t cycleTime = 1;
  // The period step, pending requests and the engine's side of the base's
  // provider operations.
  void PeriodStep(uint32_t a, uint32_t b, uint32_t c) override { periodSteps.push_back({a, b, c}); }
  bool CompletePendingRequest(uint32_t id, uint32_t value) override {
    completions.emplace_back(id, value);
    return true;
  }
  void UpdateEngine() override {
    ++engineUpdates;
    if (onUpdate) onUpdate();
  }
  void SetEngineRateState(uint32_t word, uint32_t second) override { rateStates.emplace_back(word, second); }
  void SetEngineInputUsers(uint32_t word) override { inputUsers.push_back(word); }
  // Counters and a timecode word the test did not set are the engine's
  // own, as the real transports answer them.
  bool GetEngineCounters(uint32_t* first, uint32_t* second) override {
    if (!hasEngine) return false;
    if (counters[0] == 0 && counters[1] == 0) return TransportProvider::GetEngineCounters(first, second);
    *first = counters[0];
    *second = counters[1];
    return true;
  }
  bool GetEngineTimecodeWord(uint32_t* word) override {
    if (!hasEngine) return false;
    if (timecodeWord == 0) return TransportProvider::GetEngineTimecodeWord(word);
    *word = timecodeWord;
    return true;
  }
  std::vector<std::vector<uint32_t>> periodSteps;
  std::vector<std::pair<uint32_t, uint32_t>> completions;
  int engineUpdates = 0;
  std::function<void()> onUpdate;
  std::vector<std::pair<uint32_t, uint32_t>> rateStates;
  std::vector<uint32_t> inputUsers;
  uint32_t counters[2] = {0, 0};
  uint32_t timecodeWord = 0;
  // Block writes: recorded with the machine time they were tried at; the
  // answer is `blockAnswer`.
  struct BlockWrite {
    int64_t time;
    uint64_t address;
    std::vector<uint8_t> bytes;
  };
  bool WriteBlock(uint64_t address, const void* data, uint32_t length) override {
    const auto* b = static_cast<const uint8_t*>(data);
    blockWrites.push_back({platform::Clock::Now(), address, std::vector<uint8_t>(b, b + length)});
    return blockAnswer;
  }
  void GetBlockNotifyAddresses(uint32_t* high, uint32_t* low) override {
    *high = blockNotifyHigh;
    *low = blockNotifyLow;
  }
  std::vector<BlockWrite> blockWrites;
  bool blockAnswer = true;
  uint32_t blockNotifyHigh = 0xFFC3;
  uint32_t blockNotifyLow = 0x00000000;
  void GetNotifyAddresses(uint32_t* high, uint32_t* low) override {
    *high = notifyHigh;
    *low = notifyLow;
  }

  // The next `n` request creations fail (after `skip` that succeed).
  void FailCreations(int skip, int n) {
    fCreateSkip = skip;
    fCreateFailures = n;
  }
  // The next executions of requests for `address` answer these statuses in
  // turn; afterwards they succeed.
  void QueueStatus(uint64_t address, NTSTATUS status) { fStatuses[address].push_back(status); }

  // Called with every request as it runs (write flag, address, value).
  std::function<void(bool, uint64_t, uint32_t)> onAccess;

  NTSTATUS Run(bool write, uint64_t address, bool kept, uint32_t& value) {
    if (onAccess) onAccess(write, address, write ? value : 0);
    NTSTATUS status = STATUS_SUCCESS;
    auto it = fStatuses.find(address);
    if (it != fStatuses.end() && !it->second.empty()) {
      status = it->second.front();
      it->second.pop_front();
    }
    log.push_back({write, address, write ? value : 0, kept});
    if (NT_SUCCESS(status)) {
      if (write) {
        registers[address] = value;
      } else {
        value = registers[address];
      }
    }
    return status;
  }

  // Only the writes, as (address, value).
  std::vector<std::pair<uint64_t, uint32_t>> Writes() const {
    std::vector<std::pair<uint64_t, uint32_t>> out;
    for (const Access& a : log) {
      if (a.write) out.emplace_back(a.address, a.value);
    }
    return out;
  }
  int LiveRequests() const { return static_cast<int>(fRequests.size()); }
  void Forget(FakeRequest* request) {
    for (auto it = fRequests.begin(); it != fRequests.end(); ++it)
      if (*it == request) {
        fRequests.erase(it);
        return;
      }
  }

  bool ready = true;
  NTSTATUS startStatus = STATUS_SUCCESS;
  Driver* owner = nullptr;
  uint32_t firmware = 0x01238000;
  uint64_t uniqueId = 0x0001F2000000ABCDull;
  uint32_t transmitChannel = 0;
  uint32_t receiveChannel = 0;
  uint32_t notifyHigh = 0xFFC1;
  uint32_t notifyLow = 0xF0001000;
  uint32_t startStreamingError = 0;
  StreamStart lastStart = {};
  std::vector<bool> stopStreaming;
  bool hasEngine = false;
  FakeEngine engine;
  int generationUpdates = 0;
  int deviceStops = 0;
  int resets = 0;
  int resetsPending = 0;
  uint8_t statusByte = 0;
  uint16_t statusBits = 0;
  std::vector<uint32_t> statusQueries;
  std::vector<std::vector<uint32_t>> polls;
  int sleeps = 0;
  int removals = 0;
  bool* destroyed = nullptr;
  std::map<uint64_t, uint32_t> registers;
  std::vector<Access> log;

 private:
  AsyncRequest* Make(bool write, uint64_t address, AsyncRequest::Callback callback, void* context) {
    if (fCreateSkip > 0) {
      --fCreateSkip;
    } else if (fCreateFailures > 0) {
      --fCreateFailures;
      return nullptr;
    }
    FakeRequest* request = new (std::nothrow) FakeRequest(*this, write, address, callback, context);
    fRequests.push_back(request);
    return request;
  }

  int fCreateSkip = 0;
  int fCreateFailures = 0;
  std::map<uint64_t, std::deque<NTSTATUS>> fStatuses;
  std::vector<FakeRequest*> fRequests;
};

inline FakeRequest::~FakeRequest() {
  if (fProvider) fProvider->Forget(this);
}
inline NTSTATUS FakeRequest::Submit() {
  if (!fProvider) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = fProvider->Run(fWrite, fAddress, fKept, fValue);
  if (fKept) Complete(status);
  return status;
}

class FakeAudioDevice final : public AudioDeviceHooks {
 public:
  uint32_t GetDeviceId() override { return 0x101; }
  void RequestEngineReset(uint32_t reason) override { resets.push_back(reason); }
  void OnPedal(bool pressed) override { pedal.push_back(pressed); }
  void OnMachineControlMessage(const uint8_t* bytes, uint32_t length) override {
    messages.emplace_back(bytes, bytes + length);
  }
  void ReloadTalkbackConfig() override { ++reloads; }
  void OnFrontPanelRate(uint32_t rateIndex, bool ownsClock) override { rates.emplace_back(rateIndex, ownsClock); }
  void RequestRemoval() override { ++removals; }
  void OnOpticalModesReported(uint32_t input, uint32_t output) override { opticalModes.emplace_back(input, output); }
  std::vector<std::pair<uint32_t, uint32_t>> opticalModes;

  std::vector<uint32_t> resets;
  std::vector<bool> pedal;
  std::vector<std::vector<uint8_t>> messages;
  int reloads = 0;
  std::vector<std::pair<uint32_t, bool>> rates;
  int removals = 0;
};

class FakeTimecode final : public TimecodeEngine {
 public:
  static inline int live = 0;
  FakeTimecode() { ++live; }
  ~FakeTimecode() override { --live; }
};

// A model class with the hooks a test sets.
class FakeModel final : public Driver {
 public:
  FakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
            uint32_t busKind)
      : Driver(productId, context, factory, descriptor, busKind) {
    ++live;
  }
  ~FakeModel() override {
    ReleaseTransport();
    --live;
  }
  static inline int live = 0;

  NTSTATUS InitializeHardware() override {
    ++initializations;
    return initStatus;
  }
  void ReadBootVersion(PKEVENT, uint32_t, char16_t*) override {
    if (bootToReport) SetBootVersion(*bootToReport);
  }
  bool HandleStatusFlags(uint32_t flags) override {
    statusFlags.push_back(flags);
    return askReset;
  }
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t,
                              uint32_t) override {
    routes.push_back(route.source);
    if (clockError) status->code = clockError;
    return clockBits | (rateIndex << 8);
  }
  uint32_t ClockToInternal(uint32_t word) override { return word & ~0xFu; }
  void PrepareStart(StatusBlock* status, uint32_t, const void*) override {
    if (prepareError) status->code = prepareError;
  }
  void SetRateIndex(uint32_t index) { fCurrentRateIndex = index; }
  void SetConnectedFlag(bool connected) { fConnected = connected ? 1 : 0; }
  bool CheckConnection() override {
    fConnected = connectedAnswer ? 1 : 0;
    if (rateOnPoll) fCurrentRateIndex = *rateOnPoll;
    if (rateStateOnPoll) fRateState = *rateStateOnPoll;
    ++connectionChecks;
    return connectedAnswer;
  }
  void RefreshState() override { ++refreshes; }
  void SetSyncSource(uint32_t source) { fClockRoute.source = source; }
  MeterBlock& Meters() { return fMeterBlock; }
  // The unit's rate-state word as its connection check reads it.
  const uint32_t* rateStateOnPoll = nullptr;
  int connectionChecks = 0;
  int refreshes = 0;

  int initializations = 0;
  NTSTATUS initStatus = STATUS_SUCCESS;
  const uint32_t* bootToReport = nullptr;
  bool askReset = false;
  std::vector<uint32_t> statusFlags;
  uint32_t clockBits = 0;
  uint32_t clockError = 0;
  std::vector<uint32_t> routes;
  uint32_t prepareError = 0;
  void OnLayoutChanged() override { ++layoutChanges; }
  void WriteMixerImage(uint8_t* image) override { written.emplace_back(image, image + kMixerImageBytes); }
  std::vector<std::vector<uint8_t>> written;
  void AfterNotifyAddress(StatusBlock*) override { ++notifyAddressDone; }
  void OnRateMultiplierChanged(uint32_t value) override { multipliers.push_back(value); }

  bool connectedAnswer = true;
  const uint32_t* rateOnPoll = nullptr;
  int layoutChanges = 0;
  int notifyAddressDone = 0;
  std::vector<uint32_t> multipliers;
};

}  // namespace model_test
