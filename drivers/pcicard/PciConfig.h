// Configuration space of a PCI device through its stack: IRP_MN_READ_CONFIG
// and IRP_MN_WRITE_CONFIG sent to the top of the device's stack and waited
// for, and the standard bus interface of a stack.
#pragma once

#include <cstdint>

#include "platform/bus/pci.h"

namespace sl {

NTSTATUS ReadPciConfig(PDEVICE_OBJECT device, uint32_t offset, void* buffer, uint32_t length);
NTSTATUS WritePciConfig(PDEVICE_OBJECT device, uint32_t offset, const void* buffer, uint32_t length);
uint16_t ReadPciDeviceId(PDEVICE_OBJECT device);
// Reads the command byte (offset 4), ORs the bits in and writes it back.
NTSTATUS SetPciCommandBits(PDEVICE_OBJECT device, uint8_t bits);
// IRP_MN_QUERY_INTERFACE for GUID_BUS_INTERFACE_STANDARD (size 64, version 1).
NTSTATUS QueryBusInterface(PDEVICE_OBJECT device, BUS_INTERFACE_STANDARD* bus);

}  // namespace sl
