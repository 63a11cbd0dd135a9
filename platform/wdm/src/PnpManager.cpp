#include "PnpManager.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>

#include "Internal.h"
#include "platform/wdm/rtl.h"
#include "platform/win32/device_broadcast.h"

const GUID GUID_DEVICE_INTERFACE_ARRIVAL = {0xCB3A4004, 0x46F0, 0x11D0, {0xB0, 0x8F, 0x00, 0x60, 0x97, 0x13, 0x05, 0x3F}};
const GUID GUID_DEVICE_INTERFACE_REMOVAL = {0xCB3A4005, 0x46F0, 0x11D0, {0xB0, 0x8F, 0x00, 0x60, 0x97, 0x13, 0x05, 0x3F}};

namespace platform::wdm {

NTSTATUS SendKernelRequest(PDEVICE_OBJECT target, PIRP irp, ULONG_PTR* information);
PIRP AllocateKernelIrp(CCHAR stackSize);
NTSTATUS DefaultDispatch(PDEVICE_OBJECT device, PIRP irp);

namespace {

struct Notification {
  GUID guid;
  PDRIVER_NOTIFICATION_CALLBACK_ROUTINE callback;
  PVOID context;
  PDRIVER_OBJECT driver;
  bool active = true;
};

struct PnpState {
  std::recursive_mutex lock;
  PDRIVER_OBJECT root = nullptr;
  ULONG instances = 0;
  std::list<Notification> notifications;
  std::vector<DeviceNode*> nodes;  // roots in order of creation, children after their parents
  uint64_t serials = 0;
  std::function<void(uint64_t)> busRelations;
};

PnpState& Pnp() {
  static PnpState* s = new PnpState;
  return *s;
}

std::u16string GuidText(const GUID& g) {
  UNICODE_STRING s{};
  if (!NT_SUCCESS(RtlStringFromGUID(g, &s))) return {};
  std::u16string text = FromUnicodeString(&s);
  RtlFreeUnicodeString(&s);
  return text;
}

std::u16string LowerCase(std::u16string text) {
  for (auto& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && Upcase(std::u16string_view(text).substr(0, prefix.size())) == Upcase(prefix);
}

void AddNodeLocked(DeviceNode* node) {
  node->serial = ++Pnp().serials;
  Pnp().nodes.push_back(node);
}

void EraseNodeLocked(DeviceNode* node) {
  auto& nodes = Pnp().nodes;
  nodes.erase(std::remove(nodes.begin(), nodes.end(), node), nodes.end());
}

// Disables what the node's drivers left enabled: a device that goes takes
// its interfaces with it.
void DisableInterfacesOf(DeviceNode* node) {
  std::vector<std::u16string> links;
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    for (auto& i : node->interfaces)
      if (i.enabled) links.push_back(i.link);
  }
  for (auto& link : links) {
    UNICODE_STRING text{static_cast<USHORT>(link.size() * 2), static_cast<USHORT>(link.size() * 2), link.data()};
    IoSetDeviceInterfaceState(&text, FALSE);
  }
}

// A Plug and Play request whose stack location the caller fills, sent to
// the top of the node's stack and waited for.
NTSTATUS SendPnpRequest(PDEVICE_OBJECT pdo, UCHAR minor, const std::function<void(PIO_STACK_LOCATION)>& fill,
                        ULONG_PTR* information) {
  PDEVICE_OBJECT top = IoGetAttachedDevice(pdo);
  PIRP irp = AllocateKernelIrp(top->StackSize);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  irp->IoStatus.Information = 0;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = minor;
  if (fill) fill(stack);
  return SendKernelRequest(top, irp, information);
}

// A multi-string in pool: each text terminated, then one more zero.
PWSTR MultiString(const std::vector<std::u16string>& texts) {
  std::u16string all;
  for (auto& t : texts) {
    all += t;
    all.push_back(0);
  }
  all.push_back(0);
  auto* buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, all.size() * sizeof(WCHAR), ZarnPoolTag("PnpI")));
  if (buffer) std::memcpy(buffer, all.data(), all.size() * sizeof(WCHAR));
  return buffer;
}

// The root bus's own dispatch: the physical device objects answer the
// Plug and Play requests a bus driver answers.
NTSTATUS RootDispatch(PDEVICE_OBJECT pdo, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  DeviceNode* node = NodeOf(pdo);
  NTSTATUS status = irp->IoStatus.Status;
  if (stack->MajorFunction == IRP_MJ_POWER) {
    status = STATUS_SUCCESS;
  } else if (stack->MajorFunction == IRP_MJ_PNP && node) {
    switch (stack->MinorFunction) {
      case IRP_MN_START_DEVICE:
      case IRP_MN_QUERY_REMOVE_DEVICE:
      case IRP_MN_REMOVE_DEVICE:
      case IRP_MN_CANCEL_REMOVE_DEVICE:
      case IRP_MN_STOP_DEVICE:
      case IRP_MN_QUERY_STOP_DEVICE:
      case IRP_MN_CANCEL_STOP_DEVICE:
      case IRP_MN_SURPRISE_REMOVAL:
        status = STATUS_SUCCESS;
        break;
      case IRP_MN_QUERY_DEVICE_RELATIONS:
        if (stack->Parameters.QueryDeviceRelations.Type == TargetDeviceRelation) {
          auto* relations = static_cast<PDEVICE_RELATIONS>(
              ExAllocatePoolWithTag(PagedPool, sizeof(DEVICE_RELATIONS), ZarnPoolTag("PnpR")));
          if (!relations) {
            status = STATUS_INSUFFICIENT_RESOURCES;
            break;
          }
          relations->Count = 1;
          relations->Objects[0] = pdo;
          ObReferenceObject(pdo);
          irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(relations);
          status = STATUS_SUCCESS;
        }
        break;
      case IRP_MN_QUERY_ID: {
        std::vector<std::u16string> ids;
        switch (stack->Parameters.QueryId.IdType) {
          case BusQueryDeviceID:
            ids = {node->hardwareIds.empty() ? u"ROOT\\UNKNOWN" : node->hardwareIds[0]};
            break;
          case BusQueryHardwareIDs:
            ids = node->hardwareIds;
            break;
          case BusQueryInstanceID:
            ids = {node->instanceId};
            break;
          default:
            break;
        }
        if (ids.empty()) break;
        PWSTR text = MultiString(ids);
        if (!text) {
          status = STATUS_INSUFFICIENT_RESOURCES;
          break;
        }
        irp->IoStatus.Information = reinterpret_cast<ULONG_PTR>(text);
        status = STATUS_SUCCESS;
        break;
      }
      case IRP_MN_QUERY_CAPABILITIES: {
        PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
        if (caps) {
          caps->DeviceState[PowerSystemWorking] = PowerDeviceD0;
          for (int s = PowerSystemSleeping1; s < PowerSystemMaximum; ++s) caps->DeviceState[s] = PowerDeviceD3;
          caps->Removable = 1;
          caps->UniqueID = 0;
        }
        status = STATUS_SUCCESS;
        break;
      }
      case IRP_MN_QUERY_PNP_DEVICE_STATE:
        status = STATUS_SUCCESS;
        break;
      default:
        break;
    }
  } else if (stack->MajorFunction != IRP_MJ_SYSTEM_CONTROL) {
    status = STATUS_INVALID_DEVICE_REQUEST;
  }
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

void Notify(const GUID& guid, const GUID& event, const std::u16string& link) {
  std::vector<Notification> targets;
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    for (auto& n : Pnp().notifications)
      if (n.active && n.guid == guid) targets.push_back(n);
  }
  if (targets.empty()) return;
  // Notifications arrive in a system worker thread, as on Windows.
  QueueSystemWork([targets, guid, event, link] {
    for (auto& n : targets) {
      {
        std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
        bool stillActive = false;
        for (auto& live : Pnp().notifications)
          if (live.callback == n.callback && live.context == n.context && live.active) stillActive = true;
        if (!stillActive) continue;
      }
      std::u16string name = link;
      UNICODE_STRING text{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2), name.data()};
      DEVICE_INTERFACE_CHANGE_NOTIFICATION record{1, sizeof(DEVICE_INTERFACE_CHANGE_NOTIFICATION), event, guid, &text};
      DriverScope scope(n.driver);
      n.callback(&record, n.context);
    }
  });
}

}  // namespace

DeviceNode* NodeOf(PDEVICE_OBJECT pdo) {
  if (!pdo || !pdo->DeviceObjectExtension) return nullptr;
  return static_cast<DeviceNode*>(pdo->DeviceObjectExtension->DeviceNode);
}

PDRIVER_OBJECT PnpManager::RootDriver() {
  std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
  if (!Pnp().root) {
    DriverScope scope(nullptr);
    auto* driver = static_cast<PDRIVER_OBJECT>(KernelAllocate(sizeof(DRIVER_OBJECT), ZarnPoolTag("Drvr")));
    driver->Type = IO_TYPE_DRIVER;
    driver->Size = sizeof(DRIVER_OBJECT);
    for (auto& f : driver->MajorFunction) f = RootDispatch;
    static char16_t name[] = u"\\Driver\\PnpManager";
    RtlInitUnicodeString(&driver->DriverName, name);
    Pnp().root = driver;
  }
  return Pnp().root;
}

NTSTATUS PnpManager::CreateRootDevice(const std::u16string& service, const std::vector<std::u16string>& hardwareIds,
                                      PDEVICE_OBJECT* result) {
  PDRIVER_OBJECT root = RootDriver();
  PDEVICE_OBJECT pdo = nullptr;
  NTSTATUS status;
  {
    DriverScope scope(nullptr);
    status = IoCreateDevice(root, 0, nullptr, FILE_DEVICE_UNKNOWN, FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &pdo);
  }
  if (!NT_SUCCESS(status)) return status;
  pdo->Flags &= ~DO_DEVICE_INITIALIZING;
  pdo->Flags |= DO_BUS_ENUMERATED_DEVICE;
  auto* node = new DeviceNode;
  node->pdo = pdo;
  node->service = service;
  node->hardwareIds = hardwareIds;
  node->deviceId = hardwareIds.empty() ? u"ROOT\\UNKNOWN" : hardwareIds[0];
  if (!StartsWithNoCase(node->deviceId, u"ROOT\\")) node->deviceId = u"ROOT\\" + node->deviceId;
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    char16_t text[16];
    RtlStringCchPrintfW(text, 16, u"%04lu", Pnp().instances++);
    node->instanceId = text;
    node->instancePath = node->deviceId + u"\\" + node->instanceId;
    AddNodeLocked(node);
  }
  pdo->DeviceObjectExtension->DeviceNode = node;
  *result = pdo;
  return STATUS_SUCCESS;
}

void PnpManager::DeleteRootDevice(PDEVICE_OBJECT pdo) {
  DeviceNode* node = NodeOf(pdo);
  if (node) {
    DisableInterfacesOf(node);
    {
      std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
      EraseNodeLocked(node);
      pdo->DeviceObjectExtension->DeviceNode = nullptr;
    }
    delete node;
  }
  DriverScope scope(nullptr);
  IoDeleteDevice(pdo);
}

DeviceNode* PnpManager::CreateChildNode(DeviceNode* parent, PDEVICE_OBJECT pdo) {
  auto* node = new DeviceNode;
  node->pdo = pdo;
  node->parent = parent;
  ObReferenceObject(pdo);
  std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
  AddNodeLocked(node);
  parent->children.push_back(node);
  pdo->DeviceObjectExtension->DeviceNode = node;
  return node;
}

void PnpManager::DeleteChildNode(DeviceNode* node) {
  DisableInterfacesOf(node);
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    EraseNodeLocked(node);
    if (node->parent) {
      auto& siblings = node->parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), node), siblings.end());
    }
    if (node->pdo->DeviceObjectExtension->DeviceNode == node) node->pdo->DeviceObjectExtension->DeviceNode = nullptr;
  }
  ObDereferenceObject(node->pdo);
  delete node;
}

void PnpManager::DisableInterfaces(DeviceNode* node) { DisableInterfacesOf(node); }

DeviceNode* PnpManager::FindNode(uint64_t serial) {
  std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
  for (DeviceNode* node : Pnp().nodes)
    if (node->serial == serial) return node;
  return nullptr;
}

std::vector<DeviceNode*> PnpManager::AllNodes() {
  std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
  return Pnp().nodes;
}

NTSTATUS PnpManager::QueryId(PDEVICE_OBJECT pdo, BUS_QUERY_ID_TYPE type, std::vector<std::u16string>* ids) {
  ids->clear();
  ULONG_PTR information = 0;
  NTSTATUS status = SendPnpRequest(
      pdo, IRP_MN_QUERY_ID, [type](PIO_STACK_LOCATION stack) { stack->Parameters.QueryId.IdType = type; },
      &information);
  auto* text = reinterpret_cast<PWSTR>(information);
  if (NT_SUCCESS(status) && text) {
    // A multi-string: texts ended by a zero each, the list by one more.
    // The device and instance IDs are one text.
    for (const char16_t* p = text; *p;) {
      std::u16string one(p);
      p += one.size() + 1;
      ids->push_back(std::move(one));
      if (type == BusQueryDeviceID || type == BusQueryInstanceID) break;
    }
  }
  if (text) ExFreePool(text);
  return status;
}

NTSTATUS PnpManager::QueryCapabilities(PDEVICE_OBJECT pdo, DEVICE_CAPABILITIES* caps) {
  std::memset(caps, 0, sizeof(*caps));
  caps->Size = sizeof(DEVICE_CAPABILITIES);
  caps->Version = 1;
  caps->Address = ~0u;
  caps->UINumber = ~0u;
  return SendPnpRequest(
      pdo, IRP_MN_QUERY_CAPABILITIES,
      [caps](PIO_STACK_LOCATION stack) { stack->Parameters.DeviceCapabilities.Capabilities = caps; }, nullptr);
}

NTSTATUS PnpManager::QueryBusRelations(PDEVICE_OBJECT pdo, std::vector<PDEVICE_OBJECT>* children) {
  children->clear();
  ULONG_PTR information = 0;
  NTSTATUS status = SendPnpRequest(
      pdo, IRP_MN_QUERY_DEVICE_RELATIONS,
      [](PIO_STACK_LOCATION stack) { stack->Parameters.QueryDeviceRelations.Type = BusRelations; }, &information);
  auto* relations = reinterpret_cast<PDEVICE_RELATIONS>(information);
  if (relations) {
    for (ULONG i = 0; i < relations->Count; ++i) {
      if (NT_SUCCESS(status) && relations->Objects[i]) children->push_back(relations->Objects[i]);
      // The caller keeps the objects alive by their nodes' own references.
      if (relations->Objects[i]) ObDereferenceObject(relations->Objects[i]);
    }
    ExFreePool(relations);
  }
  // A stack that does not answer bus relations has no children.
  if (status == STATUS_NOT_SUPPORTED) status = STATUS_SUCCESS;
  return status;
}

void PnpManager::SetBusRelationsHandler(std::function<void(uint64_t serial)> handler) {
  std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
  Pnp().busRelations = std::move(handler);
}

NTSTATUS PnpManager::SendPnp(PDEVICE_OBJECT pdo, UCHAR minor, PVOID argument, ULONG_PTR* information) {
  PDEVICE_OBJECT top = IoGetAttachedDevice(pdo);
  PIRP irp = AllocateKernelIrp(top->StackSize);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = minor;
  stack->Parameters.Others.Argument1 = argument;
  return SendKernelRequest(top, irp, information);
}

namespace {

// The hardware resources the bus assigned the device (IRP_MN_QUERY_RESOURCES
// to its physical device object), null when it reports none.
PCM_RESOURCE_LIST QueryBusResources(PDEVICE_OBJECT pdo) {
  PIRP irp = AllocateKernelIrp(pdo->StackSize);
  if (!irp) return nullptr;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_RESOURCES;
  ULONG_PTR information = 0;
  const NTSTATUS status = SendKernelRequest(pdo, irp, &information);
  if (!NT_SUCCESS(status)) return nullptr;
  return reinterpret_cast<PCM_RESOURCE_LIST>(information);
}

size_t ResourceListBytes(const CM_RESOURCE_LIST* list) {
  const ULONG n = list->List[0].PartialResourceList.Count;
  return sizeof(CM_RESOURCE_LIST) + (n ? n - 1 : 0) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
}

// The processor's view of the bus's resources: an interrupt line becomes
// a system vector of the same number at a device level above
// DISPATCH_LEVEL; ports and memory keep their addresses.
void TranslateResources(CM_RESOURCE_LIST* list) {
  CM_PARTIAL_RESOURCE_LIST& partial = list->List[0].PartialResourceList;
  for (ULONG i = 0; i < partial.Count; ++i) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partial.PartialDescriptors[i];
    if (d.Type != CmResourceTypeInterrupt) continue;
    const ULONG line = d.u.Interrupt.Vector;
    d.u.Interrupt.Level = static_cast<USHORT>(DISPATCH_LEVEL + 1 + line % 10);
    d.u.Interrupt.Vector = line;
    if (!d.u.Interrupt.Affinity) d.u.Interrupt.Affinity = 1;
  }
}

}  // namespace

NTSTATUS PnpManager::SendStart(PDEVICE_OBJECT pdo) {
  // A root device has no hardware resources: both lists are empty; a bus
  // child gets what its bus assigned, raw and translated.
  PCM_RESOURCE_LIST assigned = QueryBusResources(pdo);
  auto makeList = [assigned] {
    if (assigned && assigned->Count == 1) {
      const size_t bytes = ResourceListBytes(assigned);
      auto* list = static_cast<PCM_RESOURCE_LIST>(KernelAllocate(bytes, ZarnPoolTag("PnpL")));
      if (list) std::memcpy(list, assigned, bytes);
      return list;
    }
    auto* list = static_cast<PCM_RESOURCE_LIST>(KernelAllocate(sizeof(CM_RESOURCE_LIST), ZarnPoolTag("PnpL")));
    if (list) {
      list->Count = 1;
      list->List[0].InterfaceType = Internal;
      list->List[0].PartialResourceList.Version = 1;
      list->List[0].PartialResourceList.Revision = 1;
      list->List[0].PartialResourceList.Count = 0;
    }
    return list;
  };
  PCM_RESOURCE_LIST raw;
  PCM_RESOURCE_LIST translated;
  {
    DriverScope scope(nullptr);
    raw = makeList();
    translated = makeList();
    if (translated) TranslateResources(translated);
  }
  if (assigned) ExFreePool(assigned);
  NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
  if (raw && translated) {
    PDEVICE_OBJECT top = IoGetAttachedDevice(pdo);
    PIRP irp = AllocateKernelIrp(top->StackSize);
    if (irp) {
      irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
      PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
      stack->MajorFunction = IRP_MJ_PNP;
      stack->MinorFunction = IRP_MN_START_DEVICE;
      stack->Parameters.StartDevice.AllocatedResources = raw;
      stack->Parameters.StartDevice.AllocatedResourcesTranslated = translated;
      status = SendKernelRequest(top, irp, nullptr);
    }
  }
  KernelFree(raw);
  KernelFree(translated);
  if (DeviceNode* node = NodeOf(pdo)) {
    node->startStatus = status;
    if (NT_SUCCESS(status)) node->started = true;
  }
  return status;
}

NTSTATUS PnpManager::SendSystemPower(PDEVICE_OBJECT pdo, SYSTEM_POWER_STATE state) {
  PDEVICE_OBJECT top = IoGetAttachedDevice(pdo);
  PIRP irp = AllocateKernelIrp(top->StackSize);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_POWER;
  stack->MinorFunction = IRP_MN_SET_POWER;
  stack->Parameters.Power.Type = SystemPowerState;
  stack->Parameters.Power.State.SystemState = state;
  stack->Parameters.Power.ShutdownType = state == PowerSystemWorking ? PowerActionNone : PowerActionSleep;
  return SendKernelRequest(top, irp, nullptr);
}

}  // namespace platform::wdm

using namespace platform::wdm;

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT device, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID buffer, PULONG resultLength) {
  if (!CheckIrql("IoGetDeviceProperty", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  DeviceNode* node = NodeOf(device);
  if (!node) return STATUS_INVALID_DEVICE_REQUEST;
  std::u16string data;
  switch (property) {
    case DevicePropertyHardwareID:
      for (auto& id : node->hardwareIds) {
        data += id;
        data.push_back(0);
      }
      data.push_back(0);
      break;
    case DevicePropertyCompatibleIDs:
      for (auto& id : node->compatibleIds) {
        data += id;
        data.push_back(0);
      }
      if (node->compatibleIds.empty()) data.push_back(0);
      data.push_back(0);
      break;
    case DevicePropertyDeviceDescription:
    case DevicePropertyFriendlyName:
      data = node->hardwareIds.empty() ? u"" : node->hardwareIds[0];
      data.push_back(0);
      break;
    case DevicePropertyPhysicalDeviceObjectName:
      data = DeviceName(device);
      data.push_back(0);
      break;
    case DevicePropertyEnumeratorName:
      // The device ID's first part names the bus that enumerated it.
      data = node->deviceId.substr(0, node->deviceId.find(u'\\'));
      data.push_back(0);
      break;
    case DevicePropertyLegacyBusType: {
      // The bus type the device ID's enumerator stands for.
      const std::u16string enumerator = node->deviceId.substr(0, node->deviceId.find(u'\\'));
      const INTERFACE_TYPE type = enumerator == u"PCI" ? PCIBus : enumerator == u"ROOT" ? Internal : PNPBus;
      if (resultLength) *resultLength = sizeof(INTERFACE_TYPE);
      if (bufferLength < sizeof(INTERFACE_TYPE)) return STATUS_BUFFER_TOO_SMALL;
      std::memcpy(buffer, &type, sizeof type);
      return STATUS_SUCCESS;
    }
    case DevicePropertyBusNumber: {
      // The bus driver answers for its own child, as it reported it.
      PIRP irp = AllocateKernelIrp(node->pdo->StackSize);
      if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
      irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
      PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
      stack->MajorFunction = IRP_MJ_PNP;
      stack->MinorFunction = IRP_MN_QUERY_BUS_INFORMATION;
      ULONG_PTR information = 0;
      const NTSTATUS status = SendKernelRequest(node->pdo, irp, &information);
      auto* bus = reinterpret_cast<PPNP_BUS_INFORMATION>(information);
      if (!NT_SUCCESS(status) || !bus) return STATUS_INVALID_DEVICE_REQUEST;
      const ULONG number = bus->BusNumber;
      ExFreePool(bus);
      if (resultLength) *resultLength = sizeof(ULONG);
      if (bufferLength < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
      std::memcpy(buffer, &number, sizeof number);
      return STATUS_SUCCESS;
    }
    default:
      return STATUS_INVALID_PARAMETER_2;
  }
  auto bytes = static_cast<ULONG>(data.size() * sizeof(WCHAR));
  if (resultLength) *resultLength = bytes;
  if (bufferLength < bytes) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(buffer, data.data(), bytes);
  return STATUS_SUCCESS;
}

// The bus relations of a device are queried again in a system worker
// thread, as on Windows; the machine compares them with the children it
// knows. Other relation types change nothing here.
void IoInvalidateDeviceRelations(PDEVICE_OBJECT device, DEVICE_RELATION_TYPE type) {
  if (!CheckIrql("IoInvalidateDeviceRelations", DISPATCH_LEVEL)) return;
  if (type != BusRelations) return;
  uint64_t serial = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    DeviceNode* node = NodeOf(device);
    if (!node || !Pnp().busRelations) return;
    serial = node->serial;
  }
  QueueSystemWork([serial] {
    std::function<void(uint64_t)> handler;
    {
      std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
      handler = Pnp().busRelations;
    }
    if (handler) handler(serial);
  });
}

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT pdo, const GUID* guid, PUNICODE_STRING reference,
                                   PUNICODE_STRING symbolicLinkName) {
  if (!CheckIrql("IoRegisterDeviceInterface", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  DeviceNode* node = NodeOf(pdo);
  if (!node || !guid || !symbolicLinkName) return STATUS_INVALID_DEVICE_REQUEST;
  std::u16string link;
  if (node->parent) {
    // A bus driver's child: its instance path with '#' for '\', then the
    // class in lower case, as the links of enumerated devices read.
    std::u16string path = node->instancePath;
    for (auto& c : path)
      if (c == u'\\') c = u'#';
    link = u"\\??\\" + path + u"#" + LowerCase(GuidText(*guid));
  } else {
    std::u16string id = node->hardwareIds.empty() ? u"UNKNOWN" : node->hardwareIds[0];
    for (auto& c : id)
      if (c == u'\\') c = u'#';
    link = u"\\??\\ROOT#" + id + u"#" + node->instanceId + u"#" + GuidText(*guid);
  }
  std::u16string ref = FromUnicodeString(reference);
  if (!ref.empty()) link += u"\\" + ref;
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    bool known = false;
    for (auto& i : node->interfaces) known |= i.link == link;
    if (!known) node->interfaces.push_back(DeviceInterface{*guid, link, false});
  }
  return AllocateUnicodeString(symbolicLinkName, link);
}

NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable) {
  if (!CheckIrql("IoSetDeviceInterfaceState", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  std::u16string link = FromUnicodeString(symbolicLinkName);
  std::u16string key = Upcase(link);
  // Find the interface among the nodes of the machine's devices and claim
  // the change under the lock: two threads turning one interface on or off
  // at once must not both act, and nothing here keeps pointing into a node's
  // list once the lock is given back (another thread may grow it).
  GUID guid{};
  std::u16string found;
  PDEVICE_OBJECT pdo = nullptr;
  auto locate = [&]() -> DeviceInterface* {
    for (DeviceNode* node : Pnp().nodes)
      for (auto& i : node->interfaces)
        if (Upcase(i.link) == key) {
          pdo = node->pdo;
          return &i;
        }
    return nullptr;
  };
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    DeviceInterface* i = locate();
    if (!i) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (static_cast<bool>(enable) == i->enabled) return enable ? STATUS_OBJECT_NAME_EXISTS : STATUS_SUCCESS;
    i->enabled = enable;
    guid = i->guid;
    found = i->link;
  }
  UNICODE_STRING linkText{static_cast<USHORT>(link.size() * 2), static_cast<USHORT>(link.size() * 2), link.data()};
  DriverScope scope(nullptr);
  if (enable) {
    std::u16string target = DeviceName(pdo);
    UNICODE_STRING targetText{static_cast<USHORT>(target.size() * 2), static_cast<USHORT>(target.size() * 2),
                              target.data()};
    NTSTATUS status = IoCreateSymbolicLink(&linkText, &targetText);
    if (!NT_SUCCESS(status)) {
      std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
      if (DeviceInterface* i = locate()) i->enabled = false;
      return status;
    }
  } else {
    IoDeleteSymbolicLink(&linkText);
  }
  Notify(guid, enable ? GUID_DEVICE_INTERFACE_ARRIVAL : GUID_DEVICE_INTERFACE_REMOVAL, found);
  // User mode hears it too: windows registered for the class get WM_DEVICECHANGE.
  platform::BroadcastDeviceInterfaceChange(guid, found, enable);
  return STATUS_SUCCESS;
}

NTSTATUS IoRegisterPlugPlayNotification(IO_NOTIFICATION_EVENT_CATEGORY category, ULONG flags, PVOID filter,
                                        PDRIVER_OBJECT driver, PDRIVER_NOTIFICATION_CALLBACK_ROUTINE callback,
                                        PVOID context, PVOID* entry) {
  if (!CheckIrql("IoRegisterPlugPlayNotification", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (category != EventCategoryDeviceInterfaceChange || !filter || !callback || !entry) return STATUS_NOT_SUPPORTED;
  GUID guid = *static_cast<const GUID*>(filter);
  std::vector<std::u16string> existing;
  {
    std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
    Pnp().notifications.push_back(Notification{guid, callback, context, driver, true});
    *entry = &Pnp().notifications.back();
    if (flags & PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES)
      for (DeviceNode* node : Pnp().nodes)
        for (auto& i : node->interfaces)
          if (i.enabled && i.guid == guid) existing.push_back(i.link);
  }
  for (auto& link : existing) {
    UNICODE_STRING text{static_cast<USHORT>(link.size() * 2), static_cast<USHORT>(link.size() * 2), link.data()};
    DEVICE_INTERFACE_CHANGE_NOTIFICATION record{1, sizeof(DEVICE_INTERFACE_CHANGE_NOTIFICATION),
                                                GUID_DEVICE_INTERFACE_ARRIVAL, guid, &text};
    callback(&record, context);
  }
  return STATUS_SUCCESS;
}

NTSTATUS IoUnregisterPlugPlayNotification(PVOID entry) {
  std::lock_guard<std::recursive_mutex> lock(Pnp().lock);
  for (auto it = Pnp().notifications.begin(); it != Pnp().notifications.end(); ++it)
    if (&*it == entry) {
      Pnp().notifications.erase(it);
      return STATUS_SUCCESS;
    }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS IoUnregisterPlugPlayNotificationEx(PVOID entry) { return IoUnregisterPlugPlayNotification(entry); }

NTSTATUS IoWMIRegistrationControl(PDEVICE_OBJECT, ULONG) { return STATUS_SUCCESS; }

NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp) { return IoCallDriver(device, irp); }
void PoStartNextPowerIrp(PIRP) {}

POWER_STATE PoSetPowerState(PDEVICE_OBJECT, POWER_STATE_TYPE, POWER_STATE state) { return state; }

namespace {

struct PowerRequest {
  PDEVICE_OBJECT pdo;
  UCHAR minor;
  POWER_STATE state;
  PREQUEST_POWER_COMPLETE completion;
  PVOID context;
};

NTSTATUS PowerRequestDone(PDEVICE_OBJECT, PIRP irp, PVOID context) {
  auto* request = static_cast<PowerRequest*>(context);
  IO_STATUS_BLOCK status = irp->IoStatus;
  if (request->completion)
    request->completion(request->pdo, request->minor, request->state, request->context, &status);
  KernelFree(request);
  IoFreeIrp(irp);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT device, UCHAR minor, POWER_STATE state, PREQUEST_POWER_COMPLETE completion,
                           PVOID context, PIRP* irpOut) {
  // The request goes to the top of the stack the device belongs to.
  PDEVICE_OBJECT pdo = device;
  while (pdo->DeviceObjectExtension->AttachedTo) pdo = pdo->DeviceObjectExtension->AttachedTo;
  PDEVICE_OBJECT top = IoGetAttachedDevice(pdo);
  PIRP irp;
  PowerRequest* request;
  {
    DriverScope scope(nullptr);
    irp = IoAllocateIrp(static_cast<CCHAR>(top->StackSize + 1), FALSE);
    request = static_cast<PowerRequest*>(KernelAllocate(sizeof(PowerRequest), ZarnPoolTag("PnpP")));
  }
  if (!irp || !request) {
    if (irp) IoFreeIrp(irp);
    KernelFree(request);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *request = PowerRequest{pdo, minor, state, completion, context};
  // The first location belongs to the requester: its completion routine.
  IoSetNextIrpStackLocation(irp);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_POWER;
  stack->MinorFunction = minor;
  stack->Parameters.Power.Type = DevicePowerState;
  stack->Parameters.Power.State = state;
  IoSetCompletionRoutine(irp, PowerRequestDone, request, TRUE, TRUE, TRUE);
  if (irpOut) *irpOut = irp;
  IoCallDriver(top, irp);
  return STATUS_PENDING;
}
