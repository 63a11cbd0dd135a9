// The machine: registered drivers, loading and unloading, root devices.
#include "platform/wdm/Machine.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "DeviceFile.h"
#include "Internal.h"
#include "KernelArena.h"
#include "PnpManager.h"
#include "platform/wdm/rtl.h"
#include "platform/win32/files.h"
#include "platform/win32/errors.h"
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
  std::string image;  // host path of its driver file; empty for a registered entry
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
  Machine* owner = nullptr;
  // Held by every change to the device tree and the driver tables: the
  // enumeration of a bus runs in a system worker while programs and tests
  // add, remove and disable devices.
  mutable std::recursive_mutex tree;
  std::atomic<bool> closing{false};
  // Buses whose relations changed while an enumeration ran: that
  // enumeration takes them up, so a second worker does not wait behind it
  // (a device's start may sleep on the machine clock meanwhile).
  std::mutex pendingLock;
  std::deque<uint64_t> pendingBuses;
  bool enumerating = false;
  std::map<std::u16string, PDRIVER_INITIALIZE> registered;  // by upper-case name
  std::map<std::string, void*> images;                      // driver files mapped, by host path
  std::map<std::u16string, std::string> loadErrors;         // by upper-case name
  std::map<std::u16string, LoadedDriver> loaded;
  std::vector<PDEVICE_OBJECT> devices;  // root physical device objects, in order
  std::map<std::u16string, std::u16string> hardwareIdServices;  // upper-case ID -> service

  std::u16string ServiceFor(const DeviceNode* node) const;
  bool Installed(const std::u16string& service) const;
  NTSTATUS MapImage(const std::u16string& service, PDRIVER_INITIALIZE* entry, std::string* image);
  void UpdateServiceEnum(const std::u16string& service);
  void Enumerate(DeviceNode* bus);
  void Identify(DeviceNode* node);
  void BuildStack(DeviceNode* node);
  NTSTATUS QueryRemoveSubtree(DeviceNode* node, std::vector<DeviceNode*>* queried);
  void RemoveStack(DeviceNode* node, bool surprise);
  void DeleteChildren(DeviceNode* node, bool surprise);
};

namespace {

// What the package's INF files install: the function driver of each child
// that the package's bus drivers report.
const struct {
  const char16_t* hardwareId;
  const char16_t* service;
} kInstalledHardwareIds[] = {
    {u"ZarnFWAudio64\\zfwawave64", u"ZFWAWave64"},
    {u"ZarnFWAudio64\\ZFWAMidi", u"zfwamidi"},
    {u"ZarnUSB64\\ZarnMidi64", u"ZarnMidi64"},
    {u"ZarnPar64\\ZarnMidi64", u"ZarnMidi64"},
};

std::u16string NumberText(size_t n) {
  std::u16string text;
  for (char c : std::to_string(n)) text.push_back(static_cast<char16_t>(c));
  return text;
}

bool SameText(std::u16string_view a, std::u16string_view b) { return Upcase(a) == Upcase(b); }

}  // namespace

std::u16string Machine::State::ServiceFor(const DeviceNode* node) const {
  // A PCI-to-PCI bridge (its bus reports the class ID "PCI\CC_0604") is
  // the system's own: a driver takes it only by one of its hardware IDs,
  // never by a compatible ID such as its vendor's.
  bool bridge = false;
  for (auto& id : node->compatibleIds) bridge = bridge || SameText(id, u"PCI\\CC_0604");
  for (const auto* ids : {&node->hardwareIds, &node->compatibleIds})
    for (auto& id : *ids) {
      if (bridge && ids == &node->compatibleIds) break;
      auto it = hardwareIdServices.find(Upcase(id));
      if (it != hardwareIdServices.end()) return it->second;
    }
  return {};
}

// The service's "Enum" key lists the instance paths of the devices it
// serves: values "0", "1", ... with "Count" and "NextInstance", as the
// drivers that read their own device's path expect.
void Machine::State::UpdateServiceEnum(const std::u16string& service) {
  if (service.empty()) return;
  std::vector<std::u16string> paths;
  for (DeviceNode* node : PnpManager::AllNodes())
    if (node->stackBuilt && SameText(node->service, service)) paths.push_back(node->instancePath);
  std::u16string key = ServiceKeyPath(service) + u"\\Enum";
  DWORD previous = 0;
  RegistryValue count;
  if (RegistryQueryValue(key, u"Count", &count) == ERROR_SUCCESS && count.data.size() >= sizeof(DWORD))
    std::memcpy(&previous, count.data.data(), sizeof(DWORD));
  if (paths.empty() && RegistryOpenKey(key) != ERROR_SUCCESS) return;
  RegistryCreateKey(key, REG_OPTION_VOLATILE);
  for (size_t i = 0; i < paths.size(); ++i) {
    std::vector<BYTE> data = RegistryStringData(paths[i]);
    RegistrySetValue(key, NumberText(i), REG_SZ, data.data(), data.size());
  }
  for (size_t i = paths.size(); i < previous; ++i) RegistryDeleteValue(key, NumberText(i));
  DWORD n = static_cast<DWORD>(paths.size());
  RegistrySetValue(key, u"Count", REG_DWORD, &n, sizeof(n));
  RegistrySetValue(key, u"NextInstance", REG_DWORD, &n, sizeof(n));
}

void Machine::State::Identify(DeviceNode* node) {
  std::vector<std::u16string> ids;
  if (NT_SUCCESS(PnpManager::QueryId(node->pdo, BusQueryDeviceID, &ids)) && !ids.empty()) node->deviceId = ids[0];
  PnpManager::QueryId(node->pdo, BusQueryHardwareIDs, &node->hardwareIds);
  // Most buses refuse the compatible IDs; that is an answer like any other.
  PnpManager::QueryId(node->pdo, BusQueryCompatibleIDs, &node->compatibleIds);
  if (NT_SUCCESS(PnpManager::QueryId(node->pdo, BusQueryInstanceID, &ids)) && !ids.empty()) node->instanceId = ids[0];
  node->instancePath = node->deviceId + u"\\" + node->instanceId;
  DEVICE_CAPABILITIES caps;
  if (NT_SUCCESS(PnpManager::QueryCapabilities(node->pdo, &caps))) {
    node->surpriseRemovalOK = caps.SurpriseRemovalOK;
    node->uniqueId = caps.UniqueID;
  }
  node->service = ServiceFor(node);
  // Without a device ID the device cannot be installed.
  if (node->deviceId.empty()) node->state = NodeState::Failed;
}

// Loads the node's function driver when it is not loaded yet, adds the
// device and starts it.
void Machine::State::BuildStack(DeviceNode* node) {
  node->started = false;
  if (node->service.empty() || !Installed(node->service)) {
    node->state = NodeState::Driverless;
    return;
  }
  PDRIVER_OBJECT driver = owner->Driver(node->service);
  if (!driver) {
    if (!NT_SUCCESS(owner->LoadDriver(node->service)) || !(driver = owner->Driver(node->service))) {
      node->state = NodeState::Failed;
      return;
    }
  }
  if (!driver->DriverExtension->AddDevice) {
    node->state = NodeState::Failed;
    return;
  }
  // The service's Enum key names the device before its driver sees it.
  node->stackBuilt = true;
  UpdateServiceEnum(node->service);
  NTSTATUS status;
  {
    DriverScope scope(driver);
    status = driver->DriverExtension->AddDevice(driver, node->pdo);
  }
  if (!NT_SUCCESS(status)) {
    node->stackBuilt = false;
    UpdateServiceEnum(node->service);
    node->state = NodeState::Failed;
    return;
  }
  status = PnpManager::SendStart(node->pdo);
  if (!NT_SUCCESS(status)) {
    // A device that fails to start is removed again.
    PnpManager::SendPnp(node->pdo, IRP_MN_REMOVE_DEVICE);
    node->stackBuilt = false;
    node->started = false;
    UpdateServiceEnum(node->service);
    node->state = NodeState::Failed;
    return;
  }
  // Once its drivers started, the whole stack is asked for the device's
  // capabilities again: the function driver sees the bus's answer (and may
  // add to it) on the way up. What the node keeps was read at
  // enumeration.
  DEVICE_CAPABILITIES caps;
  PnpManager::QueryCapabilities(node->pdo, &caps);
  node->state = NodeState::Started;
}

// Query remove goes to the children before their bus; a refusal anywhere
// is answered with cancel remove to the ones already asked.
NTSTATUS Machine::State::QueryRemoveSubtree(DeviceNode* node, std::vector<DeviceNode*>* queried) {
  for (DeviceNode* child : std::vector<DeviceNode*>(node->children)) {
    NTSTATUS status = QueryRemoveSubtree(child, queried);
    if (!NT_SUCCESS(status)) return status;
  }
  if (!node->stackBuilt) return STATUS_SUCCESS;
  NTSTATUS status = PnpManager::SendPnp(node->pdo, IRP_MN_QUERY_REMOVE_DEVICE);
  if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED) {
    PnpManager::SendPnp(node->pdo, IRP_MN_CANCEL_REMOVE_DEVICE);
    return status;
  }
  queried->push_back(node);
  return STATUS_SUCCESS;
}

void Machine::State::DeleteChildren(DeviceNode* node, bool surprise) {
  std::vector<DeviceNode*> children = node->children;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    RemoveStack(*it, surprise);
    PnpManager::DeleteChildNode(*it);
  }
}

// Removes the node's stack, its children's first. The physical device
// object gets its remove request even without a function driver: that is
// how its bus learns it may delete it.
void Machine::State::RemoveStack(DeviceNode* node, bool surprise) {
  DeleteChildren(node, surprise);
  if (surprise && node->started) PnpManager::SendPnp(node->pdo, IRP_MN_SURPRISE_REMOVAL);
  PnpManager::SendPnp(node->pdo, IRP_MN_REMOVE_DEVICE);
  node->started = false;
  PnpManager::DisableInterfaces(node);
  if (node->stackBuilt) {
    node->stackBuilt = false;
    UpdateServiceEnum(node->service);
  }
}

void Machine::State::Enumerate(DeviceNode* bus) {
  if (!bus->started) return;
  std::vector<PDEVICE_OBJECT> reported;
  // A bus that fails the query keeps the children it had.
  if (!NT_SUCCESS(PnpManager::QueryBusRelations(bus->pdo, &reported))) return;
  auto isReported = [&](PDEVICE_OBJECT pdo) { return std::find(reported.begin(), reported.end(), pdo) != reported.end(); };
  std::vector<DeviceNode*> known = bus->children;
  for (auto it = known.rbegin(); it != known.rend(); ++it) {
    if (isReported((*it)->pdo)) continue;
    RemoveStack(*it, (*it)->started);
    PnpManager::DeleteChildNode(*it);
  }
  for (PDEVICE_OBJECT pdo : reported) {
    DeviceNode* node = nullptr;
    for (DeviceNode* child : bus->children)
      if (child->pdo == pdo) node = child;
    if (!node) {
      // A device object another bus already reported is not this bus's.
      if (NodeOf(pdo)) continue;
      node = PnpManager::CreateChildNode(bus, pdo);
      Identify(node);
      if (node->state != NodeState::Failed) BuildStack(node);
    } else if (node->state == NodeState::Disabled) {
      BuildStack(node);
    }
  }
}

std::string UnloadReport::Describe() const {
  std::string out;
  for (auto& p : pool)
    out += "pool '" + TagText(p.tag) + "': " + std::to_string(p.allocations) + " allocation(s), " +
           std::to_string(p.bytes) + " bytes\n";
  for (auto& d : devices) out += "device " + Narrow(d) + "\n";
  for (auto& l : symbolicLinks) out += "symbolic link " + Narrow(l) + "\n";
  return out.empty() ? "clean" : out;
}

Machine::Machine() : fState(std::make_shared<State>()) {
  fState->owner = this;
  for (auto& entry : kInstalledHardwareIds) SetHardwareIdService(entry.hardwareId, entry.service);
  {
    std::lock_guard<std::mutex> lock(gCurrentLock);
    gCurrent = this;
  }
  SetDeviceOpener([](std::u16string_view name, DWORD access, DWORD) { return OpenUserDevice(name, access); });
  // The state outlives a queued enumeration that runs after the machine
  // went: the enumeration then finds it closing and does nothing.
  std::weak_ptr<State> weak = fState;
  PnpManager::SetBusRelationsHandler([weak](uint64_t serial) {
    std::shared_ptr<State> state = weak.lock();
    if (!state || state->closing) return;
    {
      std::lock_guard<std::mutex> pending(state->pendingLock);
      state->pendingBuses.push_back(serial);
      if (state->enumerating) return;
      state->enumerating = true;
    }
    std::lock_guard<std::recursive_mutex> lock(state->tree);
    for (;;) {
      uint64_t next = 0;
      {
        std::lock_guard<std::mutex> pending(state->pendingLock);
        if (state->pendingBuses.empty() || state->closing) {
          state->pendingBuses.clear();
          state->enumerating = false;
          return;
        }
        next = state->pendingBuses.front();
        state->pendingBuses.pop_front();
      }
      if (DeviceNode* bus = PnpManager::FindNode(next)) state->Enumerate(bus);
    }
  });
}

Machine::~Machine() {
  {
    std::lock_guard<std::recursive_mutex> lock(fState->tree);
    fState->closing = true;
  }
  std::vector<PDEVICE_OBJECT> devices = Devices();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it) RemoveDevice(*it);
  std::vector<std::u16string> names;
  {
    std::lock_guard<std::recursive_mutex> lock(fState->tree);
    for (auto& [key, driver] : fState->loaded) names.push_back(driver.serviceName);
  }
  for (auto& name : names) UnloadDriver(name);
  SettleKernel();
  // The driver files go last: the system threads of their drivers have
  // left their code by now.
  for (auto& [path, handle] : fState->images) dlclose(handle);
  fState->images.clear();
  PnpManager::SetBusRelationsHandler(nullptr);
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

namespace {

// The service key's ImagePath, empty when it has none.
std::u16string ImagePathOf(const std::u16string& service) {
  HKEY key = nullptr;
  const std::u16string path = u"System\\CurrentControlSet\\Services\\" + service;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD bytes = 0;
  std::u16string value;
  if (RegQueryValueExW(key, u"ImagePath", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(char16_t)) {
    value.resize(bytes / sizeof(char16_t));
    if (RegQueryValueExW(key, u"ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
        ERROR_SUCCESS)
      value.clear();
    while (!value.empty() && value.back() == 0) value.pop_back();
  }
  RegCloseKey(key);
  return value;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// ImagePath as the loader reads it: "\SystemRoot\..." and a path without
// a drive are under the Windows folder, "\??\C:\..." is the path itself.
std::u16string DriverFilePath(std::u16string_view imagePath) {
  if (StartsWithNoCase(imagePath, u"\\SystemRoot\\")) return u"C:\\Windows\\" + std::u16string(imagePath.substr(12));
  if (StartsWithNoCase(imagePath, u"\\??\\")) return std::u16string(imagePath.substr(4));
  if (imagePath.size() >= 2 && imagePath[1] == u':') return std::u16string(imagePath);
  if (!imagePath.empty() && imagePath[0] == u'\\') return {};
  return u"C:\\Windows\\" + std::u16string(imagePath);
}

}  // namespace

bool Machine::State::Installed(const std::u16string& service) const {
  return registered.count(Upcase(service)) || !ImagePathOf(service).empty();
}

NTSTATUS Machine::State::MapImage(const std::u16string& service, PDRIVER_INITIALIZE* entry, std::string* image) {
  const std::u16string key = Upcase(service);
  std::string& error = loadErrors[key];
  error.clear();
  const std::u16string imagePath = ImagePathOf(service);
  if (imagePath.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
  const std::u16string windowsPath = DriverFilePath(imagePath);
  const std::string host = windowsPath.empty() ? std::string() : HostPath(windowsPath);
  if (host.empty()) {
    error = "ImagePath \"" + Narrow(imagePath) + "\" names no file of the machine";
    return STATUS_OBJECT_PATH_SYNTAX_BAD;
  }
  if (access(host.c_str(), R_OK) != 0) {
    error = "the driver file " + Narrow(windowsPath) + " is not there";
    return STATUS_NO_SUCH_FILE;
  }
  void* handle = nullptr;
  auto mapped = images.find(host);
  if (mapped != images.end()) {
    handle = mapped->second;
  } else {
    // Every import is resolved now: a driver that needs what this kernel
    // lacks fails its load, not a call later on.
    handle = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      error = why ? why : "the driver file could not be mapped";
      return STATUS_INVALID_IMAGE_FORMAT;
    }
    images[host] = handle;
  }
  dlerror();
  void* symbol = dlsym(handle, "DriverEntry");
  if (!symbol) {
    error = "the driver file " + Narrow(windowsPath) + " exports no DriverEntry";
    return STATUS_DRIVER_ENTRYPOINT_NOT_FOUND;
  }
  *entry = reinterpret_cast<PDRIVER_INITIALIZE>(symbol);
  *image = host;
  return STATUS_SUCCESS;
}

std::string Machine::LoadError(std::u16string_view serviceName) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  auto it = fState->loadErrors.find(Upcase(serviceName));
  return it == fState->loadErrors.end() ? std::string() : it->second;
}

std::string Machine::DriverImage(std::u16string_view serviceName) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  auto it = fState->loaded.find(Upcase(serviceName));
  return it == fState->loaded.end() ? std::string() : it->second.image;
}

void Machine::RegisterDriver(std::u16string_view serviceName, PDRIVER_INITIALIZE entry) {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  fState->registered[Upcase(serviceName)] = entry;
}

PDRIVER_OBJECT Machine::Driver(std::u16string_view serviceName) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  auto it = fState->loaded.find(Upcase(serviceName));
  return it == fState->loaded.end() ? nullptr : it->second.object;
}

NTSTATUS Machine::LoadDriver(std::u16string_view serviceName) {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  std::u16string key = Upcase(serviceName);
  if (fState->loaded.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  LoadedDriver driver;
  PDRIVER_INITIALIZE entry = nullptr;
  auto registered = fState->registered.find(key);
  if (registered != fState->registered.end()) {
    entry = registered->second;
  } else {
    const NTSTATUS mapped = fState->MapImage(std::u16string(serviceName), &entry, &driver.image);
    if (!NT_SUCCESS(mapped)) return mapped;
  }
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
    object->DriverInit = entry;
  }
  driver.object = object;
  NTSTATUS status;
  {
    DriverScope scope(object);
    status = entry(object, &registryPath);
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
  std::unique_lock<std::recursive_mutex> lock(fState->tree);
  std::u16string key = Upcase(serviceName);
  auto it = fState->loaded.find(key);
  if (it == fState->loaded.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  PDRIVER_OBJECT object = it->second.object;
  // A Plug and Play driver goes once its devices are gone: its root
  // devices are removed, and its stacks on bus children are taken down
  // (the children stay, without a driver, while their bus reports them).
  std::vector<DeviceNode*> nodes = PnpManager::AllNodes();
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
    DeviceNode* node = *n;
    if (Upcase(node->service) != key) continue;
    // An earlier removal in this walk may have taken the node with it.
    bool live = false;
    for (DeviceNode* current : PnpManager::AllNodes()) live |= current == node;
    if (!live) continue;
    if (!node->parent) {
      RemoveDevice(node->pdo);
    } else if (node->stackBuilt) {
      fState->RemoveStack(node, false);
      node->state = NodeState::Disabled;
    }
  }
  if (object->DriverUnload) {
    DriverScope scope(object);
    object->DriverUnload(object);
  }
  // What the unload left queued runs now; a bus enumeration among it
  // needs the tree, so the wait must not hold it.
  lock.unlock();
  SettleKernel();
  lock.lock();
  it = fState->loaded.find(key);
  if (it == fState->loaded.end() || it->second.object != object) return STATUS_OBJECT_NAME_NOT_FOUND;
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
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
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
  DeviceNode* node = NodeOf(pdo);
  if (!NT_SUCCESS(status)) {
    PnpManager::DeleteRootDevice(pdo);
    return status;
  }
  fState->devices.push_back(pdo);
  node->stackBuilt = true;
  fState->UpdateServiceEnum(node->service);
  status = PnpManager::SendStart(pdo);
  if (!NT_SUCCESS(status)) {
    // A device that fails to start is removed again.
    PnpManager::SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    fState->devices.erase(std::find(fState->devices.begin(), fState->devices.end(), pdo));
    node->stackBuilt = false;
    fState->UpdateServiceEnum(node->service);
    PnpManager::DeleteRootDevice(pdo);
    return status;
  }
  node->state = NodeState::Started;
  if (result) *result = pdo;
  return STATUS_SUCCESS;
}

NTSTATUS Machine::RemoveDevice(PDEVICE_OBJECT pdo, bool surprise) {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  DeviceNode* node = NodeOf(pdo);
  auto it = std::find(fState->devices.begin(), fState->devices.end(), pdo);
  if (it == fState->devices.end()) {
    // A bus driver's child: its stack goes, the node stays with its bus.
    if (!node || !node->parent) return STATUS_NO_SUCH_DEVICE;
    if (!surprise) return DisableDevice(pdo);
    fState->RemoveStack(node, true);
    node->state = NodeState::Disabled;
    return STATUS_SUCCESS;
  }
  if (node && node->state != NodeState::Disabled) {
    if (!surprise) {
      std::vector<DeviceNode*> queried;
      NTSTATUS status = fState->QueryRemoveSubtree(node, &queried);
      if (!NT_SUCCESS(status)) {
        for (DeviceNode* q : queried) PnpManager::SendPnp(q->pdo, IRP_MN_CANCEL_REMOVE_DEVICE);
        return status;
      }
    }
    fState->RemoveStack(node, surprise);
  } else if (node) {
    fState->DeleteChildren(node, surprise);
  }
  fState->devices.erase(std::find(fState->devices.begin(), fState->devices.end(), pdo));
  PnpManager::DeleteRootDevice(pdo);
  return STATUS_SUCCESS;
}

std::vector<PDEVICE_OBJECT> Machine::Devices() const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  return fState->devices;
}

NTSTATUS Machine::SetSystemPower(SYSTEM_POWER_STATE state) {
  NTSTATUS result = STATUS_SUCCESS;
  {
    std::lock_guard<std::recursive_mutex> lock(fState->tree);
    std::vector<DeviceNode*> nodes = PnpManager::AllNodes();
    // Parents come before their children in the list.
    if (state != PowerSystemWorking) std::reverse(nodes.begin(), nodes.end());
    for (DeviceNode* node : nodes) {
      if (!node->started) continue;
      NTSTATUS status = PnpManager::SendSystemPower(node->pdo, state);
      if (!NT_SUCCESS(status) && status != STATUS_NOT_SUPPORTED) result = status;
    }
  }
  SettleKernel();
  return result;
}

void Machine::SetHardwareIdService(std::u16string_view hardwareId, std::u16string_view serviceName) {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  if (serviceName.empty())
    fState->hardwareIdServices.erase(Upcase(hardwareId));
  else
    fState->hardwareIdServices[Upcase(hardwareId)] = std::u16string(serviceName);
}

std::u16string Machine::HardwareIdService(std::u16string_view hardwareId) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  auto it = fState->hardwareIdServices.find(Upcase(hardwareId));
  return it == fState->hardwareIdServices.end() ? std::u16string() : it->second;
}

bool Machine::Describe(PDEVICE_OBJECT pdo, DeviceInfo* info) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  DeviceNode* node = NodeOf(pdo);
  if (!node || !info) return false;
  *info = DeviceInfo{};
  info->pdo = pdo;
  info->parent = node->parent ? node->parent->pdo : nullptr;
  info->deviceId = node->deviceId;
  info->instanceId = node->instanceId;
  info->instancePath = node->instancePath;
  info->service = node->state == NodeState::Driverless ? std::u16string() : node->service;
  info->hardwareIds = node->hardwareIds;
  info->compatibleIds = node->compatibleIds;
  info->started = node->started;
  info->disabled = node->state == NodeState::Disabled;
  info->driverless = node->state == NodeState::Driverless;
  info->failed = node->state == NodeState::Failed;
  info->startStatus = node->startStatus;
  return true;
}

std::vector<PDEVICE_OBJECT> Machine::Children(PDEVICE_OBJECT pdo) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  std::vector<PDEVICE_OBJECT> result;
  if (DeviceNode* node = NodeOf(pdo))
    for (DeviceNode* child : node->children) result.push_back(child->pdo);
  return result;
}

PDEVICE_OBJECT Machine::FindDevice(std::u16string_view instancePath) const {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  for (DeviceNode* node : PnpManager::AllNodes())
    if (SameText(node->instancePath, instancePath)) return node->pdo;
  return nullptr;
}

NTSTATUS Machine::DisableDevice(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  DeviceNode* node = NodeOf(pdo);
  if (!node) return STATUS_NO_SUCH_DEVICE;
  if (node->state == NodeState::Disabled) return STATUS_SUCCESS;
  std::vector<DeviceNode*> queried;
  NTSTATUS status = fState->QueryRemoveSubtree(node, &queried);
  if (!NT_SUCCESS(status)) {
    for (DeviceNode* q : queried) PnpManager::SendPnp(q->pdo, IRP_MN_CANCEL_REMOVE_DEVICE);
    return status;
  }
  fState->RemoveStack(node, false);
  node->state = NodeState::Disabled;
  return STATUS_SUCCESS;
}

NTSTATUS Machine::EnableDevice(PDEVICE_OBJECT pdo) {
  std::lock_guard<std::recursive_mutex> lock(fState->tree);
  DeviceNode* node = NodeOf(pdo);
  if (!node) return STATUS_NO_SUCH_DEVICE;
  if (node->state != NodeState::Disabled) return STATUS_SUCCESS;
  fState->BuildStack(node);
  return node->state == NodeState::Started ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

}  // namespace platform::wdm
