// CoreDeviceWinFWLegacy: the core device of the older FireWire interfaces
// (device types 2, 3, 4, 7, 8) and of the video interfaces with an audio
// mixer (10, 11). They have no mixer-message channel: every parameter change
// goes to the interface driver at once as a numbered operation of its own,
// and changes made elsewhere (the front panel, another program) are learned
// by reading the driver's whole mixer image on every tick and comparing it
// with the image kept from the tick before. The console's stereo pairs are
// kept true on the hardware here, and the phones can follow the active mix.
// UI thread only, except SetStatusFlags.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ChannelDescriptor.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreStatusWord.h"
#include "mixer/Source/Device/LegacyMixerImage.h"
#include "mixer/Source/Device/ShellServices.h"

class BusNames;

// The balance law of a stereo pair in pan mode: the channel on the side
// away from the balance is lowered. A balance above 128 counts as centred.
std::pair<uint16_t, uint16_t> BalanceToLevels(uint8_t balance, uint16_t level);
// The balance that explains levels a (left) and c (right), keeping the
// current one while it still does.
uint8_t LevelsToBalance(uint8_t balance, uint16_t a, uint16_t c);

class CoreDeviceWinFWLegacy : public CoreDevice, public ChannelStripMap::CoreDeviceClient {
 public:
  // ApplyPairMode's mode words.
  static constexpr uint32_t kPairModeKeep = 0;
  static constexpr uint32_t kPairModePan = 0x10000;
  static constexpr uint32_t kPairModeBalanceWidth = 0x20000;

  CoreDeviceWinFWLegacy(DeviceControllerClient* owner, Device* device, const DeviceInfo& info);
  ~CoreDeviceWinFWLegacy() override;
  CoreDeviceWinFWLegacy(const CoreDeviceWinFWLegacy&) = delete;
  CoreDeviceWinFWLegacy& operator=(const CoreDeviceWinFWLegacy&) = delete;

  // CoreDevice.
  const DeviceInfo& GetDeviceInfo() const override { return fInfo; }
  void BeginParamBurst(bool) override {}
  void EndParamBurst() override {}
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

  // ChannelStripMap::CoreDeviceClient.
  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override;

  // Per-model constants.
  uint32_t InputChannelCount() const;
  uint32_t MixCount() const;
  uint32_t PresetCount() const;
  // Re-reads the optical modes, the rate and which channels exist.
  void RefreshHardwareConfig();

  // Active mix, routing, phones and names.
  void SetActiveBus(uint32_t bus);
  void KeepActiveBusShown();
  void SetMixOutput(uint32_t mix, uint32_t output);
  void BusOutputName(uint32_t mix, UString& text);
  bool OutputChannelName(uint32_t channel, PhonesAssignEntry& entry);
  bool PhonesAssignEntryAt(uint32_t index, PhonesAssignEntry& entry);
  uint32_t CurrentPhonesAssign();
  uint32_t HasPhonesAssign();
  bool InputChannelName(uint32_t input, UString& text, int nameForm);

  // Stereo pairs.
  void PairInput(uint32_t input);
  void CopyInputToPartner(uint32_t source, uint32_t destination);
  void ApplyPairMode(uint32_t left, uint32_t right, uint32_t mix, bool allMixes, uint32_t mode);
  void SetLinkedDisplayedPan(uint32_t input, uint32_t mix, uint32_t value);
  void SetLinkedDisplayedFader(uint32_t input, uint32_t mix, uint32_t level);
  void SetHWFollowsConsole(bool on);
  void LinkStereoPairs(const LegacyMixerImage& old, const LegacyMixerImage& now);

  uint32_t ActiveBus() const { return fActiveBus; }
  bool FollowsActiveMix() const { return fFollowActiveMix; }
  uint32_t SampleRate() const { return fSampleRate; }
  int32_t OpticalInputMode() const { return fOpticalIn; }
  int32_t OpticalOutputMode() const { return fOpticalOut; }
  const LegacyMixerImage& KeptImage() const { return fImage; }

 private:
  bool Silent() const { return fStatus.Has(kCoreStatusNoDevice); }
  int Family() const;
  bool OlderFamily() const { return Family() == 2; }
  uint64_t Id() const { return fInfo.fDeviceID; }
  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const;
  ChannelDescriptor Describe(uint32_t channel, bool output) const;
  bool ReadImage(LegacyMixerImage& image);
  bool IsLinked(uint32_t input) const;
  // Sends of the kinds of SetParamValue.
  void SendInput(uint32_t input, uint32_t parameter, float value);
  void SendMixInput(uint32_t mix, uint32_t input, uint32_t parameter, float value);
  void SendBus(uint32_t mix, uint32_t parameter, float value);
  void SendOutput(uint32_t output, uint32_t parameter, float value);
  void SendTalkback(uint32_t parameter, float value);
  void SendDevice(uint32_t parameter, float value);
  // The pad send of type 4, inputs 0 to 3 only.
  void SendPad(uint32_t input, bool on);
  void AnnounceBusOutputName(uint32_t mix);
  // The refresh's steps.
  void RefreshInputs(const LegacyMixerImage& now);
  void RefreshMixInputs(const LegacyMixerImage& now);
  void RefreshMixes(const LegacyMixerImage& now);

  DeviceInfo fInfo;
  DeviceControllerClient* fOwner;
  Device* fDevice;
  LegacyMixerImage fImage;
  ChannelStripMap fInputMap;
  ChannelStripMap fOutputMap;
  std::unique_ptr<BusNames> fBusNames;
  CoreStatusWord fStatus{kCoreStickyFireWire};
  uint32_t fActiveBus = 0;
  bool fFollowActiveMix = false;
  int32_t fOpticalIn = 0;
  int32_t fOpticalOut = 0;
  uint32_t fSampleRate = 44100;
  // The maps ask nothing of the driver until the configuration is read.
  bool fConfigured = false;
};
