#include "drivers/video/fwvideo/FifoAddressRange.h"

#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/BusTarget.h"
#include "drivers/video/fwvideo/FWVideoPool.h"

FifoAddressRange::FifoAddressRange(BusTarget* node, Handler handler, void* owner)
    : fNode(node), fHandler(handler), fOwner(owner) {
  ExInitializeSListHead(&fList);
  KeInitializeSpinLock(&fLock);
}

FifoAddressRange::~FifoAddressRange() {
  Free();
  FreeBuffers();
}

void FifoAddressRange::FreeBuffers() {
  for (Element& e : fElements) {
    if (e.fifo.FifoMdl) IoFreeMdl(e.fifo.FifoMdl);
    FWVideoPool::Free(e.buffer);
    e = Element{};
  }
}

bool FifoAddressRange::Allocate(ULONG n) {
  Free();
  ExInitializeSListHead(&fList);
  for (Element& e : fElements) {
    if (!e.buffer || e.size != n + 4) {
      if (e.fifo.FifoMdl) IoFreeMdl(e.fifo.FifoMdl);
      FWVideoPool::Free(e.buffer);
      e = Element{};
      e.buffer = static_cast<UCHAR*>(FWVideoPool::Allocate(n + 4));
      if (!e.buffer) return false;
      e.size = n + 4;
      e.fifo.FifoMdl = IoAllocateMdl(e.buffer, e.size, FALSE, FALSE, nullptr);
      if (!e.fifo.FifoMdl) return false;
      MmBuildMdlForNonPagedPool(e.fifo.FifoMdl);
    }
    ExInterlockedPushEntrySList(&fList, &e.fifo.FifoList, &fLock);
  }
  IRB irb{};
  irb.FunctionNumber = REQUEST_ALLOCATE_ADDRESS_RANGE;
  auto& a = irb.u.AllocateAddressRange;
  a.Mdl = nullptr;
  a.nLength = n + 4;
  a.MaxSegmentSize = n + 4;
  a.fulAccessType = ACCESS_FLAGS_TYPE_WRITE;
  a.fulNotificationOptions = NOTIFY_FLAGS_AFTER_WRITE;
  a.Callback = OnWrite;
  a.Context = this;
  a.FifoSListHead = &fList;
  a.FifoSpinLock = &fLock;
  a.p1394AddressRange = &fAddress;
  if (!NT_SUCCESS(CallBus(&irb, fNode->BusDevice()))) return false;
  fRange = a.hAddressRange;
  return true;
}

void FifoAddressRange::Free() {
  if (!fRange) return;
  IRB irb{};
  irb.FunctionNumber = REQUEST_FREE_ADDRESS_RANGE;
  irb.u.FreeAddressRange.nAddressesToFree = 1;
  irb.u.FreeAddressRange.p1394AddressRange = &fAddress;
  irb.u.FreeAddressRange.pAddressRange = &fRange;
  CallBus(&irb, fNode->BusDevice());
  fRange = nullptr;
}

bool FifoAddressRange::Address(ULONG* high, ULONG* low) const {
  if (!fRange) return false;
  IRB irb{};
  irb.FunctionNumber = REQUEST_GET_ADDR_FROM_DEVICE_OBJECT;
  irb.u.Get1394AddressFromDeviceObject.fulFlags = USE_LOCAL_NODE;
  if (!NT_SUCCESS(CallBus(&irb, fNode->BusDevice()))) return false;
  const NODE_ADDRESS n = irb.u.Get1394AddressFromDeviceObject.NodeAddress;
  const ULONG node = (static_cast<ULONG>(n.NA_Bus_Number) << 6) | n.NA_Node_Number;
  *high = (node << 16) | fAddress.AR_Off_High;
  *low = (fAddress.AR_Off_Low + 3) & ~3u;
  return true;
}

void FifoAddressRange::OnWrite(PNOTIFICATION_INFO info) {
  auto* self = static_cast<FifoAddressRange*>(info->Context);
  auto* element = reinterpret_cast<Element*>(info->Fifo);
  if (!self || !element) return;
  if (static_cast<ULONGLONG>(info->ulOffset) + info->nLength <= element->size)
    self->fHandler(self->fOwner, info->ulOffset, info->nLength, element->buffer);
  ExInterlockedPushEntrySList(&self->fList, &element->fifo.FifoList, &self->fLock);
}
