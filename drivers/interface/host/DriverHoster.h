// The one object of the interface driver that owns what the numbered API
// talks about: the list of attached interfaces (their audio devices), the
// table of registered clients, and the events posted to every client. The
// selector switch turns each numbered operation into one method call here;
// audio devices call back through the host operations.
//
// Locking: every API method holds apiMutex (recursive) for its duration.
// Spin locks guard what runs at dispatch level or without the mutex:
// tickLock (OnStreamTick), sharedBlockLock (the shared buffer block),
// deviceListLock (lookups by id, the list swap) and clientLock (the client
// table, posts to all clients), taken in that order. apiMutex is always
// taken before a spin lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/ClientRecord.h"
#include "drivers/interface/host/EngineSyncBlock.h"
#include "drivers/interface/host/PtrVector.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/WorkerThread.h"
#include "platform/wdm/wdm.h"

class ChildBusClient;
class QuorlaAPIImpl;
class RegistryKey;
class Driver;
class TalkbackConfig;
struct FILE_OBJECT;

// Error codes the host records in a caller's StatusBlock.
enum HostError : uint32_t {
  kErrorNoDevice = 4,
  kErrorWrongOrder = 6,
  kErrorAudioPlaying = 7,
  kErrorBadSampleRate = 10,
  kErrorBadParameter = 11,
  kErrorNoMemory = 13,
  kErrorOperatingSystem = 18,
  kErrorBuffersMapped = 22,
  kErrorUnknownDevice = 27,
  kErrorTimecodeOwned = 29,
  kErrorInputControl = 32,
  kErrorAboveRange = 33,
};

// Events the host posts to every client.
enum HostEvent : uint32_t {
  kEventTransportState = 2,
  kEventDeviceRemoved = 8,
  kEventDeviceAdded = 16,
  kEventSettingsChanged = 32,
  kEventPedal = 64,
  kEventTimecodeFormat = 2048,
  kEventEngineState = 8192,
};

class DriverHoster final : public PoolObject, private WorkerThread::Owner {
 public:
  static constexpr uint32_t kFirstClientId = 0x8000;
  static constexpr uint32_t kMaxClients = 128;
  static constexpr KPRIORITY kWorkerPriority = 16;
  static constexpr LONG kSettleMs = 250;
  // workFlags bits.
  static constexpr LONG kWorkRebuild = 1;
  static constexpr LONG kWorkSettle = 2;
  static constexpr LONG kWorkEngineReset = 4;
  static constexpr LONG kWorkChildMasks = 8;
  // The first device's internal clock.
  static constexpr uint32_t kDefaultClockSource = 0x100;
  static constexpr uint32_t kDefaultBufferMult = 32;
  // Times reported by the stream engines run modulo this.
  static constexpr LONG kTickTimeWrap = 1000000;
  // Ticks of several engines closer than this make one period.
  static constexpr LONG kTickMergeWindow = 800;
  static constexpr uint32_t kDefaultMidiPackets = 16;
  // The settings root and the wave driver's service key.
  static constexpr const char16_t* kSettingsRoot = u"\\REGISTRY\\MACHINE\\SOFTWARE\\ZARN\\Driver\\FireWire\\Audio";
  static constexpr const char16_t* kWaveServiceKey =
      u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\ZFWAWave64";

  // Makes the audio device of an arriving interface; null when its model
  // has no device class or memory is short.
  using AudioDeviceCreator = AudioDevice* (*)(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId,
                                              uint64_t creationValue);

  // Clears the status code and answers the one host, creating it on first
  // use; null (code 13 recorded) when it cannot be created.
  static DriverHoster* Instance(StatusBlock* status);
  // The host if it exists, without creating it.
  static DriverHoster* Existing();
  // At driver unload: forgets the host first, then destroys it.
  static void DestroyInstance();
  // Records `code` and the text "Error %d %s %ld\n" in the StatusBlock.
  static void SetDriverError(StatusBlock* status, uint32_t code, const char* file, long line);
  // The device classes of the interface models; until one is installed no
  // arriving interface gets a device. Answers the creator it replaced.
  static AudioDeviceCreator SetAudioDeviceCreator(AudioDeviceCreator creator);
  // Model codes that have an audio device class.
  static bool ModelHasDeviceClass(uint32_t modelCode);

  DriverHoster();
  ~DriverHoster();
  DriverHoster(const DriverHoster&) = delete;
  DriverHoster& operator=(const DriverHoster&) = delete;

  void SetBusClient(ChildBusClient* client);
  // The registry path of the driver's service key ("EMPTY" until set);
  // false (path unchanged) when memory is short.
  bool SetServiceKeyPath(const char16_t* path);
  const char16_t* ServiceKeyPath() const { return fServiceKeyPath ? fServiceKeyPath : u"EMPTY"; }
  // Copies at most `count` characters of `text` including its terminating
  // zero and always stores a zero in the last of the `count` places;
  // nothing without a buffer, a text or room.
  static void CopyWideString(char16_t* buffer, uint32_t count, const char16_t* text);
  // The system class: true for major version 6 or later. On major version
  // 5, `recentXp` is set for 5.1 with "Service Pack 2" or "Service Pack 3"
  // and for 5.2. The host asks once, at construction, and keeps the answer
  // for the devices.
  static bool IsVistaOrLater(bool* recentXp);
  bool VistaOrLater() const { return fVistaOrLater; }
  bool RecentXp() const { return fRecentXp; }

  // ---- host operations (called by devices and engines) ----
  // A stream engine's period timer (dispatch level); time runs modulo
  // 1000000.
  void OnStreamTick(uint32_t state, uint32_t time);
  void RequestEngineReset(uint32_t reason);
  // An engine reset was asked for and the worker has not finished it.
  bool IsEngineResetOpen();
  // The reasons engines gave for their resets since the host began, one
  // bit per reason below 64 (reason r sets bit r).
  uint64_t EngineResetReasons() const { return __atomic_load_n(&fResetReasons, __ATOMIC_SEQ_CST); }
  void RemoveDevice(AudioDevice* device);
  void PostDeviceEvent(uint64_t deviceId, uint32_t code);
  // A device's front panel chose a rate; answers that rate.
  uint32_t SetSampleRateFromDevice(uint32_t rateIndex, bool apply);
  // True when the selected clock source is still offered; otherwise an
  // engine reset is queued.
  bool CheckClockSource();
  bool HasMixerNotifyClients();

  // ---- device list ----
  // An interface's driver model is ready: find or create its device, bind
  // the model, arm the settle timer, bring it online, post event 16.
  void AddDevice(Driver* driverModel, uint64_t uniqueId, uint32_t modelCode);
  // A functional device is gone: queue a rebuild when a device lost its model.
  void RequestRebuild();
  AudioDevice* FindDevice(uint64_t id);
  uint32_t DeviceCount();
  AudioDevice* DeviceAt(uint32_t position);
  uint32_t CountConnected();
  uint32_t CountStreamable();
  void RecountChannels();
  bool ReconfigureDevices(AudioDevice* const* list, uint32_t count);
  void ReconfigureAndNotify();
  int32_t InputChannelTotal() const { return fInputChannelTotal; }
  int32_t OutputChannelTotal() const { return fOutputChannelTotal; }
  // 5 (wave and MIDI children) when both totals are above 0 and no
  // exclusive client is registered, else 4 (MIDI child only).
  uint32_t ChildMaskFromTotals() const;

  // ---- clients ----
  // A referenced record, dropped when the holder goes.
  class ClientHold {
   public:
    ClientHold() = default;
    explicit ClientHold(ClientRecord* record) : fRecord(record) {}
    ~ClientHold() {
      if (fRecord) fRecord->Dereference();
    }
    ClientHold(ClientHold&& other) noexcept : fRecord(other.fRecord) { other.fRecord = nullptr; }
    ClientHold(const ClientHold&) = delete;
    ClientHold& operator=(const ClientHold&) = delete;
    ClientRecord* operator->() const { return fRecord; }
    explicit operator bool() const { return fRecord != nullptr; }

   private:
    ClientRecord* fRecord = nullptr;
  };
  ClientHold LookupClient(uint32_t id);
  void SetClientSession(uint32_t id, uint64_t session);
  void SetClientFile(uint32_t id, FILE_OBJECT* fileObject);
  void UnregisterSessionClients(uint64_t session);
  void UnregisterFileClients(FILE_OBJECT* fileObject);
  void PostEvent(uint32_t code, uint32_t first, uint32_t second);
  uint32_t ClientCount();

  // ---- numbered operations ----
  uint32_t GetDeviceModel(StatusBlock* status, uint64_t id);
  uint32_t DeviceHasCapability(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t RegisterClient(StatusBlock* status, uint32_t kind, const ClientTarget& target);
  void UnregisterClient(StatusBlock* status, uint32_t id);
  void SetClientBufferTarget(StatusBlock* status, uint32_t id, const ClientTarget& target);
  void SetClientTickTarget(StatusBlock* status, uint32_t id, const ClientTarget& target);
  void GetDeviceIdAtIndex(StatusBlock* status, uint64_t buffer, uint32_t capacity, uint32_t index,
                          KPROCESSOR_MODE mode);
  uint32_t IsDeviceReady(StatusBlock* status, uint64_t id);
  uint32_t DeviceExistsAndReady(StatusBlock* status, uint64_t id);
  uint32_t IsDeviceConnected(StatusBlock* status, uint64_t id);

  // ---- audio start, stop and the buffer period ----
  void StartClientAudio(StatusBlock* status, uint32_t id);
  void StopClientAudio(StatusBlock* status, uint32_t id);
  void MapClientBuffers(StatusBlock* status, uint32_t id);
  void UnmapClientBuffers(StatusBlock* status, uint32_t id);
  uint32_t AreClientBuffersUnmapped(StatusBlock* status);
  uint32_t BeginConfigChange(StatusBlock* status);
  uint32_t IsConfigChangeOpen(StatusBlock* status);
  void EndConfigChange(StatusBlock* status);
  uint32_t IsAudioRunning(StatusBlock* status);
  void StartAudio(StatusBlock* status);
  void StopAudio(StatusBlock* status, uint32_t reason, bool fullStop);
  // After a device setting that changes channels.
  void ApplyConfigChange(StatusBlock* status);
  // The MIDI packets per period from the service key (16 by default, at
  // least 8).
  uint32_t GetMidiCallbackPackets();

  // ---- clock source, sample rate and buffer size ----
  uint32_t GetSampleRateAtIndex(StatusBlock* status, uint32_t index);
  uint32_t SampleRateChangeNeedsRestart(StatusBlock* status, uint32_t rate);
  uint32_t DeviceSupportsSampleRate(StatusBlock* status, uint64_t id, uint32_t rate);
  void SetSampleRate(StatusBlock* status, uint32_t rate);
  uint32_t GetSampleRate(StatusBlock* status);
  uint32_t GetClockMasterValue(StatusBlock* status);
  uint32_t GetClockSourceAtIndex(StatusBlock* status, uint32_t index);
  void GetClockSourceName(StatusBlock* status, uint32_t code, uint64_t buffer, uint32_t capacity,
                          KPROCESSOR_MODE mode);
  uint32_t IsClockSourceAlwaysAvailable(StatusBlock* status, uint32_t code);
  uint32_t IsClockSourceTimecode(StatusBlock* status, uint32_t code);
  uint32_t GetClockSource(StatusBlock* status);
  void SetClockSource(StatusBlock* status, uint32_t code);
  uint32_t GetBufferSizeAtIndex(StatusBlock* status, uint32_t index);
  void SetBufferSize(StatusBlock* status, uint32_t size);
  uint32_t GetBufferSize(StatusBlock* status);
  uint32_t GetInputLatency(StatusBlock* status);
  uint32_t GetOutputLatency(StatusBlock* status);
  void GetClockSourceDeviceId(StatusBlock* status, uint32_t code, uint64_t buffer, uint32_t capacity,
                              KPROCESSOR_MODE mode);
  uint32_t GetDeviceClockSource(StatusBlock* status, uint64_t id);
  void SetDeviceClockSource(StatusBlock* status, uint64_t id, uint32_t code);
  void SelectClockSource(StatusBlock* status);
  void ApplyClock(StatusBlock* status);
  void SetRateMultiplier(StatusBlock* status, uint32_t mult);
  bool IsSupportedSampleRate(uint32_t rate);
  bool IsValidClockSource(uint32_t code);
  // Rewrites a text buffer as "<device name>: <text>" ("[...]" when
  // bracketed); nothing with fewer than two devices.
  void AppendDeviceName(AudioDevice* device, char16_t* buffer, uint32_t capacity, bool bracketed);

  // ---- preferences ----
  void SaveDriverPrefs(StatusBlock* status);
  void LoadPrefs(StatusBlock* status, bool apply);
  bool IsRegistryReady();
  uint32_t GetWaveFlags(StatusBlock* status);
  void SetWaveFlags(StatusBlock* status, uint32_t bits, uint32_t mask);

  // ---- device identity, channels and options ----
  // Caller addresses (`buffer`, `out`) were checked by the caller for the
  // access made; text buffers hold `capacity` characters. Results are
  // copied out byte-wise, so unaligned caller fields are fine.
  static constexpr const char16_t* kDriverVersionText = u"4.0.8.9606";
  void GetDriverVersion(StatusBlock* status, uint64_t buffer, uint32_t capacity);
  void GetDeviceInfoString(StatusBlock* status, uint64_t id, uint32_t kind, uint64_t buffer, uint32_t capacity);
  uint32_t GetDeviceFeatureWord(StatusBlock* status, uint64_t id);
  void RecallHardwarePreset(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t ReadHardwarePresetName(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer,
                                  uint32_t capacity);
  void StoreHardwarePreset(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer, uint32_t capacity);
  uint32_t IsDeviceTransportReady(StatusBlock* status, uint64_t id);
  uint32_t GetDeviceTransportStatus(StatusBlock* status, uint64_t id);
  uint32_t GetDeviceRateState(StatusBlock* status, uint64_t id);
  uint32_t AnyDeviceHasPedal(StatusBlock* status);
  void GetDeviceUniqueId(StatusBlock* status, uint32_t code, uint64_t out);
  uint32_t HasVideoSync(StatusBlock* status, uint64_t id);
  uint32_t GetDeviceFlag(StatusBlock* status, uint64_t id, uint32_t index);
  uint32_t GetEngineState(StatusBlock* status);
  // The channel directory; `input` picks the inputs or the outputs.
  uint32_t GetChannelCount(StatusBlock* status, bool input);
  uint32_t GetChannelCode(StatusBlock* status, bool input, uint32_t index);
  uint32_t GetChannelIndex(StatusBlock* status, bool input, uint32_t code, uint64_t flagOut);
  void GetChannelName(StatusBlock* status, bool input, uint32_t code, uint64_t buffer, uint32_t capacity);
  uint32_t GetChannelKind(StatusBlock* status, bool input, uint32_t code);
  // Operations 52 and 58 (one handler): the u32 device id of the code's device.
  void GetChannelDeviceId(StatusBlock* status, uint64_t buffer, uint32_t capacity, uint32_t code);
  uint32_t GetChannelPairPartner(StatusBlock* status, uint32_t direction, uint32_t code);
  uint32_t GetChannelBank(StatusBlock* status, uint32_t code, uint32_t input);
  uint32_t GetChannelBankIndex(StatusBlock* status, uint32_t code, uint32_t input);
  // Optical modes; `input` picks the source (input) side.
  uint32_t GetOpticalModeName(StatusBlock* status, uint64_t id, uint32_t mode, uint64_t buffer, uint32_t capacity);
  uint32_t GetOpticalMode(StatusBlock* status, uint64_t id, bool input);
  void SetOpticalMode(StatusBlock* status, uint64_t id, bool input, uint32_t mode);
  uint32_t GetBankModeName(StatusBlock* status, uint64_t id, uint32_t bank, uint8_t direction, uint64_t buffer,
                           uint32_t capacity, uint32_t index);
  uint32_t GetBankMode(StatusBlock* status, uint64_t id, uint32_t bank, uint8_t direction);
  void SetBankMode(StatusBlock* status, uint64_t id, uint32_t bank, uint8_t direction, uint32_t mode);
  uint32_t GetNthOptionName(StatusBlock* status, uint64_t id, uint32_t option, uint64_t buffer, uint32_t capacity);
  uint32_t GetNthOptionChoiceName(StatusBlock* status, uint64_t id, uint32_t option, uint32_t choice,
                                  uint64_t buffer, uint32_t capacity);
  uint32_t GetNthOption(StatusBlock* status, uint64_t id, uint32_t option);
  void SetNthOption(StatusBlock* status, uint64_t id, uint32_t option, uint32_t choice);
  uint32_t GetReturnAssignName(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer, uint32_t capacity);
  uint32_t GetReturnAssign(StatusBlock* status, uint64_t id);
  uint32_t GetPhonesAssignName(StatusBlock* status, uint64_t id, uint32_t index, uint64_t buffer, uint32_t capacity);
  uint32_t GetPhonesAssign(StatusBlock* status, uint64_t id);
  void SetPhonesAssign(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t GetMainsOutsVolumeAssign(StatusBlock* status, uint64_t id);
  void SetMainsOutsVolumeAssign(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t GetSRCMode(StatusBlock* status, uint64_t id, uint32_t index);
  uint32_t GetSRCModeName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity, uint32_t index);
  void SetSRCMode(StatusBlock* status, uint64_t id, uint32_t index, uint32_t mode);
  uint32_t GetAddAudioDelay(StatusBlock* status, uint64_t id);
  uint32_t GetAddAudioDelayName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity,
                                uint32_t index);
  void SetAddAudioDelay(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t GetPMeters(StatusBlock* status, uint64_t id);
  uint32_t GetPMetersName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity, uint32_t index);
  void SetPMeters(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t GetMainConfigWord(StatusBlock* status, uint64_t id);
  void SetMainConfigWord(StatusBlock* status, uint64_t id, uint32_t word);
  uint32_t GetDeviceParameter(StatusBlock* status, uint64_t id, uint32_t index);
  uint32_t GetWordOut(StatusBlock* status, uint64_t id);
  uint32_t GetWordOutName(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity, uint32_t index);
  void SetWordOut(StatusBlock* status, uint64_t id, uint32_t value);
  void SetSyncAudioToVideo(StatusBlock* status, uint64_t id, uint32_t value);
  uint32_t GetSyncAudioToVideo(StatusBlock* status, uint64_t id);
  uint32_t GetGenericItem(StatusBlock* status, uint64_t id, uint32_t item);
  uint32_t GetGenericItemName(StatusBlock* status, uint64_t id, uint32_t item, uint32_t index, uint64_t buffer,
                              uint32_t capacity, uint64_t resultOut);
  uint32_t SetGenericItem(StatusBlock* status, uint64_t id, uint32_t item, uint32_t value);

  // ---- timecode, transport and foot pedal ----
  uint32_t GetPedalEnabled(StatusBlock* status);
  void SetPedalEnabled(StatusBlock* status, uint32_t on);
  void SetPedalKey(StatusBlock* status, uint32_t up, uint32_t scanCode, uint32_t modifier);
  void GetPedalKey(StatusBlock* status, uint32_t up, uint64_t scanCodeOut, uint64_t modifierOut);
  uint32_t GetTimecodeTransportState(StatusBlock* status);
  void SetSMPTEOwner(StatusBlock* status, uint32_t client, uint32_t claim);
  uint32_t GetSMPTEOwner(StatusBlock* status, uint64_t buffer, uint32_t capacity);
  void SetSMPTEFormat(StatusBlock* status, uint32_t client, uint32_t frameRate, uint32_t frameFormat);
  // The reader's format may change them in the period: read whole.
  uint32_t GetSMPTEFrameRate(StatusBlock*) { return __atomic_load_n(&fTimecode.frameRate, __ATOMIC_SEQ_CST); }
  uint32_t GetSMPTEFrameFormat(StatusBlock*) { return __atomic_load_n(&fTimecode.frameFormat, __ATOMIC_SEQ_CST); }
  void SetSMPTEFreewheel(StatusBlock* status, uint32_t addressMsec, uint32_t clockMsec);
  uint32_t GetSMPTEFreewheelAddress(StatusBlock*) { return fTimecode.freewheelAddressMsec; }
  uint32_t GetSMPTEFreewheelClock(StatusBlock*) { return fTimecode.freewheelClockMsec; }
  uint32_t GetSMPTESourceAtIndex(StatusBlock* status, uint32_t index);
  void GetSMPTESourceName(StatusBlock* status, uint32_t code, uint64_t buffer, uint32_t capacity);
  void SetSMPTESource(StatusBlock* status, uint32_t code) { (void)status, ApplySMPTESource(code); }
  uint32_t GetSMPTESource(StatusBlock*) { return fTimecode.source; }
  void SetSMPTEGenerationMode(StatusBlock* status, uint32_t mode);
  uint32_t GetSMPTEGenerationMode(StatusBlock*) { return fTimecode.generationMode; }
  void StartSMPTEGenerator(StatusBlock* status, uint32_t high, uint32_t low);
  void StopSMPTEGenerator(StatusBlock* status);
  uint32_t IsSMPTEReaderLocked(StatusBlock* status);
  uint32_t GetSMPTEReaderTime(StatusBlock* status);
  uint32_t GetSMPTEDestAtIndex(StatusBlock* status, uint32_t index);
  void GetSMPTEDestName(StatusBlock* status, uint32_t code, uint64_t resultOut, uint64_t buffer, uint32_t capacity);
  void SetSMPTEDestination(StatusBlock* status, uint32_t code) { (void)status, ApplySMPTEDestination(code); }
  uint32_t GetSMPTEDestination(StatusBlock*) { return fTimecode.destination; }
  void SetSMPTEOutputLevel(StatusBlock* status, uint32_t level);
  uint32_t GetSMPTEOutputLevel(StatusBlock*) { return fTimecode.outputLevel; }
  // From the devices.
  void OnPedal(bool down);
  void OnMachineControlMessage(const uint8_t* bytes, uint32_t length);
  void ApplySMPTESource(uint32_t code);
  void ApplySMPTEDestination(uint32_t code);
  // From the period (dispatch level) and the machine-control messages.
  void SetTransportState(uint32_t state);
  void SetFormatFromReader(uint32_t format);
  void PushTimecodeSettings(AudioDevice* device);
  uint32_t TransportState() const { return fTransportState; }
  bool DeferredPlay() const { return fDeferredPlay; }
  // The period's timecode steps (dispatch level, deviceListLock held): the
  // clock device's reader gives the transport state and its frame format,
  // and every timecode device gets the period's positions.
  void RunTimecodePeriod(uint64_t position);
  uint32_t SmpteOwner() const { return fSmpteOwnerClient; }

  // ---- monitoring, talkback, front panel, MIDI port and registers ----
  void SetMonitorTakeover(StatusBlock* status, uint32_t client, uint32_t on);
  uint32_t GetMonitorTakeover(StatusBlock*) { return fMonitorTakeover ? 1 : 0; }
  uint32_t CanMonitorInput(StatusBlock* status, uint32_t code);
  void SetMonitorInput(StatusBlock* status, uint64_t id, uint32_t left, uint32_t right, uint32_t on);
  void GetMonitorInput(StatusBlock* status, uint64_t id, uint64_t leftOut, uint64_t rightOut, uint64_t flagOut);
  void GetDefaultMonitorInput(StatusBlock* status, uint64_t id, uint64_t leftOut, uint64_t rightOut);
  // Operations 137 to 157: `op` is the selector, `a` and `b` its arguments.
  uint32_t TalkbackOperation(StatusBlock* status, uint32_t op, uint64_t id, uint32_t a, uint32_t b);
  void GetMonitorConfig(StatusBlock* status, uint64_t id, uint64_t out);
  void ApplyTalkbackConfig(StatusBlock* status, uint64_t id);
  void EnableMidiPort(StatusBlock* status, uint64_t id, uint32_t on);
  void SetMidiReceiver(StatusBlock* status, uint32_t client, const ClientTarget& target);
  // `bytes` holds `count` bytes the caller may read.
  uint32_t SendMidiBytes(StatusBlock* status, uint64_t id, uint64_t bytes, uint32_t count);
  void SetPanelOwner(StatusBlock* status, uint32_t client, uint32_t on);
  void RefreshPanels(StatusBlock* status);
  void SendPanelEvent(StatusBlock* status, uint32_t code, uint32_t value, uint32_t third, uint32_t fourth);
  // Only the registers of the units' register map can be reached (11
  // otherwise): a client must not program arbitrary device memory.
  static bool IsClientRegister(uint32_t offset);
  uint32_t ReadDeviceRegister(StatusBlock* status, uint64_t id, uint32_t offset);
  void WriteDeviceRegister(StatusBlock* status, uint64_t id, uint32_t offset, uint32_t value);
  // Bytes received from a device's MIDI port (stream engines, dispatch level).
  void PostMidiBytes(uint32_t source, const uint8_t* bytes, uint32_t length);
  uint32_t PanelOwner() const { return fPanelOwnerClient; }
  uint32_t MidiReceiver() const { return fMidiReceiverClient; }

  // ---- mixer API ----
  void SetMixerNotify(StatusBlock* status, uint32_t client, uint32_t on);
  // Operations 85 to 98, 158 and 170 to 173, 208 on the device's mixer: `op`
  // is the selector, a, b, c its arguments after the device id.
  void MixerOperation(StatusBlock* status, uint32_t op, uint64_t id, uint32_t a, uint32_t b, uint32_t c);
  void GetMixerState(StatusBlock* status, uint64_t id, uint64_t out);
  void GetMixerMeters(StatusBlock* status, uint64_t id, uint64_t request, uint64_t result);
  uint32_t GetMixerMessageMaxSize(StatusBlock* status, uint64_t id);
  void ReadMixerMessage(StatusBlock* status, uint64_t id, uint64_t out);
  void SendMixerMessage(StatusBlock* status, uint64_t id, uint64_t in);
  void PeekMixerMessage(StatusBlock* status, uint64_t id, uint64_t request, uint64_t result);
  void ReadMeterBlock(StatusBlock* status, uint64_t id, uint64_t out);

  int32_t TickClients() const { return fTickClients; }
  int32_t RunningClients() const { return fRunningClients; }
  // The clients' open changes, read between operations: the change an
  // operation opens for itself (the settings load after an arrival, a rate
  // change) has ended by then.
  int32_t ConfigChangeDepth();
  bool AudioRunning() const { return fAudioRunning; }
  bool BufferService() const { return fBufferService; }
  uint32_t SampleRateMult() const { return fSampleRateMult; }
  bool NominalRateIs48k() const { return fNominalRateIs48k; }
  uint32_t EffectiveClockSource() const { return fEffectiveClockSource; }
  uint32_t EngineState() const { return static_cast<uint32_t>(fEngineState); }
  EngineSyncBlock& SyncBlock() { return fSyncBlock; }
  // The shared block's geometry (0 without a block).
  uint32_t SharedBlockBytes() const { return fSharedBlock ? fBlockBytes : 0; }
  uint32_t SharedHalfWords() const { return fHalfWords; }
  uint32_t BufferHalf() const { return fBufferHalf; }
  const int32_t* SharedBlock() const { return fSharedBlock; }
  // Settings kept with the preferences (their operations arrive later).
  struct PedalSettings {
    bool enabled = false;
    uint32_t downScanCode = 0, downModifier = 0, upScanCode = 0, upModifier = 0;
  };
  struct TimecodeSettings {
    uint32_t frameRate = 3, frameFormat = 3, lastRateFor30FrameFormat = 3;
    uint32_t freewheelAddressMsec = 0, freewheelClockMsec = 0, generationMode = 0;
    uint32_t source = 0, outputLevel = 0, destination = 0;
  };
  const PedalSettings& Pedal() const { return fPedal; }
  const TimecodeSettings& Timecode() const { return fTimecode; }
  // The mutex the numbered API runs under: a model's own threads take it
  // before they re-enter the operations the API calls.
  PKMUTEX ApiMutex() { return &fApiMutex; }
  int32_t MappedClients() const { return fMappedClients; }
  bool ExclusiveClient() const { return fExclusiveClient; }

 private:
  class ApiLock;
  // Holds deviceListLock, or nothing when this thread holds it already: the
  // period holds the list while the devices' receive paths it runs may hand
  // a machine-control message or a device event back to the host.
  class DeviceListHold {
   public:
    explicit DeviceListHold(DriverHoster* host);
    ~DeviceListHold();
    DeviceListHold(const DeviceListHold&) = delete;
    DeviceListHold& operator=(const DeviceListHold&) = delete;

   private:
    DriverHoster* fHost;
    KIRQL fIrql = 0;
    bool fNested = false;
  };
  // Under deviceListLock: the transport state and the reader's format,
  // stored, handed to the timecode devices and posted.
  // `clockCode` is the effective clock source the caller acted on (read
  // once: a client may change it meanwhile).
  void ApplyTransportState(uint32_t state, uint32_t clockCode);
  void ApplyFormatFromReader(uint32_t format);

  void DoWork() override;
  // Clock source codes of the source list, in order; answers the count
  // (at most `max` are stored).
  uint32_t BuildSourceList(uint32_t* codes, uint32_t max);
  AudioDevice* DeviceOfClockCode(uint32_t code);
  bool DevicesChanged(AudioDevice* const* list, uint32_t count);
  // The allowed buffer sizes at multiplier 1; answers the count.
  uint32_t BufferTable(const uint32_t** table);
  bool IsAllowedBufferSize(uint32_t size, uint32_t mult);
  uint32_t RateIndex() const;
  void SetEngineState(uint32_t state);
  void SetBufferServiceAll(bool on);
  void SetStreamingEnabled(StatusBlock* status, bool on);
  void AllocateSharedBuffers(StatusBlock* status);
  void FreeSharedBuffers();
  void OnBufferPeriod(uint32_t time);
  void ClosePendingStop();
  void LoadDevicePrefs(StatusBlock* status, RegistryKey& devicesKey, AudioDevice* device, bool apply);
  // Waits on the machine clock (passive level).
  static void DelayMs(LONG ms);
  void RunWorker();
  void RebuildDeviceLists();
  void OnSettleTimer();
  void EngineReset();
  static void SettleDpc(PKDPC dpc, PVOID context, PVOID, PVOID);

  AudioDevice* CreateAudioDevice(uint32_t modelCode, uint64_t uniqueId);
  AudioDevice* FindOrCreateDevice(uint32_t modelCode, uint64_t uniqueId);
  bool SetDeviceList(PtrVector<AudioDevice>& newList);
  void NumberDeviceNames(uint32_t modelCode);
  bool UpdateDeviceOnline(AudioDevice* device);
  bool TargetOnline(AudioDevice* device);
  void RecreateChildren();
  // The children the bus is to have. A change removes or adds children,
  // whose drivers call back into the host (a removed MIDI child closes its
  // kernel session, which waits for its calls, while a starting one
  // registers its client): it is queued here and given to the bus once
  // the API mutex is released (ApiHold), in the order it was asked.
  void GiveChildMask(uint32_t mask);
  void ApplyChildMasks();
  // The queued masks given on this thread, or on the worker when this
  // thread is inside a child driver's own call (its child may be one the
  // masks take away).
  void ApplyChildMasksHere();
  friend class ApiHold;
  // Removes the record with this id from the table and closes it.
  void UnregisterClientRecord(uint32_t id);
  // Under clientLock: the first client id owned by `session` or `file`, 0 when none.
  uint32_t FirstOwnedClient(uint64_t session, FILE_OBJECT* file);

  ChildBusClient* Bus();
  // Under apiMutex: the device with that id, or null with `unknownError`
  // recorded.
  AudioDevice* DeviceOrError(StatusBlock* status, uint64_t id, uint32_t unknownError, long line);
  // Under apiMutex: `call(device)` for the device with that id (and a
  // driver model when `needsModel`); 0 without one, `unknownError` recorded
  // for an unknown id. The text form hands the call a kernel text buffer
  // that is copied to the caller's afterwards.
  template <typename Call>
  uint32_t WithDevice(StatusBlock* status, uint64_t id, uint32_t unknownError, bool needsModel, Call call);
  template <typename Call>
  uint32_t WithDeviceText(StatusBlock* status, uint64_t id, uint64_t buffer, uint32_t capacity, Call call);
  // The device at a code's list position (bits 8-15), or null.
  AudioDevice* DeviceOfCode(uint32_t code);
  QuorlaAPIImpl* MixerOrError(StatusBlock* status, uint64_t id, uint32_t unknownError, long line);
  TalkbackConfig* TalkbackOrError(StatusBlock* status, uint64_t id, uint32_t error, long line);

  // roles
  uint32_t fMidiReceiverClient = 0;
  ClientTarget fMidiReceiverTarget{};
  uint32_t fPanelOwnerClient = 0;
  uint32_t fMixerNotifyClients[kMaxClients] = {};
  uint32_t fMixerNotifyCount = 0;
  uint32_t fSmpteOwnerClient = 0xFFFFFFFF;
  bool fMonitorTakeover = false;
  uint32_t fMonitorTakeoverClient = 0;

  volatile LONG fEngineState = 1;
  KSPIN_LOCK fTickLock = 0;
  KMUTEX fApiMutex;
  PtrVector<AudioDevice> fDevices;
  KSPIN_LOCK fDeviceListLock = 0;
  std::atomic<PKTHREAD> fDeviceListOwner{nullptr};
  uint32_t fBufferMult = kDefaultBufferMult;
  uint32_t fSelectedClockSource = kDefaultClockSource;
  // Read by the period path without the API mutex its writers hold.
  std::atomic<uint32_t> fEffectiveClockSource{kDefaultClockSource};
  uint32_t fPreviousClockSource = kDefaultClockSource;
  bool fNominalRateIs48k = false;
  uint32_t fSampleRateMult = 1;
  uint32_t fAppliedRateMult = 1;
  uint8_t fStreamSwitch = 1;
  PedalSettings fPedal;
  TimecodeSettings fTimecode;
  // Changed in the period and by machine-control messages (under
  // deviceListLock), read by the API without it.
  std::atomic<uint32_t> fTransportState{0};
  std::atomic<bool> fDeferredPlay{false};
  int32_t fInputChannelTotal = 0;
  int32_t fOutputChannelTotal = 0;

  uint32_t fFreeClientIds[kMaxClients] = {};
  uint32_t fFreeClientCount = 0;
  PtrVector<ClientRecord> fClients;
  KSPIN_LOCK fClientLock = 0;
  int32_t fRunningClients = 0;
  int32_t fMappedClients = 0;
  int32_t fConfigChangeDepth = 0;
  volatile LONG fPendingStopPeriods = 0;
  KEVENT fPeriodsDone;
  bool fAudioRunning = false;
  // Both read by the period path without the API mutex.
  std::atomic<bool> fBufferService{false};
  std::atomic<int32_t> fTickClients{0};
  bool fExclusiveClient = false;
  bool fLoadingPrefs = false;
  bool fClockRestartActive = false;

  // The shared audio buffer block: two halves of bufferMult rows.
  KSPIN_LOCK fSharedBlockLock = 0;
  int32_t* fSharedBlock = nullptr;
  uint32_t fBufferHalf = 0;
  uint32_t fRowWords = 0;
  uint32_t fHalfWords = 0;
  uint32_t fBlockBytes = 0;
  EngineSyncBlock fSyncBlock{};

  uint64_t fDeviceCreationValue = 0;
  KSPIN_LOCK fEngineResetLock = 0;
  ChildBusClient* volatile fBusClient = nullptr;
  LONG fResetRequested = 0;
  LONG fResetRepeat = 0;
  volatile uint64_t fResetReasons = 0;
  volatile LONG fRebuildRequested = 0;
  KSPIN_LOCK fRemovalLock = 0;
  int32_t fRemovalsInProgress = 0;
  bool fResetDeferred = false;

  char16_t* fServiceKeyPath = nullptr;
  bool fVistaOrLater = false;
  bool fRecentXp = false;
  WorkerThread* fWorker = nullptr;
  volatile LONG fWorkFlags = 0;
  KTIMER fSettleTimer;
  KDPC fSettleDpc;
  // Child masks asked under the API mutex and not yet given to the bus.
  static constexpr uint32_t kMaxPendingMasks = 8;
  KSPIN_LOCK fChildMaskLock = 0;
  uint32_t fPendingMasks[kMaxPendingMasks] = {};
  uint32_t fPendingMaskCount = 0;
  // The API mutex's holds on its owner's thread (ApiHold).
  std::atomic<int32_t> fApiDepth{0};
  // Set while one thread gives the queued masks to the bus.
  std::atomic<bool> fApplyingMasks{false};
};

// Holds the host's API mutex; the outermost hold, once it has released the
// mutex, gives the child masks asked meanwhile to the bus.
class ApiHold {
 public:
  explicit ApiHold(DriverHoster* host) : fHost(host) {
    KeWaitForSingleObject(&fHost->fApiMutex, Executive, KernelMode, FALSE, nullptr);
    fHost->fApiDepth.fetch_add(1, std::memory_order_relaxed);
  }
  ~ApiHold() {
    const bool outermost = fHost->fApiDepth.fetch_sub(1, std::memory_order_relaxed) == 1;
    KeReleaseMutex(&fHost->fApiMutex, FALSE);
    if (outermost) fHost->ApplyChildMasksHere();
  }
  ApiHold(const ApiHold&) = delete;
  ApiHold& operator=(const ApiHold&) = delete;

 private:
  DriverHoster* fHost;
};
