// What the host asks of the audio device of one attached interface. The
// device classes of the interface models derive from it; the host keeps one
// per interface it has seen, identified by the interface's unique id, and
// binds and unbinds the interface's driver model as the interface comes and
// goes.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

class Driver;
class QuorlaAPIImpl;
class RegistryKey;
class TalkbackConfig;
struct EngineSyncBlock;
struct MeterQueueBlock;
struct MixerImage;
struct MixerMessageRecord;
struct PeekRequest;
struct StatusBlock;
struct TalkbackRecord;

class AudioDevice : public PoolObject {
 public:
  // Per-device clock choice: follow the system clock source.
  static constexpr uint32_t kFollowSystemClock = 3;
  // Longest device name, in characters.
  static constexpr uint32_t kMaxNameChars = 34;

  virtual ~AudioDevice() = default;

  // The 32-bit id that API callers name the device by.
  virtual uint32_t GetDeviceId() const = 0;
  virtual uint64_t GetUniqueId() const = 0;
  virtual uint32_t GetModelCode() const = 0;
  virtual uint32_t HasCapability(uint32_t value) = 0;
  // The device's name with its suffix, cut to `count` characters including
  // the terminating zero.
  virtual void GetDeviceName(char16_t* buffer, uint32_t count) = 0;

  virtual void BindDriverModel(Driver* model) = 0;
  virtual void UnbindDriverModel() = 0;
  virtual bool HasDriverModel() const = 0;
  // The bound driver model reports that it can stream.
  virtual bool IsModelReady() = 0;

  virtual bool SupportsRateMult(uint32_t mult) = 0;
  virtual void SetSampleRateMult(uint32_t mult) = 0;
  // The driver model's current multiplier.
  virtual uint32_t RateMultiplier() = 0;
  virtual bool RateChangeNeedsRestart() = 0;
  virtual bool ClockChangeNeedsRestart() = 0;
  // Devices with video sync are left out of the clock sources while some
  // connected device lacks it.
  virtual bool HasVideoSync() = 0;
  // The driver model offers only the restricted buffer sizes.
  virtual bool UsesRestrictedBufferSizes() = 0;

  virtual bool IsConnected() const = 0;
  virtual void SetConnected(bool connected) = 0;
  virtual uint32_t GetInputChannelCount() = 0;
  virtual uint32_t GetOutputChannelCount() = 0;

  // The suffix that tells devices of one model apart (" #2"), empty for a
  // device alone of its model.
  virtual void SetNameSuffix(const char16_t* suffix) = 0;
  // The stream engines are being reset.
  virtual void OnEngineReset() = 0;

  // ---- clock ----
  virtual uint32_t ClockSourceCount() = 0;
  virtual uint8_t ClockSourceAt(uint32_t index) = 0;
  virtual void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) = 0;
  // The source taken when the selected one is not valid.
  virtual uint32_t DefaultClockSourceNumber() = 0;
  virtual uint32_t ClockMasterValue() = 0;
  // Per-device choice: kFollowSystemClock or one of the device's sources.
  virtual uint32_t GetClockChoice() const = 0;
  virtual void SetClockChoice(uint32_t choice) = 0;
  // Programs clock, rate (index 0..5) and monitoring.
  virtual void ApplyClock(StatusBlock* status, bool monitorTakeover, uint32_t source, bool isClockDevice,
                          uint32_t rateIndex) = 0;
  virtual void SetClockDisplayText(const char16_t* text) = 0;

  // ---- streaming ----
  virtual bool MustDrainBeforeStop() = 0;
  virtual bool IsStreaming() const = 0;
  virtual void StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels,
                              uint32_t firstOutput, uint32_t firstInput, EngineSyncBlock* sync) = 0;
  virtual void StartClock(StatusBlock* status) = 0;
  virtual void StopStreaming(StatusBlock* status, bool fullStop) = 0;
  // One period on the shared block's halves; adds to the position and
  // period values.
  virtual void ProcessPeriod(uint32_t time, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                             uint64_t* period) = 0;
  virtual void CompletePeriod(uint32_t time, int32_t* currentHalf) = 0;
  virtual void SetBufferService(bool on) = 0;
  virtual void SetStreaming(StatusBlock* status, bool on) = 0;

  // ---- preferences ----
  // The device's preferences can be read.
  virtual bool IsPrefsReady() = 0;
  virtual uint32_t OpticalModeCount() = 0;
  virtual uint32_t GetOpticalInputMode() = 0;
  virtual uint32_t GetOpticalOutputMode() = 0;
  virtual void SetOpticalInputMode(uint32_t mode) = 0;
  virtual void SetOpticalOutputMode(uint32_t mode) = 0;
  // The device's own values in its key; an error goes to `status`.
  virtual void LoadPrefs(StatusBlock* status, RegistryKey& key) = 0;
  virtual void SavePrefs(StatusBlock* status, RegistryKey& key) = 0;

  // ---- identity and state ----
  // Kind 0 name, 1 firmware version, 2 boot version, 3 serial number;
  // another kind records error 11.
  virtual void GetInfoString(StatusBlock* status, uint32_t kind, char16_t* buffer, uint32_t count) = 0;
  virtual bool HasTimecode() = 0;
  virtual bool HasPedal() = 0;
  virtual uint32_t GetFeatureWord() = 0;
  virtual void RecallHardwarePreset(uint32_t value) = 0;
  // The stored name of a preset slot (16 bytes).
  virtual uint32_t ReadInfoBlock(uint32_t index, uint8_t* block16) = 0;
  // Stores the current mixer in a preset slot under `name`.
  virtual void StorePreset(uint32_t index, const char16_t* name, uint32_t count) = 0;
  virtual uint32_t TransportStatus() = 0;
  virtual bool IsTransportReady() = 0;
  virtual uint64_t TransportUniqueId() = 0;
  virtual uint32_t GetRateState(StatusBlock* status) = 0;
  virtual uint32_t GetDeviceFlag(uint32_t index) = 0;

  // ---- channel directory ----
  virtual uint8_t InputChannelAt(uint32_t index) = 0;
  virtual uint8_t OutputChannelAt(uint32_t index) = 0;
  virtual uint32_t InputIndexOf(uint32_t channel, uint8_t* flag) = 0;
  virtual uint32_t OutputIndexOf(uint32_t channel, uint8_t* flag) = 0;
  virtual void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) = 0;
  virtual void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) = 0;
  virtual uint32_t InputChannelKind(uint32_t channel) = 0;
  virtual uint32_t OutputChannelKind(uint32_t channel) = 0;
  virtual void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) = 0;
  virtual uint32_t PairPartner(uint32_t direction, uint32_t channel) = 0;

  // ---- optical and bank modes ----
  // One list of names for both directions.
  virtual bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) = 0;
  virtual bool IsValidOpticalMode(uint32_t mode) = 0;
  virtual uint32_t GetBankModeName(StatusBlock* status, uint32_t bank, uint8_t direction, char16_t* buffer,
                                   uint32_t count, uint32_t index) = 0;
  // 0 disabled, 1 or 2.
  virtual uint32_t GetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction) = 0;
  virtual void SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t mode) = 0;

  // ---- model options ----
  virtual bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) = 0;
  virtual bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                                   uint32_t count) = 0;
  virtual uint32_t GetOption(StatusBlock* status, uint32_t option) = 0;
  virtual void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) = 0;
  virtual uint32_t GetReturnAssign() = 0;
  virtual uint32_t GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) = 0;
  virtual uint32_t GetPhonesAssign() = 0;
  virtual uint32_t GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) = 0;
  virtual void SetPhonesAssign(uint32_t value) = 0;
  virtual uint32_t GetMainsOutsVolumeAssign() = 0;
  virtual void SetMainsOutsVolumeAssign(uint32_t value) = 0;
  virtual uint32_t GetSRCMode(StatusBlock* status, uint32_t index) = 0;
  virtual uint32_t GetSRCModeName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) = 0;
  virtual void SetSRCMode(StatusBlock* status, uint32_t index, uint32_t mode) = 0;
  virtual uint32_t GetAddAudioDelay(StatusBlock* status) = 0;
  virtual uint32_t GetAddAudioDelayName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) = 0;
  virtual void SetAddAudioDelay(StatusBlock* status, uint32_t value) = 0;
  virtual uint32_t GetPMeters(StatusBlock* status) = 0;
  virtual uint32_t GetPMetersName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) = 0;
  virtual void SetPMeters(StatusBlock* status, uint32_t value) = 0;
  virtual uint32_t GetWordOut(StatusBlock* status) = 0;
  virtual uint32_t GetWordOutName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) = 0;
  virtual void SetWordOut(StatusBlock* status, uint32_t value) = 0;
  virtual void SetSyncAudioToVideo(StatusBlock* status, uint32_t value) = 0;
  virtual uint32_t GetSyncAudioToVideo(StatusBlock* status) = 0;
  virtual uint32_t GetMainConfigWord() = 0;
  virtual void SetMainConfigWord(uint32_t word) = 0;
  virtual uint32_t GetDeviceParameter(uint32_t index) = 0;
  // Items 0..2.
  virtual uint32_t GetGenericItem(uint32_t item) = 0;
  virtual uint32_t GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                                      uint32_t* result) = 0;
  virtual uint32_t SetGenericItem(uint32_t item, uint32_t value) = 0;

  // ---- monitoring ----
  // Answers whether the pair changed.
  virtual bool SetMonitorInput(StatusBlock* status, bool takeover, uint8_t left, uint8_t right, bool on) = 0;
  virtual void GetMonitorInput(bool takeover, uint32_t* left, uint32_t* right, uint32_t* flag) = 0;
  virtual void GetDefaultMonitorInput(uint32_t* left, uint32_t* right) = 0;
  virtual bool CanMonitorInput(uint32_t channel) = 0;

  // ---- input hardware controls of the mixer ----
  // Switches A and B share one capability.
  virtual bool SupportsInputSwitch(uint32_t input) = 0;
  virtual bool SupportsInputFlagB(uint32_t input) = 0;
  virtual bool SupportsInputFlagC(uint32_t input) = 0;
  virtual bool SupportsInputFlagD(uint32_t input) = 0;
  virtual bool SupportsInputTrim(uint32_t input) = 0;

  // ---- timecode ----
  static constexpr uint32_t kNoTimecodeSelection = 4095;
  virtual void SelectTimecodeSource(uint32_t number) = 0;
  virtual void SelectTimecodeDestination(uint32_t number) = 0;
  virtual uint32_t TimecodeSourceCount() = 0;
  virtual uint32_t TimecodeSourceAt(uint32_t index) = 0;
  virtual void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) = 0;
  virtual uint32_t TimecodeDestinationCount() = 0;
  virtual uint32_t TimecodeDestinationAt(uint32_t index) = 0;
  virtual void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) = 0;
  virtual void SetSMPTEFormat(uint32_t frameRate, uint32_t frameFormat) = 0;
  virtual void SetFreewheel(uint32_t addressMsec, uint32_t clockMsec) = 0;
  virtual void SetGenerationMode(uint32_t mode) = 0;
  virtual void SetTimecodeOutputLevel(uint32_t level) = 0;
  virtual void StartGenerator(uint64_t start) = 0;
  virtual void StopGenerator() = 0;
  virtual bool IsReaderLocked() = 0;
  virtual uint32_t ReaderTime() = 0;
  virtual void SetTransportState(uint32_t state) = 0;
  // The buffer period's side of the timecode (dispatch level, under the
  // host's device-list lock). The transport state the unit's reader gives
  // (0 stopped, 1 playing, 2 winding); a poll of the reader; a frame
  // format the reader detected and the unit has not yet been given (false
  // when there is none).
  virtual uint32_t TransportStateFromReader() = 0;
  virtual void PollReader() = 0;
  virtual bool ReaderFormat(uint32_t* format) = 0;
  // The period's positions in sample frames: the timecode position the
  // generator follows, and the stamp position of the period.
  virtual void SetTimecodePosition(uint64_t position) = 0;
  virtual void SetStampPosition(uint64_t position) = 0;

  // ---- front panel, MIDI port and registers ----
  virtual void SetPanelMode(bool on) = 0;
  virtual void RefreshPanel() = 0;
  virtual void SendPanelEvent(uint32_t code, uint32_t value, uint32_t third, uint32_t fourth) = 0;
  virtual void EnableMidiPort(bool on) = 0;
  virtual uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) = 0;
  virtual uint32_t ReadQuadlet(StatusBlock* status, uint64_t address) = 0;
  virtual void WriteQuadlet(StatusBlock* status, uint64_t address, uint32_t value) = 0;

  // ---- talkback (the driver model's side) ----
  // The device's configuration object; null for a device without talkback.
  virtual TalkbackConfig* GetTalkbackConfig() = 0;
  virtual uint32_t IsTalkbackSupported(StatusBlock* status) = 0;
  virtual void SetTalkback(bool on) = 0;
  virtual void SetListenback(bool on) = 0;
  virtual void SetTalkbackLink(bool on) = 0;
  virtual uint32_t GetTalkback(StatusBlock* status) = 0;
  virtual uint32_t GetListenback(StatusBlock* status) = 0;
  virtual uint32_t GetTalkbackLink() = 0;
  // The driver model numbers this output from one.
  virtual bool OutputNumberingOffset(StatusBlock* status, uint32_t output) = 0;
  // The driver model's talkback and monitor record.
  virtual void GetMonitorConfig(TalkbackRecord* record) = 0;
  virtual void ApplyTalkbackConfig(const TalkbackRecord& record) = 0;

  // ---- on-board mixer (the driver model's side) ----
  // The mixer-message and meter queues of a driver model.
  static constexpr uint32_t kMixerMessageQueueBytes = 196608;
  static constexpr uint32_t kMeterQueueBytes = 32768;
  // The device's mixer object; null for a device without a mixer.
  virtual QuorlaAPIImpl* GetMixer() = 0;
  // The hardware's image with the change bits of what changed there.
  virtual void ReadMixerImage(MixerImage* image) = 0;
  // Sends the changed parts; Restore sends everything.
  virtual void WriteMixerImage(const MixerImage& image) = 0;
  virtual void RestoreMixerImage(const MixerImage& image) = 0;
  virtual void ResetMixer(StatusBlock* status) = 0;
  virtual void ReadMixerMeters(const uint8_t* request8, uint8_t* result144) = 0;
  virtual uint32_t MixerMessageMaxSize() = 0;
  virtual void ReadMixerMessage(MixerMessageRecord* record) = 0;
  virtual void SendMixerMessage(const MixerMessageRecord& record) = 0;
  // At least `wanted` bytes queued: min(wanted, 256) of them into the
  // result, then `consume` further bytes dropped; otherwise nothing.
  virtual void PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) = 0;
  // Fills the block when both meter queues hold 192 bytes.
  virtual void ReadMeterBlock(MeterQueueBlock* block) = 0;
};
