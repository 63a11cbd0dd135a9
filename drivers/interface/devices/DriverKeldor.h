// The Keldor (model code 1): a first-generation FireWire unit without an
// on-board mixer. Its clock follows a word clock it measures (single or
// doubled rate) and falls back to the internal clock while its optical
// input carries no signal; both checks run on threads of their own.
#pragma once

#include "drivers/interface/models/Driver.h"

class TimerThread;

class DriverKeldor final : public Driver {
 public:
  static constexpr uint32_t kModelCode = 1;
  static constexpr uint64_t kUnmuteRegister = 0xFFFFF0000B1Cull;
  static constexpr uint64_t kMeasureRegister = 0xFFFFF0000B18ull;
  static constexpr uint64_t kClockModeRegister = 0xFFFFF0000B28ull;
  static constexpr uint64_t kItem1Register = 0xFFFFF0000B24ull;
  static constexpr uint32_t kHighRateBit = 1u << 26;
  // Word-clock periods: below, a doubled clock; above, a single one.
  static constexpr uint32_t kDoubledBelow = 19200;
  static constexpr uint32_t kSingleAbove = 37631;
  // The optical input's level below which it counts as without signal.
  static constexpr uint32_t kSignalLevel = 110;
  static constexpr LONG kSignalPeriodMs = 2000;

  DriverKeldor(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind);
  ~DriverKeldor() override;

  void OnUnmutePending() override;
  NTSTATUS InitializeHardware() override;
  void ReadBootVersion(PKEVENT event, uint32_t kind, char16_t* out) override;
  bool HandleStatusFlags(uint32_t flags) override;
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                              uint32_t clockFlags) override;
  uint32_t ClockToInternal(uint32_t word) override { return word & 0xFBFFFFF8u; }
  void PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) override;
  void AfterClockChange() override;
  virtual bool IsFirstGeneration() { return true; }
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void ResetMixer(uint32_t /*value*/) override { WriteRegister(kUnmuteRegister, 1024); }
  void SetItem1(uint32_t value) override { WriteRegister(kItem1Register, value); }

  // The two checks, as their threads run them.
  void MeasureWordClock();
  void CheckOpticalSignal();
  bool IsExternalHighRate() const { return fExternalHighRate != 0; }
  bool IsSignalLost() const { return fSignalLost != 0; }
  bool IsSignalTimerRunning() const { return fSignalTimerRunning != 0; }

 private:
  static IO_WORKITEM_ROUTINE WordClockWork;
  static void SignalTick(void* context);
  // SetClock again with the last arguments, from the checks' threads:
  // under the shell's API mutex, like the API's own clock changes, so the
  // two never interleave on the configuration word and its request.
  void ReClock();

  uint32_t fUnmuteValue = 1;
  AsyncRequest* fB1CRequest = nullptr;
  uint8_t fExternalHighRate = 0;
  uint32_t fLastMonitorWord = 0;
  uint32_t fLastClockFlags = 0;
  PIO_WORKITEM fWordClockItem = nullptr;
  LONG fWordClockCheckQueued = 0;
  TimerThread* fSignalTimer = nullptr;
  uint8_t fSignalTimerRunning = 0;
  uint8_t fSignalLost = 0;
  uint8_t fClockModeShadow = 0;
  // Set first by the destructor: the checks' threads stop waiting for the
  // API mutex.
  LONG fClosing = 0;
};
