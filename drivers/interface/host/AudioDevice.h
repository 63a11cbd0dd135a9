// What the host asks of the audio device of one attached interface. The
// device classes of the interface models derive from it; the host keeps one
// per interface it has seen, identified by the interface's unique id, and
// binds and unbinds the interface's driver model as the interface comes and
// goes.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class Driver;
class RegistryKey;
struct EngineSyncBlock;
struct StatusBlock;

class AudioDevice : public PoolObject {
 public:
  // Per-device clock choice: follow the system clock source.
  static constexpr uint32_t kFollowSystemClock = 3;
  // Longest device name, in characters.
  static constexpr uint32_t kMaxNameChars = 34;

  virtual ~AudioDevice() = default;

  // The 32-bit id that API callers name the device by.
  virtual uint32_t GetDeviceId() const = 0;
  virtual uint64_t GetUniqueId() const = 0;
  virtual uint32_t GetModelCode() const = 0;
  virtual uint32_t HasCapability(uint32_t value) = 0;
  // The device's name with its suffix, cut to `count` characters including
  // the terminating zero.
  virtual void GetDeviceName(char16_t* buffer, uint32_t count) = 0;

  virtual void BindDriverModel(Driver* model) = 0;
  virtual void UnbindDriverModel() = 0;
  virtual bool HasDriverModel() const = 0;
  // The bound driver model reports that it can stream.
  virtual bool IsModelReady() = 0;

  virtual bool SupportsRateMult(uint32_t mult) = 0;
  virtual void SetSampleRateMult(uint32_t mult) = 0;
  // The driver model's current multiplier.
  virtual uint32_t RateMultiplier() = 0;
  virtual bool RateChangeNeedsRestart() = 0;
  virtual bool ClockChangeNeedsRestart() = 0;
  // Devices with video sync are left out of the clock sources while some
  // connected device lacks it.
  virtual bool HasVideoSync() = 0;
  // The driver model offers only the restricted buffer sizes.
  virtual bool UsesRestrictedBufferSizes() = 0;

  virtual bool IsConnected() const = 0;
  virtual void SetConnected(bool connected) = 0;
  virtual uint32_t GetInputChannelCount() = 0;
  virtual uint32_t GetOutputChannelCount() = 0;

  // The suffix that tells devices of one model apart (" #2"), empty for a
  // device alone of its model.
  virtual void SetNameSuffix(const char16_t* suffix) = 0;
  // The stream engines are being reset.
  virtual void OnEngineReset() = 0;

  // ---- clock ----
  virtual uint32_t ClockSourceCount() = 0;
  virtual uint8_t ClockSourceAt(uint32_t index) = 0;
  virtual void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) = 0;
  // The source taken when the selected one is not valid.
  virtual uint32_t DefaultClockSourceNumber() = 0;
  virtual uint32_t ClockMasterValue() = 0;
  // Per-device choice: kFollowSystemClock or one of the device's sources.
  virtual uint32_t GetClockChoice() const = 0;
  virtual void SetClockChoice(uint32_t choice) = 0;
  // Programs clock, rate (index 0..5) and monitoring.
  virtual void ApplyClock(StatusBlock* status, bool monitorTakeover, uint32_t source, bool isClockDevice,
                          uint32_t rateIndex) = 0;
  virtual void SetClockDisplayText(const char16_t* text) = 0;

  // ---- streaming ----
  virtual bool MustDrainBeforeStop() = 0;
  virtual bool IsStreaming() const = 0;
  virtual void StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels,
                              uint32_t firstOutput, uint32_t firstInput, EngineSyncBlock* sync) = 0;
  virtual void StartClock(StatusBlock* status) = 0;
  virtual void StopStreaming(StatusBlock* status, bool fullStop) = 0;
  // One period on the shared block's halves; adds to the position and
  // period values.
  virtual void ProcessPeriod(uint32_t time, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                             uint64_t* period) = 0;
  virtual void CompletePeriod(uint32_t time, int32_t* currentHalf) = 0;
  virtual void SetBufferService(bool on) = 0;
  virtual void SetStreaming(StatusBlock* status, bool on) = 0;

  // ---- preferences ----
  // The device's preferences can be read.
  virtual bool IsPrefsReady() = 0;
  virtual uint32_t OpticalModeCount() = 0;
  virtual uint32_t GetOpticalInputMode() = 0;
  virtual uint32_t GetOpticalOutputMode() = 0;
  virtual void SetOpticalInputMode(uint32_t mode) = 0;
  virtual void SetOpticalOutputMode(uint32_t mode) = 0;
  // The device's own values in its key; an error goes to `status`.
  virtual void LoadPrefs(StatusBlock* status, RegistryKey& key) = 0;
  virtual void SavePrefs(StatusBlock* status, RegistryKey& key) = 0;
};
