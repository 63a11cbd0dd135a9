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

 protected:
  virtual ~AudioDeviceHooks() = default;
};
