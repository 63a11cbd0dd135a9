// CoreDevice: the hardware side of one attached interface. The device model
// keeps every mixer parameter as a Value; the core device carries values
// between those Values and the interface's driver, reads meters and analysis
// samples, and owns the channel-strip maps of the interface. One subclass per
// transport kind; the controller creates one per attached interface and
// drives it from its 30 Hz tick (CoreDeviceTick).
#pragma once

#include <cstdint>
#include <vector>

#include "mixer/Source/Device/ModelServicesFwd.h"
#include "mixer/Source/Device/ShellServicesFwd.h"

class UString;
class ChannelStripMap;
struct PhonesAssignEntry;
struct AnalysisSampleBlock;
class PennaplexServiceClient;

// Bits of the status word.
constexpr uint32_t kCoreStatusChanged = 0x04;          // device state must be re-read
constexpr uint32_t kCoreStatusNoDevice = 0x10;         // the interface is gone
constexpr uint32_t kCoreStatusDeviceAdded = 0x80;      // a rescan rebuilds the controllers
constexpr uint32_t kCoreStatusTimecodeChanged = 0x200; // the timecode format changed

// The bits ClearStatusFlags keeps: the FireWire transports keep both silencing
// bits, the others only the no-device bit.
constexpr uint32_t kCoreStickyFireWire = kCoreStatusNoDevice | kCoreStatusDeviceAdded;
constexpr uint32_t kCoreStickyOther = kCoreStatusNoDevice;

// While any of these is set the tick leaves the interface alone.
constexpr uint32_t kCoreStatusSilent = kCoreStatusNoDevice | kCoreStatusDeviceAdded;

// The code of the phones entry that follows the active mix.
constexpr int32_t kPhonesFollowActiveMix = 255;

class CoreDevice {
 public:
  virtual ~CoreDevice();

  virtual const DeviceInfo& GetDeviceInfo() const = 0;

  // Parameter writes between the two may be buffered and merged; bursts nest.
  // `loadsConfiguration` is true around loading a configuration.
  virtual void BeginParamBurst(bool loadsConfiguration) = 0;
  virtual void EndParamBurst() = 0;
  // A user gesture or a batch of changes has ended.
  virtual void CommitEdit(bool ended) = 0;

  virtual void SetParamText(ParamID id, const UString& text) = 0;
  virtual void SetParamValue(ParamID id, float value, uint32_t flags) = 0;
  // Fill the text or value of a Value read from the hardware on demand; a
  // parameter the transport does not compute leaves `value` untouched.
  virtual void GetParamText(ParamID id, UString& text) = 0;
  virtual void GetParamValue(ParamID id, float& value) = 0;

  // The tick's steps: ExchangeMessages, UpdateDeviceState, PollMeters.
  virtual void PollMeters() = 0;
  virtual bool ExchangeMessages(uint32_t word) = 0;
  virtual void UpdateDeviceState(uint32_t word) = 0;

  virtual void SetPhonesAssign(int32_t code) = 0;
  // Entry `index` (0, 1, 2 ...) of the phones menu; false when there is none.
  virtual bool GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) = 0;

  virtual bool LoadHardwarePreset(uint32_t index) = 0;
  virtual bool SaveHardwarePreset(uint32_t index, const UString& name) = 0;
  // Appends the name of every preset slot, in slot order.
  virtual void GetHardwarePresetNames(std::vector<UString>& names) = 0;

  // The status word; safe to set from the driver session's notification
  // thread.
  virtual uint32_t GetStatusFlags() = 0;
  virtual void SetStatusFlags(uint32_t flags) = 0;
  virtual void ClearStatusFlags() = 0;

  virtual ChannelStripMap& InputStripMap() = 0;
  virtual ChannelStripMap& OutputStripMap() = 0;
  // Transports without separate host channels answer their input and output
  // maps.
  virtual ChannelStripMap& HostInputStripMap() = 0;
  virtual ChannelStripMap& HostOutputStripMap() = 0;

  // Fills the zeroed block with the next analysis samples; a transport
  // without analysis leaves it as it is, so the caller's loop ends at once.
  virtual void ReadAnalysisSamples(AnalysisSampleBlock* block);

  // The service connection a USB interface's firmware is written through;
  // null for every other transport.
  virtual PennaplexServiceClient* ClientInterface();
};
