#include "platform/bus/Buses.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/firewire/FireWireUnit.h"
#include "hardware/pcie/PcieUnit.h"
#include "hardware/usb/UsbUnit.h"
#include "platform/bus/src/Bus1394Requests.h"
#include "platform/bus/src/BusChild.h"
#include "platform/bus/src/BusUsbRequests.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/wdm.h"

namespace platform::bus {

using hardware::BusFamily;

namespace {

constexpr ULONG kControllerKind = 0x42555331;  // "BUS1"
constexpr ULONG kChildKind = 0x4B494431;       // "KID1"
constexpr ULONG kTag = ZarnPoolTag("ZBus");

struct Extension {
  ULONG kind;
  void* object;
};

}  // namespace

// One bus: its root device, its driver's function device and its children.
struct BusController {
  BusController(BusFamily f, const char16_t* s, const char16_t* id) : family(f), service(s), rootId(id) {}
  BusFamily family;
  const char16_t* service;
  const char16_t* rootId;
  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  bool started = false;
  std::vector<Child*> children;
};

struct Buses::State {
  platform::wdm::Machine& machine;
  hardware::Hardware& hardware;
  uint32_t listener = 0;
  mutable std::recursive_mutex lock;
  BusController controllers[3] = {
      {BusFamily::kFireWire, k1394Service, u"ROOT\\ZARN1394BUS"},
      {BusFamily::kUsb, kUsbService, u"ROOT\\ZARNUSBBUS"},
      {BusFamily::kPcie, kPciService, u"ROOT\\ZARNPCIBUS"},
  };
  State(platform::wdm::Machine& m, hardware::Hardware& h) : machine(m), hardware(h) {}
  BusController& Of(BusFamily f) { return controllers[static_cast<int>(f)]; }
};

std::mutex& ChildLifetimeLock() {
  static std::mutex lock;
  return lock;
}

void FreeChildIfUnused(Child* child) {
  if (child->deleted && child->dispatches == 0 && child->interfaceReferences <= 0) delete child;
}

namespace {

Buses::State* gState = nullptr;

Extension* ExtensionOf(PDEVICE_OBJECT device) { return static_cast<Extension*>(device->DeviceExtension); }

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
  return CompleteBusRequest(irp, status, information);
}

std::u16string Hex(uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  std::u16string out;
  for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// The IDs of a child: [0] device, [1..] hardware IDs, compatible IDs, instance.
struct ChildIds {
  std::vector<std::u16string> hardware;
  std::vector<std::u16string> compatible;
  std::u16string instance;
};

ChildIds IdsOf(const hardware::Unit& unit) {
  ChildIds ids;
  ids.instance = Hex(unit.UniqueId(), 16);
  switch (unit.Family()) {
    case BusFamily::kFireWire: {
      const auto& fw = static_cast<const hardware::FireWireUnit&>(unit);
      ids.hardware = {u"1394\\" + Hex(fw.SpecifierId(), 6) + u"&" + Hex(fw.ProductId(), 6),
                      u"1394\\" + Hex(fw.VendorId(), 6) + u"&" + Hex(fw.ModelId(), 6)};
      ids.compatible = {u"1394\\" + Hex(fw.SpecifierId(), 6)};
      break;
    }
    case BusFamily::kUsb: {
      const auto& d = static_cast<const hardware::UsbUnit&>(unit).Descriptor();
      const std::u16string base = u"USB\\VID_" + Hex(d.idVendor, 4) + u"&PID_" + Hex(d.idProduct, 4);
      ids.hardware = {base + u"&REV_" + Hex(d.bcdDevice, 4), base};
      ids.compatible = {u"USB\\VID_" + Hex(d.idVendor, 4)};
      break;
    }
    case BusFamily::kPcie: {
      const auto& id = static_cast<const hardware::PcieUnit&>(unit).GetIdentity();
      const std::u16string base = u"PCI\\VEN_" + Hex(id.vendorId, 4) + u"&DEV_" + Hex(id.deviceId, 4);
      ids.hardware = {base + u"&SUBSYS_" + Hex(id.subsystemId, 4) + Hex(id.subsystemVendorId, 4) + u"&REV_" +
                          Hex(id.revision, 2),
                      base};
      // As the PCI bus reports them: the vendor with the class (class,
      // subclass and programming interface, then class and subclass), the
      // vendor alone, the class alone. A PCI-to-PCI bridge is known by
      // "PCI\CC_0604".
      const std::u16string vendor = u"PCI\\VEN_" + Hex(id.vendorId, 4);
      const std::u16string full = Hex(id.classCode & 0xFFFFFF, 6), cls = Hex((id.classCode >> 8) & 0xFFFF, 4);
      ids.compatible = {vendor + u"&CC_" + full, vendor + u"&CC_" + cls, vendor, u"PCI\\CC_" + full,
                        u"PCI\\CC_" + cls};
      break;
    }
  }
  return ids;
}

// A multi-string in paged pool, as IRP_MN_QUERY_ID answers it.
PWSTR PoolMultiString(const std::vector<std::u16string>& texts) {
  std::u16string all;
  for (const auto& t : texts) {
    all += t;
    all.push_back(0);
  }
  all.push_back(0);
  auto* buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, all.size() * sizeof(WCHAR), kTag));
  if (buffer) std::memcpy(buffer, all.data(), all.size() * sizeof(WCHAR));
  return buffer;
}

PWSTR PoolString(const std::u16string& text) {
  auto* buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, (text.size() + 1) * sizeof(WCHAR), kTag));
  if (buffer) {
    std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
    buffer[text.size()] = 0;
  }
  return buffer;
}

DEVICE_TYPE DeviceTypeOf(BusFamily family) {
  return family == BusFamily::kFireWire ? FILE_DEVICE_1394 : FILE_DEVICE_UNKNOWN;
}

// Brings the controller's children in line with the units on its bus;
// answers whether anything changed. Called with the state's lock held.
bool Reconcile(BusController& bus) {
  bool changed = false;
  const auto slots = gState->hardware.Units(bus.family);
  for (Child* child : bus.children) {
    const bool there = std::any_of(slots.begin(), slots.end(), [&](const auto& s) { return s.id == child->slot; });
    if (child->present && !there) {
      child->present = false;
      DetachPciFunction(*child);
      changed = true;
    }
  }
  for (const auto& slot : slots) {
    const bool known = std::any_of(bus.children.begin(), bus.children.end(),
                                   [&](Child* c) { return c->slot == slot.id && c->present; });
    if (known) continue;
    PDEVICE_OBJECT pdo = nullptr;
    platform::wdm::DriverScope scope(bus.driver);
    if (!NT_SUCCESS(IoCreateDevice(bus.driver, sizeof(Extension), nullptr, DeviceTypeOf(bus.family),
                                   FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &pdo)))
      continue;
    auto* child = new Child;
    child->bus = &bus;
    child->family = bus.family;
    child->hardware = &gState->hardware;
    child->slot = slot.id;
    child->unit = slot.unit;
    child->pdo = pdo;
    *ExtensionOf(pdo) = Extension{kChildKind, child};
    if (bus.family == BusFamily::kFireWire)
      Current1394Bus()->AddChild(pdo, std::static_pointer_cast<hardware::FireWireUnit>(slot.unit),
                               static_cast<USHORT>(1 + slot.id % 62));
    AttachPciFunction(*child);
    if (bus.family == BusFamily::kUsb)
      CurrentUsbBus()->AddChild(pdo, std::static_pointer_cast<hardware::UsbUnit>(slot.unit));
    pdo->Flags |= DO_BUS_ENUMERATED_DEVICE | DO_POWER_PAGABLE;
    pdo->Flags &= ~DO_DEVICE_INITIALIZING;
    bus.children.push_back(child);
    changed = true;
  }
  return changed;
}

void Rescan(BusController& bus) {
  bool changed;
  PDEVICE_OBJECT pdo;
  {
    std::lock_guard<std::recursive_mutex> lock(gState->lock);
    if (!bus.started) return;
    changed = Reconcile(bus);
    pdo = bus.pdo;
  }
  if (changed && pdo) IoInvalidateDeviceRelations(pdo, BusRelations);
}

void DeleteChild(Child* child) {
  BusController& bus = *child->bus;
  bus.children.erase(std::find(bus.children.begin(), bus.children.end(), child));
  PDEVICE_OBJECT pdo = child->pdo;
  if (bus.family == BusFamily::kFireWire) Current1394Bus()->RemoveChild(pdo);
  DetachPciFunction(*child);
  if (bus.family == BusFamily::kUsb) CurrentUsbBus()->RemoveChild(pdo);
  {
    // Requests that reach the object from now on find no child; one being
    // dispatched, or a bus interface its driver holds, keeps the child
    // until it ends.
    std::lock_guard<std::mutex> lock(ChildLifetimeLock());
    ExtensionOf(pdo)->object = nullptr;
    child->deleted = true;
    FreeChildIfUnused(child);
  }
  platform::wdm::DriverScope scope(bus.driver);
  IoDeleteDevice(pdo);
}

// ---- the controller (function device of the root-enumerated bus) ----

NTSTATUS SendDownAndWaitDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS SendDownAndWait(PDEVICE_OBJECT lower, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SendDownAndWaitDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(lower, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS PassDown(PDEVICE_OBJECT lower, PIRP irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(lower, irp);
}

NTSTATUS ControllerPnp(BusController& bus, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      const NTSTATUS status = SendDownAndWait(bus.lower, irp);
      if (NT_SUCCESS(status)) {
        {
          std::lock_guard<std::recursive_mutex> lock(gState->lock);
          bus.started = true;
          Reconcile(bus);
        }
        IoInvalidateDeviceRelations(bus.pdo, BusRelations);
      }
      return Complete(irp, status, irp->IoStatus.Information);
    }
    case IRP_MN_QUERY_DEVICE_RELATIONS: {
      if (stack->Parameters.QueryDeviceRelations.Type != BusRelations) break;
      std::vector<PDEVICE_OBJECT> present;
      {
        std::lock_guard<std::recursive_mutex> lock(gState->lock);
        for (Child* c : bus.children)
          if (c->present) present.push_back(c->pdo);
      }
      const size_t bytes = sizeof(DEVICE_RELATIONS) + (present.empty() ? 0 : (present.size() - 1)) * sizeof(PDEVICE_OBJECT);
      auto* relations = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, bytes, kTag));
      if (!relations) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      relations->Count = static_cast<ULONG>(present.size());
      for (size_t i = 0; i < present.size(); ++i) {
        relations->Objects[i] = present[i];
        ObReferenceObject(present[i]);
      }
      irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
      irp->IoStatus.Status = STATUS_SUCCESS;
      return PassDown(bus.lower, irp);
    }
    case IRP_MN_REMOVE_DEVICE: {
      {
        std::lock_guard<std::recursive_mutex> lock(gState->lock);
        bus.started = false;
        while (!bus.children.empty()) DeleteChild(bus.children.back());
      }
      irp->IoStatus.Status = STATUS_SUCCESS;
      const NTSTATUS status = PassDown(bus.lower, irp);
      PDEVICE_OBJECT fdo = bus.fdo;
      IoDetachDevice(bus.lower);
      bus.fdo = nullptr;
      bus.lower = nullptr;
      bus.pdo = nullptr;
      IoDeleteDevice(fdo);
      return status;
    }
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      break;
    default:
      break;
  }
  return PassDown(bus.lower, irp);
}

NTSTATUS ControllerDispatch(BusController& bus, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP:
      return ControllerPnp(bus, irp);
    case IRP_MJ_POWER:
      PoStartNextPowerIrp(irp);
      IoSkipCurrentIrpStackLocation(irp);
      return PoCallDriver(bus.lower, irp);
    case IRP_MJ_SYSTEM_CONTROL:
      return PassDown(bus.lower, irp);
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

// ---- the children ----

NTSTATUS ChildPnp(Child& child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
    case IRP_MN_QUERY_PNP_DEVICE_STATE:
      return Complete(irp, STATUS_SUCCESS, irp->IoStatus.Information);
    case IRP_MN_REMOVE_DEVICE: {
      // A child its bus no longer reports goes for good; one still there
      // (disabled) keeps its object for the next enumeration.
      std::lock_guard<std::recursive_mutex> lock(gState->lock);
      const bool gone = !child.present;
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      if (gone) DeleteChild(&child);
      return STATUS_SUCCESS;
    }
    case IRP_MN_QUERY_ID: {
      const ChildIds ids = IdsOf(*child.unit);
      PWSTR text = nullptr;
      switch (stack->Parameters.QueryId.IdType) {
        case BusQueryDeviceID:
          text = PoolString(ids.hardware[0]);
          break;
        case BusQueryHardwareIDs:
          text = PoolMultiString(ids.hardware);
          break;
        case BusQueryCompatibleIDs:
          text = PoolMultiString(ids.compatible);
          break;
        case BusQueryInstanceID:
          text = PoolString(ids.instance);
          break;
        default:
          return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
      }
      if (!text) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(text));
    }
    case IRP_MN_QUERY_DEVICE_TEXT: {
      if (stack->Parameters.QueryDeviceText.DeviceTextType != DeviceTextDescription)
        return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
      std::u16string name;
      for (char c : child.unit->Name()) name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
      PWSTR text = PoolString(name);
      if (!text) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(text));
    }
    case IRP_MN_QUERY_CAPABILITIES: {
      PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
      if (!caps) return Complete(irp, STATUS_INVALID_PARAMETER);
      caps->DeviceState[PowerSystemWorking] = PowerDeviceD0;
      for (int s = PowerSystemSleeping1; s < PowerSystemMaximum; ++s) caps->DeviceState[s] = PowerDeviceD3;
      caps->UniqueID = 1;
      caps->SurpriseRemovalOK = 1;
      caps->Removable = 1;
      caps->Address = child.slot;
      caps->UINumber = child.slot;
      return Complete(irp, STATUS_SUCCESS);
    }
    case IRP_MN_QUERY_DEVICE_RELATIONS: {
      if (stack->Parameters.QueryDeviceRelations.Type != TargetDeviceRelation)
        return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
      auto* relations = static_cast<PDEVICE_RELATIONS>(ExAllocatePoolWithTag(PagedPool, sizeof(DEVICE_RELATIONS), kTag));
      if (!relations) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      relations->Count = 1;
      relations->Objects[0] = child.pdo;
      ObReferenceObject(child.pdo);
      return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(relations));
    }
    case IRP_MN_QUERY_INTERFACE:
      if (child.family == BusFamily::kUsb) return QueryUsbInterface(child, irp);
      return QueryPciInterface(child, irp);
    case IRP_MN_QUERY_RESOURCES:
      return ServePciResources(child, irp);
    case IRP_MN_QUERY_BUS_INFORMATION: {
      if (child.family != BusFamily::kPcie) return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
      auto* info = static_cast<PPNP_BUS_INFORMATION>(ExAllocatePoolWithTag(PagedPool, sizeof(PNP_BUS_INFORMATION), kTag));
      if (!info) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
      *info = PNP_BUS_INFORMATION{};
      info->LegacyBusType = PCIBus;
      info->BusNumber = static_cast<const hardware::PcieUnit&>(*child.unit).BusNumber();
      return Complete(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(info));
    }
    case IRP_MN_READ_CONFIG:
    case IRP_MN_WRITE_CONFIG:
      return ServePciConfig(child, irp, stack->MinorFunction == IRP_MN_WRITE_CONFIG);
    default:
      return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  }
}

// An IEEE 1394 request that gives back what a driver holds on the bus: a
// host address range, or an isochronous stream's stop, buffers or resource.
bool GivesBack1394(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_1394_CLASS) return false;
  const auto* irb = static_cast<const IRB*>(stack->Parameters.Others.Argument1);
  if (!irb) return false;
  switch (irb->FunctionNumber) {
    case REQUEST_FREE_ADDRESS_RANGE:
    case REQUEST_ISOCH_STOP:
    case REQUEST_ISOCH_DETACH_BUFFERS:
    case REQUEST_ISOCH_FREE_RESOURCES:
      return true;
    default:
      return false;
  }
}

bool AbortsUsbPipe(PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_INTERNAL_USB_SUBMIT_URB) return false;
  const auto* urb = static_cast<const URB*>(stack->Parameters.Others.Argument1);
  return urb && urb->UrbHeader.Function == URB_FUNCTION_ABORT_PIPE;
}

std::mutex& PowerWatcherLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}
Buses::PowerWatcher& PowerWatcherSlot() {
  static Buses::PowerWatcher* watcher = new Buses::PowerWatcher;
  return *watcher;
}

NTSTATUS ChildDispatch(Child& child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP:
      return ChildPnp(child, irp);
    case IRP_MJ_POWER:
      if (stack->MinorFunction == IRP_MN_SET_POWER) {
        Buses::PowerWatcher watcher;
        {
          std::lock_guard<std::mutex> hold(PowerWatcherLock());
          watcher = PowerWatcherSlot();
        }
        if (watcher)
          watcher(child.slot, stack->Parameters.Power.Type == SystemPowerState,
                  stack->Parameters.Power.Type == SystemPowerState
                      ? static_cast<ULONG>(stack->Parameters.Power.State.SystemState)
                      : static_cast<ULONG>(stack->Parameters.Power.State.DeviceState));
      }
      if (stack->MinorFunction == IRP_MN_SET_POWER && stack->Parameters.Power.Type == DevicePowerState) {
        child.power = stack->Parameters.Power.State.DeviceState;
        PoSetPowerState(child.pdo, DevicePowerState, stack->Parameters.Power.State);
      }
      PoStartNextPowerIrp(irp);
      return Complete(irp, STATUS_SUCCESS);
    case IRP_MJ_SYSTEM_CONTROL:
      return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    case IRP_MJ_INTERNAL_DEVICE_CONTROL:
      // A pulled unit's driver may still give back its host address ranges
      // and stop and free its isochronous streams: left registered or
      // running, the bus would go on carrying packets through buffers their
      // owner frees.
      // Nor may a pulled USB unit's driver be refused the abort of its
      // pipes: the transfers it has pending would never complete, and the
      // driver's removal waits for them.
      if (!child.present && !(child.family == BusFamily::kFireWire && GivesBack1394(irp)) &&
          !(child.family == BusFamily::kUsb && AbortsUsbPipe(irp)))
        return Complete(irp, STATUS_NO_SUCH_DEVICE);
      if (child.family == BusFamily::kFireWire) return Serve1394(child, irp);
      if (child.family == BusFamily::kUsb) return ServeUsb(child, irp);
      return Complete(irp, STATUS_NOT_SUPPORTED);
    default:
      return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS BusDispatch(PDEVICE_OBJECT device, PIRP irp) {
  Extension* ext = ExtensionOf(device);
  if (ext && ext->kind == kChildKind) {
    Child* child = nullptr;
    {
      std::lock_guard<std::mutex> lock(ChildLifetimeLock());
      child = static_cast<Child*>(ext->object);
      if (child) ++child->dispatches;
    }
    // A child its bus deleted: the unit is gone.
    if (!child) return Complete(irp, STATUS_NO_SUCH_DEVICE);
    const NTSTATUS status = ChildDispatch(*child, irp);
    std::lock_guard<std::mutex> lock(ChildLifetimeLock());
    --child->dispatches;
    FreeChildIfUnused(child);
    return status;
  }
  if (ext && ext->kind == kControllerKind) return ControllerDispatch(*static_cast<BusController*>(ext->object), irp);
  return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
}

BusController* ControllerOfDriver(PDRIVER_OBJECT driver) {
  if (!gState) return nullptr;
  for (BusController& c : gState->controllers)
    if (c.driver == driver) return &c;
  return nullptr;
}

NTSTATUS BusAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  BusController* bus = ControllerOfDriver(driver);
  if (!bus || bus->fdo) return STATUS_INVALID_DEVICE_REQUEST;
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driver, sizeof(Extension), nullptr, FILE_DEVICE_BUS_EXTENDER,
                                   FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  *ExtensionOf(fdo) = Extension{kControllerKind, bus};
  PDEVICE_OBJECT lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  if (!lower) {
    IoDeleteDevice(fdo);
    return STATUS_NO_SUCH_DEVICE;
  }
  std::lock_guard<std::recursive_mutex> lock(gState->lock);
  bus->fdo = fdo;
  bus->lower = lower;
  bus->pdo = pdo;
  fdo->Flags |= DO_POWER_PAGABLE;
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

void BusUnload(PDRIVER_OBJECT) {}

template <BusFamily F>
NTSTATUS BusDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  if (!gState) return STATUS_UNSUCCESSFUL;
  gState->Of(F).driver = driver;
  for (auto& f : driver->MajorFunction) f = BusDispatch;
  driver->DriverExtension->AddDevice = BusAddDevice;
  driver->DriverUnload = BusUnload;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CompleteBusRequest(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

Buses::Buses(platform::wdm::Machine& machine, hardware::Hardware& hw)
    : fState(std::make_unique<State>(machine, hw)) {
  gState = fState.get();
  ForgetGeneration1394();
  Start1394Bus();
  StartUsbBus();
  machine.RegisterDriver(k1394Service, BusDriverEntry<BusFamily::kFireWire>);
  machine.RegisterDriver(kUsbService, BusDriverEntry<BusFamily::kUsb>);
  machine.RegisterDriver(kPciService, BusDriverEntry<BusFamily::kPcie>);
  fState->listener = hw.AddListener([](BusFamily family) {
    if (gState) Rescan(gState->Of(family));
  });
}

Buses::~Buses() {
  fState->hardware.RemoveListener(fState->listener);
  Stop();
  Stop1394Bus();
  StopUsbBus();
  gState = nullptr;
}

NTSTATUS Buses::Start() {
  NTSTATUS result = STATUS_SUCCESS;
  for (BusController& c : fState->controllers) {
    if (c.pdo) continue;
    const NTSTATUS status = fState->machine.AddRootDevice(c.service, {c.rootId});
    if (!NT_SUCCESS(status) && NT_SUCCESS(result)) result = status;
  }
  return result;
}

bool Buses::Stop(std::string* description) {
  bool clean = true;
  std::string text;
  for (int i = 2; i >= 0; --i) {
    BusController& c = fState->controllers[i];
    if (!fState->machine.Driver(c.service)) continue;
    platform::wdm::UnloadReport report;
    fState->machine.UnloadDriver(c.service, &report);
    if (!report.Clean()) {
      clean = false;
      text += report.Describe();
    }
    c.driver = nullptr;
  }
  if (description) *description = text;
  return clean;
}

DEVICE_OBJECT* Buses::Controller(BusFamily family) const {
  std::lock_guard<std::recursive_mutex> lock(fState->lock);
  return fState->Of(family).pdo;
}

DEVICE_OBJECT* Buses::ChildOf(uint32_t slotId) const {
  std::lock_guard<std::recursive_mutex> lock(fState->lock);
  for (const auto& c : fState->controllers)
    for (const Child* child : c.children)
      if (child->slot == slotId && child->present) return child->pdo;
  return nullptr;
}

void Buses::SetPowerWatcher(PowerWatcher watcher) {
  std::lock_guard<std::mutex> hold(PowerWatcherLock());
  PowerWatcherSlot() = std::move(watcher);
}

uint32_t Buses::Generation1394() const { return platform::bus::Generation1394(); }
void Buses::Reset1394() { Current1394Bus()->Reset(); }
void Buses::Settle1394() { Current1394Bus()->Settle(); }
void Buses::SetBandwidthBudget1394(ULONG bytesPerFrame) { Current1394Bus()->SetBandwidthBudget(bytesPerFrame); }
ULONG Buses::BandwidthAvailable1394() const { return Current1394Bus()->BandwidthAvailable(); }
uint64_t Buses::ChannelsInUse1394() const { return Current1394Bus()->ChannelsInUse(); }
void Buses::SetHostCapabilities1394(ULONG capabilities) { Current1394Bus()->SetHostCapabilities(capabilities); }
void Buses::SetSpeed1394(ULONG speedFlags) { Current1394Bus()->SetSpeed(speedFlags); }
size_t Buses::AddressRanges1394() const { return Current1394Bus()->AddressRanges(); }
size_t Buses::Resources1394() const { return Current1394Bus()->Resources(); }
size_t Buses::AttachedLists1394() const { return Current1394Bus()->AttachedLists(); }
void Buses::Pause1394(bool paused) { Current1394Bus()->Pause(paused); }
void Buses::SettlePci() {
  // A function's work raises interrupts whose DPCs may touch it again; the
  // round ends when the work, the interrupts and the kernel are all done.
  SettlePciFunctions();
  platform::wdm::SettleInterrupts();
  platform::wdm::SettleKernel();
}
void Buses::SettlePciWork() { SettlePciFunctions(); }
void Buses::SettleUsb() { CurrentUsbBus()->Settle(); }
void Buses::SetUsbFrameBase(ULONG base) { CurrentUsbBus()->SetFrameBase(base); }
ULONG Buses::UsbFrameNumber() const { return CurrentUsbBus()->FrameNumber(); }
void Buses::SetUsbHighSpeed(bool highSpeed) { CurrentUsbBus()->SetHighSpeed(highSpeed); }
void Buses::SetUsbControllerName(const std::u16string& name) { CurrentUsbBus()->SetControllerName(name); }
void Buses::FailNextUsbIsoch(uint32_t slotId, int count) {
  if (DEVICE_OBJECT* pdo = ChildOf(slotId)) CurrentUsbBus()->FailNextIsoch(pdo, count);
}
void Buses::StallUsbEndpoint(uint32_t slotId, UCHAR endpoint, int refusedResets) {
  if (DEVICE_OBJECT* pdo = ChildOf(slotId)) CurrentUsbBus()->StallEndpoint(pdo, endpoint, refusedResets);
}
void Buses::FailNextUsbTransfers(uint32_t slotId, UCHAR endpoint, int count) {
  if (DEVICE_OBJECT* pdo = ChildOf(slotId)) CurrentUsbBus()->FailNextTransfers(pdo, endpoint, count);
}
void Buses::FailNextUsbPackets(uint32_t slotId, UCHAR endpoint, int count) {
  if (DEVICE_OBJECT* pdo = ChildOf(slotId)) CurrentUsbBus()->FailNextPackets(pdo, endpoint, count);
}
size_t Buses::UsbPendingTransfers() const { return CurrentUsbBus()->PendingTransfers(); }

}  // namespace platform::bus
