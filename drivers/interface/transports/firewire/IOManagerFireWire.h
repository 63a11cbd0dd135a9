// The FireWire stream engine: runs a unit's two isochronous streams (the
// receive program and the transmit program), connects them to the client's
// shared audio buffers once a period, and runs the clock servo that takes
// the stream from started to locked: from the received frame timestamps it
// predicts when the unit expects each outgoing frame, aligns and corrects
// the transmit side, unmutes the unit once the stream has settled, and
// watches both directions. Several units share one clock reference
// through the shared stream status.
//
// States: 0 configured, 1 first receive period, 2 waiting (5-second lock
// timer), 3 aligning, 4-6 acquiring, 7-16 settling (9 frame correction),
// 17 unmuting, 18 locked, 19 fault (RequestEngineReset(6)), 20 stopped.
//
// The period client is the unit's audio device (its AudioDeviceHooks:
// OnEngineEvent each period, RefreshClock when the applied clock changes).
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/interface/transports/firewire/FireWireStreamEngine.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/firewire/InputProgramFireWire.h"
#include "drivers/interface/transports/firewire/OutputProgramFireWire.h"

class BufferPool;
class CallbackQueue;
class FireWireProvider;
class StreamClock;
class TimerThread;

class IOManagerFireWire : public FireWireStreamEngine,
                          public TransmitPeriodClient,
                          public ReceivePeriodClient,
                          public RingFaultClient {
 public:
  enum class Variant { kPlain, kOutputDelay, kInputDelay };
  enum State : uint32_t { kConfigured = 0, kWaiting = 2, kAligning = 3, kFrameCorrection = 9, kUnmuting = 17,
                          kLocked = 18, kFault = 19, kStopped = 20 };
  static constexpr uint32_t kWatchdogMs = 500;
  static constexpr uint32_t kLockTimeoutMs = 5000;
  static constexpr uint32_t kMaxReacquisitions = 40;
  static constexpr int32_t kMaxOneSided = 60;

  explicit IOManagerFireWire(Variant variant = Variant::kPlain);
  ~IOManagerFireWire() override;

  // ---- IOManager ----
  void EnableMidi(bool on) override;
  void GetMeasuredRate(FixedPoint64* rate) override;
  void ReadInput(int32_t* block, int32_t* otherBlock, uint64_t* position, uint64_t* stamp) override;
  bool TakeSyncBytes(uint32_t* count, const uint8_t** data) override;
  void WriteOutput(const int32_t* block, const int32_t* otherBlock) override;
  uint32_t SendMidiBytes(void* owner, const uint8_t* bytes, uint32_t count) override;
  void Stop() override;
  bool IsLocked() override { return GetState() == kLocked; }
  void SetUnmutePending(bool flag) override { fUnmutePending = flag; }
  const void* GetChannelLayout() override { return &fFormat; }
  uint32_t GetFramesPerPeriod() override { return fF; }
  uint32_t GetReceiveDescriptorCount() override;
  uint32_t GetTransmitDescriptorCount() override;
  void SetReceiveResource(HANDLE resource) override;
  void SetTransmitResource(HANDLE resource) override;
  bool AttachBuffers() override;
  void Start() override;
  void Halt() override;
  void NotifyPeriod(uint32_t event) override;

  // ---- FireWireStreamEngine ----
  void Configure(StatusBlock* status, const FireWireEngineSetup& setup) override;
  uint32_t TransmitQuadletsPerFrame() override { return fFormat.transmitQuadlets; }
  uint32_t ReceiveQuadletsPerFrame() override { return fFormat.receiveQuadlets; }

  // ---- the programs' callbacks (the callback queue's worker) ----
  void OnTransmitPeriod() override;
  void OnReceivePeriod() override;
  void OnRingFault(IsochDescriptorRing* ring, NTSTATUS status) override;

  // ---- the engine's own ----
  virtual void ScanInput();
  virtual void AfterReadInput(int32_t* clientInput);
  virtual void BeforeWriteOutput(int32_t* clientOutput);
  virtual void OnStateChange(uint32_t state);
  void SetState(uint32_t state, uint32_t reason);

  uint32_t GetState() const { return __atomic_load_n(&fState, __ATOMIC_SEQ_CST); }
  // The reason of the last change (kept for the tests and the debug log).
  uint32_t LastReason() const { return fLastReason; }
  // State changes made for a reason since the engine was configured.
  uint32_t ChangesWithReason(uint32_t reason) const { return reason < 16 ? fReasonCounts[reason] : 0; }
  uint32_t Reacquisitions() const { return fReacquisitions; }
  int32_t Balance() const { return fBalance; }
  int32_t Direction() const { return fDirection; }
  // The last time error E and phase x of the servo (cycles).
  FixedPoint64 TimeError() const { return fTimeError; }
  FixedPoint64 Phase() const { return fPhase; }
  FixedPoint64 TransmitTime() const { return fTransmitTime; }
  uint32_t NominalTicks() const { return fNominalTicks; }
  InputProgramFireWire* Input() const { return fInput; }
  OutputProgramFireWire* Output() const { return fOutput; }
  CallbackQueue* Queue() const { return fQueue; }
  uint32_t FramesPerPacket() const { return fN; }
  uint32_t PacketsPerPeriod() const { return fP; }
  // The servo's time-error test on its own, as a non-publishing engine
  // runs it (for the tests): whether E re-acquires.
  static bool ErrorForcesReacquisition(FixedPoint64 error);

 private:
  static void WatchdogRoutine(void* context);
  void StartOnWorker();
  void StopOnWorker();
  bool IsPublishingNow() const { return IsPublishing(); }
  bool ReferenceWaiting() const;
  LONG Users() const;
  void ExchangeReference(FixedPoint64 transmitTime, int32_t* r, FixedPoint64* e, FixedPoint64* reference,
                         FixedPoint64* referencePeriod);
  void DelayChannels(int32_t* area, const uint32_t* channels, uint32_t count, int32_t* stored);

  Variant fVariant;
  FireWireProvider* fProviderFw = nullptr;
  TransportProvider* fProvider = nullptr;
  OutputProgramFireWire* fOutput = nullptr;
  TimerThread* fWatchdog = nullptr;
  volatile LONG fPeriodSeen = 0;
  Driver* fModel = nullptr;
  AudioDeviceHooks* fAudioDevice = nullptr;
  TimecodeEngine* fTimecode = nullptr;
  CycleTimeSampler* fClock = nullptr;
  uint32_t fP = 0, fF = 0, fN = 0, fS = 0;
  uint32_t fMultiplier = 1;
  BufferPool* fPool = nullptr;
  StreamFormat fFormat = {};
  InputProgramFireWire* fInput = nullptr;
  volatile uint32_t fState = kConfigured;
  uint32_t fLastReason = 0;
  uint32_t fReasonCounts[16] = {};
  int32_t fBalance = 0;
  int32_t fDirection = 0;
  uint32_t fReacquisitions = 0;
  int32_t fCountdown = 16;
  FixedPoint64 fTransmitTime;
  bool fRetryOpen = false;
  volatile bool fUnmutePending = true;
  int32_t fRetries = 0;
  int64_t fRetryFrames = 0;
  KTIMER fLockTimer;
  std::atomic<bool> fLockTimerArmed{false};
  uint32_t fNominalTicks = 0;
  CallbackQueue* fQueue = nullptr;
  FixedPoint64 fTimeError;
  FixedPoint64 fPhase;
  StreamClock* fFollowed = nullptr;
  bool fBootVersionPassed = false;
  int32_t fDelayIn[8] = {};
  int32_t fDelayOut[8] = {};
};
