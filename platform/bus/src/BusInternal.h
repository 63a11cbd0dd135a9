// Shared by the bus drivers' parts (not for driver code).
#pragma once

#include "platform/bus/pci.h"

namespace platform::bus {

// A DMA adapter of the simulated PCI Express bus for the description.
PDMA_ADAPTER CreateDmaAdapter(PDEVICE_DESCRIPTION description, PULONG mapRegisters);

}  // namespace platform::bus
