// The IEEE 1394 bus's answers to its children's function drivers: the
// configuration information from the unit's ROM and the bus reset here;
// every other request goes to the bus service (Bus1394Requests.cpp).
#include <algorithm>
#include <cstring>

#include "platform/bus/src/BusChild.h"
#include "hardware/Hardware.h"
#include "hardware/firewire/FireWireUnit.h"
#include "platform/bus/1394.h"
#include "platform/bus/src/Bus1394Requests.h"

namespace platform::bus {

namespace {

NTSTATUS GetConfigurationInfo(Child& child, IRB_REQ_GET_CONFIGURATION_INFORMATION& info) {
  const auto& rom = static_cast<const hardware::FireWireUnit&>(*child.unit).Rom();
  const std::vector<uint8_t> bytes = rom.Bytes();
  const ULONG unitBytes = rom.UnitDirectoryQuadlets() * 4;
  if (info.UnitDirectoryBufferSize == 0 && info.UnitDependentDirectoryBufferSize == 0 &&
      info.VendorLeafBufferSize == 0 && info.ModelLeafBufferSize == 0) {
    // The sizes first: the unit directory; the simulated units carry no
    // dependent directory and no textual leaves.
    info.UnitDirectoryBufferSize = unitBytes;
    return STATUS_SUCCESS;
  }
  if (info.ConfigRom) std::memcpy(info.ConfigRom, bytes.data(), std::min<size_t>(sizeof(CONFIG_ROM), bytes.size()));
  if (info.UnitDirectory) {
    const ULONG n = std::min(info.UnitDirectoryBufferSize, unitBytes);
    std::memcpy(info.UnitDirectory, bytes.data() + rom.UnitDirectoryIndex() * 4, n);
    info.UnitDirectoryBufferSize = n;
  }
  const uint64_t location = hardware::FireWireUnit::kConfigRomAddress + rom.UnitDirectoryIndex() * 4;
  info.UnitDirectoryLocation.IA_Destination_Offset.Off_High = static_cast<USHORT>(location >> 32);
  info.UnitDirectoryLocation.IA_Destination_Offset.Off_Low = static_cast<ULONG>(location);
  info.UnitDependentDirectoryBufferSize = 0;
  info.VendorLeafBufferSize = 0;
  info.ModelLeafBufferSize = 0;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS Serve1394(Child& child, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (stack->Parameters.DeviceIoControl.IoControlCode != IOCTL_1394_CLASS) return CompleteBusRequest(irp, STATUS_NOT_SUPPORTED);
  auto* irb = static_cast<PIRB>(stack->Parameters.Others.Argument1);
  if (!irb) return CompleteBusRequest(irp, STATUS_INVALID_PARAMETER);
  switch (irb->FunctionNumber) {
    case REQUEST_GET_CONFIGURATION_INFO:
      if (static_cast<hardware::FireWireUnit&>(*child.unit).TakeRomFailure())
        return CompleteBusRequest(irp, STATUS_IO_TIMEOUT);
      return CompleteBusRequest(irp, GetConfigurationInfo(child, irb->u.GetConfigurationInformation));
    case REQUEST_BUS_RESET:
      if ((irb->u.BusReset.fulFlags & BUS_RESET_FLAGS_PERFORM_RESET) && Current1394Bus()) Current1394Bus()->Reset();
      return CompleteBusRequest(irp, STATUS_SUCCESS);
    default:
      if (!Current1394Bus()) return CompleteBusRequest(irp, STATUS_NOT_IMPLEMENTED);
      return Current1394Bus()->Serve(child.pdo, irb, irp);
  }
}

uint32_t Generation1394() { return Current1394Bus() ? Current1394Bus()->Generation() : 0; }
// The service starts at generation 0 with the buses.
void ForgetGeneration1394() {}

}  // namespace platform::bus
