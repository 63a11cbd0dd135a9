// One registered client of the host: its id, its notification targets and
// its share in audio and the shared buffer block. The record is reference
// counted so that a method that looked it up can keep using it while
// another thread unregisters the client.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

struct FILE_OBJECT;

class ClientRecord : public PoolObject {
 public:
  ClientRecord(uint32_t id, const ClientTarget& eventTarget);
  ClientRecord(const ClientRecord&) = delete;
  ClientRecord& operator=(const ClientRecord&) = delete;

  // Under the host's client lock: a reference for a lookup, refused (and
  // counted) while the record is closing.
  bool TryReference();
  void Dereference();
  // Drops the table's and the constructor's references, marks the record
  // closing and waits until every user has left. Passive level, no lock held.
  void CloseAndWait();

  static bool IsTargetSet(const ClientTarget& target) { return target.callback != 0; }

  UCHAR closing = 0;
  volatile LONG references = 2;
  KEVENT released;
  volatile LONG refusedLookups = 0;
  uint32_t clientId;
  uint64_t ownerSession = 0;
  // The handle through which a user program registered the client.
  FILE_OBJECT* ownerFile = nullptr;
  bool audioStarted = false;
  bool buffersMapped = false;
  bool busCounted = false;
  bool exclusive = false;
  ClientTarget bufferTarget{};
  ClientTarget eventTarget;
  ClientTarget tickTarget{};
  uint32_t deliveryClass = 0;
  PMDL mapping = nullptr;
  uint64_t mappedAddress = 0;
};
