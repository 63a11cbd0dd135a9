// Adapter devices and subdevices of the port class.
#include <mutex>

#include "FilterFile.h"
#include "platform/ks/adapter.h"
#include "platform/ks/ports.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/rtl.h"

namespace {


struct Subdevice {
  std::u16string name;
  std::vector<std::u16string> links;
  PUNKNOWN port = nullptr;
};

// What the port class keeps per adapter device; its address stands in the
// first word of the device extension.
struct AdapterDevice {
  PDEVICE_OBJECT self = nullptr;
  PDEVICE_OBJECT pdo = nullptr;
  PDEVICE_OBJECT lower = nullptr;
  PCPFNSTARTDEVICE start = nullptr;
  ULONG maxObjects = 0;
  std::vector<Subdevice> subdevices;
  IAdapterPowerManagement* power = nullptr;
};

std::mutex gLock;
std::vector<AdapterDevice*> gAdapters;

AdapterDevice* AdapterOf(PDEVICE_OBJECT device) {
  if (!device || !device->DeviceExtension) return nullptr;
  return *static_cast<AdapterDevice**>(device->DeviceExtension);
}

// The start routine's view of the allocated resources.
class ResourceList : public IResourceList, public CUnknown {
 public:
  explicit ResourceList(PCM_RESOURCE_LIST list) : CUnknown(nullptr), fList(list) {}
  IMP_UNKNOWN_FORWARDING
  ULONG NumberOfEntries() override {
    return fList && fList->Count > 0 ? fList->List[0].PartialResourceList.Count : 0;
  }
  PCM_RESOURCE_LIST TranslatedList() override { return fList; }

 private:
  PCM_RESOURCE_LIST fList;
};

NTSTATUS SignalOnCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ForwardAndWait(AdapterDevice* adapter, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, SignalOnCompletion, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(adapter->lower, irp) == STATUS_PENDING)
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS CompleteWith(PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

// The subdevice goes: its interfaces are disabled and its port lets go of
// the miniport.
void DropSubdevice(Subdevice& subdevice) {
  for (const std::u16string& link : subdevice.links) {
    UNICODE_STRING text;
    RtlInitUnicodeString(&text, reinterpret_cast<PCWSTR>(link.c_str()));
    IoSetDeviceInterfaceState(&text, FALSE);
  }
  PVOID port = nullptr;
  if (NT_SUCCESS(subdevice.port->QueryInterface(IID_IPortWaveCyclic, &port))) {
    static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(port))->Disconnect();
    static_cast<IPortWaveCyclic*>(port)->Release();
  } else if (NT_SUCCESS(subdevice.port->QueryInterface(IID_IPortWaveRT, &port))) {
    static_cast<platform::ks::PortWaveRT*>(static_cast<IPortWaveRT*>(port))->Disconnect();
    static_cast<IPortWaveRT*>(port)->Release();
  } else if (NT_SUCCESS(subdevice.port->QueryInterface(IID_IPortMidi, &port))) {
    static_cast<platform::ks::PortMidi*>(static_cast<IPortMidi*>(port))->Disconnect();
    static_cast<IPortMidi*>(port)->Release();
  }
  subdevice.port->Release();
  subdevice.port = nullptr;
}

// The miniports of the subdevices that asked for power changes hear of
// the device's new state.
void NotifyPower(AdapterDevice* adapter, POWER_STATE state) {
  std::vector<PUNKNOWN> ports;
  {
    std::lock_guard<std::mutex> hold(gLock);
    for (Subdevice& s : adapter->subdevices) ports.push_back(s.port);
  }
  for (PUNKNOWN port : ports) {
    PVOID cyclic = nullptr, rt = nullptr;
    PUNKNOWN miniport = nullptr;
    if (NT_SUCCESS(port->QueryInterface(IID_IPortWaveCyclic, &cyclic))) {
      miniport = static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(cyclic))->Miniport();
      static_cast<IPortWaveCyclic*>(cyclic)->Release();
    } else if (NT_SUCCESS(port->QueryInterface(IID_IPortWaveRT, &rt))) {
      miniport = static_cast<platform::ks::PortWaveRT*>(static_cast<IPortWaveRT*>(rt))->Miniport();
      static_cast<IPortWaveRT*>(rt)->Release();
    }
    PVOID power = nullptr;
    if (miniport && NT_SUCCESS(miniport->QueryInterface(IID_IPowerNotify, &power)) && power) {
      static_cast<IPowerNotify*>(power)->PowerChangeNotify(state);
      static_cast<IPowerNotify*>(power)->Release();
    }
  }
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  AdapterDevice* adapter = AdapterOf(device);
  if (!adapter) return CompleteWith(irp, STATUS_INVALID_DEVICE_REQUEST);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      NTSTATUS status = ForwardAndWait(adapter, irp);
      if (NT_SUCCESS(status) && adapter->start) {
        ResourceList resources(stack->Parameters.StartDevice.AllocatedResourcesTranslated);
        resources.NonDelegatingAddRef();
        status = adapter->start(device, irp, &resources);
      }
      return CompleteWith(irp, status);
    }
    case IRP_MN_REMOVE_DEVICE: {
      std::vector<Subdevice> subdevices;
      {
        std::lock_guard<std::mutex> hold(gLock);
        subdevices.swap(adapter->subdevices);
        for (auto it = gAdapters.begin(); it != gAdapters.end(); ++it)
          if (*it == adapter) {
            gAdapters.erase(it);
            break;
          }
      }
      platform::ks::ReleaseFilesOfDevice(device);
      for (Subdevice& s : subdevices) DropSubdevice(s);
      // The adapter's last reference is the port class's: it goes now.
      if (adapter->power) adapter->power->Release();
      adapter->power = nullptr;
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoSkipCurrentIrpStackLocation(irp);
      const NTSTATUS status = IoCallDriver(adapter->lower, irp);
      IoDetachDevice(adapter->lower);
      *static_cast<AdapterDevice**>(device->DeviceExtension) = nullptr;
      delete adapter;
      IoDeleteDevice(device);
      return status;
    }
    default:
      IoSkipCurrentIrpStackLocation(irp);
      return IoCallDriver(adapter->lower, irp);
  }
}

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  AdapterDevice* adapter = AdapterOf(device);
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const bool set = stack->MinorFunction == IRP_MN_SET_POWER;
  const POWER_STATE state = stack->Parameters.Power.State;
  const bool system = stack->Parameters.Power.Type == SystemPowerState;
  if (adapter && set && !system) {
    NotifyPower(adapter, state);
    if (adapter->power) adapter->power->PowerChangeState(state);
  }
  PoStartNextPowerIrp(irp);
  if (!adapter) return CompleteWith(irp, STATUS_SUCCESS);
  IoSkipCurrentIrpStackLocation(irp);
  const NTSTATUS status = PoCallDriver(adapter->lower, irp);
  // The port class owns the adapter's power policy: a system state brings
  // the device state that goes with it.
  if (set && system) {
    POWER_STATE deviceState;
    deviceState.DeviceState = state.SystemState == PowerSystemWorking ? PowerDeviceD0 : PowerDeviceD3;
    PoRequestPowerIrp(adapter->pdo, IRP_MN_SET_POWER, deviceState, nullptr, nullptr, nullptr);
  }
  return status;
}

bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT driverObject, PUNICODE_STRING, PDRIVER_ADD_DEVICE addDevice) {
  if (!driverObject || !addDevice) return STATUS_INVALID_PARAMETER;
  driverObject->DriverExtension->AddDevice = addDevice;
  driverObject->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  driverObject->MajorFunction[IRP_MJ_POWER] = DispatchPower;
  // A program's handles on the filters (see FilterFile.cpp).
  driverObject->MajorFunction[IRP_MJ_CREATE] = platform::ks::DispatchFilterCreate;
  driverObject->MajorFunction[IRP_MJ_CLEANUP] = platform::ks::DispatchFilterCreate;
  driverObject->MajorFunction[IRP_MJ_CLOSE] = platform::ks::DispatchFilterClose;
  driverObject->MajorFunction[IRP_MJ_DEVICE_CONTROL] = platform::ks::DispatchFilterControl;
  return STATUS_SUCCESS;
}

NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject,
                            PCPFNSTARTDEVICE startDevice, ULONG maxObjects, ULONG deviceExtensionSize) {
  if (!driverObject || !physicalDeviceObject || !startDevice || maxObjects == 0) return STATUS_INVALID_PARAMETER;
  const ULONG extension =
      deviceExtensionSize < PORT_CLASS_DEVICE_EXTENSION_SIZE ? PORT_CLASS_DEVICE_EXTENSION_SIZE : deviceExtensionSize;
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status = IoCreateDevice(driverObject, extension, nullptr, FILE_DEVICE_KS, FILE_AUTOGENERATED_DEVICE_NAME,
                                   FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  auto* adapter = new AdapterDevice();
  adapter->self = fdo;
  adapter->pdo = physicalDeviceObject;
  adapter->start = startDevice;
  adapter->maxObjects = maxObjects;
  adapter->lower = IoAttachDeviceToDeviceStack(fdo, physicalDeviceObject);
  if (!adapter->lower) {
    delete adapter;
    IoDeleteDevice(fdo);
    return STATUS_DEVICE_REMOVED;
  }
  *static_cast<AdapterDevice**>(fdo->DeviceExtension) = adapter;
  {
    std::lock_guard<std::mutex> hold(gLock);
    gAdapters.push_back(adapter);
  }
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, PCWSTR name, PUNKNOWN unknown) {
  AdapterDevice* adapter = AdapterOf(deviceObject);
  if (!adapter || !name || !unknown) return STATUS_INVALID_PARAMETER;
  const std::u16string text(reinterpret_cast<const char16_t*>(name));
  if (text.empty()) return STATUS_INVALID_PARAMETER;
  // The filter's categories: its streaming pins' and the audio category.
  PPCFILTER_DESCRIPTOR description = nullptr;
  PVOID port = nullptr;
  if (NT_SUCCESS(unknown->QueryInterface(IID_IPortWaveCyclic, &port))) {
    description = static_cast<platform::ks::PortWaveCyclic*>(static_cast<IPortWaveCyclic*>(port))->Description();
    static_cast<IPortWaveCyclic*>(port)->Release();
  } else if (NT_SUCCESS(unknown->QueryInterface(IID_IPortWaveRT, &port))) {
    description = static_cast<platform::ks::PortWaveRT*>(static_cast<IPortWaveRT*>(port))->Description();
    static_cast<IPortWaveRT*>(port)->Release();
  } else if (NT_SUCCESS(unknown->QueryInterface(IID_IPortMidi, &port))) {
    description = static_cast<platform::ks::PortMidi*>(static_cast<IPortMidi*>(port))->Description();
    static_cast<IPortMidi*>(port)->Release();
  }
  if (!description) return STATUS_INVALID_DEVICE_REQUEST;  // a port without a started miniport
  std::vector<GUID> categories;
  // A MIDI filter is a renderer by its stream pin that takes bytes in and
  // a capturer by the one that gives them out.
  PVOID midi = nullptr;
  if (NT_SUCCESS(unknown->QueryInterface(IID_IPortMidi, &midi))) {
    static_cast<IPortMidi*>(midi)->Release();
    for (const KSPIN_DATAFLOW flow : {KSPIN_DATAFLOW_IN, KSPIN_DATAFLOW_OUT})
      for (ULONG i = 0; i < description->PinCount; ++i) {
        const KSPIN_DESCRIPTOR& pin = description->Pins[i].KsPinDescriptor;
        if (pin.Communication == KSPIN_COMMUNICATION_SINK && pin.DataFlow == flow) {
          categories.push_back(flow == KSPIN_DATAFLOW_IN ? KSCATEGORY_RENDER : KSCATEGORY_CAPTURE);
          break;
        }
      }
  }
  for (ULONG i = 0; i < description->PinCount && !midi; ++i) {
    const KSPIN_DESCRIPTOR& pin = description->Pins[i].KsPinDescriptor;
    if (pin.Communication != KSPIN_COMMUNICATION_SINK && pin.Communication != KSPIN_COMMUNICATION_BOTH) continue;
    if (!pin.Category) continue;
    bool seen = false;
    for (const GUID& g : categories) seen = seen || g == *pin.Category;
    if (!seen) categories.push_back(*pin.Category);
  }
  categories.push_back(KSCATEGORY_AUDIO);

  Subdevice subdevice;
  subdevice.name = text;
  {
    std::lock_guard<std::mutex> hold(gLock);
    if (adapter->subdevices.size() >= adapter->maxObjects) return STATUS_INSUFFICIENT_RESOURCES;
    for (const Subdevice& s : adapter->subdevices)
      if (SameText(s.name, text)) return STATUS_OBJECT_NAME_COLLISION;
  }
  UNICODE_STRING reference;
  RtlInitUnicodeString(&reference, name);
  for (const GUID& category : categories) {
    UNICODE_STRING link{};
    const NTSTATUS status = IoRegisterDeviceInterface(adapter->pdo, &category, &reference, &link);
    if (!NT_SUCCESS(status)) return status;
    IoSetDeviceInterfaceState(&link, TRUE);
    subdevice.links.emplace_back(reinterpret_cast<const char16_t*>(link.Buffer), link.Length / sizeof(char16_t));
    RtlFreeUnicodeString(&link);
  }
  unknown->AddRef();
  subdevice.port = unknown;
  std::lock_guard<std::mutex> hold(gLock);
  adapter->subdevices.push_back(std::move(subdevice));
  return STATUS_SUCCESS;
}

NTSTATUS PcDispatchIrp(PDEVICE_OBJECT deviceObject, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP:
      return DispatchPnp(deviceObject, irp);
    case IRP_MJ_POWER:
      return DispatchPower(deviceObject, irp);
    case IRP_MJ_CREATE:
    case IRP_MJ_CLEANUP:
      return platform::ks::DispatchFilterCreate(deviceObject, irp);
    case IRP_MJ_CLOSE:
      return platform::ks::DispatchFilterClose(deviceObject, irp);
    case IRP_MJ_DEVICE_CONTROL:
      return platform::ks::DispatchFilterControl(deviceObject, irp);
    case IRP_MJ_SYSTEM_CONTROL:
      if (AdapterDevice* adapter = AdapterOf(deviceObject)) {
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(adapter->lower, irp);
      }
      return CompleteWith(irp, STATUS_INVALID_DEVICE_REQUEST);
    default:
      return CompleteWith(irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN unknown, PDEVICE_OBJECT deviceObject) {
  AdapterDevice* adapter = AdapterOf(deviceObject);
  if (!adapter || !unknown) return STATUS_INVALID_PARAMETER;
  PVOID power = nullptr;
  const NTSTATUS status = unknown->QueryInterface(IID_IAdapterPowerManagement, &power);
  if (!NT_SUCCESS(status) || !power) return NT_SUCCESS(status) ? STATUS_INVALID_PARAMETER : status;
  if (adapter->power) adapter->power->Release();
  adapter->power = static_cast<IAdapterPowerManagement*>(power);
  return STATUS_SUCCESS;
}

namespace platform::ks {

std::vector<SubdeviceInfo> Subdevices() {
  std::lock_guard<std::mutex> hold(gLock);
  std::vector<SubdeviceInfo> out;
  for (AdapterDevice* adapter : gAdapters)
    for (const Subdevice& s : adapter->subdevices) out.push_back({s.name, s.links, s.port});
  return out;
}

PUNKNOWN ReferencePortOfSubdevice(PDEVICE_OBJECT device, std::u16string_view name) {
  AdapterDevice* adapter = AdapterOf(device);
  if (!adapter) return nullptr;
  std::lock_guard<std::mutex> hold(gLock);
  for (const Subdevice& s : adapter->subdevices)
    if (SameText(s.name, name)) {
      s.port->AddRef();
      return s.port;
    }
  return nullptr;
}

PUNKNOWN PortOfInterface(std::u16string_view link) {
  std::lock_guard<std::mutex> hold(gLock);
  for (AdapterDevice* adapter : gAdapters)
    for (const Subdevice& s : adapter->subdevices)
      for (const std::u16string& l : s.links)
        if (SameText(l, link)) return s.port;
  return nullptr;
}

}  // namespace platform::ks
