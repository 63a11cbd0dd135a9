// One isochronous transfer of the second-generation streams: its IRP
// (one stack location more than the lower device), its URB with room for
// `packets` descriptors and the MDL of its buffer. Every submission is
// counted in the functional device's I/O guard, so that a removal waits
// for it, and the count is given back at its completion whatever the
// status (a completion with STATUS_INVALID_PARAMETER included, which once
// kept a removal waiting for ever).
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/usb.h"
#include "platform/wdm/wdm.h"

class RemoveGate;

class USBTavrikmk2Transfer : public PoolObject {
 public:
  // The completion, at up to DISPATCH_LEVEL, with the transfer's status.
  using Callback = void (*)(void* context, USBTavrikmk2Transfer* transfer, NTSTATUS status);

  USBTavrikmk2Transfer() = default;
  ~USBTavrikmk2Transfer();
  USBTavrikmk2Transfer(const USBTavrikmk2Transfer&) = delete;
  USBTavrikmk2Transfer& operator=(const USBTavrikmk2Transfer&) = delete;

  // False when an allocation failed (the transfer cannot be submitted).
  bool Allocate(PDEVICE_OBJECT lower, uint8_t* buffer, ULONG bytes, ULONG maxPackets, Callback callback,
                void* context);
  bool IsValid() const { return fIrp && fUrb && fMdl; }
  // Sends it for `packets` packets at the frame (the lengths and offsets
  // set by the caller through Packet()). STATUS_DELETE_PENDING when the
  // guard is closing and STATUS_INVALID_DEVICE_REQUEST when it cannot be
  // built (neither reaches the bus: no completion follows); the bus's
  // status otherwise.
  NTSTATUS Submit(USBD_PIPE_HANDLE pipe, RemoveGate* guard, uint64_t frame, ULONG packets, bool in);
  USBD_ISO_PACKET_DESCRIPTOR& Packet(ULONG i) { return fUrb->UrbIsochronousTransfer.IsoPacket[i]; }
  ULONG ErrorCount() const { return fUrb ? fUrb->UrbIsochronousTransfer.ErrorCount : 0; }
  ULONG Packets() const { return fPackets; }
  uint64_t Frame() const { return fFrame; }
  uint8_t* Buffer() const { return fBuffer; }
  bool InFlight() const { return __atomic_load_n(&fInFlight, __ATOMIC_SEQ_CST) != 0; }
  uint32_t Index = 0;  // the owner's number for it

 private:
  static NTSTATUS Completion(PDEVICE_OBJECT device, PIRP irp, PVOID context);

  PIRP fIrp = nullptr;
  PURB fUrb = nullptr;
  PMDL fMdl = nullptr;
  uint8_t* fBuffer = nullptr;
  ULONG fBytes = 0;
  ULONG fMaxPackets = 0;
  ULONG fPackets = 0;
  uint64_t fFrame = 0;
  PDEVICE_OBJECT fLower = nullptr;
  RemoveGate* fGuard = nullptr;
  Callback fCallback = nullptr;
  void* fContext = nullptr;
  volatile LONG fInFlight = 0;
};
