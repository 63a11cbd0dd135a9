// Request helpers: an IRP of the driver's own for a lower device, the reuse
// of an IRP, and the Plug and Play query for a device's physical device.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class SubRequest : public PoolObject {
 public:
  // The IRP is allocated for the target's stack size, without quota; it is
  // null when the allocation failed.
  SubRequest(PDEVICE_OBJECT target, PIO_COMPLETION_ROUTINE routine, PVOID context, PVOID argument);
  virtual ~SubRequest();
  SubRequest(const SubRequest&) = delete;
  SubRequest& operator=(const SubRequest&) = delete;

  PIRP Irp() const { return fIrp; }
  PDEVICE_OBJECT Target() const { return fTarget; }
  PIO_COMPLETION_ROUTINE Routine() const { return fRoutine; }
  PVOID Context() const { return fContext; }
  PVOID Argument() const { return fArgument; }

 private:
  PDEVICE_OBJECT fTarget;
  PIO_COMPLETION_ROUTINE fRoutine;
  PVOID fContext;
  PVOID fArgument;
  PIRP fIrp = nullptr;
};

// Re-initialises the IRP for its own stack count, keeping its allocation
// flags, and sets its status.
void ReuseIrp(PIRP irp, NTSTATUS status);

// A bus request record whose first word is its kind; the transports fill
// the rest.
struct RequestRecord {
  uint32_t kind;
  // Zeroes the whole record of `bytes` bytes (at least the kind) and stores the kind.
  static void Reset(RequestRecord* record, size_t bytes, uint32_t kind);
};

// Sends a synchronous target-device-relation query to the device and
// answers the physical device object it names (without the reference the
// relation list carried). STATUS_INSUFFICIENT_RESOURCES when the request
// cannot be built; otherwise the request's status.
NTSTATUS GetPhysicalDeviceObject(PDEVICE_OBJECT device, PDEVICE_OBJECT* physical);
