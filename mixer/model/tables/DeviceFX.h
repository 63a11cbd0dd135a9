// DeviceFX: the Device of every interface with the effects mixer. It owns one
// fixed table of Values sized for the largest configuration (32 inputs,
// 8 mixes, 32 outputs) and answers the lookups by kind, channel, section and
// parameter from it with a range check and an index calculation. Which
// optional parameters exist is decided by the model's answers to
// ChannelHasFeature, OutputHasFeature, Supports and GetTrimRange; the model's
// constructor calls BuildValueTable once those answers are in force.
#pragma once

#include <cstdint>

#include "mixer/model/device/Device.h"

class DeviceFX : public Device {
 public:
  static constexpr uint32_t kMaxInputs = 32;
  static constexpr uint32_t kMaxMixes = 8;
  static constexpr uint32_t kMaxOutputs = 32;
  static constexpr uint32_t kInputEntries = 84;
  static constexpr uint32_t kMixInputEntries = 10;
  static constexpr uint32_t kBusEntries = 13;  // 10 of section 0, 3 of section 1
  static constexpr uint32_t kMixEntries = kBusEntries + kMaxInputs * kMixInputEntries;  // 333
  static constexpr uint32_t kOutputEntries = 74;
  static constexpr uint32_t kDeviceEntries = 25;
  static constexpr uint32_t kReverbEntries = 15;
  static constexpr uint32_t kInputBlock = 0;
  static constexpr uint32_t kMixBlock = kInputBlock + kMaxInputs * kInputEntries;
  static constexpr uint32_t kOutputBlock = kMixBlock + kMaxMixes * kMixEntries;
  static constexpr uint32_t kDeviceBlock = kOutputBlock + kMaxOutputs * kOutputEntries;
  static constexpr uint32_t kReverbBlock = kDeviceBlock + kDeviceEntries;
  static constexpr uint32_t kTableSize = kReverbBlock + kReverbEntries;
  static_assert(kTableSize == 7760);

  DeviceFX(DeviceInfo info, uint32_t inputs, uint32_t mixes, uint32_t outputs);
  ~DeviceFX() override;

  Value* GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) override;
  Value* GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter,
                            uint32_t side) override;
  // 4 above 96,000 Hz, else the stored count; the lookups keep the stored
  // count either way.
  uint32_t MixCount() override;
  Value* GetBusValue(uint32_t mix, uint32_t section, uint32_t parameter) override;
  Value* GetBusInputValue(uint32_t mix, uint32_t input, uint32_t parameter) override;
  Value* GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) override;
  Value* GetReverbValue(uint32_t section, uint32_t parameter) override;
  Value* GetDeviceValue(uint32_t parameter) override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override = 0;
  bool OutputHasFeature(uint32_t channel, uint32_t bits) override;
  bool Supports(int code) override;
  // Features 0, 1, 4 (reverb) and 5 (live analysis) by the model's rate
  // rules (FeatureAvailableNow); every other feature as Supports.
  bool SupportsFeatureAtRate(int code) override;
  // Hands the meter-block record to the core device's analysis-sample read;
  // the count stays 0 without a core device.
  void ReadMeterBlock(MeterBlockRecord& record) override;
  bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override = 0;
  bool HasMeter(ParamID id) override;
  bool ChannelHasMeter(uint32_t channel, int flag, bool postFader) override = 0;
  bool SquelchesMeterFloor(uint32_t channel, int flag) override = 0;
  bool IsStereoParam(ParamID id) override;
  bool IsPrimaryParam(ParamID id) override;
  void ForAllValues(int operation) override;

  // The trim range of a channel in dB (instrument: the instrument trim).
  virtual void GetTrimRange(uint32_t channel, float* minimum, float* maximum,
                            bool instrument) = 0;
  // Whether feature n works at the current sample rate; false while the
  // sample-rate Value is missing.
  virtual bool FeatureAvailableNow(int n);

  // Creates the Values; run once by the most derived model's constructor.
  void BuildValueTable();

  // The entry index of a parameter within its block, or -1 when the lookup
  // does not accept the pair (aliases not applied).
  static int InputEntry(uint32_t section, uint32_t parameter);
  static int MixInputEntry(uint32_t parameter);
  static int BusEntry(uint32_t section, uint32_t parameter);
  static int OutputEntry(uint32_t section, uint32_t parameter);
  static int DeviceEntry(uint32_t parameter);

 protected:
  void BuildEQBand(uint32_t kind, uint32_t channel, uint32_t band);
  void BuildCompressor(uint32_t kind, uint32_t channel);
  void BuildLeveler(uint32_t kind, uint32_t channel);
  // The sample rate the kSampleRate Value reports; false without it.
  bool CurrentSampleRate(float* rate);

  Value*& InputSlot(uint32_t channel, uint32_t section, uint32_t parameter);
  Value*& MixInputSlot(uint32_t mix, uint32_t input, uint32_t parameter);
  Value*& BusSlot(uint32_t mix, uint32_t section, uint32_t parameter);
  Value*& OutputSlot(uint32_t output, uint32_t section, uint32_t parameter);
  Value*& DeviceSlot(uint32_t parameter);
  Value*& ReverbSlot(uint32_t parameter);
  // The slot of a band, compressor or leveler row of an input (kind 1) or an
  // output (kind 4).
  Value*& EffectsSlot(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter);

 private:
  void BuildInput(uint32_t channel);
  void BuildMixInput(uint32_t mix, uint32_t input);
  void BuildBus(uint32_t mix);
  void BuildOutput(uint32_t output);
  void BuildTalkback();
  void BuildDeviceWide();
  void BuildReverb();
  void BuildLastDeviceWide();

  Value* fTable[kTableSize];
};
