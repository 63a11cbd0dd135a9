// The machine: the kernel side of the one process. A program or test that
// needs drivers boots a Machine, registers the drivers it links by service
// name, loads them (DriverEntry with the registry path
// "\Registry\Machine\System\CurrentControlSet\Services\<name>") and adds
// root-enumerated devices for them (AddDevice, then a Plug and Play start).
// From then on user code opens "\\.\Name" as on Windows. Unloading a driver
// removes its devices, calls its unload routine and checks that it left no
// pool, no device object and no symbolic link behind.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wdm/io.h"
#include "platform/wdm/pool.h"

namespace platform::wdm {

// What a driver left behind at unload.
struct UnloadReport {
  std::vector<PoolTagUsage> pool;          // outstanding allocations per tag
  std::vector<std::u16string> devices;     // device objects still there (name or "<unnamed>")
  std::vector<std::u16string> symbolicLinks;
  bool Clean() const { return pool.empty() && devices.empty() && symbolicLinks.empty(); }
  std::string Describe() const;
};

class Machine {
 public:
  // Boots the machine: the device namespace answers "\\.\" opens from now on.
  Machine();
  // Removes every device and unloads every loaded driver.
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The booted machine, null when none.
  static Machine* Current();
  // "\Registry\Machine\System\CurrentControlSet\Services\<name>".
  static std::u16string ServiceKeyPath(std::u16string_view serviceName);

  void RegisterDriver(std::u16string_view serviceName, PDRIVER_INITIALIZE entry);
  // Creates the driver object and runs DriverEntry; answers the entry's
  // status (STATUS_OBJECT_NAME_NOT_FOUND for a name neither registered nor
  // installed, STATUS_OBJECT_NAME_COLLISION when the driver is loaded
  // already).
  //
  // A service that no program registered is loaded from its driver file,
  // as Windows loads one: the file its service key's ImagePath names
  // ("\SystemRoot\System32\drivers\X.sys", "System32\drivers\X.sys" or
  // a full path) is mapped into the machine's process and its exported
  // DriverEntry runs. The kernel the file imports from is the program that
  // booted the machine. A missing file answers STATUS_NO_SUCH_FILE, a file
  // that is no driver image or whose imports this kernel lacks
  // STATUS_INVALID_IMAGE_FORMAT, one without DriverEntry
  // STATUS_DRIVER_ENTRYPOINT_NOT_FOUND; LoadError says why. The file stays
  // mapped until the machine ends, as threads it started may still be
  // leaving its code when its unload routine returns.
  NTSTATUS LoadDriver(std::u16string_view serviceName);
  // Why the service's last load from its file failed; empty when it did not.
  std::string LoadError(std::u16string_view serviceName) const;
  // The host path of the file the loaded driver came from; empty for a
  // registered entry or a driver not loaded.
  std::string DriverImage(std::u16string_view serviceName) const;
  // Removes the driver's Plug and Play devices, calls its unload routine,
  // checks what is left (report), frees the driver object. Pool the driver
  // leaked stays counted under its tag but is held against no later
  // driver. A device object that a program still holds open after the
  // driver deleted it is the I/O manager's, not a leak; the driver object
  // then stays until the end, and that handle's requests, cleanup and close
  // no longer reach the unloaded driver's code.
  NTSTATUS UnloadDriver(std::u16string_view serviceName, UnloadReport* report = nullptr);
  PDRIVER_OBJECT Driver(std::u16string_view serviceName) const;

  // Plug and Play, root bus: a physical device object with the hardware ids
  // (the first is the device id), served by the named driver (loaded when
  // it is not): AddDevice, then IRP_MN_START_DEVICE. The physical device
  // object is answered when pdo is given; on failure the device is gone.
  NTSTATUS AddRootDevice(std::u16string_view serviceName, const std::vector<std::u16string>& hardwareIds,
                         PDEVICE_OBJECT* pdo = nullptr);
  // Query-remove then remove (surprise: surprise removal then remove),
  // children first. A root device is then deleted; a bus driver's child
  // stays as a disabled node until its bus stops reporting it.
  NTSTATUS RemoveDevice(PDEVICE_OBJECT pdo, bool surprise = false);
  // Physical device objects present, in the order they were added.
  std::vector<PDEVICE_OBJECT> Devices() const;

  // Power: sends the system power state to every started device stack
  // (S0 working, S3 sleeping) and waits for the requests to finish. Going
  // to sleep, children hear it before their bus; waking, after it.
  NTSTATUS SetSystemPower(SYSTEM_POWER_STATE state);

  // Children of bus drivers. A bus driver calls IoInvalidateDeviceRelations
  // (BusRelations) when its children change; from a system worker thread
  // the machine queries the bus relations at the top of that stack and
  // compares them with the children it knows. A new physical device object
  // becomes a node: its device, hardware, compatible (a refusal is normal)
  // and instance IDs and its capabilities are queried, the function driver
  // that serves its hardware IDs is loaded on first use, gets AddDevice and
  // the start. A started child no longer reported gets surprise removal,
  // then remove; any other child no longer reported gets remove. Removing a
  // device removes its children first.
  //
  // The driver that serves a hardware ID, as installed INF files would say
  // (IDs compare without case; hardware IDs are tried in order, then the
  // compatible IDs). The machine starts with the package's own drivers'
  // IDs. An ID without a service leaves its device without a driver, and so
  // does a service that no program registered.
  void SetHardwareIdService(std::u16string_view hardwareId, std::u16string_view serviceName);
  std::u16string HardwareIdService(std::u16string_view hardwareId) const;

  // A device as the machine knows it.
  struct DeviceInfo {
    PDEVICE_OBJECT pdo = nullptr;
    PDEVICE_OBJECT parent = nullptr;  // the bus's physical device object; null for a root device
    std::u16string deviceId;
    std::u16string instanceId;
    std::u16string instancePath;  // device ID + "\" + instance ID
    std::u16string service;       // empty without a driver
    std::vector<std::u16string> hardwareIds;
    std::vector<std::u16string> compatibleIds;
    bool started = false;
    bool disabled = false;
    bool driverless = false;
    bool failed = false;  // its IDs, its driver's load, AddDevice or start failed
    NTSTATUS startStatus = STATUS_SUCCESS;  // what its last start request ended with
  };
  bool Describe(PDEVICE_OBJECT pdo, DeviceInfo* info) const;
  // The children the machine knows of the device, in the order reported.
  std::vector<PDEVICE_OBJECT> Children(PDEVICE_OBJECT pdo) const;
  // The device with this instance path (no case), null when none.
  PDEVICE_OBJECT FindDevice(std::u16string_view instancePath) const;
  // Disables a device: query remove, then remove while its bus still
  // reports it (its children go first). The node stays; the next bus
  // relations query, or EnableDevice, builds its stack again.
  NTSTATUS DisableDevice(PDEVICE_OBJECT pdo);
  NTSTATUS EnableDevice(PDEVICE_OBJECT pdo);

 private:
  struct State;
  std::shared_ptr<State> fState;
};

}  // namespace platform::wdm
