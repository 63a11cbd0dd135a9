// The first-generation USB stream engine: paced by the unit. The
// notification pipe brings the unit's sample position once a period; the
// isochronous input transfers bring the tick stamps that tie the unit's
// 60 MHz counter to the bus (the USB clock). From the position words the
// engine measures the unit's frame period, starts the output stream a
// lead of periods ahead, and from then on compares, at every completed
// output transfer, where the output stands with where the unit will be,
// correcting the frame period of the transfers it plans next.
//
// Run states: 0 stopped, 1 waiting for the first tick stamp, 2 stamped,
// 4 running (output started). Locked once the output's phase error is
// small; the period client then gets its period at every position word.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/WorkerThread.h"
#include "drivers/interface/transports/firewire/FireWireStreamLayout.h"
#include "drivers/interface/transports/usb/InputBufferUSB.h"
#include "drivers/interface/transports/usb/OutputProgramUSB.h"
#include "drivers/interface/transports/usb/USBIsochReader.h"
#include "drivers/interface/transports/usb/USBStreamEngine.h"

class USBClock;

class IOManagerUSB final : public USBStreamEngine, private WorkerThread::Owner {
 public:
  enum RunState : LONG { kStopped = 0, kWaitingForStamp = 1, kStamped = 2, kRunning = 4 };
  static constexpr uint32_t kResetNoTickStamp = 1280;
  static constexpr uint64_t kWaitDeadline100ns = 500 * 10000;
  static constexpr KPRIORITY kWorkerPriority = 16;
  static constexpr uint32_t kTimecodeSource = 6;

  IOManagerUSB() = default;
  ~IOManagerUSB() override;

  // ---- IOManager ----
  void EnableMidi(bool on) override;
  void SetClockSource(const ClockSourceSetting& setting) override;
  void GetMeasuredRate(FixedPoint64* rate) override;
  void ReadInput(int32_t* block, int32_t* otherBlock, uint64_t* position, uint64_t* stamp) override;
  bool TakeSyncBytes(uint32_t*, const uint8_t**) override { return false; }
  void WriteOutput(const int32_t* block, const int32_t* otherBlock) override;
  uint32_t SendMidiBytes(void* owner, const uint8_t* bytes, uint32_t count) override;
  void Stop() override;
  bool IsLocked() override { return __atomic_load_n(&fLocked, __ATOMIC_SEQ_CST); }
  const void* GetChannelLayout() override { return &fLayout; }
  uint32_t GetFramesPerPeriod() override { return fFrames; }
  void Start() override;
  void Halt() override;
  void NotifyPeriod(uint32_t event) override;

  // ---- USBStreamEngine ----
  void SetUp(StatusBlock* status, const USBEngineSetup& setup) override;
  void OnPositionWord(uint32_t word) override;

  void FeedInputStatus();

  // For the tests.
  LONG State() const { return __atomic_load_n(&fRunState, __ATOMIC_SEQ_CST); }
  InputBufferUSB* Input() const { return fInput; }
  OutputProgramUSB* Output() const { return fOutput; }
  USBIsochReader* InputStream() const { return fInputStream; }
  int32_t NominalTicks() const { return fNominalTicks; }
  int32_t MeasuredTicks() const { return fMeasuredTicks; }
  int32_t OutputPeriod() const { return fPeriod; }
  int64_t Accumulator() const { return fAccumulator; }
  uint32_t CountsPerPeriod() const { return fCountsPerPeriod; }
  uint32_t Decimation() const { return fDecimation; }
  // The last phase error (cycles) of the output servo.
  FixedPoint64 PhaseError() const { return fPhaseError; }
  uint32_t MissingStamps() const { return fMissingStamps; }

 private:
  static void InputDone(void* context);
  static void OutputDone(void* context, USBIsochStream::Transfer* transfer);
  void OnInputTransfer(USBIsochStream::Transfer* transfer);
  void OnOutputTransfer();
  void DoWork() override;
  int32_t ClampPeriod(int32_t ticks) const;
  FixedPoint64 CyclesPerFrame(int32_t ticks) const;
  void ReportClockMode(int32_t mode);
  bool UsesDataAtByte6() const;

  Driver* fModel = nullptr;
  USBProvider* fProvider = nullptr;
  USBClock* fClock = nullptr;
  AudioDeviceHooks* fAudioDevice = nullptr;
  TimecodeEngine* fTimecode = nullptr;
  uint32_t fG = 0;
  uint32_t fE = 0;
  uint32_t fFrames = 0;
  uint32_t fMultiplier = 1;
  StreamFormat fLayout = {};
  InputBufferUSB* fInput = nullptr;
  OutputProgramUSB* fOutput = nullptr;
  USBIsochReader* fInputStream = nullptr;
  WorkerThread* fWorker = nullptr;
  uint32_t fCountsPerPeriod = 0;
  uint32_t fMeasuredCounts = 0;
  int32_t fNominalTicks = 0;
  int32_t fMeasuredTicks = 0;
  int32_t fPeriod = 0;
  volatile LONG fRunState = kStopped;
  uint32_t fPrevious = 0;
  volatile LONG fFirstWord = 1;
  int64_t fAccumulator = 0;
  uint32_t fStartOffset = 0;
  uint64_t fDeadline = 0;
  uint32_t fDecimation = 0;
  uint32_t fCountdown = 0;
  bool fLocked = false;
  bool fFirstAfterLock = false;
  int32_t fReportedMode = 0;
  FixedPoint64 fPhaseError;
  uint32_t fMissingStamps = 0;
  volatile LONG fFillPending = 0;
  volatile LONG fUnmutePending = 0;
  KSPIN_LOCK fLock = 0;
};
