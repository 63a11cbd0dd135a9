// Stand-in for the parameter model: the least of `Device` and `Value` that
// the core devices, the strip maps and the strip names use, so that they can
// be built and tested before the model exists. It lives in its own namespace
// so that it can never collide with the model's classes at link time; when
// the model lands, this header and ModelServices.cpp are removed and
// ModelServicesFwd.h names the model's classes.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ModelServicesFwd.h"

class CoreDevice;

// Property kinds (the top byte of a ParamID).
enum PropertyKind : uint8_t {
  kInputProperty = 1,
  kBusInputProperty = 2,
  kBusProperty = 3,
  kOutputProperty = 4,
  kTalkbackProperty = 5,
  kDeviceProperty = 6,
  kReverbProperty = 7,
  kHostInputProperty = 8,
  kHostOutputProperty = 9,
};

// Parameter numbers of section 0 that the strip names read.
enum InputNameParam : uint8_t {
  kInputIsStereoPair = 7,
  kInputLongName = 8,
  kInputDefaultName = 9,
  kInputCategoryName = 12,
  kInputIDName = 13,
};
enum OutputNameParam : uint8_t {
  kOutputLongName = 1,
  kOutputDefaultName = 2,
  kOutputCategoryName = 6,
  kOutputIDName = 7,
};
enum DeviceParam : uint8_t {
  kActiveBus = 1,
  kActiveIOID = 2,
  kSampleRate = 5,
};

namespace coredevice_standin {

// A control that listens to Values.
class UIControl {
 public:
  virtual ~UIControl() = default;
};

class Value {
 public:
  Value(Device* device, ParamID id) : fDevice(device), fParamID(id) {}
  virtual ~Value() = default;

  ParamID GetParamID() const { return fParamID; }
  Device* GetDevice() const { return fDevice; }

  float GetValue() const { return fValue; }
  bool IsValid() const { return fValid; }
  // Stores a value reported by the hardware: valid, no undo, nothing sent,
  // nobody told.
  void SetFromHardware(float value, uint32_t mode = 0) {
    fValue = value;
    fMode = mode;
    fValid = true;
  }
  uint32_t GetMode() const { return fMode; }

  // The text; a Value read on demand asks its hardware link first.
  UString GetText();
  void SetStringSilently(const UString& text) { fText = text; }
  void SetReadOnDemand(bool on) { fReadOnDemand = on; }

  void SetHardwareLink(CoreDevice* link) { fHardwareLink = link; }
  CoreDevice* HardwareLink() const { return fHardwareLink; }

  // Registers a listening control, ignoring one already registered.
  void AddListener(UIControl* control);
  const std::vector<UIControl*>& Listeners() const { return fListeners; }

 private:
  Device* fDevice;
  ParamID fParamID;
  float fValue = 0.0f;
  uint32_t fMode = 0;
  bool fValid = false;
  bool fReadOnDemand = false;
  UString fText;
  CoreDevice* fHardwareLink = nullptr;
  std::vector<UIControl*> fListeners;
};

// A device model holding its Values by ParamID. Models add the Values they
// have; every lookup answers null for a parameter that has none.
class Device {
 public:
  Device(uint32_t inputs, uint32_t mixes, uint32_t outputs)
      : fInputCount(inputs), fMixCount(mixes), fOutputCount(outputs) {}
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  Value* AddValue(ParamID id);

  Value* GetValueCheckedByID(ParamID id) const;
  virtual Value* GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) const;
  virtual Value* GetOutputValue(uint32_t channel, uint32_t section, uint32_t parameter) const;
  virtual Value* GetDeviceValue(uint32_t parameter) const;
  // Side 0: the strip's first channel; side 1: its partner channel.
  Value* GetInputStripValue(uint32_t position, uint32_t section, uint32_t parameter,
                            uint32_t side) const;
  Value* GetOutputStripValue(uint32_t position, uint32_t section, uint32_t parameter,
                             uint32_t side) const;

  virtual bool HasCapability(int code) const;
  virtual void GetScopeSourceValues(Value** first, Value** second) const;
  virtual bool IsReadyForTraffic() const { return true; }

  // Operation 2: every Value takes the device's hardware link as its own.
  void ForAllValues(int operation);

  uint32_t fInputCount;
  uint32_t fMixCount;
  uint32_t fOutputCount;
  uint32_t fHostInputCount = 0;
  CoreDevice* fCoreDevice = nullptr;
  std::vector<int> fCapabilities;
  Value* fScopeSources[2] = {nullptr, nullptr};

 private:
  Value* StripValue(bool output, uint32_t position, uint32_t section, uint32_t parameter,
                    uint32_t side) const;

  std::map<ParamID, std::unique_ptr<Value>> fValues;
};

}  // namespace coredevice_standin
