// DeviceLegacy: the Device of the older FireWire and PCI interfaces, whose
// core device sets each parameter with one numbered driver operation. It owns
// one fixed table of Value slots per parameter family (inputs, mix buses with
// their mix inputs, outputs, host inputs, device-wide parameters), sized for
// the largest model (96 inputs, 48 buses, 96 outputs, 96 host inputs), fills
// it with one shared builder and answers the lookups from it. A model passes
// its counts, answers ChannelHasFeature and CreateTrimValue, and calls
// BuildValueTable from its own constructor once those answers are in force.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/model/device/Device.h"

class DeviceLegacy : public Device {
 public:
  static constexpr uint32_t kMaxInputs = 96;
  static constexpr uint32_t kMaxBuses = 48;
  static constexpr uint32_t kMaxOutputs = 96;
  static constexpr uint32_t kMaxHostInputs = 96;
  static constexpr uint32_t kInputSlots = 17;
  static constexpr uint32_t kBusSlots = 9;
  static constexpr uint32_t kMixInputSlots = 11;
  static constexpr uint32_t kBusRecordSlots = kBusSlots + kMaxInputs * kMixInputSlots;  // 1065
  static constexpr uint32_t kOutputSlots = 7;
  static constexpr uint32_t kDeviceSlots = 20;
  static constexpr uint32_t kInputBlock = 0;
  static constexpr uint32_t kMixBlock = kInputBlock + kMaxInputs * kInputSlots;
  static constexpr uint32_t kOutputBlock = kMixBlock + kMaxBuses * kBusRecordSlots;
  static constexpr uint32_t kHostInputBlock = kOutputBlock + kMaxOutputs * kOutputSlots;
  static constexpr uint32_t kDeviceBlock = kHostInputBlock + kMaxHostInputs;
  static constexpr uint32_t kTableSize = kDeviceBlock + kDeviceSlots;
  static_assert(kTableSize == 53540);

  // The parameter number of a host input's text (kind 8, section 0).
  static constexpr uint32_t kHostInputNameParam = 2;
  // The input mute of section 0, which has no constant name of its own.
  static constexpr uint32_t kInputMuteParam = 1;
  // The model-specific text of an input and value of a mix input.
  static constexpr uint32_t kInputModelText = 14;
  static constexpr uint32_t kMixInputModelParam = 12;

  DeviceLegacy(DeviceInfo info, uint32_t inputs, uint32_t buses, uint32_t outputs,
               uint32_t hostInputs);
  ~DeviceLegacy() override;

  Value* GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) override;
  Value* GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter,
                            uint32_t side) override;
  // 4; for types 10, 11 and 19 the shown strips of the core device's output
  // map (0 without a core device).
  uint32_t MixCount() override;
  uint32_t BusToMix(uint32_t bus) override;
  uint32_t MixToBus(uint32_t mix) override;
  Value* GetBusValue(uint32_t bus, uint32_t section, uint32_t parameter) override;
  Value* GetBusInputValue(uint32_t bus, uint32_t input, uint32_t parameter) override;
  Value* GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) override;
  Value* GetHostInputValue(uint32_t host, uint32_t section, uint32_t parameter) override;
  Value* GetDeviceValue(uint32_t parameter) override;
  bool Supports(int code) override;
  void ForAllValues(int operation) override;

  // Creates the channel's kInputTrim and puts it into its trim slot; the
  // table's own answer creates nothing.
  virtual void CreateTrimValue(uint32_t channel);

  // Creates the Values; run once by the most derived model's constructor.
  void BuildValueTable();
  // The device value kInputPrePost, a ValueTimer, not mapped, not stored.
  void AddInputPrePostValue();

  // The slot of a parameter within its record, or -1 when it has none.
  static int InputSlotOf(uint32_t parameter);
  static int BusSlotOf(uint32_t parameter);
  static int MixInputSlotOf(uint32_t parameter);
  static int OutputSlotOf(uint32_t section, uint32_t parameter);
  static int DeviceSlotOf(uint32_t parameter);

 protected:
  // Whether the bus mapping follows the core device's output strips.
  bool MixesFollowOutputStrips() const;
  // Gives a trim made by a model's factory its key, undo name and stored
  // flag and puts it into the channel's trim slot.
  void InstallTrim(uint32_t channel, Value* trim);
  // The plain device value kHWFollowsConsole, not mapped, not stored.
  void AddHWFollowsConsoleValue();
  // The scope selectors' host-input values (see Device::ScopeInputValues);
  // an out-parameter whose selector is missing or out of range keeps what
  // the caller set.
  void ScopeInputValuesFromHostInputs(Value** left, Value** right);

  Value*& InputSlot(uint32_t channel, uint32_t parameter);
  Value*& BusSlot(uint32_t bus, uint32_t parameter);
  Value*& MixInputSlot(uint32_t bus, uint32_t input, uint32_t parameter);
  Value*& OutputSlot(uint32_t output, uint32_t section, uint32_t parameter);
  Value*& HostInputSlot(uint32_t host);
  Value*& DeviceSlot(uint32_t parameter);

 private:
  // Gives the built Values their keys and localised undo names.
  class Labeller;

  void BuildInput(Labeller& label, uint32_t channel);
  void BuildMixInput(Labeller& label, uint32_t bus, uint32_t input);
  void BuildBus(Labeller& label, uint32_t bus);
  void BuildOutput(Labeller& label, uint32_t output);
  void BuildDeviceTable(Labeller& label);

  std::vector<Value*> fTable;
};
