// The software bus as other kernel drivers see it: the record of one child,
// the child device's extension that function drivers read, the bus object
// with its seven operations, and the two callback interfaces clients and
// function drivers hand to it. The layouts cross drivers (the interface
// driver, the USB MIDI driver and the function drivers on the children are
// built apart from the bus), so every size and offset is fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wdm/ntdef.h"

struct DEVICE_OBJECT;
struct CM_RESOURCE_LIST;

// The software bus's service, its device (named in the DOS devices
// directory itself: no separate link) and the device interface it enables
// on its physical device object when it starts.
inline constexpr char16_t kChildBusServiceName[] = u"ZarnBus";
inline constexpr char16_t kChildBusDeviceName[] = u"\\DosDevices\\ZARNBUS";
inline constexpr char16_t kChildBusUserDeviceName[] = u"\\\\.\\ZARNBUS";
// {5FB4C820-CDAD-47EA-AF5F-D56C6C8AAE1B}
inline constexpr GUID kChildBusInterfaceGuid = {0x5FB4C820, 0xCDAD, 0x47EA,
                                                {0xAF, 0x5F, 0xD5, 0x6C, 0x6C, 0x8A, 0xAE, 0x1B}};
// {0AA04540-6FD1-11D3-81B5-00C04FA330A6}: the resource interface a child's
// function driver may query on the child.
inline constexpr GUID kChildResourceInterfaceGuid = {0x0AA04540, 0x6FD1, 0x11D3,
                                                     {0x81, 0xB5, 0x00, 0xC0, 0x4F, 0xA3, 0x30, 0xA6}};
// Raw device-control code sent to the bus device by a kernel client: the
// output buffer (described by the request's MDL, transfer type "direct
// input" by its low two bits) receives the 8-byte ChildBus pointer.
inline constexpr ULONG IOCTL_CHILDBUS_GET_OBJECT = 0xABCD;
inline constexpr ULONG kChildBusInterfaceVersion = 1;
// Child identifiers run from 1 to 255; 0 means none.
inline constexpr ULONG kChildBusMaxChildren = 255;

// The reference-counted object of the parent driver that a child carries
// to its function driver (for the USB MIDI driver its device object). The
// bus calls only slot 1 (add a reference) and slot 2 (release one).
class ChildParentObject {
 public:
  virtual NTSTATUS QueryInterface(const GUID& interfaceId, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~ChildParentObject() = default;
};

// What a client fills to add a child; the bus copies it.
struct ChildDescription {
  uint32_t instance;         // the child's instance ID is this number as "%04x"
  GUID kindId;               // with the instance, identifies a child for revival
  char hardwareId[260];      // 8-bit text, NUL-terminated: device ID and single hardware ID
  ChildParentObject* parentObject;  // or null; handed to the child's function driver
};
static_assert(sizeof(ChildDescription) == 288);
static_assert(offsetof(ChildDescription, kindId) == 4);
static_assert(offsetof(ChildDescription, hardwareId) == 20);
static_assert(offsetof(ChildDescription, parentObject) == 280);

class ChildBus;

// Flag bits of ChildDeviceExtension::flags. Bit 0 tells a child device
// from the bus device (whose extension starts with a flags word too); the
// others are the bus's own bookkeeping.
inline constexpr uint32_t kChildFlagChildDevice = 1u << 0;
inline constexpr uint32_t kChildFlagCreated = 1u << 1;
inline constexpr uint32_t kChildFlagNotYetReported = 1u << 3;
inline constexpr uint32_t kChildFlagDeleted = 1u << 4;
inline constexpr uint32_t kChildFlagReportedMissing = 1u << 8;
inline constexpr uint32_t kChildFlagRemoveReceived = 1u << 9;

// The device extension of every child device; function drivers read the
// bus pointer and their child identifier from the physical device object
// below them.
struct ChildDeviceExtension {
  uint32_t flags;
  DEVICE_OBJECT* self;       // the child device itself
  DEVICE_OBJECT* busDevice;  // the bus's functional device object
  ChildBus* bus;
  uint32_t id;               // 1 to 255, as AddChild answered
};
static_assert(sizeof(ChildDeviceExtension) == 40);
static_assert(offsetof(ChildDeviceExtension, self) == 8);
static_assert(offsetof(ChildDeviceExtension, busDevice) == 16);
static_assert(offsetof(ChildDeviceExtension, bus) == 24);
static_assert(offsetof(ChildDeviceExtension, id) == 32);

// A kernel client of the bus (the object passed to RegisterClient). The bus
// calls Disconnect, without its lock, when the bus device is being removed:
// the client removes its children, unregisters itself from inside the call
// and forgets the ChildBus pointer.
class BusClient {
 public:
  virtual void Disconnect() = 0;

 protected:
  ~BusClient() = default;
};

// A function driver's object stored in its child with SetChildContext.
// Both calls run under the bus lock. Detach: the child's owner removed the
// child; let go of the parent object and of everything opened on it.
// Reattach: the owner added the child again while it was busy; answer true
// once the new parent object is taken (SetChildContext again) and the child
// is usable.
class ChildContext {
 public:
  virtual bool Reattach() = 0;
  virtual void Detach() = 0;

 protected:
  ~ChildContext() = default;
};

// The bus object: one per bus device, destroyed by it (no virtual
// destructor). Every operation takes the bus lock, so callers run at
// passive level.
class ChildBus {
 public:
  // False for a null client; appends it (no check for duplicates).
  virtual bool RegisterClient(BusClient* client) = 0;
  // Removes every child the client owns, forgets the client.
  virtual bool UnregisterClient(BusClient* client) = 0;
  // The new child's identifier (or a revived child's), 0 when refused. The
  // child device is created later, in one batch with the changes around it.
  virtual ULONG AddChild(BusClient* client, const ChildDescription* description) = 0;
  virtual void RemoveChild(ULONG id) = 0;
  // Stores the context; answers the child's parent object, with a reference
  // for the caller when the context is not null (null: no such child).
  virtual ChildParentObject* SetChildContext(ULONG id, ChildContext* context) = 0;
  // Busy (idle false) while the function driver has the child open.
  virtual void SetChildIdle(ULONG id, bool idle) = 0;
  virtual ULONG GetInterfaceVersion() = 0;

 protected:
  ~ChildBus() = default;
};

// The record a child's function driver gets for kChildResourceInterfaceGuid
// (IRP_MN_QUERY_INTERFACE on the child, size at least 40, version 1): the
// kernel's interface header, then one call. Reference and dereference
// change the bus's count of handed-out interfaces; while it is not 0 the
// bus refuses query remove and query stop. GetChildResources answers two
// 40-byte resource lists from nonpaged pool that the caller frees.
struct ChildResourceInterface {
  USHORT Size;
  USHORT Version;
  PVOID Context;  // the ChildBus
  void (*InterfaceReference)(PVOID context);
  void (*InterfaceDereference)(PVOID context);
  NTSTATUS (*GetChildResources)(PVOID context, DEVICE_OBJECT* child, CM_RESOURCE_LIST** raw,
                                CM_RESOURCE_LIST** translated);
};
static_assert(sizeof(ChildResourceInterface) == 40);
static_assert(offsetof(ChildResourceInterface, Context) == 8);
static_assert(offsetof(ChildResourceInterface, GetChildResources) == 32);
