#include "drivers/bus/testing/TestBusClient.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace bustest {
namespace {

class TestClient final : public BusClient {
 public:
  void Disconnect() override;
};

TestClient gClient;
TestParentObject* gParent = nullptr;
TestClientState gState;
std::vector<TestChild> gInitialChildren = {{"ZarnFWAudio64\\zfwawave64", 0}, {"ZarnUSB64\\ZarnMidi64", 0x300}};
PVOID gNotification = nullptr;
std::recursive_mutex gLock;

// Removes every child the client added, unregisters and forgets the bus.
void DisconnectFromBus() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  ChildBus* bus = gState.bus;
  if (!bus) return;
  for (ULONG id : gState.ids) bus->RemoveChild(id);
  gState.ids.clear();
  bus->UnregisterClient(&gClient);
  gState.bus = nullptr;
}

NTSTATUS OnBusInterface(PVOID notification, PVOID) {
  auto* change = static_cast<PDEVICE_INTERFACE_CHANGE_NOTIFICATION>(notification);
  if (change->Event == GUID_DEVICE_INTERFACE_ARRIVAL) {
    if (NT_SUCCESS(Connect())) {
      std::vector<TestChild> children;
      {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        children = gInitialChildren;
      }
      for (auto& child : children) AddChild(child.hardwareId.c_str(), child.instance);
    }
  } else if (change->Event == GUID_DEVICE_INTERFACE_REMOVAL) {
    DisconnectFromBus();
  }
  return STATUS_SUCCESS;
}

void ClientUnload(PDRIVER_OBJECT) {
  if (gNotification) IoUnregisterPlugPlayNotification(gNotification);
  gNotification = nullptr;
  DisconnectFromBus();
}

}  // namespace

void TestClient::Disconnect() {
  {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    ++gState.disconnects;
  }
  DisconnectFromBus();
}

NTSTATUS TestParentObject::QueryInterface(const GUID&, void** object) {
  InterlockedIncrement(&fQueries);
  if (object) *object = nullptr;
  return STATUS_NOT_SUPPORTED;
}

ULONG TestParentObject::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fReferences)); }
ULONG TestParentObject::Release() { return static_cast<ULONG>(InterlockedDecrement(&fReferences)); }

void SetInitialChildren(std::vector<TestChild> children) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gInitialChildren = std::move(children);
}

void ResetTestClient() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gState = TestClientState{};
  delete gParent;
  gParent = new TestParentObject;
  gInitialChildren = {{"ZarnFWAudio64\\zfwawave64", 0}, {"ZarnUSB64\\ZarnMidi64", 0x300}};
}

TestClientState& ClientState() { return gState; }

TestParentObject& ParentObject() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (!gParent) gParent = new TestParentObject;
  return *gParent;
}

BusClient* Client() { return &gClient; }

NTSTATUS Connect() {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, kChildBusDeviceName);
  PFILE_OBJECT file = nullptr;
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoGetDeviceObjectPointer(&name, FILE_ALL_ACCESS, &file, &device);
  std::lock_guard<std::recursive_mutex> lock(gLock);
  gState.lastConnectStatus = status;
  if (!NT_SUCCESS(status)) return status;
  ChildBus* bus = nullptr;
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IO_STATUS_BLOCK iosb{};
  PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_CHILDBUS_GET_OBJECT, device, nullptr, 0, &bus, sizeof(bus), FALSE,
                                           &done, &iosb);
  if (!irp) {
    ObDereferenceObject(file);
    return gState.lastConnectStatus = STATUS_INSUFFICIENT_RESOURCES;
  }
  status = IoCallDriver(device, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = iosb.Status;
  }
  // The client keeps no reference on the bus device.
  ObDereferenceObject(file);
  gState.lastConnectStatus = status;
  gState.lastInformation = iosb.Information;
  if (!NT_SUCCESS(status) || !bus) return status;
  if (bus->GetInterfaceVersion() != kChildBusInterfaceVersion) {
    ++gState.versionRefusals;
    return gState.lastConnectStatus = STATUS_NOT_SUPPORTED;
  }
  if (!bus->RegisterClient(&gClient)) return gState.lastConnectStatus = STATUS_UNSUCCESSFUL;
  gState.bus = bus;
  ++gState.connects;
  return STATUS_SUCCESS;
}

ULONG AddChild(const ChildDescription& description) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (!gState.bus) return 0;
  ULONG id = gState.bus->AddChild(&gClient, &description);
  if (id && std::find(gState.ids.begin(), gState.ids.end(), id) == gState.ids.end()) gState.ids.push_back(id);
  return id;
}

ULONG AddChild(const char* hardwareId, ULONG instance, const GUID& kind) {
  ChildDescription description{};
  description.instance = instance;
  description.kindId = kind;
  std::strncpy(description.hardwareId, hardwareId, sizeof(description.hardwareId) - 1);
  description.parentObject = &ParentObject();
  return AddChild(description);
}

void RemoveChild(ULONG id) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (!gState.bus) return;
  gState.bus->RemoveChild(id);
  gState.ids.erase(std::remove(gState.ids.begin(), gState.ids.end(), id), gState.ids.end());
}

NTSTATUS TestClientDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
  driver->DriverUnload = ClientUnload;
  return IoRegisterPlugPlayNotification(EventCategoryDeviceInterfaceChange,
                                        PNPNOTIFY_DEVICE_INTERFACE_INCLUDE_EXISTING_INTERFACES,
                                        const_cast<GUID*>(&kChildBusInterfaceGuid), driver, OnBusInterface, nullptr,
                                        &gNotification);
}

}  // namespace bustest
