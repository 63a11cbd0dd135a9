// The host's client table: registration, lookup, session ownership and the
// events posted to every client.
#include "drivers/interface/host/BusClient.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/shell/NotifySink.h"

uint32_t DriverHoster::RegisterClient(StatusBlock* status, uint32_t kind, const ClientTarget& target) {
  ApiHold api(this);
  ChildBusClient* bus = Bus();
  if (bus && bus->IsClosing()) {
    SetDriverError(status, kErrorNoDevice, "DriverHoster", __LINE__);
    return 0;
  }
  if (kind > 3) {
    SetDriverError(status, kErrorBadParameter, "DriverHoster", __LINE__);
    return 0;
  }
  if (kind == 3 && fMappedClients > 0) {
    SetDriverError(status, kErrorBuffersMapped, "DriverHoster", __LINE__);
    return 0;
  }
  auto* record = new (std::nothrow) ClientRecord(0, target);
  if (!record) {
    SetDriverError(status, kErrorNoMemory, "DriverHoster", __LINE__);
    return 0;
  }
  record->deliveryClass = kind == 0 ? 0 : 1;
  uint32_t id = 0;
  {
    SpinHold lock(&fClientLock);
    // All 128 ids in use (or the table cannot grow): no id is taken.
    if (fFreeClientCount > 0 && fClients.Append(record)) {
      id = fFreeClientIds[0];
      for (uint32_t i = 1; i < fFreeClientCount; ++i) fFreeClientIds[i - 1] = fFreeClientIds[i];
      --fFreeClientCount;
      record->clientId = id;
    }
  }
  if (!id) {
    record->CloseAndWait();
    delete record;
    SetDriverError(status, kErrorNoMemory, "DriverHoster", __LINE__);
    return 0;
  }
  if (kind == 2) {
    record->busCounted = bus != nullptr;
    if (bus) bus->AddReference();
  } else if (kind == 3) {
    record->exclusive = true;
    fExclusiveClient = true;
    GiveChildMask(ChildMaskFromTotals());
  }
  return id;
}

void DriverHoster::UnregisterClient(StatusBlock* status, uint32_t id) {
  ApiHold api(this);
  if (fMidiReceiverClient == id) fMidiReceiverClient = 0;
  for (uint32_t i = 0; i < fMixerNotifyCount;) {
    if (fMixerNotifyClients[i] == id) {
      for (uint32_t k = i + 1; k < fMixerNotifyCount; ++k) fMixerNotifyClients[k - 1] = fMixerNotifyClients[k];
      --fMixerNotifyCount;
    } else {
      ++i;
    }
  }
  if (fSmpteOwnerClient == id) fSmpteOwnerClient = 0xFFFFFFFF;
  if (fPanelOwnerClient == id) {
    // The role goes as the owner's own release would take it: the devices
    // leave panel mode, or their panels stay with a client that is gone.
    StatusBlock local{};
    SetPanelOwner(&local, id, 0);
  }
  {
    // A failed stop is not the unregistering caller's error.
    StatusBlock local{};
    StopClientAudio(&local, id);
  }
  if (fMonitorTakeover) {
    if (fMonitorTakeoverClient == id) {
      // The owner leaves: monitoring goes back to the devices' own setting.
      fMonitorTakeover = false;
      fMonitorTakeoverClient = 0;
      ApplyClock(status);
      if (status->code == 0) PostEvent(kEventSettingsChanged, 0, 0);
    } else {
      PostEvent(kEventSettingsChanged, 0, 0);
    }
  }
  UnregisterClientRecord(id);
}

void DriverHoster::UnregisterClientRecord(uint32_t id) {
  ClientRecord* record = nullptr;
  {
    SpinHold lock(&fClientLock);
    for (uint32_t i = 0; i < fClients.Size(); ++i) {
      if (fClients.At(i)->clientId != id) continue;
      record = fClients.At(i);
      fClients.RemoveAt(i);
      // Freed ids go to the end: they are handed out again last.
      if (fFreeClientCount < kMaxClients) fFreeClientIds[fFreeClientCount++] = id;
      break;
    }
  }
  if (!record) return;
  if (ClientRecord::IsTargetSet(record->tickTarget)) --fTickClients;
  if (record->exclusive) {
    fExclusiveClient = false;
    GiveChildMask(ChildMaskFromTotals());
  }
  if (record->busCounted) {
    if (ChildBusClient* bus = Bus()) bus->ReleaseReference();
  }
  if (ClientCount() == 0) FreeSharedBuffers();
  record->CloseAndWait();
  delete record;
}

DriverHoster::ClientHold DriverHoster::LookupClient(uint32_t id) {
  SpinHold lock(&fClientLock);
  for (uint32_t i = 0; i < fClients.Size(); ++i) {
    ClientRecord* record = fClients.At(i);
    if (record->clientId != id) continue;
    return record->TryReference() ? ClientHold(record) : ClientHold();
  }
  return ClientHold();
}

void DriverHoster::SetClientBufferTarget(StatusBlock*, uint32_t id, const ClientTarget& target) {
  ApiHold api(this);
  ClientHold record = LookupClient(id);
  if (record) record->bufferTarget = target;
}

void DriverHoster::SetClientTickTarget(StatusBlock* status, uint32_t id, const ClientTarget& target) {
  ApiHold api(this);
  if (!ClientRecord::IsTargetSet(target)) {
    SetDriverError(status, kErrorNoMemory, "DriverHoster", __LINE__);
    return;
  }
  ClientHold record = LookupClient(id);
  if (!record) return;
  const bool had = ClientRecord::IsTargetSet(record->tickTarget);
  record->tickTarget = target;
  if (!had) ++fTickClients;
}

void DriverHoster::SetClientSession(uint32_t id, uint64_t session) {
  if (!id || !session) return;
  ClientHold record = LookupClient(id);
  if (!record) return;
  // The owner fields are read under the client lock (FirstOwnedClient).
  SpinHold lock(&fClientLock);
  record->ownerSession = session;
}

void DriverHoster::SetClientFile(uint32_t id, FILE_OBJECT* fileObject) {
  if (!id || !fileObject) return;
  ClientHold record = LookupClient(id);
  if (!record) return;
  SpinHold lock(&fClientLock);
  record->ownerFile = fileObject;
}

uint32_t DriverHoster::FirstOwnedClient(uint64_t session, FILE_OBJECT* file) {
  SpinHold lock(&fClientLock);
  for (uint32_t i = 0; i < fClients.Size(); ++i) {
    ClientRecord* record = fClients.At(i);
    if ((session && record->ownerSession == session) || (file && record->ownerFile == file))
      return record->clientId;
  }
  return 0;
}

void DriverHoster::UnregisterSessionClients(uint64_t session) {
  if (!session) return;
  StatusBlock scratch{};
  while (uint32_t id = FirstOwnedClient(session, nullptr)) UnregisterClient(&scratch, id);
}

void DriverHoster::UnregisterFileClients(FILE_OBJECT* fileObject) {
  if (!fileObject) return;
  StatusBlock scratch{};
  while (uint32_t id = FirstOwnedClient(0, fileObject)) UnregisterClient(&scratch, id);
}

uint32_t DriverHoster::ClientCount() {
  SpinHold lock(&fClientLock);
  return fClients.Size();
}

bool DriverHoster::HasMixerNotifyClients() { return __atomic_load_n(&fMixerNotifyCount, __ATOMIC_SEQ_CST) > 0; }

void DriverHoster::PostEvent(uint32_t code, uint32_t first, uint32_t second) {
  SpinHold lock(&fClientLock);
  for (uint32_t i = 0; i < fClients.Size(); ++i) NotifySink::PostEvent(fClients.At(i)->eventTarget, code, first, second);
}

void DriverHoster::PostDeviceEvent(uint64_t deviceId, uint32_t code) {
  // Clients learn which device it was by its list position plus one (0: not
  // an attached device); no kernel address leaves the driver.
  uint32_t value = 0;
  {
    DeviceListHold lock(this);
    for (uint32_t i = 0; i < fDevices.Size(); ++i) {
      if (static_cast<uint64_t>(fDevices.At(i)->GetDeviceId()) == deviceId) {
        value = i + 1;
        break;
      }
    }
  }
  PostEvent(code, value, 0);
}
