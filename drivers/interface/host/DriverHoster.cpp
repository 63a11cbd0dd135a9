#include "drivers/interface/host/DriverHoster.h"

#include <cstdio>
#include <cstring>

#include "drivers/interface/host/BusClient.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/shell/MdlHelpers.h"

namespace {

DriverHoster* volatile gHoster = nullptr;
DriverHoster::AudioDeviceCreator volatile gCreator = nullptr;

}  // namespace

DriverHoster* DriverHoster::Instance(StatusBlock* status) {
  if (status) status->code = 0;
  DriverHoster* host = __atomic_load_n(&gHoster, __ATOMIC_SEQ_CST);
  if (host) return host;
  auto* created = new (std::nothrow) DriverHoster();
  if (created && !created->fWorker) {
    delete created;
    created = nullptr;
  }
  if (!created) {
    SetDriverError(status, kErrorNoMemory, "DriverHoster", 191);
    return nullptr;
  }
  // Two first callers at once: one object wins, the other is undone.
  DriverHoster* expected = nullptr;
  if (!__atomic_compare_exchange_n(&gHoster, &expected, created, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    delete created;
    return expected;
  }
  return created;
}

DriverHoster* DriverHoster::Existing() { return __atomic_load_n(&gHoster, __ATOMIC_SEQ_CST); }

void DriverHoster::DestroyInstance() {
  DriverHoster* host = __atomic_exchange_n(&gHoster, static_cast<DriverHoster*>(nullptr), __ATOMIC_SEQ_CST);
  delete host;
}

void DriverHoster::SetDriverError(StatusBlock* status, uint32_t code, const char* file, long line) {
  if (!status) return;
  status->code = code;
  // The source name is copied as text, never used as a format; the text is
  // cut to the field and always terminated.
  std::snprintf(status->text, sizeof(status->text), "Error %d %s %ld\n", static_cast<int>(code),
                file ? file : "", line);
}

DriverHoster::AudioDeviceCreator DriverHoster::SetAudioDeviceCreator(AudioDeviceCreator creator) {
  return __atomic_exchange_n(&gCreator, creator, __ATOMIC_SEQ_CST);
}

bool DriverHoster::ModelHasDeviceClass(uint32_t modelCode) {
  return modelCode <= 24 && modelCode != 17 && modelCode != 19 && modelCode != 23;
}

AudioDevice* DriverHoster::CreateAudioDevice(uint32_t modelCode, uint64_t uniqueId) {
  if (!ModelHasDeviceClass(modelCode)) return nullptr;
  AudioDeviceCreator creator = __atomic_load_n(&gCreator, __ATOMIC_SEQ_CST);
  return creator ? creator(*this, modelCode, uniqueId, fDeviceCreationValue) : nullptr;
}

DriverHoster::DeviceListHold::DeviceListHold(DriverHoster* host) : fHost(host) {
  PKTHREAD self = KeGetCurrentThread();
  if (fHost->fDeviceListOwner.load(std::memory_order_acquire) == self) {
    fNested = true;
    return;
  }
  KeAcquireSpinLock(&fHost->fDeviceListLock, &fIrql);
  fHost->fDeviceListOwner.store(self, std::memory_order_release);
}

DriverHoster::DeviceListHold::~DeviceListHold() {
  if (fNested) return;
  fHost->fDeviceListOwner.store(nullptr, std::memory_order_release);
  KeReleaseSpinLock(&fHost->fDeviceListLock, fIrql);
}

DriverHoster::DriverHoster() {
  fWorker = new (std::nothrow) WorkerThread(this, kWorkerPriority);
  if (fWorker && !fWorker->HasThread()) {
    delete fWorker;
    fWorker = nullptr;
  }
  for (uint32_t i = 0; i < kMaxClients; ++i) fFreeClientIds[i] = kFirstClientId + i;
  fFreeClientCount = kMaxClients;
  KeInitializeMutex(&fApiMutex, 0);
  KeInitializeEvent(&fPeriodsDone, NotificationEvent, FALSE);
  KeInitializeSpinLock(&fTickLock);
  KeInitializeSpinLock(&fSharedBlockLock);
  KeInitializeTimer(&fSettleTimer);
  KeInitializeDpc(&fSettleDpc, SettleDpc, this);
  KeInitializeSpinLock(&fDeviceListLock);
  KeInitializeSpinLock(&fClientLock);
  KeInitializeSpinLock(&fEngineResetLock);
  KeInitializeSpinLock(&fRemovalLock);
  KeInitializeSpinLock(&fChildMaskLock);
  fVistaOrLater = IsVistaOrLater(&fRecentXp);
}

DriverHoster::~DriverHoster() {
  KeCancelTimer(&fSettleTimer);
  KeRemoveQueueDpc(&fSettleDpc);
  KeFlushQueuedDpcs();
  // The worker goes first: it takes apiMutex and walks the lists.
  delete fWorker;
  fWorker = nullptr;
  {
    ApiHold api(this);
    fMappedClients = 0;
    SetBufferServiceAll(false);
    if (fRunningClients > 0) {
      StatusBlock local{};
      StopAudio(&local, 1, true);
    }
    FreeSharedBuffers();
    for (;;) {
      ClientRecord* record = nullptr;
      {
        SpinHold lock(&fClientLock);
        if (!fClients.Empty()) {
          record = fClients.At(0);
          fClients.RemoveAt(0);
        }
      }
      if (!record) break;
      if (record->mapping) {
        if (record->mappedAddress)
          MmUnmapLockedPages(reinterpret_cast<void*>(static_cast<uintptr_t>(record->mappedAddress)), record->mapping);
        FreeNonPagedMdl(record->mapping);
      }
      if (record->busCounted) {
        if (ChildBusClient* bus = Bus()) bus->ReleaseReference();
      }
      record->CloseAndWait();
      delete record;
    }
    PtrVector<AudioDevice> gone;
    {
      DeviceListHold lock(this);
      gone.Swap(fDevices);
    }
    for (uint32_t i = gone.Size(); i > 0; --i) delete gone.At(i - 1);
    fFreeClientCount = 0;
  }
  DriverPool::Free(fServiceKeyPath);
  fServiceKeyPath = nullptr;
}

bool DriverHoster::SetServiceKeyPath(const char16_t* path) {
  if (!path) return false;
  size_t n = 0;
  while (path[n]) ++n;
  auto* copy = static_cast<char16_t*>(DriverPool::Allocate((n + 1) * sizeof(char16_t)));
  if (!copy) return false;
  std::memcpy(copy, path, (n + 1) * sizeof(char16_t));
  ApiHold api(this);
  DriverPool::Free(fServiceKeyPath);
  fServiceKeyPath = copy;
  return true;
}

void DriverHoster::CopyWideString(char16_t* buffer, uint32_t count, const char16_t* text) {
  if (!buffer || !text || count == 0) return;
  uint32_t i = 0;
  for (; i < count && text[i]; ++i) buffer[i] = text[i];
  if (i < count) buffer[i] = 0;
  buffer[count - 1] = 0;
}

void DriverHoster::SetBusClient(ChildBusClient* client) {
  __atomic_store_n(&fBusClient, client, __ATOMIC_SEQ_CST);
}

ChildBusClient* DriverHoster::Bus() { return __atomic_load_n(&fBusClient, __ATOMIC_SEQ_CST); }

// ---- worker ----

void DriverHoster::DoWork() { RunWorker(); }

void DriverHoster::RunWorker() {
  LONG flags = InterlockedExchange(&fWorkFlags, 0);
  while (flags != 0) {
    if (flags & kWorkRebuild) {
      ApiHold api(this);
      RebuildDeviceLists();
      InterlockedExchange(&fRebuildRequested, 0);
    }
    if (flags & kWorkSettle) OnSettleTimer();
    if (flags & kWorkEngineReset) EngineReset();
    if (flags & kWorkChildMasks) ApplyChildMasks();
    flags = InterlockedExchange(&fWorkFlags, 0);
  }
}

void DriverHoster::SettleDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* host = static_cast<DriverHoster*>(context);
  (void)InterlockedOr(&host->fWorkFlags, kWorkSettle);
  if (host->fWorker) host->fWorker->Wake();
}

void DriverHoster::OnSettleTimer() {
  // The arrivals have settled: the preferences are loaded, applied and
  // saved again, and clients read the settings anew.
  if (!IsRegistryReady()) {
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(kSettleMs) * -10000;
    KeSetTimer(&fSettleTimer, due, &fSettleDpc);
    return;
  }
  ApiHold api(this);
  StatusBlock status{};
  const uint32_t opened = BeginConfigChange(&status);
  if (status.code != 0) return;
  fLoadingPrefs = true;
  LoadPrefs(&status, true);
  fLoadingPrefs = false;
  if (opened) EndConfigChange(&status);
  if (status.code != 0) return;
  SaveDriverPrefs(&status);
  PostEvent(kEventSettingsChanged, 0, 0);
}

void DriverHoster::RequestEngineReset(uint32_t reason) {
  if (reason < 64) __atomic_or_fetch(&fResetReasons, uint64_t{1} << reason, __ATOMIC_SEQ_CST);
  {
    SpinHold lock(&fEngineResetLock);
    if (fResetRequested && !fResetRepeat) fResetRepeat = 1;
    fResetRequested = 1;
  }
  InterlockedExchange(&engineResetPending, 1);
  (void)InterlockedOr(&fWorkFlags, kWorkEngineReset);
  if (fWorker) fWorker->Wake();
}

bool DriverHoster::IsEngineResetOpen() {
  SpinHold lock(&fEngineResetLock);
  return fResetRequested != 0;
}

void DriverHoster::EngineReset() {
  for (int pass = 0; pass < 2; ++pass) {
    ChildBusClient* bus = Bus();
    if (!bus || bus->IsClosing()) break;
    {
      ApiHold api(this);
      StatusBlock local{};
      for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->OnEngineReset();
      SelectClockSource(&local);
      if (fRunningClients > 0 && CountStreamable() > 0) {
        bool deferred = false;
        {
          SpinHold lock(&fRemovalLock);
          if (fRemovalsInProgress > 0) deferred = fResetDeferred = true;
        }
        // RemoveDevice asks for the reset again once the removal is over.
        if (deferred) break;
        StopAudio(&local, 16, false);
        local.code = 0;
        StartAudio(&local);
      }
    }
    SpinHold lock(&fEngineResetLock);
    if (!fResetRepeat) break;
    fResetRepeat = 0;
  }
  SpinHold lock(&fEngineResetLock);
  fResetRequested = 0;
  fResetRepeat = 0;
}
