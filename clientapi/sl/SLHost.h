// The PCI timecode console's one object over the PCI card driver: signs the
// program in as a driver client, keeps the flags and the last tick that the
// driver's notifications set, offers checked wrappers of the operations the
// console uses (each throws ZARN_Exception on a driver error), and carries a
// model of the card's DSP mixer with queued changes and ganging.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "clientapi/sl/InputChannelMap.h"

namespace zarn {

// How the input strip map asks its owner whether an input is usable.
class CoreDeviceClient {
 public:
  virtual bool IsInputUsable(uint32_t input) = 0;

 protected:
  ~CoreDeviceClient() = default;
};

// A mixer change: a request posted by a console or an update handed to the
// observers. Class 1 input strip (parameter 2 trim, 16 pan, 32 solo, 64
// mute, 128 level), 2 output pair or talkback (2 mute, 4 fader, 128
// talkback, 256 listenback, 512 link, 1024 a value kept by the host), 8 the
// view was rebuilt.
struct MixerChange {
  uint32_t changeClass;
  uint32_t parameter;
  uint32_t position;  // index into the active output pairs
  uint32_t strip;     // index into the strip map
  uint32_t value;
  uint8_t reserved[64];
};
static_assert(sizeof(MixerChange) == 84);

MixerChange MakeMixerChange(uint32_t changeClass, uint32_t parameter, uint32_t position, uint32_t strip,
                            uint32_t value);

class MixerObserver {
 public:
  virtual void MixerUpdated(const std::vector<MixerChange>& updates) = 0;

 protected:
  ~MixerObserver() = default;
};

class SLHost : public CoreDeviceClient {
 public:
  static constexpr uint32_t kChannels = 96;
  enum : uint32_t { kClassStrip = 1, kClassOutput = 2, kClassView = 8 };
  enum : uint32_t { kTrim = 2, kPan = 16, kSolo = 32, kMute = 64, kLevel = 128 };
  enum : uint32_t { kPairMute = 2, kFader = 4, kTalkback = 128, kListenback = 256, kTalkbackLink = 512,
                    kHostValue = 1024 };
  enum : uint8_t { kOptionAllStrips = 1, kOptionLinkPairs = 2, kOptionAllPositions = 4 };

  // Signs in (kind 1 with the event callback, then the tick target), reads
  // the rate and the stored pairings and builds the view. Throws
  // ZARN_Exception on a driver error.
  SLHost();
  bool IsInputUsable(uint32_t input) override;
  // Clears the tick target, unregisters, deletes the API session; errors
  // are dropped.
  virtual ~SLHost();
  // Events 4 and 5 mark the settings changed, 8 sets the event-8 flag.
  // The session's thread calls a derived class's version only between its
  // DeliverToDerived(true) (at the end of its constructor) and
  // DeliverToDerived(false) (first in its destructor); before and after,
  // this one: the object is not whole then.
  virtual void OnDriverNotification(uint32_t code, uint32_t value);
  // Waits for an event being delivered when it turns delivery off.
  void DeliverToDerived(bool on);

  bool TakeDriverEventFlag();
  // Copies the last tick's 32-byte stamp when one came since the last take.
  bool TakeTick(void* destination);
  // Rebuilds the view when the settings changed (clearing the mark).
  bool RefreshIfSettingsChanged();

  int32_t ClientId() const { return fClientId; }
  uint32_t SampleRate() const { return fSampleRate; }
  double SamplesPerMs() const { return fSamplesPerMs; }
  double MsPerSample() const { return fMsPerSample; }
  const InputChannelMap& Strips() const { return fStrips; }
  const std::vector<uint32_t>& ActiveOutputPairs() const { return fOutputPairs; }

  // Card and driver.
  void GetCardModelName(char* name);
  bool IsFeatureSupported(uint32_t feature);
  bool HasInputSwitches();
  // 24 channels per interface on the first card class, 48 on the second.
  uint32_t GetCardChannelsPerSlot();
  void ResyncInterfaces();
  void PollInterfaceConnections();
  void SaveDriverPrefs();
  // Settings.
  std::vector<uint8_t> ReadSettings();
  uint32_t ApplySettings(const std::vector<uint8_t>& settings);
  // Clock and rate.
  uint32_t GetSampleRate();
  uint32_t GetClockSource();
  void SetClockSource(uint32_t source);
  bool IsClockSourceAvailable(uint32_t source);
  uint32_t GetExternalClockRate();
  // Latencies from the buffer multiple, size and the two latencies.
  void GetLatencies(uint32_t* total, uint32_t* inputPlusOutput);
  // Timecode (owner and format calls pass the host's client).
  void SetSMPTEOwner(bool on);
  bool GetSMPTEOwner(char* name);
  void SetSMPTEFormat(uint32_t rate, uint32_t format);
  uint32_t GetSMPTEFrameRate();
  uint32_t GetSMPTEFrameFormat();
  uint32_t GetSMPTESourceAtIndex(uint32_t index);
  void GetSMPTESourceName(uint32_t code, char* name);
  void SetSMPTESource(uint32_t code);
  uint32_t GetSMPTESource();
  uint32_t GetSMPTEDestAtIndex(uint32_t index);
  void GetSMPTEDestName(uint32_t code, char* name, uint32_t* flag);
  void SetSMPTEDestination(uint32_t code);
  uint32_t GetSMPTEDestination();
  void SetSMPTEFreewheel(uint32_t addressMs, uint32_t clockMs);
  uint32_t GetSMPTEFreewheelAddress();
  uint32_t GetSMPTEFreewheelClock();
  void Reserved41(uint32_t value);
  uint32_t Reserved42();
  void SetSMPTEGenerationMode(uint32_t mode);
  uint32_t GetSMPTEGenerationMode();
  void StartSMPTEGenerator(uint32_t high, uint32_t low);
  void StopSMPTEGenerator();
  bool IsSMPTEReaderLocked();
  uint32_t GetSMPTEReaderTime();
  void SetSMPTEOutputLevel(uint32_t level);
  uint32_t GetSMPTEOutputLevel();
  // Channels.
  uint32_t GetInputChannelCount();
  uint32_t GetEnabledInputCount();
  uint32_t GetEnabledInputAt(uint32_t index);
  uint32_t GetInputChannelIndex(uint32_t channel, uint32_t* enabledPart);
  uint32_t GetOutputChannelCount();
  uint32_t GetEnabledOutputCount();
  uint32_t GetEnabledOutputAt(uint32_t index);
  uint32_t GetChannelIndexInBank(uint32_t channel);
  void GetInputChannelName(uint32_t channel, char* name);
  void GetOutputChannelName(uint32_t channel, char* name);
  void GetInputInfo(uint32_t channel, uint32_t* active, uint32_t* enabled, uint8_t* monitor);
  void GetOutputInfo(uint32_t channel, uint32_t* active, uint32_t* enabled);
  // Inputs (channel below 96; setters optionally repeat on the partner).
  uint32_t GetInputTrim(uint32_t channel);
  void SetInputTrim(uint32_t channel, uint32_t trim, bool partner = false);
  uint32_t GetInputSwitch(uint32_t channel);
  void SetInputSwitch(uint32_t channel, uint32_t value, bool partner = false);
  uint32_t GetInputTrimRange(uint32_t channel);
  void SetInputTrimRange(uint32_t channel, uint32_t range, bool partner = false);
  uint32_t GetInputPairing(uint32_t channel);
  void SetInputPairing(uint32_t channel, uint32_t pairing);
  // Mixer cells by bus (mix) and input channel, both below 96; neutral
  // answers for anything else: 64 for pan, balance and width, true for
  // mute, 0 otherwise.
  uint32_t GetMixInputLevel(uint32_t mix, uint32_t channel);
  uint32_t GetMixInputPan(uint32_t mix, uint32_t channel);
  bool GetMixInputSolo(uint32_t mix, uint32_t channel);
  bool GetMixInputMute(uint32_t mix, uint32_t channel);
  uint32_t GetMixInputBalance(uint32_t mix, uint32_t channel);
  uint32_t GetMixInputWidth(uint32_t mix, uint32_t channel);
  uint32_t GetMixInputBalanceWidthPref(uint32_t mix, uint32_t channel);
  bool IsMixCellWithinCapacity(uint32_t mix, uint32_t channel);
  void SetMixInputLevel(uint32_t mix, uint32_t channel, uint32_t level, bool partner = false);
  void SetMixInputPan(uint32_t mix, uint32_t channel, uint32_t pan, bool partner = false);
  void SetMixInputSolo(uint32_t mix, uint32_t channel, bool on, bool partner = false);
  void SetMixInputMute(uint32_t mix, uint32_t channel, bool on, bool partner = false);
  void SetMixInputBalance(uint32_t mix, uint32_t channel, uint32_t value);
  void SetMixInputWidth(uint32_t mix, uint32_t channel, uint32_t value);
  void SetMixInputBalanceWidthPref(uint32_t mix, uint32_t channel, uint32_t value);
  // Mixes.
  bool GetMixMute(uint32_t mix);
  uint32_t GetMixFader(uint32_t mix);
  void SetMixMute(uint32_t mix, bool on);
  void SetMixFader(uint32_t mix, uint32_t level);
  void CommitMixer();
  bool IsSoloActive(uint32_t mix);
  uint32_t GetBusLiveInputCount(uint32_t mix);
  void GetMixerMeters(void* request, uint32_t requestLength, void* reply, uint32_t replyLength);
  void GetMixerCapacity(uint32_t* firstCount, uint32_t* secondCount, uint32_t* capacity);
  void GetDSPResourcePercent(uint32_t* firstLoad, uint32_t* secondLoad);
  // Monitoring: true when takeover is on or some client has buffers mapped.
  bool IsInputMonitoringTaken();
  void SetMonitorTakeover(bool on);
  bool GetMonitorTakeover();
  bool AreClientBuffersUnmapped();
  bool IsConfigChangeOpen();
  uint32_t GetStoredCardValue();
  void SetStoredCardValue(uint32_t value);
  // Interfaces.
  uint32_t GetInterfaceCount();
  uint32_t CountPresentInterfaces();
  void GetInterfaceId(uint32_t slot, uint8_t id[8]);
  bool IsInterfacePresent(uint32_t slot);
  void GetInterfaceSlotName(uint32_t slot, char* name);
  uint32_t GetInterfaceModelNumber(uint64_t interfaceId);
  // False with an empty name past the interface's last clock source.
  bool GetInterfaceClockSourceName(uint64_t interfaceId, uint32_t index, char* name);
  uint32_t GetBankFormat(uint64_t interfaceId, uint32_t bank);
  uint32_t GetInterfaceSyncBank(uint64_t interfaceId);
  void SetInterfaceSyncBank(uint64_t interfaceId, uint32_t bank);
  void ClearInterfaceSyncBank(uint64_t interfaceId);
  // Talkback; output-pair wrappers take a position of the active output
  // pairs, and the output setters commit the mixer model.
  bool HasCardMixer();
  bool GetTalkback();
  bool GetListenback();
  bool GetTalkbackLink();
  void SetTalkback(bool on);
  void SetListenback(bool on);
  void SetTalkbackLink(bool on);
  uint32_t GetTalkbackInput();
  uint32_t GetListenbackInput();
  void SetTalkbackInput(uint32_t channel);
  void SetListenbackInput(uint32_t channel);
  uint32_t GetTalkbackDimLevel();
  uint32_t GetListenbackDimLevel();
  void SetTalkbackDimLevel(uint32_t level);
  void SetListenbackDimLevel(uint32_t level);
  bool GetTalkbackOutput(uint32_t position);
  bool GetListenbackOutput(uint32_t position);
  void SetTalkbackOutput(uint32_t position, bool on);
  void SetListenbackOutput(uint32_t position, bool on);

  // The card mixer model.
  void PostMixerChange(const MixerChange& request);
  void CommitMixerChanges();
  void AddMixerObserver(MixerObserver* observer);
  void RemoveMixerObserver(MixerObserver* observer);
  void MakeStereoStrip(uint32_t strip);
  void SplitStereoStrip(uint32_t strip);
  void SetPairPanMode(uint32_t strip, uint32_t position, uint32_t mode);
  void SetMixerOptions(uint8_t options) { fOptions = options; }
  void BeginHold() { ++fHold; }
  void EndHold() {
    if (fHold) --fHold;
  }
  uint32_t StripCount() const { return fStripCount; }
  uint32_t HostValue() const { return fHostValue; }
  size_t PendingRequests() const { return fRequests.size(); }

 private:
  template <class Call>
  uint32_t Checked(uint32_t line, Call call);
  static void EventCallback(uint64_t context, uint32_t code, uint32_t value, uint32_t second);
  static void TickCallback(uint64_t context, const void* stamp);
  void RebuildView();

  void ApplyRequest(const MixerChange& request);
  void ApplyStripChange(const MixerChange& request);
  void ApplyOutputChange(const MixerChange& request);
  void SetStereoLevelPan(uint32_t bus, uint32_t left, uint32_t level, uint32_t panValue, bool widthMode,
                         bool setPan);
  uint32_t StripLevel(uint32_t bus, uint32_t strip);
  uint32_t StripPanReading(uint32_t bus, uint32_t strip);
  bool WidthMode(uint32_t bus, uint32_t left);
  void SendPairings();
  void ReadBackAndNotify();
  void Queue(uint32_t changeClass, uint32_t parameter, uint32_t position, uint32_t strip, uint32_t value);

  int32_t fClientId = -1;
  uint32_t fSampleRate = 0;
  double fSamplesPerMs = 0;
  double fMsPerSample = 0;
  InputChannelMap fStrips{this};
  std::vector<MixerChange> fRequests;
  std::vector<MixerChange> fUpdates;
  std::vector<MixerObserver*> fObservers;
  uint8_t fLastTick[32] = {};
  uint8_t fTickReceived = 0;
  uint8_t fEvent8 = 1;
  uint8_t fSettingsChanged = 1;
  std::recursive_mutex fSection;
  bool fDeliverToDerived = false;  // under fSection
  uint32_t fStripCount = 0;
  std::vector<uint32_t> fOutputPairs;
  uint8_t fOptions = 0;
  uint32_t fHold = 0;
  uint32_t fHostValue = 0;
};

}  // namespace zarn
