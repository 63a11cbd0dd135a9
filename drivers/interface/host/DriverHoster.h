// The one object of the interface driver that owns what the numbered API
// talks about: the list of attached interfaces (their audio devices), the
// table of registered clients, and the events posted to every client. The
// selector switch turns each numbered operation into one method call here;
// audio devices call back through the host operations.
//
// Locking: every API method holds apiMutex (recursive) for its duration.
// Spin locks guard what runs at dispatch level or without the mutex:
// deviceListLock (lookups by id, the list swap) and clientLock (the client
// table, posts to all clients). apiMutex is always taken before a spin lock.
#pragma once

#include <cstdint>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/ClientRecord.h"
#include "drivers/interface/host/PtrVector.h"
#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/WorkerThread.h"
#include "platform/wdm/wdm.h"

class BusClient;
class Driver;
struct FILE_OBJECT;

// Error codes the host records in a caller's StatusBlock.
enum HostError : uint32_t {
  kErrorNoDevice = 4,
  kErrorWrongOrder = 6,
  kErrorBadParameter = 11,
  kErrorNoMemory = 13,
  kErrorBuffersMapped = 22,
  kErrorUnknownDevice = 27,
};

// Events the host posts to every client.
enum HostEvent : uint32_t {
  kEventDeviceRemoved = 8,
  kEventDeviceAdded = 16,
  kEventSettingsChanged = 32,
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
  // arriving interface gets a device.
  static void SetAudioDeviceCreator(AudioDeviceCreator creator);
  // Model codes that have an audio device class.
  static bool ModelHasDeviceClass(uint32_t modelCode);

  DriverHoster();
  ~DriverHoster();
  DriverHoster(const DriverHoster&) = delete;
  DriverHoster& operator=(const DriverHoster&) = delete;

  void SetBusClient(BusClient* client);
  // The registry path of the driver's service key ("EMPTY" until set);
  // false (path unchanged) when memory is short.
  bool SetServiceKeyPath(const char16_t* path);
  const char16_t* ServiceKeyPath() const { return fServiceKeyPath ? fServiceKeyPath : u"EMPTY"; }
  // Copies at most `count` characters of `text` including its terminating
  // zero and always stores a zero in the last of the `count` places;
  // nothing without a buffer, a text or room.
  static void CopyWideString(char16_t* buffer, uint32_t count, const char16_t* text);

  // ---- host operations (called by devices and engines) ----
  void RequestEngineReset(uint32_t reason);
  void RemoveDevice(AudioDevice* device);
  void PostDeviceEvent(uint64_t deviceId, uint32_t code);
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

  int32_t TickClients() const { return fTickClients; }
  int32_t MappedClients() const { return fMappedClients; }
  bool ExclusiveClient() const { return fExclusiveClient; }

 private:
  class ApiLock;

  void DoWork() override;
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
  void GiveChildMask(uint32_t mask);
  // Removes the record with this id from the table and closes it.
  void UnregisterClientRecord(uint32_t id);
  // Under clientLock: the first client id owned by `session` or `file`, 0 when none.
  uint32_t FirstOwnedClient(uint64_t session, FILE_OBJECT* file);

  BusClient* Bus();

  // roles
  uint32_t fMidiReceiverClient = 0;
  uint32_t fPanelOwnerClient = 0;
  uint32_t fMixerNotifyClients[kMaxClients] = {};
  uint32_t fMixerNotifyCount = 0;
  uint32_t fSmpteOwnerClient = 0xFFFFFFFF;
  bool fMonitorTakeover = false;
  uint32_t fMonitorTakeoverClient = 0;

  KMUTEX fApiMutex;
  PtrVector<AudioDevice> fDevices;
  KSPIN_LOCK fDeviceListLock = 0;
  uint32_t fSampleRateMult = 1;
  int32_t fInputChannelTotal = 0;
  int32_t fOutputChannelTotal = 0;

  uint32_t fFreeClientIds[kMaxClients] = {};
  uint32_t fFreeClientCount = 0;
  PtrVector<ClientRecord> fClients;
  KSPIN_LOCK fClientLock = 0;
  int32_t fMappedClients = 0;
  int32_t fTickClients = 0;
  bool fExclusiveClient = false;

  uint64_t fDeviceCreationValue = 0;
  KSPIN_LOCK fEngineResetLock = 0;
  BusClient* volatile fBusClient = nullptr;
  LONG fResetRequested = 0;
  LONG fResetRepeat = 0;
  volatile LONG fRebuildRequested = 0;
  KSPIN_LOCK fRemovalLock = 0;
  int32_t fRemovalsInProgress = 0;
  bool fResetDeferred = false;

  char16_t* fServiceKeyPath = nullptr;
  WorkerThread* fWorker = nullptr;
  volatile LONG fWorkFlags = 0;
  KTIMER fSettleTimer;
  KDPC fSettleDpc;
};
