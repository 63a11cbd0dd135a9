// What a driver model reports up to the audio device of its unit. The audio
// device passes these on to the driver shell (engine resets, pedal,
// machine-control messages, front-panel rate changes).
#pragma once

#include <cstdint>

class AudioDeviceHooks {
 public:
  virtual uint32_t GetDeviceId() = 0;
  virtual void RequestEngineReset(uint32_t reason) = 0;
  virtual void OnPedal(bool pressed) = 0;
  virtual void OnMachineControlMessage(const uint8_t* bytes, uint32_t length) = 0;
  virtual void ReloadTalkbackConfig() = 0;
  virtual void OnFrontPanelRate(uint32_t rateIndex, bool ownsClock) = 0;
  virtual void RequestRemoval() = 0;
  // The unit's optical ports changed mode (input, output).
  virtual void OnOpticalModesReported(uint32_t /*inputMode*/, uint32_t /*outputMode*/) {}

  // The stream engine's period client: an engine event (0 a completed
  // period) at a time on the circle of 1,000,000. Runs on the engine's
  // thread or DPC; the device only stores the two words and passes them on.
  virtual void OnEngineEvent(uint32_t /*state*/, uint32_t /*time*/) {}
  // The stream engine applied another clock source to the unit.
  virtual void RefreshClock() {}

  // What the model reads of the unit's state (its work items and
  // completion routines); a device that does not care ignores them.
  virtual void OnHardwareEvent(uint32_t /*value*/) {}
  virtual void OnStatusWord(uint32_t /*word*/) {}
  virtual void OnStatusValue(uint32_t /*value*/) {}
  virtual void OnFrontPanelEvent(uint32_t /*value*/) {}
  virtual void OnModelEvent(uint32_t /*value*/) {}
  virtual void OnChannelLayoutChanged(uint32_t /*mainConfigWord*/) {}
  // The sample-rate conversion mode (item 14) read from the unit.
  virtual void OnConversionModeReported(uint32_t /*value*/) {}
  virtual void OnClockStatusChanged(uint32_t /*value*/) {}
  // Whether any client listens for mixer notifications.
  virtual bool HasMixerListeners() { return false; }

 protected:
  virtual ~AudioDeviceHooks() = default;
};
