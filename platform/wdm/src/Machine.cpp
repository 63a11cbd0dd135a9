// The machine: registered drivers, loading and unloading, root devices.
#include "platform/wdm/Machine.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "DeviceFile.h"
#include "Internal.h"
#include "KernelArena.h"
#include "PnpManager.h"
#include "platform/wdm/rtl.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"

namespace platform::wdm {

NTSTATUS DefaultDispatch(PDEVICE_OBJECT device, PIRP irp);

namespace {

Machine* gCurrent = nullptr;
std::mutex gCurrentLock;

struct LoadedDriver {
  PDRIVER_OBJECT object = nullptr;
  std::u16string serviceName;
  std::u16string registryPath;
  std::u16string driverName;
};

std::string Narrow(const std::u16string& s) { return ToUtf8(s); }

std::string TagText(ULONG tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    s.push_back(c >= 32 && c < 127 ? c : '.');
  }
  return s;
}

}  // namespace

struct Machine::State {
  std::map<std::u16string, PDRIVER_INITIALIZE> registered;  // by upper-case name
  std::map<std::u16string, LoadedDriver> loaded;
  std::vector<PDEVICE_OBJECT> devices;  // physical device objects, in order
};

std::string UnloadReport::Describe() const {
  std::string out;
  for (auto& p : pool)
    out += "pool '" + TagText(p.tag) + "': " + std::to_string(p.allocations) + " allocation(s), " +
           std::to_string(p.bytes) + " bytes\n";
  for (auto& d : devices) out += "device " + Narrow(d) + "\n";
  for (auto& l : symbolicLinks) out += "symbolic link " + Narrow(l) + "\n";
  return out.empty() ? "clean" : out;
}

Machine::Machine() : fState(std::make_unique<State>()) {
  {
    std::lock_guard<std::mutex> lock(gCurrentLock);
    gCurrent = this;
  }
  SetDeviceOpener([](std::u16string_view name, DWORD access, DWORD) { return OpenUserDevice(name, access); });
}

Machine::~Machine() {
  std::vector<PDEVICE_OBJECT> devices = fState->devices;
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) RemoveDevice(*it);
  std::vector<std::u16string> names;
  for (auto& [key, driver] : fState->loaded) names.push_back(driver.serviceName);
  for (auto& name : names) UnloadDriver(name);
  SettleKernel();
  SetDeviceOpener(nullptr);
  std::lock_guard<std::mutex> lock(gCurrentLock);
  if (gCurrent == this) gCurrent = nullptr;
}

Machine* Machine::Current() {
  std::lock_guard<std::mutex> lock(gCurrentLock);
  return gCurrent;
}

std::u16string Machine::ServiceKeyPath(std::u16string_view serviceName) {
  return u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\" + std::u16string(serviceName);
}

void Machine::RegisterDriver(std::u16string_view serviceName, PDRIVER_INITIALIZE entry) {
  fState->registered[Upcase(serviceName)] = entry;
}

PDRIVER_OBJECT Machine::Driver(std::u16string_view serviceName) const {
  auto it = fState->loaded.find(Upcase(serviceName));
  return it == fState->loaded.end() ? nullptr : it->second.object;
}

NTSTATUS Machine::LoadDriver(std::u16string_view serviceName) {
  std::u16string key = Upcase(serviceName);
  auto entry = fState->registered.find(key);
  if (entry == fState->registered.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  if (fState->loaded.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  LoadedDriver driver;
  driver.serviceName = std::u16string(serviceName);
  driver.registryPath = ServiceKeyPath(serviceName);
  driver.driverName = u"\\Driver\\" + driver.serviceName;
  // An installed driver has its service key.
  RegistryCreateKey(driver.registryPath);
  PDRIVER_OBJECT object;
  UNICODE_STRING registryPath;
  {
    DriverScope scope(nullptr);
    object = static_cast<PDRIVER_OBJECT>(
        KernelAllocate(sizeof(DRIVER_OBJECT) + sizeof(DRIVER_EXTENSION), ZarnPoolTag("Drvr")));
    if (!object) return STATUS_INSUFFICIENT_RESOURCES;
    object->Type = IO_TYPE_DRIVER;
    object->Size = sizeof(DRIVER_OBJECT);
    object->DriverExtension = reinterpret_cast<PDRIVER_EXTENSION>(object + 1);
    object->DriverExtension->DriverObject = object;
    if (!NT_SUCCESS(AllocateUnicodeString(&object->DriverName, driver.driverName)) ||
        !NT_SUCCESS(AllocateUnicodeString(&object->DriverExtension->ServiceKeyName, driver.serviceName)) ||
        !NT_SUCCESS(AllocateUnicodeString(&registryPath, driver.registryPath))) {
      if (object->DriverName.Buffer) KernelFree(object->DriverName.Buffer);
      if (object->DriverExtension->ServiceKeyName.Buffer) KernelFree(object->DriverExtension->ServiceKeyName.Buffer);
      KernelFree(object);
      return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (auto& f : object->MajorFunction) f = DefaultDispatch;
    object->DriverInit = entry->second;
  }
  driver.object = object;
  NTSTATUS status;
  {
    DriverScope scope(object);
    status = entry->second(object, &registryPath);
  }
  {
    DriverScope scope(nullptr);
    RtlFreeUnicodeString(&registryPath);
  }
  if (!NT_SUCCESS(status)) {
    // A driver whose entry failed is not loaded; what it made stays visible
    // to the leak checks of the tests (per tag), owned by no driver.
    KernelFree(object->DriverName.Buffer);
    KernelFree(object->DriverExtension->ServiceKeyName.Buffer);
    KernelFree(object);
    KernelArena::Get().Disown(object);
    return status;
  }
  // Devices made in DriverEntry are ready once it returns.
  for (PDEVICE_OBJECT d = object->DeviceObject; d; d = d->NextDevice) d->Flags &= ~DO_DEVICE_INITIALIZING;
  fState->loaded[key] = driver;
  return STATUS_SUCCESS;
}

NTSTATUS Machine::UnloadDriver(std::u16string_view serviceName, UnloadReport* report) {
  std::u16string key = Upcase(serviceName);
  auto it = fState->loaded.find(key);
  if (it == fState->loaded.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  PDRIVER_OBJECT object = it->second.object;
  // A Plug and Play driver goes once its devices are gone.
  std::vector<PDEVICE_OBJECT> devices = fState->devices;
  for (auto d = devices.rbegin(); d != devices.rend(); ++d)
    if (DeviceNode* node = NodeOf(*d))
      if (Upcase(node->service) == key) RemoveDevice(*d);
  if (object->DriverUnload) {
    DriverScope scope(object);
    object->DriverUnload(object);
  }
  SettleKernel();
  UnloadReport result;
  result.pool = Pool::UsageOf(object);
  for (PDEVICE_OBJECT d = object->DeviceObject; d; d = d->NextDevice) {
    std::u16string name = DeviceName(d);
    result.devices.push_back(name.empty() ? u"<unnamed>" : name);
  }
  result.symbolicLinks = SymbolicLinksOf(object);
  fState->loaded.erase(it);
  // A driver that left devices behind keeps its object: they point to it.
  // So does one whose deleted devices programs still hold open: their last
  // cleanup and close arrive after the unload, and must not run driver code
  // whose state is gone.
  if (!result.devices.empty() || OpenFilesOfDriver(object) > 0) {
    for (auto& f : object->MajorFunction) f = UnloadedDriverDispatch;
  } else {
    KernelFree(object->DriverName.Buffer);
    KernelFree(object->DriverExtension->ServiceKeyName.Buffer);
    KernelFree(object);
    // What it leaked stays counted per tag but belongs to no later driver.
    KernelArena::Get().Disown(object);
  }
  if (report) *report = result;
  return STATUS_SUCCESS;
}

NTSTATUS Machine::AddRootDevice(std::u16string_view serviceName, const std::vector<std::u16string>& hardwareIds,
                                PDEVICE_OBJECT* result) {
  if (result) *result = nullptr;
  PDRIVER_OBJECT driver = Driver(serviceName);
  if (!driver) {
    NTSTATUS status = LoadDriver(serviceName);
    if (!NT_SUCCESS(status)) return status;
    driver = Driver(serviceName);
  }
  PDEVICE_OBJECT pdo = nullptr;
  NTSTATUS status = PnpManager::CreateRootDevice(std::u16string(serviceName), hardwareIds, &pdo);
  if (!NT_SUCCESS(status)) return status;
  if (driver->DriverExtension->AddDevice) {
    DriverScope scope(driver);
    status = driver->DriverExtension->AddDevice(driver, pdo);
  } else {
    status = STATUS_NOT_SUPPORTED;
  }
  if (!NT_SUCCESS(status)) {
    PnpManager::DeleteRootDevice(pdo);
    return status;
  }
  fState->devices.push_back(pdo);
  status = PnpManager::SendStart(pdo);
  if (!NT_SUCCESS(status)) {
    // A device that fails to start is removed again.
    PnpManager::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    fState->devices.erase(std::find(fState->devices.begin(), fState->devices.end(), pdo));
    PnpManager::DeleteRootDevice(pdo);
    return status;
  }
  if (result) *result = pdo;
  return STATUS_SUCCESS;
}

NTSTATUS Machine::RemoveDevice(PDEVICE_OBJECT pdo, bool surprise) {
  auto it = std::find(fState->devices.begin(), fState->devices.end(), pdo);
  if (it == fState->devices.end()) return STATUS_NO_SUCH_DEVICE;
  if (!surprise) {
    NTSTATUS status = PnpManager::SendPnp(pdo, IRP_MN_QUERY_REMOVE_DEVICE);
    if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED) {
      PnpManager::SendPnp(pdo, IRP_MN_CANCEL_REMOVE_DEVICE);
      return status;
    }
  } else {
    PnpManager::SendPnp(pdo, IRP_MN_SURPRISE_REMOVAL);
  }
  PnpManager::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
  fState->devices.erase(it);
  PnpManager::DeleteRootDevice(pdo);
  return STATUS_SUCCESS;
}

std::vector<PDEVICE_OBJECT> Machine::Devices() const { return fState->devices; }

NTSTATUS Machine::SetSystemPower(SYSTEM_POWER_STATE state) {
  NTSTATUS result = STATUS_SUCCESS;
  for (PDEVICE_OBJECT pdo : fState->devices) {
    NTSTATUS status = PnpManager::SendSystemPower(pdo, state);
    if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED) result = status;
  }
  SettleKernel();
  return result;
}

}  // namespace platform::wdm
