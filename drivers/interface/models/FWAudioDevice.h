// The audio device of one attached interface unit: the base of every
// per-model device class. The host (DriverHoster) keeps one per unit it has
// seen, identified by the unit's unique id, and reaches the unit only
// through it: FWAudioDevice is the host's AudioDevice, answering every
// numbered operation that names a device from its own state, from a
// per-model virtual operation, or from the bound driver model, which it
// holds only as DriverServices. Towards the driver model and the stream
// engines it is the model's AudioDeviceHooks: the engine's period client
// (OnEngineEvent) and the receiver of the unit's reports.
//
// The device outlives its driver model: while the unit is away it keeps
// the unit's per-channel mixer settings, monitor words and clock choice and
// gives them back when the unit returns (AttachDriver).
//
// Channel numbering of the base: eight analog channels 0-7, an optical bank
// 8-15 that exists while the direction's optical mode is 1, further
// channels from 16. Model classes override what differs.
//
// Locking: everything runs under the host's API mutex except
// OnEngineEvent (engine thread) and the buffer-period pair ProcessPeriod /
// CompletePeriod (dispatch level, under the host's spin locks), which touch
// only the transfer state, the shared block and the driver model.
#pragma once

#include <cstdint>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/DriverServices.h"
#include "drivers/interface/models/TransportProvider.h"

class DriverHoster;
class TimecodeEngine;

class FWAudioDevice : public AudioDevice, public AudioDeviceHooks {
 public:
  static constexpr uint32_t kMixes = 16;
  static constexpr uint32_t kInputs = 32;
  static constexpr uint32_t kMixerImageBytes = 4468;
  static constexpr uint32_t kSuffixChars = 11;
  // The encoded monitor word of "monitor off".
  static constexpr uint32_t kMonitorOff = 64;
  // Buffer periods: the engine's time runs on a circle of this size, and a
  // device is in step while its last event lies closer than the window.
  static constexpr uint32_t kTimeCircle = 1000000;
  static constexpr uint32_t kInStepWindow = 800;
  // Bytes of one channel in one period of the shared block (16 samples).
  static constexpr uint32_t kChannelPeriodBytes = 64;
  static constexpr uint32_t kNameCodeAnalog = 9;
  static constexpr uint32_t kNameCodeAdat = 11;

  // The names table shared by every device: copies the text of `code` (at
  // most `count` characters, always terminated); false, buffer unchanged,
  // for a code no record holds.
  static bool LookupName(uint32_t code, char16_t* buffer, uint32_t count);
  // 16 bytes received as four big-endian quadlets, as text (17 characters
  // with the terminator), trailing blanks removed.
  static void QuadletsToText(const uint8_t* bytes16, char16_t* text17);
  // The distance of two times on the circle of 1,000,000.
  static uint32_t CircleDistance(uint32_t a, uint32_t b);
  // Source name for SetDriverError.
  static constexpr const char* kSourceName = "FWAudioDevice";

  FWAudioDevice(DriverHoster* owner, uint64_t uniqueId);
  ~FWAudioDevice() override;
  FWAudioDevice(const FWAudioDevice&) = delete;
  FWAudioDevice& operator=(const FWAudioDevice&) = delete;

  // ---- what every model supplies ----
  // The model's own name (without the suffix).
  virtual const char16_t* DeviceName() = 0;
  virtual uint32_t GetOpticalBankNameCode(uint32_t opticalMode) = 0;
  virtual uint32_t EncodeMonitorInput(uint32_t left, uint32_t right, bool on) = 0;
  virtual void DecodeMonitorInput(uint32_t word, uint32_t* left, uint32_t* right, uint32_t* on) = 0;
  virtual uint32_t GetClockFlags() = 0;

  // ---- per-model operations with a base answer ----
  virtual uint32_t GetChannelPairing(uint32_t input, uint32_t channel) { return (void)input, channel & 7; }
  virtual void OnDriverAttached() {}
  // The stream is about to start on the shared block.
  virtual void PrepareStreaming(void* /*sharedBlock*/, uint32_t /*blockCount*/, uint32_t /*stride*/) {}
  virtual void SaveModelPrefs(RegistryKey& /*key*/) {}
  virtual void LoadModelPrefs(RegistryKey& /*key*/) {}
  // The optical mode or multiplier changed: multipliers above 1 turn the
  // optical ports off, the clock is sent again and the counts recomputed.
  virtual void ReconfigureChannels();
  virtual void UpdateInputChannelCount();
  virtual void UpdateOutputChannelCount();
  virtual bool NeedsStopDrain() { return false; }
  virtual bool OffersOpticalModes() { return false; }
  virtual void ReloadTalkbackConfigHook();

  // ---- the driver model ----
  // Binds a model (null unbinds, keeping the per-channel settings).
  void AttachDriver(DriverServices* driver);
  DriverServices* GetDriver() const { return fDriver; }
  // The shell's readiness: recounts and tells the model of the layout
  // unless the streams are configured.
  void SetReady(bool ready);
  bool IsReady() const { return fReady != 0; }
  void RefreshChannelLayout();
  void RestoreMixerSettings();
  bool GetConfigItem(uint32_t item, uint32_t* out);
  // The item's value, `fallback` without a driver model or such an item.
  uint32_t ConfigItemOr(uint32_t item, uint32_t fallback);
  void SetConfigItem(uint32_t item, uint32_t value);
  void SetClockRoute(StatusBlock* status, uint8_t monitorIndex, const ClockRoute& route, uint32_t rateIndex);
  // SetClock with the stored route, rate and monitor word (nothing without
  // a driver model).
  void ApplyClock(StatusBlock* status);
  void RefreshClock() override;
  // The buffer period (the host's ProcessPeriod and CompletePeriod).
  void OnBufferSwitchInput(uint32_t periodTime, int32_t* block, int32_t* otherBlock, uint64_t* ctx, uint64_t* ctx2);
  void OnBufferSwitchOutput(uint32_t periodTime, int32_t* block);
  bool IsInStep(uint32_t periodTime) const;
  void LoadMixerSettings(RegistryKey& key);
  void SaveMixerSettings(RegistryKey& key);
  // The per-channel settings kept across binds.
  int32_t Balance(uint32_t mix, uint32_t input) const { return fBalance[mix % kMixes][input % kInputs]; }
  int32_t Width(uint32_t mix, uint32_t input) const { return fWidth[mix % kMixes][input % kInputs]; }
  int32_t Flags(uint32_t mix, uint32_t input) const { return fFlags[mix % kMixes][input % kInputs]; }
  uint32_t Pairing() const { return fPairing; }
  uint32_t MonitorWord(uint32_t index) const { return fMonitorWord[index & 1]; }
  const ClockRoute& StoredClockRoute() const { return fClockRoute; }
  uint32_t StoredRateIndex() const { return fRateIndex; }
  uint32_t InputSlots() const { return fInputSlots; }
  uint32_t OutputSlots() const { return fOutputSlots; }
  const char16_t* NameSuffix() const { return fNameSuffix; }
  bool IsAlwaysAvailableClockSource(uint32_t source) const { return source == 0 || source == 6 || source == 10; }
  bool IsPositionalClockSource(uint32_t source) const { return source == 5 || source == 6; }
  // Timecode hooks (nothing without an engine).
  TimecodeEngine* Timecode() const;
  void SetTimecodeChasePosition(int64_t position);
  void SetTimecodeSyncState(int32_t value);
  uint32_t GetTimecodeGeneratorFrame();
  bool IsTimecodeGeneratorActive();
  int32_t GetTimecodeStateClass();
  bool GetTimecodeFrameRate(uint32_t* out);
  void UpdateTimecodeStatus();

  // ---- AudioDeviceHooks (the model and the engines report up) ----
  uint32_t GetDeviceId() override { return fDeviceId; }
  void RequestEngineReset(uint32_t reason) override;
  void OnPedal(bool pressed) override;
  void OnMachineControlMessage(const uint8_t* bytes, uint32_t length) override;
  void ReloadTalkbackConfig() override { ReloadTalkbackConfigHook(); }
  void OnFrontPanelRate(uint32_t rateIndex, bool ownsClock) override;
  void RequestRemoval() override;
  void OnEngineEvent(uint32_t state, uint32_t time) override;
  bool HasMixerListeners() override;

  // ---- AudioDevice (the host asks) ----
  uint32_t GetDeviceId() const override { return fDeviceId; }
  uint64_t GetUniqueId() const override { return fUniqueId; }
  uint32_t HasCapability(uint32_t) override { return 0; }
  void GetDeviceName(char16_t* buffer, uint32_t count) override;
  void BindDriverModel(Driver* model) override;
  void UnbindDriverModel() override { AttachDriver(nullptr); }
  bool HasDriverModel() const override { return fDriver != nullptr; }
  bool IsModelReady() override;
  void SetSampleRateMult(uint32_t mult) override;
  uint32_t RateMultiplier() override;
  bool RateChangeNeedsRestart() override { return false; }
  bool ClockChangeNeedsRestart() override { return false; }
  bool HasVideoSync() override;
  bool UsesRestrictedBufferSizes() override { return false; }
  bool IsConnected() const override { return fReady != 0; }
  void SetConnected(bool connected) override { SetReady(connected); }
  uint32_t GetInputChannelCount() override { return fInputChannels; }
  uint32_t GetOutputChannelCount() override { return fOutputChannels; }
  void SetNameSuffix(const char16_t* suffix) override;
  void OnEngineReset() override {}

  uint32_t DefaultClockSourceNumber() override;
  uint32_t ClockMasterValue() override;
  uint32_t GetClockChoice() const override { return fSlaveClock; }
  void SetClockChoice(uint32_t choice) override { fSlaveClock = choice; }
  void ApplyClock(StatusBlock* status, bool monitorTakeover, uint32_t source, bool isClockDevice,
                  uint32_t rateIndex) override;
  void SetClockDisplayText(const char16_t*) override {}

  bool MustDrainBeforeStop() override { return NeedsStopDrain(); }
  bool IsStreaming() const override { return fStreamsConfigured != 0; }
  void StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels, uint32_t firstOutput,
                      uint32_t firstInput, EngineSyncBlock* sync) override;
  void StartClock(StatusBlock* status) override;
  void StopStreaming(StatusBlock* status, bool fullStop) override;
  // The model's period step (period time, whether the device is in step,
  // the block count), then the input of the period.
  void ProcessPeriod(uint32_t time, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                     uint64_t* period) override;
  void CompletePeriod(uint32_t time, int32_t* currentHalf) override { OnBufferSwitchOutput(time, currentHalf); }
  void SetBufferService(bool on) override;
  void SetStreaming(StatusBlock*, bool) override {}

  bool IsPrefsReady() override { return true; }
  uint32_t GetOpticalInputMode() override;
  uint32_t GetOpticalOutputMode() override;
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void LoadPrefs(StatusBlock* status, RegistryKey& key) override;
  void SavePrefs(StatusBlock* status, RegistryKey& key) override;

  void GetInfoString(StatusBlock* status, uint32_t kind, char16_t* buffer, uint32_t count) override;
  bool HasTimecode() override;
  bool HasPedal() override { return false; }
  uint32_t GetFeatureWord() override;
  void RecallHardwarePreset(uint32_t value) override;
  uint32_t ReadInfoBlock(uint32_t index, uint8_t* block16) override;
  void StorePreset(uint32_t index, const char16_t* name, uint32_t count) override;
  uint32_t TransportStatus() override;
  bool IsTransportReady() override;
  uint64_t TransportUniqueId() override;
  uint32_t GetRateState(StatusBlock* status) override;
  uint32_t GetDeviceFlag(uint32_t index) override;

  // The base channel numbering (see the top of this file).
  uint8_t InputChannelAt(uint32_t index) override;
  uint8_t OutputChannelAt(uint32_t index) override;
  uint32_t InputIndexOf(uint32_t channel, uint8_t* flag) override;
  uint32_t OutputIndexOf(uint32_t channel, uint8_t* flag) override;
  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override;
  uint32_t OutputChannelKind(uint32_t channel) override;
  uint32_t PairPartner(uint32_t direction, uint32_t channel) override { return GetChannelPairing(direction, channel); }

  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override;
  bool IsValidOpticalMode(uint32_t mode) override { return mode < OpticalModeCount(); }
  uint32_t GetBankModeName(StatusBlock*, uint32_t, uint8_t, char16_t*, uint32_t, uint32_t) override { return 0; }
  uint32_t GetBankMode(StatusBlock*, uint32_t, uint8_t) override { return 0; }
  void SetBankMode(StatusBlock*, uint32_t, uint8_t, uint32_t) override {}

  bool GetOptionName(uint32_t, char16_t*, uint32_t) override { return false; }
  bool GetOptionChoiceName(StatusBlock*, uint32_t, uint32_t, char16_t*, uint32_t) override { return false; }
  uint32_t GetOption(StatusBlock*, uint32_t) override { return 0; }
  void SetOption(StatusBlock*, uint32_t, uint32_t) override {}
  uint32_t GetReturnAssign() override;
  uint32_t GetReturnAssignName(uint32_t, char16_t*, uint32_t) override { return 0; }
  uint32_t GetPhonesAssign() override;
  uint32_t GetPhonesAssignName(uint32_t, char16_t*, uint32_t) override { return 0; }
  void SetPhonesAssign(uint32_t value) override { SetConfigItem(5, value); }
  uint32_t GetMainsOutsVolumeAssign() override;
  void SetMainsOutsVolumeAssign(uint32_t value) override;
  uint32_t GetSRCMode(StatusBlock*, uint32_t) override { return 0; }
  uint32_t GetSRCModeName(StatusBlock*, char16_t*, uint32_t, uint32_t) override { return 0; }
  void SetSRCMode(StatusBlock*, uint32_t, uint32_t) override {}
  uint32_t GetAddAudioDelay(StatusBlock*) override { return 0; }
  uint32_t GetAddAudioDelayName(StatusBlock*, char16_t*, uint32_t, uint32_t) override { return 0; }
  void SetAddAudioDelay(StatusBlock*, uint32_t) override {}
  uint32_t GetPMeters(StatusBlock*) override { return 0; }
  uint32_t GetPMetersName(StatusBlock*, char16_t*, uint32_t, uint32_t) override { return 0; }
  void SetPMeters(StatusBlock*, uint32_t) override {}
  uint32_t GetWordOut(StatusBlock*) override { return 0; }
  uint32_t GetWordOutName(StatusBlock*, char16_t*, uint32_t, uint32_t) override { return 0; }
  void SetWordOut(StatusBlock*, uint32_t) override {}
  void SetSyncAudioToVideo(StatusBlock*, uint32_t) override {}
  uint32_t GetSyncAudioToVideo(StatusBlock*) override { return 0; }
  uint32_t GetMainConfigWord() override;
  void SetMainConfigWord(uint32_t word) override { SetConfigItem(13, word); }
  uint32_t GetGenericItem(uint32_t) override { return 0; }
  uint32_t GetGenericItemName(uint32_t, uint32_t, char16_t*, uint32_t, uint32_t*) override { return 10; }
  uint32_t SetGenericItem(uint32_t, uint32_t) override { return 0; }

  bool SetMonitorInput(StatusBlock* status, bool takeover, uint8_t left, uint8_t right, bool on) override;
  void GetMonitorInput(bool takeover, uint32_t* left, uint32_t* right, uint32_t* flag) override;
  void GetDefaultMonitorInput(uint32_t* left, uint32_t* right) override;

  bool SupportsInputSwitch(uint32_t) override { return false; }
  bool SupportsInputFlagB(uint32_t) override { return false; }
  bool SupportsInputFlagC(uint32_t) override { return false; }
  bool SupportsInputFlagD(uint32_t) override { return false; }
  bool SupportsInputTrim(uint32_t) override { return false; }

  void SetSMPTEFormat(uint32_t frameRate, uint32_t frameFormat) override;
  void SetFreewheel(uint32_t addressMsec, uint32_t clockMsec) override;
  void SetGenerationMode(uint32_t mode) override;
  void SetTimecodeOutputLevel(uint32_t level) override;
  void StartGenerator(uint64_t start) override;
  void StopGenerator() override;
  bool IsReaderLocked() override;
  uint32_t ReaderTime() override;
  void SetTransportState(uint32_t state) override { SetTimecodeSyncState(static_cast<int32_t>(state)); }
  // The period's side: the transport state follows the reader's state
  // class (locked or freewheeling on the address: playing); the poll is the
  // driver model's period hook; a format is the frame rate the reader
  // detected that the engine does not run at yet.
  uint32_t TransportStateFromReader() override;
  void PollReader() override;
  bool ReaderFormat(uint32_t* format) override;
  void SetTimecodePosition(uint64_t position) override { SetTimecodeChasePosition(static_cast<int64_t>(position)); }
  // Stored, then the unit's timecode display is brought up to date.
  void SetStampPosition(uint64_t position) override;
  uint64_t StampPosition() const { return __atomic_load_n(&fStampPosition, __ATOMIC_SEQ_CST); }

  void SetPanelMode(bool on) override;
  void RefreshPanel() override;
  void SendPanelEvent(uint32_t code, uint32_t value, uint32_t third, uint32_t fourth) override;
  void EnableMidiPort(bool on) override;
  uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) override;
  uint32_t ReadQuadlet(StatusBlock* status, uint64_t address) override;
  void WriteQuadlet(StatusBlock* status, uint64_t address, uint32_t value) override;

  TalkbackConfig* GetTalkbackConfig() override { return fTalkback; }
  uint32_t IsTalkbackSupported(StatusBlock* status) override;
  void SetTalkback(bool on) override;
  void SetListenback(bool on) override;
  void SetTalkbackLink(bool on) override;
  uint32_t GetTalkback(StatusBlock* status) override;
  uint32_t GetListenback(StatusBlock* status) override;
  uint32_t GetTalkbackLink() override;
  bool OutputNumberingOffset(StatusBlock* status, uint32_t output) override;
  void GetMonitorConfig(TalkbackRecord* record) override;
  void ApplyTalkbackConfig(const TalkbackRecord& record) override;

  QuorlaAPIImpl* GetMixer() override { return fMixer; }
  void ReadMixerImage(MixerImage* image) override;
  void WriteMixerImage(const MixerImage& image) override;
  void RestoreMixerImage(const MixerImage& image) override;
  void ResetMixer(StatusBlock* status) override;
  void ReadMixerMeters(const uint8_t* request8, uint8_t* result144) override;
  uint32_t MixerMessageMaxSize() override;
  void ReadMixerMessage(MixerMessageRecord* record) override;
  void SendMixerMessage(const MixerMessageRecord& record) override;
  void PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) override;
  void ReadMeterBlock(MeterQueueBlock* block) override;

 protected:
  // Writes a preference value unless the key holds it already, or it is
  // missing and `missingValue` is what loading it would give.
  static void WritePref(RegistryKey& key, const char16_t* name, uint32_t value, const uint32_t* missingValue = nullptr);
  // Model classes with a mixer create it in their constructor.
  void CreateMixer();
  DriverHoster* Owner() const { return fOwner; }
  // Base channel numbering for a direction in optical mode `mode`.
  static uint8_t BaseCodeAt(uint32_t index, uint32_t mode);
  static uint32_t BaseIndexOf(uint32_t code, uint32_t mode, uint8_t* present);
  void BaseChannelName(uint32_t code, uint32_t mode, char16_t* buffer, uint32_t count);
  static uint32_t BaseChannelKind(uint32_t code, uint32_t mode);
  // Copies the mixer image's balance, width, flags and pairing into the
  // kept settings.
  void TakeMixerSettings(const uint8_t* image);
  // The bound model's device is being removed: its unit answers no more.
  bool BeingRemoved() const { return fDriver && fDriver->IsBeingRemoved(); }

  DriverHoster* fOwner;
  uint64_t fUniqueId;
  DriverServices* fDriver = nullptr;
  uint8_t fReady = 0;
  char16_t fNameSuffix[kSuffixChars] = {};
  uint32_t fMonitorWord[2] = {kMonitorOff, kMonitorOff};
  // Hands the per-channel settings to the driver model.
  MixerImage fMixerImage = {};
  ClockRoute fClockRoute = {0, 1};
  uint32_t fRateIndex = 0;
  uint8_t fMonitorIndex = 0;
  uint32_t fInputChannels = 0;
  uint32_t fOutputChannels = 0;
  uint32_t fInputExtra = 0;
  uint32_t fOutputExtra = 0;
  uint32_t fInputSlots = 0;
  uint32_t fOutputSlots = 0;
  QuorlaAPIImpl* fMixer = nullptr;
  TalkbackConfig* fTalkback = nullptr;
  uint8_t fStreamsConfigured = 0;
  volatile uint32_t fEventTime = 0;
  uint8_t fTransferring = 0;
  volatile uint32_t fEngineState = 0;
  uint32_t fBlockCount = 0;
  uint32_t fBlockStride = 0;
  uint32_t fFirstInputChannel = 0;
  int32_t fBalance[kMixes][kInputs] = {};
  int32_t fWidth[kMixes][kInputs] = {};
  int32_t fFlags[kMixes][kInputs] = {};
  uint32_t fPairing = 0;
  uint32_t fDeviceId;
  uint32_t fSlaveClock = kFollowSystemClock;
  // The layout the last StartStreaming gave the driver model (the
  // transport keeps its address while it streams).
  AudioLayout fStreamLayout = {};
  // The period's timecode: the last transport state the reader gave (kept
  // while the engine's settings wait to be applied) and the stamp position.
  uint32_t fReaderTransport = 0;
  uint64_t fStampPosition = 0;
};
