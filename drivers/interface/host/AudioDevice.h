// What the host asks of the audio device of one attached interface. The
// device classes of the interface models derive from it; the host keeps one
// per interface it has seen, identified by the interface's unique id, and
// binds and unbinds the interface's driver model as the interface comes and
// goes.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class Driver;

class AudioDevice : public PoolObject {
 public:
  virtual ~AudioDevice() = default;

  // The 32-bit id that API callers name the device by.
  virtual uint32_t GetDeviceId() const = 0;
  virtual uint64_t GetUniqueId() const = 0;
  virtual uint32_t GetModelCode() const = 0;
  virtual uint32_t HasCapability(uint32_t value) = 0;

  virtual void BindDriverModel(Driver* model) = 0;
  virtual void UnbindDriverModel() = 0;
  virtual bool HasDriverModel() const = 0;
  // The bound driver model reports that it can stream.
  virtual bool IsModelReady() = 0;

  virtual bool SupportsRateMult(uint32_t mult) = 0;
  virtual void SetSampleRateMult(uint32_t mult) = 0;

  virtual bool IsConnected() const = 0;
  virtual void SetConnected(bool connected) = 0;
  virtual uint32_t GetInputChannelCount() = 0;
  virtual uint32_t GetOutputChannelCount() = 0;

  // The suffix that tells devices of one model apart (" #2"), empty for a
  // device alone of its model.
  virtual void SetNameSuffix(const char16_t* suffix) = 0;
  // The stream engines are being reset.
  virtual void OnEngineReset() = 0;
};
