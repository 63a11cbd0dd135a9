// An interface unit for tests, behind the AudioDevice operations the host
// calls: every operation works on in-memory state as a unit behaves, and
// records its name and arguments ("SetSRCMode 3 5") so a test can see which
// values arrived. A test plays the unit's side too: it edits the hardware
// mixer image "from the front panel", fills the message and meter queues
// "from the wire", presses the pedal, and delivers MIDI and machine-control
// bytes, which reach the host as the device's receive path would hand them.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/MixerRecords.h"

class ByteFifo;
class DriverHoster;

namespace interface_testing {

class TestAudioUnit : public AudioDevice {
 public:
  // Channels in named groups: the group's size is the channel kind of its
  // first channel (0 for the others and past the last group), and its
  // channels are named "<name> <n>" from 1.
  struct ChannelGroup {
    uint32_t size;
    std::u16string name;
  };
  struct Options {
    uint32_t inputs = 8;
    uint32_t outputs = 8;
    bool mixer = true;
    bool talkback = true;
    // The driver model numbers talkback outputs from one.
    bool outputsFromOne = false;
    // Each period the unit's inputs carry what its outputs played the
    // period before (output k on input k).
    bool loopback = false;
    // Non-zero: while streaming, the unit ends a buffer period on the
    // machine clock every bufferMult x 16 frames at this rate, as the
    // stream engine's ticks would.
    uint32_t periodRate = 0;
    // Empty: kinds 0x100 + channel (inputs) and 0x200 + channel (outputs),
    // names "In <channel>" and "Out <channel>".
    std::vector<ChannelGroup> inputGroups;
    std::vector<ChannelGroup> outputGroups;
    // The timecode calls the host makes every buffer period are logged.
    // Off, they leave no trace: a benchmark's period then neither
    // allocates nor grows the log.
    bool logPeriodCalls = true;
  };

  // The device id is the unique id's low word plus 0x100.
  TestAudioUnit(DriverHoster* host, uint32_t modelCode, uint64_t uniqueId, const Options& options);
  TestAudioUnit(DriverHoster* host, uint32_t modelCode, uint64_t uniqueId);
  ~TestAudioUnit() override;

  // The creator DriverHoster installs (SetAudioDeviceCreator); it uses
  // sNextOptions for every unit it makes.
  static AudioDevice* Create(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId, uint64_t creationValue);
  static Options sNextOptions;
  // Every unit alive, in creation order.
  static std::vector<TestAudioUnit*> Live();

  // ---- what the unit did ----
  std::vector<std::string> Calls();
  std::string LastCall();
  // Buffer periods the unit's own timer (periodRate) ended since the
  // stream's latest start.
  uint64_t PeriodsEnded() const;
  void ClearCalls();

  // ---- the unit's side ----
  // Bytes from the unit's MIDI port reach the host's MIDI receiver.
  void ReceiveMidi(const std::vector<uint8_t>& bytes);
  void ReceiveMachineControl(const std::vector<uint8_t>& bytes);
  // A message the unit's receive path hands on inside the next buffer
  // period, as the stream's timecode bytes arrive there.
  void ReceiveMachineControlInPeriod(const std::vector<uint8_t>& bytes);
  void PressPedal(bool down);
  // Queues filled from the wire: whole mixer messages (read one per
  // ReadMixerMessage), the byte stream PeekMixerMessage looks into, and the
  // two meter queues of ReadMeterBlock.
  void QueueMixerMessage(const std::vector<uint8_t>& packet);
  void QueueStreamBytes(const std::vector<uint8_t>& bytes);
  void QueueMeterBytes(uint32_t queue, const std::vector<uint8_t>& bytes);
  uint32_t QueuedMixerMessageBytes();
  uint32_t QueuedStreamBytes();
  // The hardware's own image; a front-panel edit sets its change bits.
  MixerImage& Hardware() { return fHardware; }
  void PanelSetFader(uint32_t mix, uint16_t level);
  void PanelSetLevel(uint32_t mix, uint32_t input, uint16_t level);

  // ---- identity ----
  uint32_t GetDeviceId() const override;
  uint64_t GetUniqueId() const override { return fUniqueId; }
  uint32_t GetModelCode() const override { return fModelCode; }
  // From now on the unit reports this model code, also one the driver has
  // no device class of its own for.
  void ReportModelCode(uint32_t code) { fModelCode = code; }
  uint32_t HasCapability(uint32_t value) override;
  void GetDeviceName(char16_t* buffer, uint32_t count) override;
  void BindDriverModel(Driver* model) override;
  void UnbindDriverModel() override;
  bool HasDriverModel() const override { return fModel != nullptr; }
  bool IsModelReady() override { return ready; }
  bool SupportsRateMult(uint32_t mult) override { return mult < 32 && (supportedRateMults >> mult & 1); }
  void SetSampleRateMult(uint32_t mult) override { fRateMult = mult; }
  uint32_t RateMultiplier() override { return fRateMult; }
  bool RateChangeNeedsRestart() override { return false; }
  bool ClockChangeNeedsRestart() override { return false; }
  bool HasVideoSync() override { return videoSync; }
  bool UsesRestrictedBufferSizes() override { return false; }
  bool IsConnected() const override { return fConnected; }
  void SetConnected(bool connected) override { fConnected = connected; }
  uint32_t GetInputChannelCount() override { return static_cast<uint32_t>(inputChannels.size()); }
  uint32_t GetOutputChannelCount() override { return static_cast<uint32_t>(outputChannels.size()); }
  void SetNameSuffix(const char16_t* suffix) override { fSuffix = suffix ? suffix : u""; }
  void OnEngineReset() override { ++engineResets; }
  // Engine resets the host's worker has run (a clock change asks for one).
  std::atomic<int> engineResets{0};

  uint32_t ClockSourceCount() override { return static_cast<uint32_t>(clockSources.size()); }
  uint8_t ClockSourceAt(uint32_t index) override { return index < clockSources.size() ? clockSources[index] : 0; }
  void ClockSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t DefaultClockSourceNumber() override { return 0; }
  uint32_t ClockMasterValue() override { return 0; }
  uint32_t GetClockChoice() const override { return fClockChoice; }
  void SetClockChoice(uint32_t choice) override { fClockChoice = choice; }
  void ApplyClock(StatusBlock* status, bool monitorTakeover, uint32_t source, bool isClockDevice,
                  uint32_t rateIndex) override;
  void SetClockDisplayText(const char16_t*) override {}

  bool MustDrainBeforeStop() override { return false; }
  bool IsStreaming() const override { return fStreaming; }
  void StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels, uint32_t firstOutput,
                      uint32_t firstInput, EngineSyncBlock* sync) override;
  void StartClock(StatusBlock*) override {}
  void StopStreaming(StatusBlock* status, bool fullStop) override;
  void ProcessPeriod(uint32_t time, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                     uint64_t* period) override;
  void CompletePeriod(uint32_t, int32_t*) override {}
  void SetBufferService(bool) override {}
  void SetStreaming(StatusBlock*, bool) override {}

  bool IsPrefsReady() override { return true; }
  uint32_t OpticalModeCount() override { return 3; }
  uint32_t GetOpticalInputMode() override { return opticalIn; }
  uint32_t GetOpticalOutputMode() override { return opticalOut; }
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void LoadPrefs(StatusBlock*, RegistryKey&) override {}
  void SavePrefs(StatusBlock*, RegistryKey&) override {}

  void GetInfoString(StatusBlock* status, uint32_t kind, char16_t* buffer, uint32_t count) override;
  bool HasTimecode() override { return timecode; }
  bool HasPedal() override { return pedal; }
  uint32_t GetFeatureWord() override;
  void RecallHardwarePreset(uint32_t value) override;
  uint32_t ReadInfoBlock(uint32_t index, uint8_t* block16) override;
  void StorePreset(uint32_t index, const char16_t* name, uint32_t count) override;
  uint32_t TransportStatus() override;
  bool IsTransportReady() override;
  uint64_t TransportUniqueId() override;
  uint32_t GetRateState(StatusBlock* status) override;
  uint32_t GetDeviceFlag(uint32_t index) override;

  uint8_t InputChannelAt(uint32_t index) override;
  uint8_t OutputChannelAt(uint32_t index) override;
  uint32_t InputIndexOf(uint32_t channel, uint8_t* flag) override;
  uint32_t OutputIndexOf(uint32_t channel, uint8_t* flag) override;
  void InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  void OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) override;
  uint32_t InputChannelKind(uint32_t channel) override;
  uint32_t OutputChannelKind(uint32_t channel) override;
  void GetChannelBank(uint32_t channel, bool input, uint32_t* bank, uint32_t* index) override;
  uint32_t PairPartner(uint32_t direction, uint32_t channel) override;

  bool OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) override;
  bool IsValidOpticalMode(uint32_t mode) override { return mode < OpticalModeCount(); }
  uint32_t GetBankModeName(StatusBlock* status, uint32_t bank, uint8_t direction, char16_t* buffer, uint32_t count,
                           uint32_t index) override;
  uint32_t GetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction) override;
  void SetBankMode(StatusBlock* status, uint32_t bank, uint8_t direction, uint32_t mode) override;

  bool GetOptionName(uint32_t option, char16_t* buffer, uint32_t count) override;
  bool GetOptionChoiceName(StatusBlock* status, uint32_t option, uint32_t choice, char16_t* buffer,
                           uint32_t count) override;
  uint32_t GetOption(StatusBlock* status, uint32_t option) override;
  void SetOption(StatusBlock* status, uint32_t option, uint32_t choice) override;
  uint32_t GetReturnAssign() override;
  uint32_t GetReturnAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;
  uint32_t GetPhonesAssign() override;
  uint32_t GetPhonesAssignName(uint32_t index, char16_t* buffer, uint32_t count) override;
  void SetPhonesAssign(uint32_t value) override;
  uint32_t GetMainsOutsVolumeAssign() override;
  void SetMainsOutsVolumeAssign(uint32_t value) override;
  uint32_t GetSRCMode(StatusBlock* status, uint32_t index) override;
  uint32_t GetSRCModeName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetSRCMode(StatusBlock* status, uint32_t index, uint32_t mode) override;
  uint32_t GetAddAudioDelay(StatusBlock* status) override;
  uint32_t GetAddAudioDelayName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetAddAudioDelay(StatusBlock* status, uint32_t value) override;
  uint32_t GetPMeters(StatusBlock* status) override;
  uint32_t GetPMetersName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetPMeters(StatusBlock* status, uint32_t value) override;
  uint32_t GetWordOut(StatusBlock* status) override;
  uint32_t GetWordOutName(StatusBlock* status, char16_t* buffer, uint32_t count, uint32_t index) override;
  void SetWordOut(StatusBlock* status, uint32_t value) override;
  void SetSyncAudioToVideo(StatusBlock* status, uint32_t value) override;
  uint32_t GetSyncAudioToVideo(StatusBlock* status) override;
  uint32_t GetMainConfigWord() override;
  void SetMainConfigWord(uint32_t word) override;
  uint32_t GetDeviceParameter(uint32_t index) override;
  uint32_t GetGenericItem(uint32_t item) override;
  uint32_t GetGenericItemName(uint32_t item, uint32_t index, char16_t* buffer, uint32_t count,
                              uint32_t* result) override;
  uint32_t SetGenericItem(uint32_t item, uint32_t value) override;

  bool SetMonitorInput(StatusBlock* status, bool takeover, uint8_t left, uint8_t right, bool on) override;
  void GetMonitorInput(bool takeover, uint32_t* left, uint32_t* right, uint32_t* flag) override;
  void GetDefaultMonitorInput(uint32_t* left, uint32_t* right) override;
  bool CanMonitorInput(uint32_t channel) override;

  bool SupportsInputSwitch(uint32_t input) override { return input < 8; }
  bool SupportsInputFlagB(uint32_t input) override { return input < 8; }
  bool SupportsInputFlagC(uint32_t input) override { return input >= 4 && input < 8; }
  bool SupportsInputFlagD(uint32_t input) override { return input < 4; }
  bool SupportsInputTrim(uint32_t input) override { return input < 32 && (trimInputs >> input & 1); }

  void SelectTimecodeSource(uint32_t number) override;
  void SelectTimecodeDestination(uint32_t number) override;
  uint32_t TimecodeSourceCount() override { return static_cast<uint32_t>(timecodeSources.size()); }
  uint32_t TimecodeSourceAt(uint32_t index) override;
  void TimecodeSourceName(uint32_t source, char16_t* buffer, uint32_t count) override;
  uint32_t TimecodeDestinationCount() override { return static_cast<uint32_t>(timecodeDestinations.size()); }
  uint32_t TimecodeDestinationAt(uint32_t index) override;
  void TimecodeDestinationName(uint32_t destination, uint32_t* result, char16_t* buffer, uint32_t count) override;
  void SetSMPTEFormat(uint32_t frameRate, uint32_t frameFormat) override;
  void SetFreewheel(uint32_t addressMsec, uint32_t clockMsec) override;
  void SetGenerationMode(uint32_t mode) override;
  void SetTimecodeOutputLevel(uint32_t level) override;
  void StartGenerator(uint64_t start) override;
  void StopGenerator() override;
  bool IsReaderLocked() override;
  uint32_t ReaderTime() override;
  void SetTransportState(uint32_t state) override;
  uint32_t TransportStateFromReader() override;
  void PollReader() override;
  bool ReaderFormat(uint32_t* format) override;
  void SetTimecodePosition(uint64_t position) override;
  void SetStampPosition(uint64_t position) override;
  // The unit's reader as the period sees it: the transport state it gives,
  // and frame formats it reports, the next one at the next ask.
  void SetReaderTransport(uint32_t state) { fReaderTransport.store(state); }
  // Added to the period's position value in every period.
  std::atomic<uint64_t> periodPosition{32};
  void ReportReaderFormat(uint32_t format);

  void SetPanelMode(bool on) override;
  void RefreshPanel() override;
  void SendPanelEvent(uint32_t code, uint32_t value, uint32_t third, uint32_t fourth) override;
  void EnableMidiPort(bool on) override;
  uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count) override;
  uint32_t ReadQuadlet(StatusBlock* status, uint64_t address) override;
  void WriteQuadlet(StatusBlock* status, uint64_t address, uint32_t value) override;

  TalkbackConfig* GetTalkbackConfig() override { return fTalkback.get(); }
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

  QuorlaAPIImpl* GetMixer() override { return fMixer.get(); }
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

  // ---- state a test sets or reads ----
  std::u16string name = u"Unit";
  bool ready = true;
  bool videoSync = false;
  bool timecode = true;
  bool pedal = true;
  bool midiPort = true;
  std::vector<uint8_t> inputChannels;
  std::vector<uint8_t> outputChannels;
  uint32_t opticalIn = 0;
  uint32_t opticalOut = 0;
  // Source and destination numbers run from 0, below their count.
  std::vector<uint8_t> timecodeSources = {0, 1};
  std::vector<uint8_t> timecodeDestinations = {0};
  uint32_t selectedSource = 0;
  uint32_t selectedDestination = 0;
  std::vector<std::vector<uint8_t>> midiSent;
  // The bytes the port takes of one send at most (the rest is the
  // sender's to offer again).
  uint32_t midiTake = UINT32_MAX;
  std::map<uint64_t, uint32_t> registers;
  TalkbackRecord talkbackRecord{};
  std::vector<TalkbackRecord> talkbackWrites;
  uint8_t monitorLeft = 0, monitorRight = 1;
  uint8_t takeoverLeft = 0, takeoverRight = 1;
  bool monitorOn = false;
  bool panelMode = false;
  uint32_t options[4] = {0, 1, 2, 3};
  uint32_t srcModes[4] = {0, 0, 0, 0};
  uint32_t bankModes[4] = {1, 1, 1, 1};
  uint32_t phonesAssign = 0;
  // The phones list: empty, every index is "Phones <index>" with code 1;
  // otherwise entry i names phonesNames[i] with code i + 1 and the index
  // past the last has code 0, which ends the list.
  std::vector<std::u16string> phonesNames;
  // Bit n: input n takes a trim.
  uint32_t trimInputs = 0x3;
  uint32_t mainsAssign = 0;
  uint32_t audioDelay = 0;
  uint32_t pMeters = 0;
  uint32_t wordOut = 0;
  uint32_t syncToVideo = 0;
  uint32_t mainConfigWord = 0x1234;
  uint32_t genericItems[3] = {0, 0, 0};
  std::u16string presetNames[8];
  // Answers the consoles' setting pages read; the defaults keep the unit's
  // answers above.
  // Listed options: option n exists while n < optionNames.size(), each with
  // the choices of optionChoiceNames (instead of four options "Option n"
  // whose choices never end).
  bool listedOptions = false;
  std::vector<std::u16string> optionNames;
  std::vector<std::u16string> optionChoiceNames;
  // Non-empty: entry i of the phones list has value phonesValues[i].
  std::vector<uint32_t> phonesValues;
  // Non-empty: GetGenericItemName answers genericAnswers[index] (10 past
  // the end), the entry's value 0x700 + index.
  std::vector<uint32_t> genericAnswers;
  // Non-empty: every input is named by this bank name alone.
  std::u16string inputBankName;
  // A channel's pair partner is its position in its group of eight.
  bool positionPartners = false;
  // Non-zero: the sample-rate converter, audio delay, meter and word clock
  // lists end after this many entries (instead of never).
  uint32_t settingListLength = 0;
  // Bit n: the unit runs at rate multiple n (1, 2 and 4 by default).
  uint32_t supportedRateMults = 0x16;
  bool transportReady = true;
  // The unit's clock sources, and their names in the same order (empty:
  // "Internal" for source 0, "SMPTE" for the others).
  std::vector<uint8_t> clockSources = {0, 6};
  std::vector<std::u16string> clockSourceNames;
  uint32_t rateState = 0x41;
  std::u16string firmwareVersion = u"1.23";
  std::u16string bootVersion = u"0.9";
  // Non-zero: the next SetOption, SetBankMode or SetSyncAudioToVideo fails
  // with this error code and changes nothing.
  uint32_t failNextSet = 0;
  // Every image the driver model was asked to send.
  std::vector<MixerImage> mixerWrites;
  std::vector<MixerImage> mixerRestores;
  std::vector<std::vector<uint8_t>> mixerMessagesSent;
  // The levels the unit's mixer meters read (the 36 words of a meter
  // answer: 32 inputs, the mix's left and right, two more); empty: a byte
  // pattern counted from the request's mix.
  std::vector<int32_t> mixerMeters;

 private:
  void Log(const std::string& text);
  bool FailSet(StatusBlock* status);
  std::string Args(std::initializer_list<uint64_t> values);

  DriverHoster* fHost;
  uint32_t fModelCode;
  uint64_t fUniqueId;
  Options fOptions;
  Driver* fModel = nullptr;
  bool fConnected = false;
  bool fStreaming = false;
  // The timer that ends the buffer periods (periodRate).
  struct PeriodClock;
  std::unique_ptr<PeriodClock> fPeriodClock;
  // Where the unit's channels stand in the host's shared block.
  uint32_t fBufferMult = 0, fTotalChannels = 0, fFirstOutput = 0, fFirstInput = 0;
  uint32_t fRateMult = 1;
  uint32_t fClockChoice = kFollowSystemClock;
  std::u16string fSuffix;
  uint8_t fTalkbackOn = 0, fListenbackOn = 0, fLinkOn = 0;
  MixerImage fHardware{};
  std::unique_ptr<ByteFifo> fMessages;
  std::unique_ptr<ByteFifo> fStream;
  std::unique_ptr<ByteFifo> fMeters[2];
  std::unique_ptr<TalkbackConfig> fTalkback;
  std::unique_ptr<QuorlaAPIImpl> fMixer;
  std::atomic<uint32_t> fReaderTransport{0};
  std::vector<uint32_t> fReaderFormats;
  std::vector<std::vector<uint8_t>> fPeriodMessages;
  std::mutex fLogLock;
  std::vector<std::string> fCalls;
};

}  // namespace interface_testing
