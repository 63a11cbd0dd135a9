// The standard bus interface of a PCI Express unit's stack, for writes to
// its configuration space (and reads of it).
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/bus/pci.h"

class PciBusInterface : public PoolObject {
 public:
  // Asks the top of the device's stack for the interface (synchronously).
  explicit PciBusInterface(PDEVICE_OBJECT device);
  virtual ~PciBusInterface();
  PciBusInterface(const PciBusInterface&) = delete;
  PciBusInterface& operator=(const PciBusInterface&) = delete;

  bool IsObtained() const { return fObtained; }
  // True when every byte went to configuration space.
  bool WriteConfig(uint32_t offset, const void* data, uint32_t length);
  // True when every byte came from configuration space.
  bool ReadConfig(uint32_t offset, void* data, uint32_t length);

 private:
  BUS_INTERFACE_STANDARD fInterface{};
  bool fObtained = false;
};
