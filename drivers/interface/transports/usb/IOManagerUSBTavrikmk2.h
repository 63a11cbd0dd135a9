// The stream engine of the second-generation USB interface (products 3
// and 4). The unit stamps every input packet with its 27-bit sample
// counter; the engine runs its two programs on its own bus timing: the
// input ring's packets give the position of each input period through
// the USB clock, and every tick (the unit's notification, one a period)
// one period of output is planned and submitted. The engine compares
// where the input period stands with where the output stands and corrects
// the output's frame period until the two run in step (locked).
//
// Start: both programs begin at the bus frame now plus the provider's
// lead; the output sends its empty packets again (at most 50 times)
// until the clock is calibrated and the input's position known, then
// plans its first periods and the ticks take over.
//
// The output runs a lead ahead of the input (what is on the bus when the
// ticks begin); the control compares the input's position with the output
// time less that lead, the difference folded into one period.
#pragma once

#include <cstdint>

#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/usb/InputProgramUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/OutputProgramUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/USBStreamEngine.h"

class USBClock;

class IOManagerUSBTavrikmk2 final : public USBStreamEngine {
 public:
  static constexpr uint32_t kPreRollTransfers = 50;
  static constexpr uint32_t kCalibrationTransfers = 4;
  static constexpr uint32_t kResetPreRoll = 13;
  static constexpr uint32_t kResetNoPosition = 14;
  static constexpr uint32_t kResetMissedPositions = 12;
  static constexpr uint32_t kResetLargeErrors = 11;
  static constexpr uint32_t kResetLargeErrorsPublishing = 8;
  static constexpr uint32_t kResetWatchdog = 43;
  static constexpr uint32_t kTimecodeSource = 6;
  static constexpr uint32_t kSyncWordSource = 5;

  IOManagerUSBTavrikmk2();
  ~IOManagerUSBTavrikmk2() override;

  // ---- IOManager ----
  void EnableMidi(bool on) override;
  void GetMeasuredRate(FixedPoint64* rate) override;
  void ReadInput(int32_t* block, int32_t* otherBlock, uint64_t* position, uint64_t* stamp) override;
  bool TakeSyncBytes(uint32_t* count, const uint8_t** data) override;
  void WriteOutput(const int32_t* block, const int32_t* otherBlock) override;
  uint32_t SendMidiBytes(void* owner, const uint8_t* bytes, uint32_t count) override;
  void Stop() override;
  bool IsLocked() override { return __atomic_load_n(&fLocked, __ATOMIC_SEQ_CST); }
  const void* GetChannelLayout() override { return &fLayout; }
  uint32_t GetFramesPerPeriod() override { return fFrames; }
  void Start() override;
  void Halt() override;
  void NotifyPeriod(uint32_t event) override;
  // Counted as the base does; while running the input ring is scanned as
  // the 3 ms timer scans it, so the period table is current when asked.
  void Update() override;

  // ---- USBStreamEngine ----
  void SetUp(StatusBlock* status, const USBEngineSetup& setup) override;
  // The tick.
  void OnPositionWord(uint32_t word) override;

  void FeedInputStatus();

  // For the tests.
  bool IsRunning() const { return __atomic_load_n(&fRunning, __ATOMIC_SEQ_CST); }
  bool TicksEnabled() const { return __atomic_load_n(&fTicks, __ATOMIC_SEQ_CST); }
  bool Starting() const { return fStarting; }
  bool Calibrated() const { return fCalibrated; }
  uint32_t PreRolls() const { return fPreRolls; }
  uint32_t StepCount() const { return fStepCount; }
  uint64_t Ticks() const { return fTickCount; }
  uint64_t StartFrame() const { return fStartFrame; }
  FixedPoint64 LastError() const { return fLastError; }
  int32_t NominalTicks() const { return fNominalTicks; }
  int32_t MeasuredTicks() const { return fMeasuredTicks; }
  // A follower's distance from the publisher's output at the last tick
  // (cycles, within half a period) and the packet shifts it asked for.
  FixedPoint64 Distance() const { return fDistance; }
  uint32_t ShiftRequests() const { return fShiftRequests; }
  InputBufferUSBTavrikmk2* Input() const { return fInput ? fInput->Buffer() : nullptr; }
  OutputProgramUSBTavrikmk2* Output() const { return fOutput; }

 private:
  static bool LockedHook(void* context);
  static void InputDone(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status);
  static void OutputDone(void* context, OutputBufferUSBTavrikmk2* buffer, NTSTATUS status, ULONG errors,
                         ULONG packets);
  static void WatchdogHook(void* context);
  void Calibrate(USBTavrikmk2Transfer* transfer);
  void OnOutputTransfer(OutputBufferUSBTavrikmk2* buffer, ULONG errors);
  // Restarts the input table, asks for a resync and plans and submits a
  // period at the measured frame period.
  void PlanFirst(OutputBufferUSBTavrikmk2* completed);
  // The following form: the period derived from the published one and
  // the shift request when the publisher's output is more than four
  // packets away; true while shifts are pending.
  bool Follow(int64_t out, FixedPoint64 smoothed, int32_t* derived);
  // `timecode`: the timecode form (clock source 6), which moves the output
  // time as the following form does and locks on the error alone.
  void Control(int64_t error, int32_t measured, bool shifting, bool timecode = false);
  void PublishTiming();
  void ReportClockMode(int32_t mode);
  int64_t PeriodCycles() const;
  void Reset(uint32_t reason);

  // The timecode generator's waveform goes into a copy of the client's
  // output period (the writer's channel among the client's), which then
  // travels as the client's own frames do.
  class WriterView;
  WriterView* fWriterView = nullptr;
  int32_t* fWriterBlock = nullptr;
  uint32_t fWriterBlockWords = 0;
  Driver* fModel = nullptr;
  USBProviderTavrikmk2* fProvider = nullptr;
  USBClock* fClock = nullptr;
  AudioDeviceHooks* fAudioDevice = nullptr;
  TimecodeEngine* fTimecode = nullptr;
  ModelFactory* fFactory = nullptr;
  uint32_t fG = 8;
  uint32_t fE = 1;
  uint32_t fFrames = 8;
  uint32_t fMultiplier = 1;
  StreamFormat fLayout = {};
  InputProgramUSBTavrikmk2* fInput = nullptr;
  OutputProgramUSBTavrikmk2* fOutput = nullptr;
  volatile bool fRunning = false;
  volatile bool fTicks = false;
  bool fStarting = false;
  bool fFirstPending = false;
  bool fFirstTick = false;
  bool fCalibrated = false;
  volatile bool fLocked = false;
  uint64_t fStartFrame = 0;
  uint32_t fCompletedOutput = 0;
  uint32_t fPreRolls = 0;
  bool fPreRollReset = false;
  uint32_t fStepCount = 0;
  uint32_t fTicksSinceResync = 0;
  uint32_t fFailures = 0;
  uint32_t fMissed = 0;
  uint64_t fTickCount = 0;
  bool fPositionKnown = false;
  FixedPoint64 fPosition;
  int32_t fMeasuredTicks = 0;
  int32_t fNominalTicks = 0;
  int64_t fLead = 0;
  int64_t fOutputTime = 0;
  int64_t fPreviousOutputTime = 0;
  FixedPoint64 fLastError;
  FixedPoint64 fDistance;
  // The shift requests of the last three ticks, newest first.
  int32_t fShifts[3] = {};
  uint32_t fShiftRequests = 0;
  int32_t fReportedMode = 0;
  KSPIN_LOCK fLock = 0;
};
