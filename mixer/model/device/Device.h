// Device: the console's model of one attached interface. It holds every Value
// of the interface by ParamID, knows the channel counts and strips, carries
// the links its Values use (core device, control-surface host, OSC server,
// undo list manager, owner) and gangs a change to partner channels, to all
// channels, across mixes and across EQ bands. Each interface family derives
// from it, builds the Value tables and overrides the lookups and capability
// answers. Lookups answer null for anything the model lacks. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/model/device/BuiltInConfiguration.h"
#include "mixer/model/device/MeterBlockRecord.h"
#include "mixer/model/device/OutputSourceMenuItem.h"
#include "mixer/model/device/FirmwareVersion.h"
#include "mixer/model/params/ParamID.h"

class CoreDevice;
class DeviceOwner;
class OSCServer;
class PlugInHost;
class UndoListManager;
class Value;

class Device {
 public:
  // The answer of a strip operation that finds nothing.
  static constexpr uint32_t kNone = 0xFFFF;
  // The copy source while nothing is copied.
  static constexpr uint32_t kNoMix = 255;
  static constexpr uint32_t kCopyInputs = 96;
  static constexpr uint32_t kCopyParamsPerInput = 7;

  // Operations of ValueOp, applied to every table slot by ForAllValues.
  enum ValueOperation : int {
    kClearSlot = 0,
    kDeleteValue = 1,
    kAttachCoreDevice = 2,
    kAttachPlugInHost = 3,
    kAttachUndoListManager = 4,
    kMarkSaved = 5,
  };

  class FirmwareUpdateProgressListener {
   public:
    virtual ~FirmwareUpdateProgressListener() = default;
    virtual void Progress(bool failed, float fraction) = 0;
  };

  explicit Device(DeviceInfo info);
  virtual ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  virtual UString GetSerialText();
  virtual bool GetFirmwareVersion(FirmwareVersion& version);
  virtual bool GetFirmwareFileVersion(FirmwareVersion& version);
  virtual bool GetSupportedFirmwareMin(FirmwareVersion& version);
  virtual bool GetSupportedFirmwareMax(FirmwareVersion& version);
  virtual bool IsFirmwareSupported();
  virtual bool IsFirmwareUpdateAvailable();
  virtual bool UpdateFirmware(FirmwareUpdateProgressListener* listener);
  virtual bool FirmwareState();
  virtual void RefreshFromHardware();
  virtual bool IsOwnParam(ParamID id);

  // Shown strips of the core device's input map; 0 without a core device.
  virtual uint32_t InputStripCount();
  virtual uint32_t MapInputIndex(uint32_t n);
  virtual Value* GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) = 0;
  virtual Value* GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter,
                                    uint32_t side) = 0;
  virtual bool IsPairWideParam(ParamID id);

  virtual uint32_t MixCount();
  virtual uint32_t BusToMix(uint32_t bus);
  virtual uint32_t MixToBus(uint32_t mix);
  virtual uint32_t MixInputStripCount();
  virtual uint32_t MapMixInputIndex(uint32_t n);
  virtual Value* GetBusValue(uint32_t mix, uint32_t section, uint32_t parameter) = 0;
  virtual Value* GetBusInputValue(uint32_t mix, uint32_t input, uint32_t parameter) = 0;
  // The strip and bus forms map the strip (side 0 its channel, side 1 the
  // partner) or the bus onto the channel and mix forms; no core device, or
  // no such strip, answers null.
  virtual Value* GetBusInputStripValue(uint32_t mix, uint32_t strip, uint32_t parameter,
                                       uint32_t side);
  virtual Value* GetBusValueForBus(uint32_t bus, uint32_t section, uint32_t parameter);
  virtual Value* GetBusInputValueForBus(uint32_t bus, uint32_t input, uint32_t parameter);
  virtual Value* GetBusInputStripValueForBus(uint32_t bus, uint32_t strip, uint32_t parameter,
                                             uint32_t side);

  virtual uint32_t OutputStripCount();
  virtual uint32_t MapOutputIndex(uint32_t n);
  virtual Value* GetOutputValue(uint32_t output, uint32_t section, uint32_t parameter) = 0;
  // Side 0 the strip's first output channel, side 1 the next.
  virtual Value* GetOutputStripValue(uint32_t strip, uint32_t section, uint32_t parameter,
                                     uint32_t side);

  virtual uint32_t HostInputCount();
  // Entries of the host-side maps' channel-order lists; 0 without a core
  // device.
  virtual uint32_t HostInputStripCount();
  virtual uint32_t HostOutputCount();
  virtual uint32_t HostOutputStripCount();
  virtual Value* GetHostInputValue(uint32_t host, uint32_t section, uint32_t parameter);
  virtual Value* GetReverbValue(uint32_t section, uint32_t parameter);
  virtual Value* GetDeviceValue(uint32_t parameter) = 0;

  virtual Value* GetValue(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter);
  virtual Value* GetValueByID(ParamID id);
  // As GetValue, but null for a channel, mix or host input out of range.
  virtual Value* GetValueChecked(uint32_t kind, uint32_t channel, uint32_t section,
                                 uint32_t parameter);
  virtual Value* GetValueByIDChecked(ParamID id);
  virtual bool IsEvenChannel(ParamID id);
  virtual bool IsOddChannel(ParamID id);
  // Decodes kActiveIOID: low byte the channel, next byte 0xFF for an output.
  virtual bool GetActiveIO(int* channel, bool* isOutput);
  virtual void ScopeInputValues(Value** left, Value** right);
  // The value's text followed by " In" or " Out" (localised) for channel
  // parameters.
  virtual UString GetValueLabel(Value* value);
  virtual uint32_t FeatureMask();
  virtual bool ChannelHasFeature(uint32_t channel, uint32_t bits);
  virtual bool OutputHasFeature(uint32_t channel, uint32_t bits);
  virtual bool Supports(int code);
  // What the model supports at its current sample rate; models whose
  // features do not depend on the rate answer Supports.
  virtual bool SupportsFeatureAtRate(int code);
  virtual bool HasCapability(int code);
  virtual void GetMixAssignMenuItems(std::vector<OutputSourceMenuItem>& items,
                                     int32_t deviceType);
  virtual void GetMixSelectMenuItems(std::vector<OutputSourceMenuItem>& items);
  virtual bool HasMonitorConfiguration(int configuration);
  virtual bool IsMonitorConfigurationOutput(int configuration, uint32_t output);
  virtual bool HasMeter(ParamID id);
  virtual bool ChannelHasMeter(uint32_t channel, int flag, bool postFader);
  virtual bool SquelchesMeterFloor(uint32_t channel, int flag);
  virtual void ReadMeterBlock(MeterBlockRecord& record);
  // Copies the positions of a mix's parameters; 255 cancels a copy.
  virtual void CopyMix(uint32_t mix);
  virtual uint32_t CopySource();
  // Sets the copied positions on another mix inside one parameter burst.
  virtual void PasteMix(uint32_t mix);
  virtual bool IsStereoParam(ParamID id);
  virtual bool IsPrimaryParam(ParamID id);
  virtual void AddBuiltInConfigurations(std::vector<BuiltInConfiguration>& list);
  virtual bool ApplyBuiltInConfiguration(const BuiltInConfiguration& configuration);
  // Whether the device controller enables the two device-menu commands that
  // depend on the model; true but for the PCI card.
  virtual bool EnablesDeviceMenuCommands();
  // Whether the console may exchange parameters with the interface; true
  // but for the USB family, which is ready once it reported a firmware
  // version.
  virtual bool IsReady() { return true; }
  // Whether the interface keeps hardware presets; true but for the second
  // USB interface.
  virtual bool HasHardwarePresets() { return true; }

  // The gang operations of ApplyGang; every target but the source is set
  // with Value::SetValue(v, flags, null).
  virtual void GangAllInputs(ParamID id, float v, int flags, Value* source);
  virtual void GangAllInputsEach(ParamID id, float v, int flags, Value* source);
  virtual void GangInputPartner(ParamID id, float v, int flags, Value* source);
  virtual void GangMixInputsAll(ParamID id, float v, int flags, Value* source);
  virtual void GangMixInputPartner(ParamID id, float v, int flags, Value* source);
  virtual void GangAcrossMixes(ParamID id, float v, int flags, Value* source);
  virtual void GangInputEQBands(ParamID id, float v, int flags, Value* source);
  virtual void GangOutputEQBands(ParamID id, float v, int flags, Value* source);
  virtual void GangAllBuses(ParamID id, float v, int flags, Value* source);
  virtual void GangOutputs(ParamID id, float v, int flags, Value* source);

  // Applies ValueOp to every Value slot of the model's tables.
  virtual void ForAllValues(int operation) = 0;

  // Non-virtual operations.
  UString GetName() const { return fDeviceInfo.fName; }
  UString GetUID() const { return fDeviceInfo.fUniqueID; }
  // The model name, with " - " and the unit number when it is above 0.
  UString DisplayName() const;
  const DeviceInfo& GetDeviceInfo() const { return fDeviceInfo; }
  int32_t DeviceType() const { return fDeviceInfo.fDeviceType; }
  // The model's numbers of input and output channels.
  uint32_t InputChannelCount() const { return fInputCount; }
  uint32_t OutputChannelCount() const { return fOutputCount; }
  // The number of mix buses the model holds (MixCount may offer fewer at
  // high sample rates).
  uint32_t BusCount() const { return fMixCount; }

  uint32_t InputStripListSize();
  uint32_t InputStripListEntry(uint32_t n);
  uint32_t InputStripOfChannel(uint32_t channel);
  uint32_t OutputStripOfChannel(uint32_t channel);
  uint32_t InputStripChannel(uint32_t position);
  uint32_t OutputStripChannel(uint32_t position);
  uint32_t InputStripPartnerChannel(uint32_t position);
  uint32_t OutputStripPartnerChannel(uint32_t position);
  bool IsStereoInputStrip(uint32_t channel);
  bool StripChannelFor(uint32_t position, bool output, int* channel);
  bool InputStripHasFeature(uint32_t position, uint32_t bits);
  bool OutputStripHasFeature(uint32_t position);
  bool IsActiveIOIDConsistent();
  Value* GetActiveIONameValue(bool even);
  void ChangeCountStep(bool up);
  uint32_t ChangeCount() const { return fChangeCount; }
  void ResetChangeCount() { fChangeCount = 0; }
  // Gangs a control change when its flags ask for it.
  void ApplyGang(ParamID id, int flags, Value* source, float v);
  // The pan of the opposite side: pans centred on 0 or on 64.
  float MirrorPan(float v) const;

  // The links, each followed by its ForAllValues operation by whoever sets it.
  void SetCoreDevice(CoreDevice* core) { fCoreDevice = core; }
  CoreDevice* GetCoreDevice() const { return fCoreDevice; }
  void SetPlugInHost(PlugInHost* host) { fPlugInHost = host; }
  PlugInHost* GetPlugInHost() const { return fPlugInHost; }
  void SetOSCServer(OSCServer* server) { fOSCServer = server; }
  OSCServer* GetOSCServer() const { return fOSCServer; }
  void SetUndoListManager(UndoListManager* manager) { fUndoListManager = manager; }
  UndoListManager* GetUndoListManager() const { return fUndoListManager; }
  void SetOwner(DeviceOwner* owner) { fOwner = owner; }
  DeviceOwner* GetOwner() const { return fOwner; }

  // "major.minor" of a version packed with the major number in bits 24-31
  // and the minor number in bits 16-23.
  static UString VersionToString(uint32_t packed);

 protected:
  // One table slot, which may be null (skipped by every operation but 0).
  void ValueOp(Value*& slot, int operation);
  // Sets one gang target unless it is missing or the source.
  static void SetGangTarget(Value* target, Value* source, float v, int flags);

  uint32_t fInputCount = 0;
  uint32_t fMixCount = 0;
  uint32_t fOutputCount = 0;
  uint32_t fHostInputCount = 0;
  uint32_t fHostOutputCount = 0;
  DeviceInfo fDeviceInfo;
  CoreDevice* fCoreDevice = nullptr;
  PlugInHost* fPlugInHost = nullptr;
  OSCServer* fOSCServer = nullptr;
  UndoListManager* fUndoListManager = nullptr;
  DeviceOwner* fOwner = nullptr;
  uint32_t fCopySource = kNoMix;
  float fCopyBuffer[kCopyInputs][kCopyParamsPerInput] = {};
  float fCopyBusBuffer[4] = {};
  uint32_t fChangeCount = 0;
};

// n is even (used by the table builders).
constexpr bool IsEven(uint32_t n) { return (n & 1) == 0; }
