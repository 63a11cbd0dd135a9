// The Plug and Play manager's side of the machine: device nodes (root
// devices and the children that bus drivers report), the requests it sends
// down a device stack, device interfaces and their notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/wdm/io.h"

namespace platform::wdm {

struct DeviceInterface {
  GUID guid;
  std::u16string link;  // "\??\<instance path with '#'>#{guid}[\reference]"
  bool enabled = false;
};

// Where a node stands. A node whose stack was removed while its bus still
// reports it (disabled) keeps its physical device object until the bus
// stops reporting it, or is built again.
enum class NodeState { Initialized, Driverless, Started, Failed, Disabled };

struct DeviceNode {
  PDEVICE_OBJECT pdo = nullptr;
  DeviceNode* parent = nullptr;         // null for a root device
  std::vector<DeviceNode*> children;    // in the order the bus first reported them
  uint64_t serial = 0;                  // tells a node from a later one at the same address
  std::u16string service;
  std::u16string deviceId;
  std::vector<std::u16string> hardwareIds;
  std::vector<std::u16string> compatibleIds;
  std::u16string instanceId;
  std::u16string instancePath;          // device ID + "\" + instance ID
  bool started = false;
  NTSTATUS startStatus = STATUS_SUCCESS;  // of the last start request
  bool stackBuilt = false;              // AddDevice succeeded, no remove since
  NodeState state = NodeState::Initialized;
  bool surpriseRemovalOK = false;
  bool uniqueId = false;
  std::vector<DeviceInterface> interfaces;
};

class PnpManager {
 public:
  // Creates a root-enumerated physical device object with its node.
  static NTSTATUS CreateRootDevice(const std::u16string& service, const std::vector<std::u16string>& hardwareIds,
                                   PDEVICE_OBJECT* pdo);
  // Deletes the physical device object and its node (interfaces disabled).
  static void DeleteRootDevice(PDEVICE_OBJECT pdo);
  // A node for a physical device object that the parent's bus driver
  // reported; the node holds one reference on the object.
  static DeviceNode* CreateChildNode(DeviceNode* parent, PDEVICE_OBJECT pdo);
  // Forgets a child node: its interfaces are disabled, it leaves its
  // parent's list and its reference on the object is dropped.
  static void DeleteChildNode(DeviceNode* node);
  // Disables the interfaces the node's drivers left enabled.
  static void DisableInterfaces(DeviceNode* node);
  // The node with this serial, null when it is gone.
  static DeviceNode* FindNode(uint64_t serial);
  // Every node, parents before their children.
  static std::vector<DeviceNode*> AllNodes();

  // A Plug and Play request to the top of the node's stack, waited for.
  static NTSTATUS SendPnp(PDEVICE_OBJECT pdo, UCHAR minor, PVOID argument = nullptr, ULONG_PTR* information = nullptr);
  static NTSTATUS SendStart(PDEVICE_OBJECT pdo);
  static NTSTATUS SendSystemPower(PDEVICE_OBJECT pdo, SYSTEM_POWER_STATE state);
  // IRP_MN_QUERY_ID: the multi-string answered (pool freed here).
  static NTSTATUS QueryId(PDEVICE_OBJECT pdo, BUS_QUERY_ID_TYPE type, std::vector<std::u16string>* ids);
  static NTSTATUS QueryCapabilities(PDEVICE_OBJECT pdo, DEVICE_CAPABILITIES* caps);
  // IRP_MN_QUERY_DEVICE_RELATIONS for bus relations at the top of the
  // stack: the objects reported, in order (the list's references dropped
  // and the list freed here). No list answered is an empty answer.
  static NTSTATUS QueryBusRelations(PDEVICE_OBJECT pdo, std::vector<PDEVICE_OBJECT>* children);
  static PDRIVER_OBJECT RootDriver();

  // The machine's handler of IoInvalidateDeviceRelations(BusRelations):
  // called in a system worker thread with the serial of the bus's node.
  static void SetBusRelationsHandler(std::function<void(uint64_t serial)> handler);
};

}  // namespace platform::wdm
