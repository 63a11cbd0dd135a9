// The host's device list: arrival, removal, rebuild and the online state.
#include <cstdio>
#include <cstring>

#include "drivers/interface/host/BusClient.h"
#include "drivers/interface/host/DriverHoster.h"

#include "drivers/interface/shell/ApiGateway.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/shell/ParamBlockReader.h"

AudioDevice* DriverHoster::FindDevice(uint64_t id) {
  DeviceListHold lock(this);
  // The 64-bit argument must equal the 32-bit id: 0x1_0000_0005 is not 5.
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (static_cast<uint64_t>(fDevices.At(i)->GetDeviceId()) == id) return fDevices.At(i);
  return nullptr;
}

uint32_t DriverHoster::DeviceCount() {
  DeviceListHold lock(this);
  return fDevices.Size();
}

AudioDevice* DriverHoster::DeviceAt(uint32_t position) {
  DeviceListHold lock(this);
  return fDevices.At(position);
}

uint32_t DriverHoster::CountConnected() {
  ApiHold api(this);
  uint32_t n = 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) n += fDevices.At(i)->IsConnected() ? 1 : 0;
  return n;
}

uint32_t DriverHoster::CountStreamable() {
  ApiHold api(this);
  uint32_t n = 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    n += device->IsConnected() && device->HasDriverModel() ? 1 : 0;
  }
  return n;
}

uint32_t DriverHoster::ChildMaskFromTotals() const {
  const bool wave = fInputChannelTotal > 0 && fOutputChannelTotal > 0 && !fExclusiveClient;
  return wave ? (ChildBusClient::kWaveChild | ChildBusClient::kMidiChild) : ChildBusClient::kMidiChild;
}

void DriverHoster::GiveChildMask(uint32_t mask) {
  KIRQL irql;
  KeAcquireSpinLock(&fChildMaskLock, &irql);
  // A full queue keeps its order and takes the newest as its last mask.
  if (fPendingMaskCount < kMaxPendingMasks) fPendingMasks[fPendingMaskCount++] = mask;
  else fPendingMasks[kMaxPendingMasks - 1] = mask;
  KeReleaseSpinLock(&fChildMaskLock, irql);
  // Asked without the API mutex: given at once.
  if (fApiDepth.load(std::memory_order_relaxed) == 0) ApplyChildMasksHere();
}

void DriverHoster::ApplyChildMasksHere() {
  if (fWorker && InKernelSessionCall()) {
    KIRQL irql;
    KeAcquireSpinLock(&fChildMaskLock, &irql);
    const bool pending = fPendingMaskCount != 0;
    KeReleaseSpinLock(&fChildMaskLock, irql);
    if (!pending) return;
    (void)InterlockedOr(&fWorkFlags, kWorkChildMasks);
    fWorker->Wake();
    return;
  }
  ApplyChildMasks();
}

void DriverHoster::ApplyChildMasks() {
  for (;;) {
    // One thread gives the masks at a time; masks queued while it does are
    // taken by it before it stops.
    bool expected = false;
    if (!fApplyingMasks.compare_exchange_strong(expected, true)) return;
    for (;;) {
      uint32_t masks[kMaxPendingMasks];
      KIRQL irql;
      KeAcquireSpinLock(&fChildMaskLock, &irql);
      const uint32_t count = fPendingMaskCount;
      for (uint32_t i = 0; i < count; ++i) masks[i] = fPendingMasks[i];
      fPendingMaskCount = 0;
      KeReleaseSpinLock(&fChildMaskLock, irql);
      if (count == 0) break;
      ChildBusClient* bus = Bus();
      for (uint32_t i = 0; bus && i < count; ++i) bus->SetChildMask(masks[i]);
    }
    fApplyingMasks.store(false);
    KIRQL irql;
    KeAcquireSpinLock(&fChildMaskLock, &irql);
    const bool more = fPendingMaskCount != 0;
    KeReleaseSpinLock(&fChildMaskLock, irql);
    if (!more) return;
  }
}

void DriverHoster::RecreateChildren() {
  GiveChildMask(0);
  GiveChildMask(ChildMaskFromTotals());
}

void DriverHoster::RecountChannels() {
  ApiHold api(this);
  int32_t inputs = 0, outputs = 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (!device->IsConnected()) continue;
    inputs += static_cast<int32_t>(device->GetInputChannelCount());
    outputs += static_cast<int32_t>(device->GetOutputChannelCount());
  }
  const bool changed = inputs != fInputChannelTotal || outputs != fOutputChannelTotal;
  fInputChannelTotal = inputs;
  fOutputChannelTotal = outputs;
  if (changed) GiveChildMask(ChildMaskFromTotals());
}

bool DriverHoster::TargetOnline(AudioDevice* device) {
  return device->HasDriverModel() && device->SupportsRateMult(fSampleRateMult) && device->IsModelReady();
}

bool DriverHoster::UpdateDeviceOnline(AudioDevice* device) {
  const bool target = TargetOnline(device);
  if (target == device->IsConnected()) return false;
  device->SetConnected(target);
  // A device that comes online takes the host's timecode settings.
  if (target) PushTimecodeSettings(device);
  RecreateChildren();
  return true;
}

bool DriverHoster::DevicesChanged(AudioDevice* const* list, uint32_t count) {
  ApiHold api(this);
  if (fAudioRunning &&
      InterlockedCompareExchange(&fSyncBlock.streamingDevices, 0, 0) != static_cast<LONG>(CountStreamable()))
    return true;
  for (uint32_t i = 0; i < count; ++i) {
    AudioDevice* device = list[i];
    if (TargetOnline(device) != device->IsConnected()) return true;
    if (fAudioRunning && device->IsStreaming() != (device->IsConnected() && device->HasDriverModel())) return true;
  }
  return false;
}

bool DriverHoster::ReconfigureDevices(AudioDevice* const* list, uint32_t count) {
  ApiHold api(this);
  if (!DevicesChanged(list, count)) return false;
  const uint32_t selectedBefore = fSelectedClockSource;
  // Errors of the restart are the host's own business here.
  StatusBlock local{};
  bool changed = false;
  if (fMappedClients > 0) {
    // Clients hold the buffers: the list stays, streaming restarts around
    // the new clock.
    if (fAudioRunning) StopAudio(&local, 10, false);
    SelectClockSource(&local);
    if (fRunningClients > 0) StartAudio(&local);
  } else {
    const uint32_t opened = BeginConfigChange(&local);
    if (fAudioRunning) StopAudio(&local, 9, false);
    for (uint32_t i = 0; i < count; ++i) changed = UpdateDeviceOnline(list[i]) || changed;
    RecountChannels();
    SelectClockSource(&local);
    local.code = 0;
    if (fRunningClients > 0) StartAudio(&local);
    if (opened) EndConfigChange(&local);
  }
  return changed || fSelectedClockSource != selectedBefore;
}

void DriverHoster::ReconfigureAndNotify() {
  bool changed;
  {
    ApiHold api(this);
    changed = ReconfigureDevices(fDevices.Data(), fDevices.Size());
  }
  if (changed) PostEvent(kEventSettingsChanged, 0, 0);
}

bool DriverHoster::SetDeviceList(PtrVector<AudioDevice>& newList) {
  ApiHold api(this);
  if (newList.SameAs(fDevices)) return true;
  // Sorted outside the spin lock; the swap under it allocates nothing.
  AudioDevice** sorted = newList.MutableData();
  for (uint32_t i = 1; i < newList.Size(); ++i) {
    AudioDevice* item = sorted[i];
    uint32_t j = i;
    for (; j > 0 && sorted[j - 1]->GetUniqueId() > item->GetUniqueId(); --j) sorted[j] = sorted[j - 1];
    sorted[j] = item;
  }
  DeviceListHold lock(this);
  fDevices.Swap(newList);
  return true;
}

void DriverHoster::NumberDeviceNames(uint32_t modelCode) {
  ApiHold api(this);
  uint32_t count = 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) count += fDevices.At(i)->GetModelCode() == modelCode ? 1 : 0;
  uint32_t number = 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (device->GetModelCode() != modelCode) continue;
    if (count == 1) {
      device->SetNameSuffix(u"");
      continue;
    }
    char narrow[16];
    std::snprintf(narrow, sizeof(narrow), " #%u", ++number);
    char16_t wide[16];
    uint32_t k = 0;
    for (; narrow[k] && k + 1 < 16; ++k) wide[k] = static_cast<char16_t>(narrow[k]);
    wide[k] = 0;
    device->SetNameSuffix(wide);
  }
}

AudioDevice* DriverHoster::FindOrCreateDevice(uint32_t modelCode, uint64_t uniqueId) {
  ApiHold api(this);
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (fDevices.At(i)->GetUniqueId() == uniqueId) return fDevices.At(i);
  AudioDevice* device = CreateAudioDevice(modelCode, uniqueId);
  if (!device) return nullptr;
  device->SetSampleRateMult(fSampleRateMult);
  PtrVector<AudioDevice> copy;
  if (!copy.CopyFrom(fDevices) || !copy.Append(device)) {
    delete device;
    return nullptr;
  }
  SetDeviceList(copy);
  NumberDeviceNames(device->GetModelCode());
  return device;
}

void DriverHoster::AddDevice(Driver* driverModel, uint64_t uniqueId, uint32_t modelCode) {
  {
    ApiHold api(this);
    AudioDevice* device = FindOrCreateDevice(modelCode, uniqueId);
    if (!device) return;
    device->BindDriverModel(driverModel);
    // A later arrival re-arms the timer: preferences load once the
    // arrivals have settled.
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(kSettleMs) * -10000;
    KeSetTimer(&fSettleTimer, due, &fSettleDpc);
    device->SetSampleRateMult(fSampleRateMult);
    AudioDevice* one[1] = {device};
    ReconfigureDevices(one, 1);
  }
  PostEvent(kEventDeviceAdded, 0, 0);
}

void DriverHoster::RemoveDevice(AudioDevice* device) {
  {
    SpinHold lock(&fRemovalLock);
    ++fRemovalsInProgress;
  }
  uint32_t connected;
  {
    ApiHold api(this);
    device->UnbindDriverModel();
    AudioDevice* one[1] = {device};
    ReconfigureDevices(one, 1);
    StatusBlock local{};
    SelectClockSource(&local);
    connected = CountConnected();
  }
  PostEvent(kEventDeviceRemoved, connected, 0);
  bool reset = false;
  {
    SpinHold lock(&fRemovalLock);
    if (--fRemovalsInProgress == 0 && fResetDeferred) {
      fResetDeferred = false;
      reset = true;
    }
  }
  if (reset && CountConnected() > 0) RequestEngineReset(4);
}

void DriverHoster::RequestRebuild() {
  ApiHold api(this);
  bool orphan = false;
  for (uint32_t i = 0; i < fDevices.Size() && !orphan; ++i) orphan = !fDevices.At(i)->HasDriverModel();
  if (!orphan || InterlockedExchange(&fRebuildRequested, 1) != 0) return;
  (void)InterlockedOr(&fWorkFlags, kWorkRebuild);
  if (fWorker) fWorker->Wake();
}

void DriverHoster::RebuildDeviceLists() {
  ApiHold api(this);
  if (fMappedClients > 0) return;
  StatusBlock local{};
  const uint32_t opened = BeginConfigChange(&local);
  for (uint32_t i = fDevices.Size(); i > 0; --i) {
    AudioDevice* device = fDevices.At(i - 1);
    if (device->HasDriverModel()) continue;
    AudioDevice* one[1] = {device};
    ReconfigureDevices(one, 1);
    const uint32_t modelCode = device->GetModelCode();
    PtrVector<AudioDevice> copy;
    if (!copy.CopyFrom(fDevices)) continue;
    copy.RemoveAt(i - 1);
    SetDeviceList(copy);
    delete device;
    NumberDeviceNames(modelCode);
    SelectClockSource(&local);
    PostEvent(kEventSettingsChanged, 0, 0);
  }
  bool rateSupported = false;
  for (uint32_t i = 0; i < fDevices.Size() && !rateSupported; ++i)
    rateSupported = fDevices.At(i)->SupportsRateMult(fSampleRateMult);
  if (!rateSupported) SetRateMultiplier(&local, 1);
  ReconfigureDevices(fDevices.Data(), fDevices.Size());
  RecreateChildren();
  if (opened) EndConfigChange(&local);
}

// ---- device operations ----

uint32_t DriverHoster::GetDeviceModel(StatusBlock* status, uint64_t id) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorUnknownDevice, "DriverHoster", __LINE__);
    return 0;
  }
  return device->GetModelCode();
}

uint32_t DriverHoster::DeviceHasCapability(StatusBlock* status, uint64_t id, uint32_t value) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorUnknownDevice, "DriverHoster", __LINE__);
    return 0;
  }
  return device->HasCapability(value);
}

void DriverHoster::GetDeviceIdAtIndex(StatusBlock* status, uint64_t buffer, uint32_t capacity, uint32_t index,
                                      KPROCESSOR_MODE mode) {
  ApiHold api(this);
  if (!buffer) return;
  // The id is 8 bytes: a smaller buffer is not written.
  if (capacity < sizeof(uint64_t)) {
    SetDriverError(status, kErrorBadParameter, "DriverHoster", __LINE__);
    return;
  }
  ParamBlockReader::CheckCallerBuffer(buffer, sizeof(uint64_t), true, mode);
  AudioDevice* device = static_cast<int32_t>(index) < 0 ? nullptr : DeviceAt(index);
  const uint64_t id = device ? device->GetDeviceId() : 0;
  // The caller's buffer may sit at any byte address.
  std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(buffer)), &id, sizeof id);
}

uint32_t DriverHoster::IsDeviceReady(StatusBlock* status, uint64_t id) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorUnknownDevice, "DriverHoster", __LINE__);
    return 0;
  }
  return device->HasDriverModel() ? 1 : 0;
}

uint32_t DriverHoster::DeviceExistsAndReady(StatusBlock*, uint64_t id) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  return device && device->HasDriverModel() ? 1 : 0;
}

uint32_t DriverHoster::IsDeviceConnected(StatusBlock* status, uint64_t id) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorUnknownDevice, "DriverHoster", __LINE__);
    return 0;
  }
  return device->IsConnected() ? 1 : 0;
}
