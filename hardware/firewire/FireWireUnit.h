// A simulated IEEE 1394 unit: its node's configuration ROM and the bus
// resets it has seen. The asynchronous register space, the isochronous
// streams and the cycle clock join this class as the FireWire transport
// needs them; the ROM is what a bus driver reads when it finds the node.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hardware/Unit.h"
#include "hardware/firewire/ConfigRom.h"

namespace hardware {

class FireWireUnit : public Unit {
 public:
  // The CSR address at which the configuration ROM starts.
  static constexpr uint64_t kConfigRomAddress = 0xFFFFF0000400ull;

  FireWireUnit(std::string name, const ConfigRom::Fields& fields);

  // The unit directory's software version (key 0x13).
  uint32_t ProductId() const override;
  uint64_t UniqueId() const override { return fFields.uniqueId; }
  uint32_t VendorId() const { return fFields.vendorId; }
  uint32_t ModelId() const { return fFields.modelId; }
  uint32_t SpecifierId() const { return fFields.specifierId; }
  const ConfigRom& Rom() const { return fRom; }

  // A bus reset as the node sees it (counted; later work re-arms the
  // node's isochronous resources here).
  void OnBusReset() { fResets.fetch_add(1); }
  uint32_t BusResets() const { return fResets.load(); }

 private:
  ConfigRom::Fields fFields;
  ConfigRom fRom;
  std::atomic<uint32_t> fResets{0};
};

}  // namespace hardware
