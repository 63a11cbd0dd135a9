// CoreDeviceSL: the core device of the PCI card (device type 19). Every
// parameter is a value the card's driver keeps: each change is one checked
// operation through the card's bridge, the whole mixer is read back at
// construction, meters and the DSP load are polled on the console's tick,
// and driver events 4 and 5 (changes made by other clients) make it read
// again. Values hold the driver's own integer units (fader 0 to 32768, pan
// 0 to 128, trim, dim levels, channel numbers). A mix is an output pair:
// mix m feeds outputs 2m and 2m + 1, and the driver addresses it by 2m.
// Stereo input pairs, balance and width (CoreDeviceSLStereo.cpp) and the
// channel names (CoreDeviceSLNames.cpp) have files of their own.
// UI thread only, except OnDriverEvent and SetStatusFlags, which only OR
// bits into the status word.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreStatusWord.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/Source/Device/StrandlokBridge.h"

class BusNames;

class CoreDeviceSL : public CoreDevice,
                     public Strandlok::StrandlokBridge::Client,
                     public ChannelStripMap::CoreDeviceClient {
 public:
  static constexpr uint32_t kChannels = 96;
  static constexpr uint32_t kMixes = 48;
  static constexpr uint32_t kSlotChannels = 24;
  // Parameters of the card without a name of their own.
  static constexpr uint32_t kInputOnParam = 1;
  static constexpr uint32_t kInputSlotNameParam = 14;
  static constexpr uint32_t kCellFitsParam = 12;
  static constexpr uint32_t kResyncParam = 3;
  static constexpr uint32_t kSecondLoadParam = 11;
  static constexpr uint32_t kFirstLoadParam = 12;
  static constexpr uint32_t kFirstUsageParam = 13;
  static constexpr uint32_t kSecondUsageParam = 14;
  static constexpr uint32_t kCapacityParam = 15;
  // The flags of a displayed pan: which control it shows.
  static constexpr int kShowsBalance = 0x10000;
  static constexpr int kShowsWidth = 0x20000;

  // Raises ZARN_Exception when the card's driver cannot be reached (code 15)
  // or refuses the client.
  CoreDeviceSL(DeviceControllerClient* owner, Device* device, const DeviceInfo& info);
  ~CoreDeviceSL() override;
  CoreDeviceSL(const CoreDeviceSL&) = delete;
  CoreDeviceSL& operator=(const CoreDeviceSL&) = delete;

  // CoreDevice.
  const DeviceInfo& GetDeviceInfo() const override { return fDeviceInfo; }
  void BeginParamBurst(bool) override { fInBurst = true; }
  void EndParamBurst() override;
  void CommitEdit(bool ended) override;
  void SetParamText(ParamID id, const UString& text) override;
  void SetParamValue(ParamID id, float value, uint32_t flags) override;
  void GetParamText(ParamID id, UString& text) override;
  void GetParamValue(ParamID, float&) override {}
  void PollMeters() override;
  bool ExchangeMessages(uint32_t word) override;
  void UpdateDeviceState(uint32_t) override {}
  void SetPhonesAssign(int32_t) override {}
  bool GetPhonesAssignName(uint32_t, PhonesAssignEntry&) override { return false; }
  bool LoadHardwarePreset(uint32_t) override { return false; }
  bool SaveHardwarePreset(uint32_t, const UString&) override { return false; }
  void GetHardwarePresetNames(std::vector<UString>&) override {}
  uint32_t GetStatusFlags() override;
  void SetStatusFlags(uint32_t flags) override { fStatus.Set(flags); }
  void ClearStatusFlags() override { fStatus.Clear(); }
  // The word as it stands, without the refresh GetStatusFlags may run.
  uint32_t StatusWord() const { return fStatus.Get(); }
  ChannelStripMap& InputStripMap() override { return fInputStrips; }
  ChannelStripMap& OutputStripMap() override { return fOutputStrips; }
  ChannelStripMap& HostInputStripMap() override { return fHostInputStrips; }
  ChannelStripMap& HostOutputStripMap() override { return fHostOutputStrips; }

  // StrandlokBridge::Client: events 4 and 5 ask for a re-read.
  void OnDriverEvent(uint32_t code) override;

  // ChannelStripMap::CoreDeviceClient.
  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override;

  // Over the bridge.
  void GetInputState(uint32_t channel, uint8_t& active, uint8_t& enabled);
  void GetOutputState(uint32_t channel, uint8_t& active, int32_t& enabled);
  uint32_t ChannelNumberInBank(uint32_t channel);
  uint32_t LiveInputCount(uint32_t output);
  bool IsCellWithinCapacity(uint32_t input, uint32_t mix);
  uint32_t CountPresentInterfaces();
  uint32_t MeterBatchSize();
  void SetActiveMix(uint32_t mix);
  uint32_t ActiveMix() const { return fActiveMix; }
  Strandlok::StrandlokBridge& Bridge() { return *fBridge; }

  // The senders: nothing while the device is gone; mix arguments are mixes.
  void SendInputSwitch(uint32_t input, bool on);
  void SendInputTrim(uint32_t input, uint32_t trim);
  void SendMixInputSolo(uint32_t input, uint32_t mix, bool on);
  void SendMixInputMute(uint32_t input, uint32_t mix, bool on);
  void SendMixInputLevel(uint32_t input, uint32_t mix, uint32_t level);
  void SendMixInputPan(uint32_t input, uint32_t mix, uint32_t pan);
  // These three write the input and then its partner.
  void SendMixInputBalance(uint32_t input, uint32_t mix, uint32_t balance);
  void SendMixInputWidth(uint32_t input, uint32_t mix, uint32_t width);
  void SendMixInputBalanceWidthPref(uint32_t input, uint32_t mix, bool widthMode);

  // Reads.
  void ReadMixerFromHardware();
  void ReadTalkbackFromHardware();
  void Refresh();
  void ValidateActiveMix();

  // Stereo mix cells.
  struct Levels {
    uint32_t fLeft;
    uint32_t fRight;
  };
  static Levels BalanceToLevels(uint32_t balance, uint32_t level);
  void ApplyDisplayedPan(uint32_t input, uint32_t mix, float value);
  void ApplyDisplayedFader(uint32_t input, uint32_t mix, float value);
  void ApplyBalanceWidthPref(uint32_t input, uint32_t mix, float value);
  void ApplyStereoPairing(uint32_t channel, float value);
  void UpdateDisplayedPan(uint32_t input, uint32_t mix);
  void UpdateAllDisplayedPans();
  void UpdateAllDisplayedFaders();

  // Channel names.
  static bool FindBankWord(const UString& name, UString& bank);
  void RebuildChannelNames();
  void RefreshCategoryNames();
  void MixOutputName(uint32_t mix, UString& text);

 private:
  bool Silent() const { return fStatus.Has(kCoreStatusNoDevice); }
  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const;
  Value* Cell(uint32_t mix, uint32_t input, uint32_t parameter) const;
  float CellValue(uint32_t mix, uint32_t input, uint32_t parameter, float missing) const;
  bool IsStereo(uint32_t input) const;
  uint32_t PairLevel(uint32_t mix, uint32_t input) const;
  void RefreshMaps();
  // Reads the pairings into the input strips (from all-mono strips).
  void ReadPairings(bool polled);
  void ReadCells(bool polled);
  void ReadTalkback(bool polled);
  void SetInputParam(uint32_t channel, uint32_t parameter, float value);
  void SetMixInputParam(uint32_t mix, uint32_t input, uint32_t parameter, float value);
  void SetBusParam(uint32_t mix, uint32_t parameter, float value);
  void SetTalkbackParam(uint32_t parameter, float value);
  void SetDeviceParam(uint32_t parameter, float value);
  void UnlinkDevice();

  DeviceInfo fDeviceInfo;
  ChannelStripMap fInputStrips;
  ChannelStripMap fOutputStrips;
  ChannelStripMap fHostInputStrips;
  ChannelStripMap fHostOutputStrips;
  DeviceControllerClient* fControllerClient;
  Device* fDevice;
  std::unique_ptr<BusNames> fBusNames;
  CoreStatusWord fStatus{kCoreStickyOther};
  uint32_t fActiveMix = 0;
  // Ticks since the interface links were last polled.
  uint32_t fTicksSinceLinkPoll = 0;
  bool fPairingDirty = false;
  bool fInBurst = false;
  std::unique_ptr<Strandlok::StrandlokBridge> fBridge;
};
