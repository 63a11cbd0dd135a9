// The port class's adapter side: a driver hands its Plug and Play and power
// requests to the port class, which creates the adapter's device on the
// device node, calls the driver's start routine with the resources and
// keeps the subdevices (one filter per name) the start routine registers,
// each with a device interface per streaming-pin category and one of
// KSCATEGORY_AUDIO, whose reference string is the subdevice's name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ks/portcls.h"
#include "platform/wdm/io.h"

typedef NTSTATUS (*PCPFNSTARTDEVICE)(PDEVICE_OBJECT deviceObject, PIRP irp, PRESOURCELIST resourceList);

// The part of an adapter device's extension the port class keeps for
// itself; the driver's own extension follows it.
constexpr ULONG PORT_CLASS_DEVICE_EXTENSION_SIZE = 64 * sizeof(ULONG_PTR);

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath,
                                   PDRIVER_ADD_DEVICE addDevice);
// From the driver's AddDevice: the adapter device on `physicalDeviceObject`
// with room for `maxObjects` subdevices.
NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject,
                            PCPFNSTARTDEVICE startDevice, ULONG maxObjects, ULONG deviceExtensionSize);
// From the start routine: the port (initialised) as the filter `name`. A
// name registered already or a full adapter fails.
NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, PCWSTR name, PUNKNOWN unknown);
// The port class's own dispatcher, for a driver that takes some major
// functions itself and hands the rest (and those it declines) on.
NTSTATUS PcDispatchIrp(PDEVICE_OBJECT deviceObject, PIRP irp);
// The adapter's IAdapterPowerManagement (asked of `unknown`) hears the
// device's power states; the port class keeps a reference until the
// device is removed.
NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN unknown, PDEVICE_OBJECT deviceObject);

namespace platform::ks {

struct SubdeviceInfo {
  std::u16string name;
  std::vector<std::u16string> interfaceLinks;
  PUNKNOWN port;  // not referenced for the caller
};

// The subdevices of every adapter device, in registration order.
std::vector<SubdeviceInfo> Subdevices();
// The port behind a device interface link (case-insensitive), or null.
PUNKNOWN PortOfInterface(std::u16string_view link);

// A filter as a program that opens it sees it: its subdevice name, its
// device interface links and, for each link, the friendly name its driver
// stored in the interface's "Device Parameters" (empty when none).
struct FilterInfo {
  std::u16string name;
  std::vector<std::u16string> interfaceLinks;
  std::vector<std::u16string> friendlyNames;
  // A MIDI port's filter (no wave endpoint).
  bool midi = false;
};
// The filters a program can open, in registration order: those of the
// machine booted in this process, or, in a program attached to a serving
// machine, the serving machine's (its handles reach them there).
std::vector<FilterInfo> Filters();
// The list as it travels to an attached program, and back; a record that
// does not fit ends the decoding.
std::string EncodeFilters(const std::vector<FilterInfo>& filters, size_t limit);
std::vector<FilterInfo> DecodeFilters(std::string_view records);

}  // namespace platform::ks
