#include "drivers/interface/host/ClientRecord.h"

ClientRecord::ClientRecord(uint32_t id, const ClientTarget& target) : clientId(id), eventTarget(target) {
  KeInitializeEvent(&released, NotificationEvent, FALSE);
}

bool ClientRecord::TryReference() {
  if (__atomic_load_n(&closing, __ATOMIC_SEQ_CST)) {
    InterlockedIncrement(&refusedLookups);
    return false;
  }
  InterlockedIncrement(&references);
  return true;
}

void ClientRecord::Dereference() {
  if (InterlockedDecrement(&references) == 0) KeSetEvent(&released, IO_NO_INCREMENT, FALSE);
}

void ClientRecord::CloseAndWait() {
  Dereference();
  __atomic_store_n(&closing, 1, __ATOMIC_SEQ_CST);
  Dereference();
  KeWaitForSingleObject(&released, Executive, KernelMode, FALSE, nullptr);
}
