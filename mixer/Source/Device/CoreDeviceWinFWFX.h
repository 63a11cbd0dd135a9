// CoreDeviceWinFWFX: the core device of the FireWire interfaces with the
// effects mixer (device types 12 to 16, 18, 20, 22 and 24). Every parameter
// change becomes a wire-address write in the buffered transceiver; one packet
// goes to the interface per tick (every second tick for device type 15) and
// the packets the interface sends back update the Values through the
// parameter handler, which reports its side effects to this object. Clock,
// rate, optical modes, phones, presets, firmware text and analysis samples
// use numbered interface-driver operations. UI thread only, except
// SetStatusFlags.
#pragma once

class BusNames;

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ChannelDescriptor.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreStatusWord.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/model/meters/LevelMeterSubsystemFX.h"
#include "mixer/model/meters/MeterLayout.h"
#include "mixer/model/wire/ParamHandlerClient.h"

class BufferedQuorlaParamTransceiver;
class ChannelEnabledMap;
class ParamHandler;
class ParamIDTavrikmk3Converter;

// The request and record of the meter stream read (PeekMixerMessage).
struct MeterStreamRequest {
  uint32_t fWanted;
  uint32_t fConsume;
};
struct MeterStreamRecord {
  uint32_t fCount;
  uint8_t fBytes[256];
};
static_assert(sizeof(MeterStreamRecord) == 260);

class CoreDeviceWinFWFX : public CoreDevice,
                          public ChannelStripMap::CoreDeviceClient,
                          public LevelMeterSubsystemFX::CoreDeviceClient,
                          public ParamHandlerClient {
 public:
  // Pending bit: the stereo pairing of the inputs must be resolved.
  static constexpr uint32_t kPendingPairing = 0x02;
  // Firmware feature bits.
  static constexpr uint32_t kFeatureEnabledIOCodes = 0x01;
  static constexpr uint32_t kFeatureShiftedOutputCodes = 0x02;

  CoreDeviceWinFWFX(DeviceControllerClient* client, Device* device, const DeviceInfo& info);
  ~CoreDeviceWinFWFX() override;
  CoreDeviceWinFWFX(const CoreDeviceWinFWFX&) = delete;
  CoreDeviceWinFWFX& operator=(const CoreDeviceWinFWFX&) = delete;

  // CoreDevice.
  const DeviceInfo& GetDeviceInfo() const override { return fInfo; }
  void BeginParamBurst(bool loadsConfiguration) override;
  void EndParamBurst() override;
  void CommitEdit(bool ended) override;
  void SetParamText(ParamID id, const UString& text) override;
  void SetParamValue(ParamID id, float value, uint32_t flags) override;
  void GetParamText(ParamID id, UString& text) override;
  void GetParamValue(ParamID id, float& value) override;
  void PollMeters() override;
  bool ExchangeMessages(uint32_t word) override;
  void UpdateDeviceState(uint32_t word) override;
  void SetPhonesAssign(int32_t code) override;
  bool GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) override;
  bool LoadHardwarePreset(uint32_t index) override;
  bool SaveHardwarePreset(uint32_t index, const UString& name) override;
  void GetHardwarePresetNames(std::vector<UString>& names) override;
  uint32_t GetStatusFlags() override;
  void SetStatusFlags(uint32_t flags) override { fStatus.Set(flags); }
  void ClearStatusFlags() override { fStatus.Clear(); }
  ChannelStripMap& InputStripMap() override { return fInputMap; }
  ChannelStripMap& OutputStripMap() override { return fOutputMap; }
  ChannelStripMap& HostInputStripMap() override { return fInputMap; }
  ChannelStripMap& HostOutputStripMap() override { return fOutputMap; }
  void ReadAnalysisSamples(AnalysisSampleBlock* block) override;

  // ChannelStripMap::CoreDeviceClient.
  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override;

  // What the level meters ask.
  uint32_t InputChannelCount();
  bool IsStereoInput(uint32_t channel) override;
  void ReadMeterStream(MeterStreamRequest* request, MeterStreamRecord* record);

  // LevelMeterSubsystemFX::CoreDeviceClient: the meter subsystem's view of
  // this device, over InputChannelCount and ReadMeterStream.
  uint32_t GetInputCount() override { return InputChannelCount(); }
  void ReadMeterBytes(const LevelMeterSubsystemFX::ReadRequest& request,
                      LevelMeterSubsystemFX::ReadReply& reply) override;
  const MeterLayout& MeterLayoutRecord() const { return fMeterLayout; }
  LevelMeterSubsystemFX* Meters() { return fMeters.get(); }

  // ParamHandlerClient: the side effects of received changes.
  void MixInputPanChanged(uint32_t input, uint32_t mix) override { UpdateDisplayedPan(input, mix); }
  void BusAssignChanged(uint32_t mix, uint32_t assignment) override {
    ReleaseOutput(mix, assignment);
  }
  void AddChangeFlags(uint32_t flags) override { MarkPending(flags); }
  void HashMessage(uint8_t byte, uint32_t word) override { HashReceived(byte, word); }
  void ActiveIOChanged(float value) override;

  // Re-reads configuration word, rate, optical modes and channel names.
  void Reconfigure();
  void SetActiveMix(uint32_t mix);
  bool SendParamToHardware(float value, ParamID id);
  void SendActiveIO(uint32_t v);
  uint32_t IOCode(uint32_t channel, bool output);
  void UpdateDisplayedPan(uint32_t input, uint32_t mix);
  void WriteDisplayedPan(float value, uint32_t input, uint32_t mix);
  void ReleaseOutput(uint32_t mix, uint32_t code);
  void MarkPending(uint32_t bits) { fPending |= bits; }
  void HashReceived(uint8_t x, uint32_t address);
  void CheckActiveIO(uint32_t word);
  void ResolveStereoPairing();

  uint32_t HasPhonesAssign();
  uint32_t CurrentPhonesAssign();
  bool OutputPairEntry(uint32_t channel, PhonesAssignEntry& entry);
  void BusOutputName(uint32_t bus, UString& text);
  bool InputChannelName(uint32_t channel, UString& text, int style);
  bool OutputChannelName(uint32_t channel, UString& text, int style);

  // Receive one waiting packet; its length, 0 when none was waiting.
  uint32_t ReceiveMessages();
  void SendPendingMessages();

  uint32_t ActiveMix() const { return fActiveMix; }
  bool FollowsActiveMix() const { return fFollowActiveMix; }
  uint32_t PendingBits() const { return fPending; }
  uint32_t FeatureBits() const { return fFeatures; }
  uint32_t SampleRate() const { return fSampleRate; }
  int32_t OpticalMode(int which) const { return fOptical[which & 3]; }
  BufferedQuorlaParamTransceiver& Transceiver() { return *fTransceiver; }
  ChannelEnabledMap* EnabledMap() { return fEnabledMap.get(); }

 private:
  bool Silent() const { return fStatus.Has(kCoreStatusNoDevice); }
  bool MarksBatches() const;
  int32_t RateIndex() const;
  ChannelDescriptor Describe(uint32_t channel, bool output) const;
  uint32_t OutputChannelCount() const;
  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const;
  UString ReadFirmwareText();
  void ApplyFirmwareFeatures();
  // Copies the channel map's meter-stream layout into the meter subsystem's
  // record.
  void UpdateMeterLayout();

  DeviceInfo fInfo;
  DeviceControllerClient* fClient;
  Device* fDevice;
  ChannelStripMap fInputMap;
  ChannelStripMap fOutputMap;
  // The user's bus names, kept in the device's preferences.
  std::unique_ptr<BusNames> fBusNames;
  std::unique_ptr<ChannelEnabledMap> fEnabledMap;
  std::unique_ptr<ParamIDTavrikmk3Converter> fConverter;
  std::unique_ptr<ParamHandler> fHandler;
  std::unique_ptr<BufferedQuorlaParamTransceiver> fTransceiver;
  CoreStatusWord fStatus{kCoreStickyFireWire};
  uint32_t fPending = 0;
  uint32_t fFeatures = 0;
  uint32_t fActiveMix = 0;
  // Input A, input B, output A, output B.
  int32_t fOptical[4] = {0, 0, 0, 0};
  uint32_t fSampleRate = 44100;
  bool fFollowActiveMix = false;
  bool fSendToggle = false;
  // The meter subsystem reads fMeterLayout; it is declared last so that it
  // goes first on destruction.
  MeterLayout fMeterLayout;
  std::unique_ptr<LevelMeterSubsystemFX> fMeters;
};
