// The driver model of one interface unit. Every model class derives from
// Driver: it programs the unit's registers through the transport provider
// the model owns, turns the unit's status words into pedal, machine-control
// and reset events, and starts and stops audio. The model classes fill in
// the hooks below; the base holds what every model shares.
//
// Status words arrive from the provider's completion and DPC contexts and
// touch only the model's own members; everything else arrives at passive
// level under the shell's API mutex.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "drivers/interface/models/AsyncRequest.h"
#include "drivers/interface/models/DeviceContext.h"
#include "drivers/interface/models/DriverServices.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/models/TransportProvider.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class AudioDeviceHooks;
class ModelFactory;
class TimecodeEngine;
struct SharedStreamStatus;
struct TalkbackRecord;

// The bus a model's unit sits on.
enum BusKind : uint32_t { kBusFireWire = 0, kBusUSB = 1, kBusPCIExpress = 2 };

class Driver : public PoolObject, public DriverServices {
 public:
  // Makes the transport provider of a kind; installed by the transports.
  using ProviderMaker = TransportProvider* (*)(ProviderKind kind, uint32_t productId, const DeviceContext& context);

  static constexpr uint32_t kNoInput = 4095;
  static constexpr uint32_t kUnityDim = 128;
  static constexpr uint32_t kMixerImageBytes = 4468;
  static constexpr uint32_t kMidiCollectorBytes = 8;
  // Driver error codes recorded in a StatusBlock.
  static constexpr uint32_t kErrorRefused = 11;
  static constexpr uint32_t kErrorNoProvider = 12;
  static constexpr uint32_t kErrorRegisterRead = 18;
  static constexpr uint32_t kErrorNetwork = 26;
  // The 1394 bus driver's stale-generation status, bits 8-15 ignored.
  static constexpr uint32_t kStaleGenerationStatus = 0xC0120090u;
  static constexpr uint32_t kStaleGenerationMask = 0xFFFF00FFu;
  // A poll that finds the unit gone polls again after this many
  // milliseconds of the machine clock, at most kPollRetryLimit times in a
  // row; a unit that never answers costs four polls a second for five
  // seconds and then none until something else asks for a poll.
  static constexpr uint32_t kPollRetryDelayMs = 250;
  static constexpr uint32_t kPollRetryLimit = 20;
  static constexpr uint8_t kUnityMirrorLevel = 128;

  // `context` is updated: on PCI Express the model takes over its provider.
  Driver(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
         uint32_t busKind);
  virtual ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Answers the maker it replaced.
  static ProviderMaker SetProviderMaker(ProviderMaker maker);
  // The provider a unit gets for its bus kind and product id.
  static ProviderKind ProviderKindFor(uint32_t busKind, uint32_t productId);

  // --- Model hooks ---
  virtual void SetBootVersion(uint32_t version);
  virtual bool WriteUnMute();
  virtual void OnUnmutePending() {}
  virtual void RequestEngineReset(uint32_t reason);
  virtual void HandleDevicePacket(const uint8_t* /*bytes*/) {}
  virtual uint32_t GetDeviceId();
  // A publishing engine calls it when it stops and on every state change
  // that does not enter its locked state, with the shared stream status;
  // no model reads the status.
  virtual void OnLockLost(SharedStreamStatus* /*status*/) {}
  virtual uint8_t GetModeByte() { return fModeByte; }
  virtual bool CheckConnection();
  virtual void HandleStatusWord(uint32_t word);
  virtual void HandleStatusBlock(const uint8_t* /*bytes*/, uint32_t /*length*/) {}
  virtual NTSTATUS WriteStreamFormat(uint32_t value);
  virtual void NotifyStreamCondition(bool /*flag*/) {}
  virtual void Poll();
  virtual bool IsStreamReady() { return true; }
  virtual bool MirrorsOutputPair() { return false; }
  virtual bool AppliesChannelGain() { return false; }
  virtual uint32_t GetMirrorPair() { return 0; }
  virtual uint32_t GetMirrorOffset() { return 0; }
  virtual uint32_t GetChannelGain(uint32_t /*channel*/) { return 0x4000; }
  virtual bool IsTimecodeOutputEnabled() { return true; }
  virtual uint32_t GetTransmitLatency() { return 2; }
  // Answers the write request's status (see the .cpp).
  virtual NTSTATUS WriteRegister(uint64_t address, uint32_t value);
  virtual bool ClearsFlagOnStop() { return false; }
  virtual uint32_t ComposeControlQuadlet(uint32_t flags);
  virtual NTSTATUS InitializeHardware() = 0;
  virtual uint32_t BeforeStop(StatusBlock* /*status*/, bool /*final*/) { return 0; }
  virtual uint32_t BeforePrepare(StatusBlock* /*status*/) { return 0; }
  virtual void ReadBootVersion(PKEVENT event, uint32_t kind, char16_t* out) = 0;
  virtual bool HandleStatusFlags(uint32_t flags) = 0;
  virtual uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                                      uint32_t monitorWord, uint32_t clockFlags) = 0;
  virtual uint32_t ClockToInternal(uint32_t word) = 0;
  virtual void PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) = 0;
  virtual void AfterClockChange() {}
  virtual void AfterNotifyAddress(StatusBlock* /*status*/) {}
  virtual void OnRateMultiplierChanged(uint32_t /*value*/) {}
  // The unit's channel layout may have changed (the DSP models re-read it);
  // the last step of Start's register set-up.
  virtual void OnLayoutChanged() {}
  // The transport is about to go: a model class releases the requests it
  // made of the provider (ReleaseTransport calls it before the provider is
  // deleted).
  virtual void ReleaseModelRequests() {}

  // --- Operations ---
  NTSTATUS Start();
  void ReleaseTransport();
  uint32_t GetModelDescriptorId() const { return fDescriptor->modelCode; }
  bool ReadQuadlet(uint64_t address, uint32_t* out);
  uint32_t ReadRegisterChecked(StatusBlock* status, uint64_t address);
  // One-shot register access on behalf of the audio device and its clients.
  uint32_t ReadDeviceRegister(StatusBlock* status, uint64_t address);
  void WriteDeviceRegister(StatusBlock* status, uint64_t address, uint32_t value);
  NTSTATUS WriteConfigWord();
  void WriteConfigRegisters(StatusBlock* status);
  void TrackPedal(uint32_t flags);
  // Tells the unit where to send its status words: the provider's two
  // notification address quadlets to 0xB04 and 0xB08, then
  // AfterNotifyAddress. A failed write is reported (lines 1706, 1709) and
  // ends the operation.
  void WriteNotifyAddress(StatusBlock* status);
  // Passes the flag to the engine (when there is one) and keeps it for the
  // next PrepareAudio.
  void SetBuffersMapped(bool mapped);
  bool GetBuffersMapped() const { return fBuffersMapped != 0; }
  // Stores a changed multiplier and tells the model; an unchanged one does
  // nothing.
  void SetRateMultiplier(uint32_t value);
  uint32_t GetRateMultiplier() const { return fRateMultiplier; }
  uint32_t GetCurrentRateIndex() const { return fCurrentRateIndex; }
  uint32_t GetOpticalInputMode() const { return fOpticalInputMode; }
  uint32_t GetOpticalOutputMode() const { return fOpticalOutputMode; }
  uint32_t GetPhonesAssign() const { return fPhonesAssign; }
  uint32_t GetRateState() const { return fRateState; }
  uint32_t GetMainsOutsVolumeAssign() const { return fMainsOutsVolumeAssign; }
  uint32_t GetMainConfigWord() const { return fMainConfigWord; }
  uint32_t GetVideoSyncValue() const { return fVideoSyncValue; }
  uint32_t GetItem14() const { return fItem14; }
  uint32_t GetItem21() const { return fItem21; }
  uint32_t GetItem22() const { return fItem22; }
  bool HasThirdOpticalMode() const { return fThirdOpticalMode != 0; }
  bool IsClockModeSix() const { return fClockRoute.source == 6; }
  uint8_t GetMirrorLevel() const { return fMirrorLevel; }
  // One period of input: the engine reads the block and leaves a bus time
  // (cycle and offset, bits 0-24) in `stamp`, which gets the seconds of the
  // provider's cycle time; on the timecode clock source the bytes decoded
  // from the receive stream go to the machine-control collector.
  void ProcessInputBuffer(int32_t* block, int32_t* otherBlock, uint64_t* context, uint64_t* stamp);
  // One period of output: with an engine, the unit's own channels of the
  // block are dimmed for talkback and listenback (DimOutputSamples with
  // the pairs' GetOutputDimGain), then the engine's WriteOutput sends it.
  void ProcessOutputBuffer(int32_t* block, int32_t* otherBlock);
  // The services' form of the register write (the hook WriteRegister).
  NTSTATUS WriteRegister(StatusBlock* /*status*/, uint64_t address, uint32_t value) {
    return WriteRegister(address, value);
  }
  void OnDevicePacket(const uint8_t* bytes) { HandleDevicePacket(bytes); }
  // Items 9-12: the Tavrik and Keldor models and the test models answer 0;
  // the models with a DSP report their own.
  uint32_t GetDeviceFeatureWord() { return 0; }
  uint32_t GetItem10() { return 0; }
  uint32_t GetItem12() { return 0; }
  uint32_t GetReturnAssign() { return 0; }
  // A bus time completed with the seconds of `cycleTime`: one second less
  // when its cycle and offset lie ahead of the current time's; bits 0-27.
  static uint32_t CompleteInputStamp(uint32_t stamp, uint32_t cycleTime);
  // The stop bits without stopping (the USB engines when they halt):
  // writes a changed word and answers 0, else answers the bits.
  uint32_t SetStopBits(StatusBlock* status, bool final);
  // The pedal's state at start-up, waiting up to a second for the first
  // status word.
  uint8_t GetInitialPedalState();
  bool CanStream() { return fProvider && fProvider->IsHostCapable(); }
  bool IsDeviceTransportReady() { return fProvider && fProvider->IsHighSpeed(); }
  // The engine's measured rate in whole Hz (0 without an engine).
  uint32_t GetClockMasterValue();
  // Counted: the engine's MIDI runs while any port is enabled.
  void EnableMidiPort(bool on);
  // Answers the bytes taken (all of them without an engine).
  uint32_t SendMidiBytes(const uint8_t* bytes, uint32_t count);
  // After a bus reset, unless the device is being removed: the provider
  // applies the reset, the unit gets its notification address again, the
  // connection is asked and the audio device reloads its monitor settings.
  void Resynchronize();
  // Queues a poll while the unit is not answering.
  bool IsConnectedOrPoll();
  // The optical ports' modes (the models that have them override).
  virtual void SetOpticalInputMode(uint32_t /*mode*/) {}
  virtual void SetOpticalOutputMode(uint32_t /*mode*/) {}
  // Polls that found the unit gone since it last answered.
  uint32_t GetPollRetries() const { return fPollRetries; }
  // Queues one poll (Poll) on the delayed work queue; a poll already queued
  // and a device being removed queue nothing.
  void QueueDeferredWork();
  // The functional device's trigger after a bus reset: queues the bus-reset
  // work unless it is pending already.
  void QueueBusResetWork();
  void SetClock(StatusBlock* status, ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                uint32_t clockFlags);
  void StartAudio(StatusBlock* status, uint32_t blockCount, const void* layout, void* sharedBlock,
                  bool opticalInIsOne, bool opticalOutIsOne);
  void StopAudio(StatusBlock* status, bool final);
  // After StartAudio: the model's preparation, the provider's engine start,
  // the mapped-buffers flag again; answers whether audio was running.
  bool PrepareAudio(StatusBlock* status);
  bool IsAudioRunning() const { return __atomic_load_n(&fAudioRunning, __ATOMIC_SEQ_CST) != 0; }
  // The unit's last link report (the mixer-message models keep bit 1 of
  // its status word here): the stream engines count the model as ready
  // while IsStreamReady answers true or this is not 0.
  uint32_t GetReadyWord() const { return __atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST); }
  void PrepareForPowerDown();
  // The functional device's side (defined beside its start):
  // The model's status word for a value: the transport's status byte for
  // it (bits 24-31) and its 16-bit status (bits 16-23 and up) over the
  // value; 0 without a transport. Models at control register 0xB00 add
  // their stored status bits.
  uint32_t GetStatusWord(uint32_t value);
  // The periodic poll: the transport polls, the connection is asked again;
  // a unit that went away runs the disconnect handling (its result is
  // answered), one that came back is refreshed and asks for an engine
  // reset with reason 932.
  uint32_t PollTransport(uint32_t a, uint32_t b, uint32_t c);
  // The system goes to sleep: the timecode sync modes return the unit to
  // its internal clock, the streams stop and the transport is told.
  void PrepareForSleep();
  // The functional device is being removed (surprise or not).
  void NotifyRemoval();
  // What PollTransport runs when the unit stopped answering; answers the
  // poll's result. The base queues the deferred poll.
  virtual uint32_t HandleDisconnect();
  // What PollTransport runs when the unit answers again.
  virtual void RefreshState();
  // kind 1 the firmware version, kind 2 the boot version; `capacity` is the
  // caller's buffer in characters.
  void GetVersionText(StatusBlock* status, uint32_t kind, char16_t* text, size_t capacity);
  // A version quadlet as text ("1.23", "1.23b5").
  static void FormatVersion(uint32_t quadlet, char* out, size_t capacity);

  // --- Provider operations the audio device reaches (the base serves the
  // talkback record and the engaged flags; model classes may override) ---
  virtual uint32_t GetTalkbackInput() { return fTalkbackInput; }
  virtual uint32_t GetListenbackInput() { return fListenbackInput; }
  virtual uint32_t GetTalkbackDimLevel() { return fTalkbackDim; }
  virtual uint32_t GetListenbackDimLevel() { return fListenbackDim; }
  // 0 for an output above 15.
  virtual uint32_t GetTalkbackOutput(uint32_t output) { return output < 16 ? fTalkbackOutputs[output] : 0; }
  virtual uint32_t GetListenbackOutput(uint32_t output) { return output < 16 ? fListenbackOutputs[output] : 0; }
  virtual uint32_t IsTalkbackEngaged() { return fTalkback; }
  virtual uint32_t IsListenbackEngaged() { return fListenback; }
  virtual uint32_t IsTalkbackLinkEngaged() { return fTalkbackLink; }
  // The 144-byte talkback record (TalkbackRecord's layout).
  virtual void CopyTalkbackRecord(TalkbackRecord* record);

  // The stream engine's two counters (first, second) as one count:
  // (first >> 31) + second; 0 without a transport or engine.
  uint32_t ReadCounters();
  // One user more (`add`) or less of the unit's input stream; the engine is
  // told (count << 1) | 1 while there is a user, 0 when the last leaves.
  // Answers the count; it never goes below 0.
  uint32_t ChangeInputUsers(bool add) override;
  // A message for the unit's transport: the id 0xEDECAADA resets the unit
  // (as a register write to that address does, WriteDeviceRegister); any
  // other id completes the transport's pending request of that id.
  static constexpr uint32_t kResetMessageId = 0xEDECAADA;
  void DeviceMessage(uint32_t id, uint32_t value);
  // The engine's timecode position word completed with the bus seconds, as
  // an input stamp is (28 bits); 0 without one. In MIDI-time sync (clock
  // source 5) the bytes the receive stream decoded go to the machine-control
  // collector.
  uint32_t ReadTimecodeWord();
  // The model's meter block: 34 groups of eight 16-byte rows, seven rows
  // more and a word of peak flags.
  struct MeterBlock {
    uint8_t groups[34][8][16];
    uint8_t rows[7][16];
    uint32_t peakFlags;
  };
  static_assert(sizeof(MeterBlock) == 4468, "the meter block's wire size");
  // Copies the block (or, while a hold runs, the held copy) and clears the
  // peak state of what was copied from, so each peak is read once.
  void CopyMeterBlock(MeterBlock* out);
  // Keeps the present block for `milliseconds`: reads meanwhile answer it.
  void HoldMeterBlock(uint32_t milliseconds);
  // One period step of the transport, while the functional device is not
  // being removed: the transport steps, the model refreshes and asks its
  // connection again, and the engine brings its state up to date.
  void RunPeriodStep(uint32_t a, uint32_t b, uint32_t c) override;
  uint32_t GetSecondStateWord() const { return fSecondStateWord; }
  uint32_t GetThirdStateWord() const { return fThirdStateWord; }

  // --- Mixer image and monitor (see DriverMixer.cpp) ---
  // Byte positions inside a mixer image.
  static constexpr uint32_t kMixBytes = 268;
  static constexpr uint32_t kMixes = 16;
  static constexpr uint32_t kMixInputs = 32;
  static constexpr uint32_t kMixOutputByte = 258;
  static constexpr uint32_t kMixInputMask = 260;
  static constexpr uint32_t kMixOwnMask = 264;
  static constexpr uint32_t kMixerFlagsWord = 4288;
  static constexpr uint32_t kPairingWord = 4292;
  static constexpr uint32_t kInputRecords = 4296;
  // Ticks of 1/60 s the host image stays authoritative after a switch.
  static constexpr uint32_t kCommitTicks = 5;
  static constexpr uint32_t kRestoreTicks = 20;

  // Switches the modes: commits a copy of the host image, dimmed for the
  // modes left on, and opens the commit window.
  virtual void ApplyTalkbackListenback(bool talkback, bool listenback);
  // Sends what the image's change masks mark (the models with a mixer).
  virtual void WriteMixerImage(uint8_t* /*image*/) {}
  virtual void AfterMonitorConfig() {}
  // The number of the first output pair in a mix's output byte.
  virtual uint32_t FirstMixOutput() { return 1; }
  // The level, in 128ths, the driver's own output pair keeps.
  virtual uint32_t GetOutputDimGain(uint32_t pair);
  virtual void SetTalkbackOutput(uint32_t pair, uint32_t on);
  virtual void SetListenbackOutput(uint32_t pair, uint32_t on);
  void GetMixerState(uint8_t* out);
  void CommitMixer(uint8_t* image);
  void CopyMixerState(const uint8_t* image);
  void GetMonitorConfig(TalkbackRecord* out) { CopyTalkbackRecord(out); }
  void ApplyTalkbackConfig(const TalkbackRecord* config);
  void SetTalkback(bool on);
  void SetListenback(bool on);
  bool SetTalkbackLink(bool on);
  void SetTalkbackInput(uint32_t input) { fTalkbackInput = input; }
  void SetListenbackInput(uint32_t input) { fListenbackInput = input; }
  void SetTalkbackDimLevel(uint32_t level) { fTalkbackDim = level; }
  void SetListenbackDimLevel(uint32_t level) { fListenbackDim = level; }
  void CopyTalkbackOutputs(const uint32_t* flags);
  void CopyListenbackOutputs(const uint32_t* flags);
  bool IsCommitPending() const { return fCommitPending != 0; }
  const uint8_t* GetHostMixer() const { return fHostMixer; }
  const uint8_t* GetDeviceMixer() const { return fDeviceMixer; }
  // Dims the unit's own channels of an output block in groups of 16
  // frames: every sample s of channel 2p or 2p + 1 becomes
  // ((s without bit 15) >> 7) x gains[p], bit 15 kept. Channels past the
  // 16 pairs and other units' channels are left alone.
  static void DimOutputSamples(int32_t* block, uint32_t firstChannel, uint32_t channels, uint32_t frames,
                               uint32_t totalChannels, const uint32_t* gains);

  // Status words and blocks arrive on the bus's thread while the device is
  // bound on another: the pointer is published whole (release, acquire).
  void SetAudioDevice(AudioDeviceHooks* device) { __atomic_store_n(&fAudioDevice, device, __ATOMIC_RELEASE); }
  AudioDeviceHooks* GetAudioDevice() const { return __atomic_load_n(&fAudioDevice, __ATOMIC_ACQUIRE); }
  TransportProvider* GetProvider() const { return fProvider; }
  ModelFactory* GetFactory() const { return fFactory; }
  const ModelDescriptor* GetDescriptor() const { return fDescriptor; }
  uint32_t GetProductId() const { return fProductId; }
  uint32_t GetBusKind() const { return fBusKind; }
  uint64_t GetDeviceUniqueId();
  uint32_t GetConfigWord() const { return fConfigWord; }
  uint32_t GetFirmwareVersion() const { return fFirmwareVersion; }
  const ClockRoute& GetClockRoute() const { return fClockRoute; }
  bool IsStarted() const { return fStarted != 0; }
  bool IsConnected() const { return fConnected != 0; }
  bool IsBeingRemoved() const override { return fRemovalNotified.load(std::memory_order_acquire); }
  bool IsUSB() const { return fBusKind == kBusUSB; }
  TimecodeEngine* GetTimecodeEngine() const { return fTimecodeEngine; }
  // The functional device's I/O guard (null without one).
  RemoveGate* GetIoGuard() const { return fIoGuard; }

 protected:
  // The completion of the kept configuration requests.
  static NTSTATUS KeepRequest(PDEVICE_OBJECT device, void* context, NTSTATUS status);
  void CollectMidiByte(uint8_t byte);
  static IO_WORKITEM_ROUTINE DeferredWorkRoutine;
  static IO_WORKITEM_ROUTINE BusResetWorkRoutine;
  static KDEFERRED_ROUTINE PollRetryRoutine;
  // Arms the retry timer unless the retries are used up or the model is
  // going away.
  void SchedulePollRetry();
  void CancelPollRetry();

  LONG fWorkQueued = 0;
  uint32_t fProductId;
  uint32_t fReadyWord = 1;
  uint8_t fModeByte = 0;
  uint32_t fTalkbackInput = kNoInput;
  uint32_t fListenbackInput = kNoInput;
  uint32_t fTalkbackDim = kUnityDim;
  uint32_t fListenbackDim = kUnityDim;
  uint32_t fTalkbackOutputs[16] = {};
  uint32_t fListenbackOutputs[16] = {};
  uint8_t fTalkback = 0;
  uint8_t fListenback = 0;
  uint8_t fTalkbackLink = 0;
  uint8_t fHostMixer[kMixerImageBytes] = {};
  uint8_t fDeviceMixer[kMixerImageBytes] = {};
  uint32_t fCommitPending = 0;
  uint32_t fCommitDeadline = 0;
  // Written under the API mutex by the clock setters, read by the deferred
  // poll without it.
  std::atomic<uint32_t> fCurrentRateIndex{1};
  uint32_t fRateMultiplier = 1;
  uint32_t fItem14 = 0;
  uint32_t fVideoSyncValue = 1;
  uint8_t fOpticalInIsOne = 0;
  uint8_t fOpticalOutIsOne = 0;
  uint32_t fBusKind;
  uint32_t fOpticalInputMode = 0;
  uint32_t fOpticalOutputMode = 0;
  uint32_t fPhonesAssign = 0;
  uint32_t fItem21 = 0;
  uint32_t fItem22 = 0;
  const ModelDescriptor* fDescriptor;
  ClockRoute fClockRoute = {0, 1};
  // The route as the audio device chose it, before the applied source took
  // the place of 3 or 6: what the stream engine is started with.
  ClockRoute fRequestedRoute = {0, 1};
  AudioDeviceHooks* fAudioDevice = nullptr;
  uint8_t fThirdOpticalMode = 0;
  uint32_t fRateState = 0;
  uint8_t fPanelClaimed = 0;
  uint32_t fMainsOutsVolumeAssign = 0;
  LONG fAudioRunning = 0;
  uint32_t fTimecodeWord = 0;
  uint32_t fMainConfigWord = 0;
  uint8_t fConnected = 0;
  std::atomic<bool> fRemovalNotified{false};
  uint32_t fConfigWord;
  PDEVICE_OBJECT fDeviceObject;
  uint8_t fStarted = 0;
  uint8_t fTearingDown = 0;
  RemoveGate* fIoGuard;
  ModelFactory* fFactory;
  uint8_t fConfigWritten = 0;
  AsyncRequest* fConfigRequest = nullptr;
  AsyncRequest* fUnMuteRequest = nullptr;
  AsyncRequest* fConfigReadRequest = nullptr;
  uint8_t fMidiBuffer[kMidiCollectorBytes] = {};
  uint32_t fMidiLength = 0;
  uint32_t fFirmwareVersion = 0;
  uint8_t fPedalSeen = 0;
  KEVENT fPedalEvent;
  uint8_t fPedalInitial = 1;
  uint8_t fPedalCurrent = 0;
  LONG fMidiEnableCount = 0;
  TimecodeEngine* fTimecodeEngine = nullptr;
  uint8_t fBootKnown = 0;
  KEVENT fBootEvent;
  uint32_t fBootVersion = 0;
  TransportProvider* fProvider = nullptr;
  PIO_WORKITEM fWorkItem = nullptr;
  LONG fWorkPending = 0;
  uint8_t fBuffersMapped = 0;
  uint8_t fMirrorLevel = kUnityMirrorLevel;
  // The bounded, delayed re-poll of a unit that does not answer.
  KTIMER fPollRetryTimer;
  KDPC fPollRetryDpc;
  uint32_t fPollRetries = 0;
  // Where the unit's channels lie in the shared block (the last StartAudio).
  AudioLayout fLayout = {};
  uint32_t fLayoutBlocks = 0;
  // Status bits the model keeps for GetStatusWord (control register 0xB00).
  uint32_t fStoredStatusBits = 0;
  // The state words beside the rate-state word, and the rate-state word the
  // poll last told the engine.
  uint32_t fSecondStateWord = 1;
  uint32_t fThirdStateWord = 1;
  uint32_t fToldRateState = 0;
  LONG fInputUsers = 0;
  // Filled by the model classes with meters; the peak state is cleared by
  // each read (ClearMeterPeaks).
  MeterBlock fMeterBlock = {};
  MeterBlock fHeldMeterBlock = {};
  uint8_t fMeterHold = 0;
  uint32_t fMeterHoldDeadline = 0;
  virtual void ClearMeterPeaks(MeterBlock* block) { block->peakFlags = 0; }
};
