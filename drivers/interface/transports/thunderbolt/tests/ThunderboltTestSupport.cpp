#include "drivers/interface/transports/thunderbolt/tests/ThunderboltTestSupport.h"

#include "drivers/interface/models/ResourceLock.h"
#include "platform/bus/pci.h"
#include "platform/wdm/wdm.h"

std::pair<uint32_t, uint32_t> ThunderboltProvider::TestAccess::Drain(ThunderboltProvider& p, LONG pending) {
  p.fStateLock->Acquire();
  p.fTimingProcessed = 0;
  p.fTimingPosition = 0;
  InterlockedExchange(&p.fTimingPending, pending);
  p.Drain();
  const std::pair<uint32_t, uint32_t> out{p.fTimingProcessed, p.fTimingPosition};
  p.fStateLock->Release();
  return out;
}

uint32_t ThunderboltProvider::TestAccess::DrainMessages(ThunderboltProvider& p, LONG pending) {
  p.fStateLock->Acquire();
  p.fMessagePosition = 0;
  InterlockedExchange(&p.fMessagePending, pending);
  p.Drain();
  const uint32_t at = p.fMessagePosition;
  p.fStateLock->Release();
  return at;
}

namespace thunderbolt_test {

namespace {

NTSTATUS QueryResources(PDEVICE_OBJECT pdo, ULONG_PTR* information) {
  PIRP irp = IoAllocateIrp(pdo->StackSize, FALSE);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_RESOURCES;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(
      irp, [](PDEVICE_OBJECT, PIRP, PVOID e) {
        KeSetEvent(static_cast<PKEVENT>(e), IO_NO_INCREMENT, FALSE);
        return static_cast<NTSTATUS>(STATUS_MORE_PROCESSING_REQUIRED);
      },
      &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  *information = irp->IoStatus.Information;
  IoFreeIrp(irp);
  return status;
}

}  // namespace

void ThunderboltFixture::Plug() {
  Configure(*fUnit);
  fBuses = std::make_unique<platform::bus::Buses>(*fMachine, fHardware);
  fSlot = fHardware.Plug(fUnit);
  ASSERT_EQ(fBuses->Start(), STATUS_SUCCESS);
  platform::wdm::SettleKernel();
  ASSERT_NE(Physical(), nullptr);
}

std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> ThunderboltFixture::Resources() {
  ULONG_PTR info = 0;
  std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> out;
  if (QueryResources(Physical(), &info) != STATUS_SUCCESS || !info) return out;
  auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(info);
  const auto& partial = list->List[0].PartialResourceList;
  out.assign(partial.PartialDescriptors, partial.PartialDescriptors + partial.Count);
  ExFreePool(list);
  return out;
}

void ThunderboltFixture::MakeProvider() {
  const auto resources = Resources();
  ASSERT_FALSE(resources.empty());
  const size_t bytes = sizeof(CM_PARTIAL_RESOURCE_LIST) + resources.size() * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  std::vector<uint8_t> storage(bytes);
  auto* list = reinterpret_cast<PCM_PARTIAL_RESOURCE_LIST>(storage.data());
  list->Version = 1;
  list->Revision = 1;
  list->Count = static_cast<ULONG>(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) list->PartialDescriptors[i] = resources[i];
  fProvider.reset(new (std::nothrow) ThunderboltProvider(Physical(), list));
  ASSERT_NE(fProvider, nullptr);
  fModel.reset(new (std::nothrow) RecordingModel(fContext));
  fProvider->SetOwner(fModel.get());
}

}  // namespace thunderbolt_test
