// CoreDeviceLorvak: the core device of the Lorvak family (device types 6, 9
// and 21). Like the older FireWire interfaces these have no mixer-message
// channel: every parameter change is one numbered interface-driver
// operation, the mixer is committed at the end of a gesture, and changes
// made elsewhere are learned by reading the driver's whole mixer image on
// every tick. Outputs are always pairs; the host inputs have a map of their
// own. It writes the channels' default names and categories itself.
// UI thread only, except SetStatusFlags: from another thread the flags are
// set at once and the reconfiguration they ask for waits for the UI
// thread's next look at the status word.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/Source/Device/ChannelDescriptor.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreStatusWord.h"
#include "mixer/Source/Device/LegacyMixerImage.h"
#include "mixer/Source/Device/ShellServices.h"

class BusNames;

// The four gains of a stereo pair's post-fader meter, each the gain times
// 16384 times 128: left direct, right direct, and the two cross gains.
struct PairMeterGainSet {
  int32_t fA;
  int32_t fB;
  int32_t fC;
  int32_t fD;
};

class CoreDeviceLorvak : public CoreDevice, public ChannelStripMap::CoreDeviceClient {
 public:
  // The driver's optical mode was none the console knows.
  static constexpr int32_t kUnknownOpticalMode = 255;

  CoreDeviceLorvak(DeviceControllerClient* owner, Device* device, const DeviceInfo& info);
  ~CoreDeviceLorvak() override;
  CoreDeviceLorvak(const CoreDeviceLorvak&) = delete;
  CoreDeviceLorvak& operator=(const CoreDeviceLorvak&) = delete;

  // CoreDevice.
  const DeviceInfo& GetDeviceInfo() const override { return fInfo; }
  void BeginParamBurst(bool) override { fInBurst = true; }
  void EndParamBurst() override { fInBurst = false; }
  void CommitEdit(bool ended) override;
  void SetParamText(ParamID id, const UString& text) override;
  void SetParamValue(ParamID id, float value, uint32_t flags) override;
  void GetParamText(ParamID id, UString& text) override;
  void GetParamValue(ParamID, float&) override {}
  void PollMeters() override;
  bool ExchangeMessages(uint32_t word) override;
  void UpdateDeviceState(uint32_t word) override;
  void SetPhonesAssign(int32_t code) override;
  bool GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) override;
  bool LoadHardwarePreset(uint32_t index) override;
  bool SaveHardwarePreset(uint32_t index, const UString& name) override;
  void GetHardwarePresetNames(std::vector<UString>& names) override;
  uint32_t GetStatusFlags() override;
  void SetStatusFlags(uint32_t flags) override;
  void ClearStatusFlags() override { fStatus.Clear(); }
  ChannelStripMap& InputStripMap() override { return fInputMap; }
  ChannelStripMap& OutputStripMap() override { return fOutputMap; }
  ChannelStripMap& HostInputStripMap() override { return fHostInputMap; }
  ChannelStripMap& HostOutputStripMap() override { return fOutputMap; }

  // ChannelStripMap::CoreDeviceClient.
  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override;

  float GetSampleRate();
  // Re-reads the optical modes, which channels exist and their names.
  void Reconfigure();
  void RefreshChannelNames();
  void RefreshChannelCategories();
  void BusOutputName(uint32_t mix, UString& text);
  uint32_t GetPhonesAssign();
  bool MixToPhonesCode(uint32_t index, uint32_t& code) const;

  // Sends.
  void SetDisplayedPan(uint32_t mix, uint32_t input, float value);
  void RefreshDisplayedPan(uint32_t input, uint32_t mix);
  void RefreshDisplayedPans(uint32_t input);
  void MergeInputPair(float value, uint32_t input);
  void SetBusOutput(uint32_t mix, uint32_t output);
  void SetActiveMix(uint32_t mix);
  void SetTalkbackEnable(bool on);

  // Meters.
  void SetPostFaderPair(uint32_t mix, uint32_t i, uint32_t j, int32_t li, int32_t lj);
  bool SetPostFaderMeter(uint32_t mix, uint32_t input, float level);
  static PairMeterGainSet PairMeterGains(bool balanceMode, int32_t balance, int32_t width);

  uint32_t ActiveMix() const { return fActiveMix; }
  bool FollowsActiveMix() const { return fFollowActiveMix; }
  int32_t OpticalInputMode() const { return fOpticalIn; }
  int32_t OpticalOutputMode() const { return fOpticalOut; }

 private:
  bool Silent() const { return fStatus.Has(kCoreStatusNoDevice); }
  uint64_t Id() const { return fInfo.fDeviceID; }
  bool OnUIThread() const { return std::this_thread::get_id() == fUIThread; }
  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const;
  bool HasFeature(uint32_t input, uint32_t bits) const;
  bool IsLinked(uint32_t input) const;
  uint32_t HasPhonesAssign();
  void AnnounceBusOutputName(uint32_t mix);
  void SetInputParam(uint32_t input, uint32_t parameter, float value);
  void SetMixInputParam(uint32_t mix, uint32_t input, uint32_t parameter, float value);
  void SetBusParam(uint32_t mix, uint32_t parameter, float value);
  void SetOutputParam(uint32_t output, uint32_t parameter, float value);
  void SetTalkbackParam(uint32_t parameter, float value);
  void SetDeviceParam(uint32_t parameter, float value);
  void RefreshInputs(const LegacyMixerImage& now);
  void RefreshMixInputs(const LegacyMixerImage& now);
  void RefreshMixes(const LegacyMixerImage& now);
  void ApplyInstrumentMode(uint32_t input, bool on);

  DeviceInfo fInfo;
  LegacyMixerImage fImage;
  ChannelStripMap fInputMap;
  ChannelStripMap fOutputMap;
  ChannelStripMap fHostInputMap;
  DeviceControllerClient* fOwner;
  Device* fDevice;
  std::unique_ptr<BusNames> fBusNames;
  CoreStatusWord fStatus{kCoreStickyOther};
  uint32_t fActiveMix = 0;
  int32_t fOpticalIn = 0;
  int32_t fOpticalOut = 0;
  bool fFollowActiveMix = false;
  bool fInBurst = false;
  // The maps ask nothing of the driver while the output pairs are joined.
  bool fConfigured = false;
  // The thread that built the object; the strip maps and Values are its.
  std::thread::id fUIThread;
  // A reconfiguration asked for from another thread.
  std::atomic<bool> fReconfigurePending{false};
};
