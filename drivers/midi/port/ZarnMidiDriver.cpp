#include "drivers/midi/port/ZarnMidiDriver.h"

#include <new>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/midi/port/MidiDeviceLink.h"
#include "drivers/midi/port/PortCollection.h"
#include "platform/ks/adapter.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/pool.h"

namespace {

constexpr ULONG kTag = 0x6E72615A;  // "Zarn"
constexpr ULONG kMaxSubdevices = 36;

template <typename T, typename... Args>
T* Make(Args&&... args) {
  void* block = ExAllocatePoolZero(NonPagedPool, sizeof(T), kTag);
  return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// The ports of a select collection, in creation order, for the kind.
ULONG SelectPorts(const UsbMidiDeviceInfo& info, ULONG* ports) {
  ULONG n = 0;
  const ULONG highest = info.second < PortCollection::kPorts - 1 ? info.second : PortCollection::kPorts - 2;
  if (info.kind == 4) ports[n++] = 99;
  const ULONG first = (info.kind == 2 || info.kind == 3) ? 0 : 1;
  for (ULONG p = first; p <= highest; ++p) ports[n++] = p;
  return n;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  PDEVICE_OBJECT pdo = IoGetLowerDeviceObject(device);
  auto* child = static_cast<ChildDeviceExtension*>(pdo ? pdo->DeviceExtension : nullptr);
  ChildBus* bus = child && (child->flags & kChildFlagChildDevice) ? child->bus : nullptr;
  const ULONG childId = bus ? child->id : 0;
  if (pdo) ObDereferenceObject(pdo);
  if (!bus) return STATUS_SUCCESS;  // not a child of the software bus: nothing to present
  MidiDeviceLink* link = Make<MidiDeviceLink>(bus, childId);
  if (!link) return STATUS_SUCCESS;
  link->Attach();
  const NTSTATUS status = CreateCollections(link, device, irp, resources);
  link->Release();
  return status;
}

}  // namespace

NTSTATUS CreateCollections(MidiDeviceLink* link, PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  const UsbMidiDeviceInfo info = link->Info();
  NTSTATUS status = STATUS_SUCCESS;
  ULONG ports[PortCollection::kPorts];
  PortCollection* made[2] = {};
  switch (info.kind) {
    case 1:
      made[0] = Make<SinglePortCollection>(link, info, 0);
      made[1] = Make<SinglePortCollection>(link, info, 1);
      ports[0] = 0;
      for (PortCollection* c : made)
        if (c) c->CreatePorts(device, irp, resources, ports, 1);
      break;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7: {
      static const char16_t* const kPrefixes[] = {nullptr, nullptr, u"Micro", u"MFRXT", u"MCVAV",
                                                  nullptr, u"PC Vantrel", u"Pocket Ferrow"};
      made[0] = Make<SelectPortCollection>(link, info, kPrefixes[info.kind]);
      if (made[0]) made[0]->CreatePorts(device, irp, resources, ports, SelectPorts(info, ports));
      break;
    }
    case 5: {
      made[0] = Make<MaskPortCollection>(link, info, info.product ? info.product : u"");
      ULONG n = 0;
      for (ULONG p = 0; p < info.third && p < MaskPortCollection::kMaxPorts; ++p) ports[n++] = p;
      if (made[0]) made[0]->CreatePorts(device, irp, resources, ports, n);
      break;
    }
    default:
      status = STATUS_NO_SUCH_DEVICE;
  }
  // The miniports hold the collections from here.
  for (PortCollection* c : made)
    if (c) c->Release();
  return status;
}

namespace {

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  return PcAddAdapterDevice(driver, pdo, StartDevice, kMaxSubdevices, 0);
}

}  // namespace

NTSTATUS ZarnMidi64DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
  if (!IoIsWdmVersionAvailable(1, 0)) return STATUS_UNSUCCESSFUL;
  return PcInitializeAdapterDriver(driver, registryPath, AddDevice);
}

void InstallZarnMidiDriver(platform::wdm::Machine& machine) {
  platform::wdm::InstallLinkedDriver(machine, ZarnMidiDriverPackage(), ZarnMidi64DriverEntry);
}
