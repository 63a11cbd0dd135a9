// A 1394 bus request that the transports keep and send again and again: it
// owns an IRP for the owner's device and the request block (IRB) it
// carries, and may be tied to its owner's RemoveGate so that no request
// reaches the bus once the owner is being torn down.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class RemoveGate;

// Internal device control of the IEEE 1394 bus driver; the request block
// travels in the first argument.
constexpr ULONG kIoctl1394Class = 0x22021D;

class Irb1394Request : public PoolObject {
 public:
  // `device` receives the requests (the bus side of the owner's stack);
  // `blockBytes` of zero-filled pool hold the request block; `gate` is the
  // owner's gate or null; `completion(device, irp, context)` runs for every
  // submitted request (on success, error and cancel) and, since the IRP is
  // the request's own, normally answers STATUS_MORE_PROCESSING_REQUIRED.
  Irb1394Request(PDEVICE_OBJECT device, uint32_t blockBytes, RemoveGate* gate, PIO_COMPLETION_ROUTINE completion,
                 PVOID context);
  virtual ~Irb1394Request();
  Irb1394Request(const Irb1394Request&) = delete;
  Irb1394Request& operator=(const Irb1394Request&) = delete;

  // Re-initialises the IRP (status 0) and sends the request block to the
  // device. A closing gate refuses the request: the refusal is counted, the
  // IRP carries STATUS_DELETE_PENDING, the completion routine runs at once
  // and STATUS_DELETE_PENDING is answered. Otherwise the request holds a
  // gate reference until its completion routine has run. Answers the lower
  // driver's status; STATUS_INSUFFICIENT_RESOURCES without an IRP.
  NTSTATUS Submit();

  PIRP Irp() const { return fIrp; }
  void* RequestBlock() const { return fBlock; }

 private:
  static NTSTATUS GatedCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);

  PDEVICE_OBJECT fDevice;
  RemoveGate* fGate;
  PIO_COMPLETION_ROUTINE fCompletion;
  PVOID fContext;
  PIRP fIrp = nullptr;
  void* fBlock = nullptr;
};
