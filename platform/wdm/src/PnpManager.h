// The Plug and Play manager's side of the machine: device nodes of the
// root bus, the requests it sends down a device stack, device interfaces
// and their notifications.
#pragma once

#include <string>
#include <vector>

#include "platform/wdm/io.h"

namespace platform::wdm {

struct DeviceInterface {
  GUID guid;
  std::u16string link;  // "\??\ROOT#<instance>#{guid}"
  bool enabled = false;
};

struct DeviceNode {
  PDEVICE_OBJECT pdo = nullptr;
  std::u16string service;
  std::vector<std::u16string> hardwareIds;
  std::u16string instanceId;
  bool started = false;
  std::vector<DeviceInterface> interfaces;
};

class PnpManager {
 public:
  // Creates a root-enumerated physical device object with its node.
  static NTSTATUS CreateRootDevice(const std::u16string& service, const std::vector<std::u16string>& hardwareIds,
                                   PDEVICE_OBJECT* pdo);
  // Deletes the physical device object and its node (interfaces disabled).
  static void DeleteRootDevice(PDEVICE_OBJECT pdo);
  // A Plug and Play request to the top of the node's stack, waited for.
  static NTSTATUS SendPnp(PDEVICE_OBJECT pdo, UCHAR minor, PVOID argument = nullptr, ULONG_PTR* information = nullptr);
  static NTSTATUS SendStart(PDEVICE_OBJECT pdo);
  static NTSTATUS SendSystemPower(PDEVICE_OBJECT pdo, SYSTEM_POWER_STATE state);
  static PDRIVER_OBJECT RootDriver();
};

}  // namespace platform::wdm
