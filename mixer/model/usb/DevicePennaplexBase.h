// The USB interface family: the effects-mixer parameter model with a smaller
// mixer, four host inputs whose assignments name the signal sent to each
// (and so the I/O the analysis tools show), and the family's firmware
// checks. The two models differ in their counts, their source numbering and
// a few answers, all given as a SourceCodes record and a few flags so that
// the table is built with the model's answers already in force.
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/model/device/BuiltInConfiguration.h"
#include "mixer/model/device/OutputSourceMenuItem.h"
#include "mixer/model/tables/DeviceFX.h"

class DevicePennaplexBase : public DeviceFX {
 public:
  static constexpr uint32_t kHostInputs = 4;
  // Left and right channel of the active I/O, three codes each side.
  static constexpr uint32_t kActiveIOFirst = 256;
  static constexpr uint32_t kActiveIOLast = 261;
  // The identifier of the built-in factory-defaults configuration.
  static constexpr uint8_t kFactoryDefaultsID[16] = {0x33, 0xE9, 0x79, 0x01, 0x7D, 0xAA,
                                                     0x4D, 0xBE, 0xB6, 0xA3, 0xEF, 0x2D,
                                                     0x8E, 0x40, 0x46, 0xB9};

  // How a model numbers its sources: consecutive groups of input channels,
  // the left and right channels of the mixes, consecutive groups of output
  // channels.
  struct SourceCodes {
    uint32_t fInputFirst;
    uint32_t fInputGroupSize;
    uint32_t fInputGroups;
    uint32_t fMixFirst;
    uint32_t fOutputFirst;
    uint32_t fOutputGroupSize;
    uint32_t fOutputGroups;
  };

  ~DevicePennaplexBase() override;

  // The source a code names: an input or output channel (the active I/O's
  // codes give its left or right channel); false for mixes and other numbers.
  bool DecodeSource(uint32_t code, int* index, bool* isOutput);
  Value* SourceNameValue(uint32_t code);
  bool IsLeftSource(uint32_t code);
  // The host-input assignment that feeds the analysis tools on that side
  // (non-zero: left).
  Value* ScopeSourceValue(int side);

  UString GetSerialText() override;
  bool GetFirmwareVersion(FirmwareVersion& version) override;
  bool GetSupportedFirmwareMin(FirmwareVersion& version) override;
  bool GetSupportedFirmwareMax(FirmwareVersion& version) override;
  // The version of the firmware image "PennaplexFirmware.bin" in the
  // resources; the second model has no image.
  bool GetFirmwareFileVersion(FirmwareVersion& version) override;
  bool IsFirmwareSupported() override;
  // Ready once the interface reported a firmware version.
  bool IsReady() override;
  bool IsFirmwareUpdateAvailable() override;
  bool FirmwareState() override;
  bool IsOwnParam(ParamID id) override;
  bool IsPairWideParam(ParamID id) override;
  uint32_t MixCount() override;
  Value* GetValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) override;
  Value* GetValueChecked(uint32_t kind, uint32_t channel, uint32_t section,
                         uint32_t parameter) override;
  bool GetActiveIO(int* channel, bool* isOutput) override;
  void ScopeInputValues(Value** left, Value** right) override;
  uint32_t FeatureMask() override;
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override;
  bool OutputHasFeature(uint32_t channel, uint32_t bits) override;
  bool Supports(int code) override;
  bool HasMonitorConfiguration(int configuration) override;
  bool IsMonitorConfigurationOutput(int configuration, uint32_t output) override;
  bool HasMeter(ParamID id) override;
  bool ChannelHasMeter(uint32_t channel, int flag, bool postFader) override;
  bool SquelchesMeterFloor(uint32_t channel, int flag) override;
  void ForAllValues(int operation) override;
  void GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool instrument) override;
  void AddBuiltInConfigurations(std::vector<BuiltInConfiguration>& list) override;
  // The factory entry resets every stored parameter to its default as a
  // user change; true when one was reset.
  bool ApplyBuiltInConfiguration(const BuiltInConfiguration& configuration) override;
  // Writes "PennaplexFirmware.bin" into the interface through the core
  // device's service connection; true when the interface took it.
  bool UpdateFirmware(FirmwareUpdateProgressListener* listener) override;
  // The writer's progress: each new percentage once to the update's
  // listener, as a fraction; nothing outside an update.
  static void ReportFirmwareProgress(int percent);
  void RefreshFromHardware() override;
  uint32_t InputStripCount() override;
  uint32_t OutputStripCount() override;
  // The output-source menu; both lists are the same.
  void GetMixSelectMenuItems(std::vector<OutputSourceMenuItem>& items) override;
  void GetMixAssignMenuItems(std::vector<OutputSourceMenuItem>& items, int32_t deviceType) override;
  // The stereo-pair switch is never ganged across inputs.
  void GangAllInputs(ParamID id, float v, int flags, Value* source) override;
  void GangAllInputsEach(ParamID id, float v, int flags, Value* source) override;

  // The four parts of a packed firmware version word.
  static FirmwareVersion DecodeVersion(uint32_t word);
  // Negative, zero or positive as a is below, equal to or above b.
  static int CompareVersions(const FirmwareVersion& a, const FirmwareVersion& b);
  // Byte offset of the image's big-endian version word.
  static constexpr size_t kImageVersionOffset = 8192;
  // The whole firmware image; false when it is missing or empty.
  static bool ReadFirmwareImage(std::vector<uint8_t>& image);

 protected:
  // `secondModel` selects the second model's answers and source numbering.
  DevicePennaplexBase(DeviceInfo info, uint32_t inputs, uint32_t mixes, uint32_t outputs,
                      const SourceCodes& codes, bool secondModel);

  Value*& HostInputSlot(uint32_t hostInput) { return fHostInputs[hostInput]; }

 private:
  void AppendMenuItem(std::vector<OutputSourceMenuItem>& items, const UString& text, int32_t source,
                      int32_t group, int32_t position, int32_t flag);
  void AppendSeparator(std::vector<OutputSourceMenuItem>& items);
  void BuildChannelNames();
  void BuildMixNames();
  void BuildOutputBusAssigns();
  void ApplyDefaults();
  static bool IsStereoPairParam(ParamID id);
  bool ReadSupportedVersion(const char* key, FirmwareVersion& version);
  uint32_t RawPattern(Value* value);

  SourceCodes fCodes;
  bool fSecondModel;
  Value* fHostInputs[kHostInputs] = {};
};
