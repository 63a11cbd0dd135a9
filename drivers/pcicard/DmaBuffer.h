// A physically contiguous, non-cached host buffer the DSP masters: a
// common buffer of the device's DMA adapter, with a usable area aligned on
// the requested boundary of the bus address.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/pci.h"

namespace sl {

class DmaBuffer : public PoolObject {
 public:
  DmaBuffer(PDEVICE_OBJECT physicalDevice, uint32_t alignment, uint32_t maximumLength, StatusBlock* status);
  ~DmaBuffer();
  DmaBuffer(const DmaBuffer&) = delete;
  DmaBuffer& operator=(const DmaBuffer&) = delete;

  // The usable area, null when none could be had.
  void* Allocate(uint32_t bytes);
  void Free();

  uint32_t Length() const { return fLength; }
  void* Address() const { return fAddress; }
  uint32_t BusAddress() const { return fBusAddress; }

 private:
  uint32_t fLength = 0;
  void* fAddress = nullptr;
  uint32_t fBusAddress = 0;
  uint32_t fAlignment;
  uint32_t fAllocationLength = 0;
  void* fAllocation = nullptr;
  PHYSICAL_ADDRESS fLogical{};
  PDMA_ADAPTER fAdapter = nullptr;
  ULONG fMapRegisters = 0;
};

}  // namespace sl
