// CoreDevicePennaplex: the core device of the two USB interface models
// (device types 17 and 23). It owns the host-side DSP model of the
// interface, the interface's audio service connection, the strip maps, the
// bus names and a mirror of the console's parameters in the interface's
// parameter store. A parameter change becomes DSP words through the router
// (CoreDevicePennaplexRouter.cpp), collected until the gesture ends; one
// second after the last gesture the changed store words follow. Meters
// (CoreDevicePennaplexMeters.cpp) are read on the tick for the first model
// and by a meter thread for the second, whose front-panel changes are read
// on every tick.
// UI thread only, except OnAudioServiceNotice (the service host's
// notification thread), which only ORs status bits and asks for a rescan,
// and the meter thread, which shares only fMeterExchange.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/Thread.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreStatusWord.h"
#include "mixer/Source/Device/ShellServices.h"
#include "mixer/Source/Device/usb/dsp/PX.h"
#include "mixer/Source/Device/usb/dsp/ParamWriteList.h"
#include "mixer/model/usb/PennaplexSerializer.h"

class BusNames;
class PennaplexAudioUserClient;
class PennaplexServiceClient;

// Set with kCoreStatusChanged when the interface's sample rate changed.
constexpr uint32_t kCorePennaplexRateChanged = 0x01;

// What the meter thread hands the UI thread: two result blocks filled in
// turn, the index naming the one the thread fills (1: A, 0: B).
struct MeterExchange {
  struct Block {
    std::vector<float> fPeak;
    std::vector<float> fRms;
    std::vector<float> fSpecial;
  };
  std::unique_ptr<PennaplexServiceClient> fClient;
  Pennaplex::PX* fModel = nullptr;
  Orvanta::Mutex fLock;
  bool fFresh = false;
  double fDeliveryTime = 0;
  std::vector<Pennaplex::MeterRequest> fRequests;
  Block fA, fB;
  uint32_t fIndex = 1;
  bool fStop = false;
};

class CoreDevicePennaplex : public CoreDevice,
                            public ChannelStripMap::CoreDeviceClient,
                            public PennaplexSerializer::CoreDeviceClient {
 public:
  static constexpr uint32_t kChannels = 32;
  static constexpr uint32_t kBuses = 5;
  static constexpr uint32_t kImageWords = 1000;
  static constexpr uint32_t kStoreValid = 3;
  static constexpr uint32_t kStoreImageWords = 424;
  static constexpr double kStoreDelay = 1.0;
  static constexpr double kStaleMeters = 0.1;
  // The second model's change bits and front-panel registers.
  static constexpr uint32_t kTopPanelChanges = 0xB18;
  // The preset commands beyond 0, 1, 2 and 10 that overwrite or invalidate
  // the store, shown only when this preference of the interface is 1.
  static constexpr const char16_t* kDiagnosticsPreference = u"PresetDiagnostics";

  // The meter thread's body (second model).
  class MeterHandler : public Orvanta::Thread::RunHandler {
   public:
    explicit MeterHandler(MeterExchange* exchange);
    // Asks Run to return and wakes it.
    void Stop();
    // Stops the thread and returns once a Run that began has ended.
    ~MeterHandler() override;
    void Run() override;

   private:
    Orvanta::Mutex fLock;
    MeterExchange* fExchange;
  };

  CoreDevicePennaplex(DeviceControllerClient* controller, Device* device, const DeviceInfo& info);
  ~CoreDevicePennaplex() override;
  CoreDevicePennaplex(const CoreDevicePennaplex&) = delete;
  CoreDevicePennaplex& operator=(const CoreDevicePennaplex&) = delete;

  // CoreDevice.
  const DeviceInfo& GetDeviceInfo() const override { return fDeviceInfo; }
  void BeginParamBurst(bool) override {}
  void EndParamBurst() override {}
  void CommitEdit(bool ended) override;
  void SetParamText(ParamID id, const UString& text) override;
  void SetParamValue(ParamID id, float value, uint32_t flags) override;
  void GetParamText(ParamID, UString&) override {}
  void GetParamValue(ParamID, float&) override {}
  void PollMeters() override;
  bool ExchangeMessages(uint32_t word) override;
  void UpdateDeviceState(uint32_t) override {}
  void SetPhonesAssign(int32_t) override {}
  bool GetPhonesAssignName(uint32_t, PhonesAssignEntry&) override { return false; }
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
  PennaplexServiceClient* ClientInterface() override;

  // ChannelStripMap::CoreDeviceClient.
  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override;
  // PennaplexSerializer::CoreDeviceClient.
  void ApplyParamValue(ParamID id, float value, ParamWriteList& into) override;

  // The second model's front panel: the rows whose change bit is set in
  // register 0xB18, or every row.
  void ReadTopPanelPX2(bool all);
  // The audio service's notification: 0 the interface goes, 1 its rate
  // changed.
  void OnAudioServiceNotice(uint32_t code, uint32_t word);

  // The router.
  void RouteParam(ParamWriteList& list, ParamID id, float value, bool live);
  void UpdateMixSends(ParamWriteList& list, uint32_t bus);
  void UpdateDisplayedPan(uint32_t input, uint32_t bus);
  void UpdateAllDisplayedPans();
  void RecomputeRateDependent(ParamWriteList& list);
  bool AnySoloOnBus(uint32_t bus);

  // The meters.
  void PollMetersPX1();
  void PollMetersPX2();
  uint32_t NextMeterPhase();
  uint32_t PhaseListenerCount(uint32_t phase);
  void PostFaderMeters(uint32_t bus, uint32_t inputL, uint32_t inputR, float levelL, float levelR, bool anySolo,
                       bool rms);
  void OutputPairLevels(float levelL, uint32_t outputL, uint32_t outputR, float levelR, bool rms);
  void PairGainReduction(float grLeft, float grRight, float grLinked);
  void NotifyAllMeters();

  // What a test reads.
  Pennaplex::PX* Model() const { return fModel.get(); }
  const ParamWriteList& LiveWrites() const { return fLiveWrites; }
  const ParamWriteList& PresetWrites() const { return fPresetWrites; }
  double StoreDeadline() const { return fStoreDeadline; }
  bool PairingChanged() const { return fPairingChanged; }
  bool HasPresetState() const { return fPresetState != nullptr; }
  uint32_t MeterPhase() const { return fMeterPhase; }
  MeterExchange& Exchange() { return fMeterExchange; }
  static double Now();

 private:
  static void AudioServiceNotice(void* self, uint32_t a, uint32_t b);
  void SetSampleRateFromService(bool firstTime);
  void WriteStoreChecksum();
  bool ShowsDiagnostics();

  // Router steps.
  float Get(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter, float fallback = 0.0f);
  bool Flag(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter);
  void InputChange(ParamWriteList& list, uint32_t c, uint32_t s, uint32_t p, bool live);
  void InputEQStep(ParamWriteList& list, uint32_t c, uint32_t s);
  void InputCompressorStep(ParamWriteList& list, uint32_t c);
  void OutputChange(ParamWriteList& list, uint32_t c, uint32_t s, uint32_t p, float value);
  void OutputEQStep(ParamWriteList& list, uint32_t c, uint32_t s);
  void OutputCompressorStep(ParamWriteList& list, uint32_t c);
  void SetOutputGains(ParamWriteList& list);
  void ApplyDisplayedPan(uint32_t bus, uint32_t input, float value);
  void SafePreampSwitch(double gain, bool pad, bool phantom, bool invert);
  bool FollowSource(uint32_t k, uint32_t t, bool output, uint32_t* source);
  void RouteHostInput(ParamWriteList& list, uint32_t hostInput, uint32_t value);
  void RouteForActiveIO(ParamWriteList& list, uint32_t activeIO);
  void RequestSampleRate(uint32_t rate);
  void RequestClockSource(uint32_t source);
  void SetScopeSource(uint32_t parameter, uint32_t index);

  // Meter steps.
  void SetMeter(Value* value, float v);
  void SetInputMeter(uint32_t input, uint32_t section, uint32_t parameter, float v);
  void SetOutputMeter(uint32_t output, uint32_t section, uint32_t parameter, float v);
  void SetBusMeter(uint32_t bus, uint32_t parameter, float v);

  DeviceInfo fDeviceInfo;
  ChannelStripMap fInputMap;
  ChannelStripMap fOutputMap;
  DeviceControllerClient* fController;
  Device* fDevice;
  std::unique_ptr<PennaplexAudioUserClient> fAudioClient;
  std::unique_ptr<BusNames> fBusNames;
  std::unique_ptr<Pennaplex::PX> fModel;
  ParamWriteList fLiveWrites;
  std::unique_ptr<Pennaplex::PresetState> fPresetState;
  ParamWriteList fPresetWrites;
  std::vector<uint32_t> fParamImage;
  PennaplexSerializer::AddressMap fAddressMap;
  PennaplexSerializer::DirtyWords fDirtyWords;
  double fStoreDeadline = 0;
  CoreStatusWord fStatus{kCoreStickyOther};
  uint32_t fMeterCursor = 0;
  uint32_t fMeterPhase = 0;
  bool fPairingChanged = false;
  MeterExchange fMeterExchange;
  std::unique_ptr<Orvanta::Thread> fMeterThread;
  std::unique_ptr<MeterHandler> fMeterHandler;
};
