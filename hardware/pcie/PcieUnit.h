// A simulated PCI Express endpoint: its 4096-byte configuration space (type
// 0 header, little-endian). Registers that hardware fixes (identity, class,
// header type, capability pointer) ignore writes; the command and status
// words, BARs and the rest take them.
//
// A function with registers names its base address ranges (I/O ports or
// memory) and whether it has an interrupt line; the bus assigns addresses,
// routes the driver's accesses to ReadBar/WriteBar, and attaches a Host
// through which the function masters the bus (reaches host memory by bus
// address) and raises its interrupt. A function that keeps time is given
// the machine clock through Advance.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "hardware/Unit.h"

namespace hardware {

class PcieUnit : public Unit {
 public:
  static constexpr uint32_t kConfigSpaceBytes = 4096;
  // Type 0 header offsets.
  static constexpr uint32_t kVendorId = 0x00;
  static constexpr uint32_t kDeviceId = 0x02;
  static constexpr uint32_t kCommand = 0x04;
  static constexpr uint32_t kRevisionId = 0x08;
  static constexpr uint32_t kClassCode = 0x09;
  static constexpr uint32_t kHeaderType = 0x0E;
  static constexpr uint32_t kSubsystemVendorId = 0x2C;
  static constexpr uint32_t kSubsystemId = 0x2E;

  struct Identity {
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    uint16_t subsystemVendorId = 0;
    uint16_t subsystemId = 0;  // the product number the transport reads
    uint8_t revision = 1;
    uint32_t classCode = 0x040100;  // multimedia, audio
  };

  // One base address range.
  struct Bar {
    enum class Kind { kPort, kMemory };
    Kind kind = Kind::kMemory;
    uint32_t length = 0;
  };

  // The bus side as the function sees it.
  class Host {
   public:
    // Host memory behind a 32-bit bus address the host gave the function
    // (a common buffer), null when the range is not host memory.
    virtual void* Dma(uint32_t busAddress, uint32_t length) = 0;
    // The same for any 64-bit bus address (scatter-gather lists of an
    // adapter with 64-bit addresses lie above 4 GiB).
    virtual void* Dma64(uint64_t busAddress, uint32_t length) {
      return busAddress >> 32 ? nullptr : Dma(static_cast<uint32_t>(busAddress), length);
    }
    // The function has work due sooner than it said: the bus asks NextDue
    // again.
    virtual void WorkDue() {}
    // An edge on the function's interrupt line.
    virtual void RaiseInterrupt() = 0;

   protected:
    ~Host() = default;
  };

  PcieUnit(std::string name, const Identity& identity, uint64_t serial);

  uint32_t ProductId() const override { return fIdentity.subsystemId; }
  uint64_t UniqueId() const override { return fSerial; }
  const Identity& GetIdentity() const { return fIdentity; }

  // Bytes of configuration space; answers how many were read or written
  // (fewer at the end of the space). Writes to fixed registers are dropped
  // but counted as written, as a real function answers them.
  uint32_t ReadConfig(uint32_t offset, void* buffer, uint32_t length) const;
  uint32_t WriteConfig(uint32_t offset, const void* buffer, uint32_t length);
  // Sets bytes of the space as the function's reset state has them (also
  // fixed ones): the values a bus driver finds before anyone wrote.
  void PresetConfig(uint32_t offset, const void* buffer, uint32_t length);

  // The function's ranges in BAR order, and its interrupt line.
  virtual std::vector<Bar> Bars() const { return {}; }
  virtual bool HasInterrupt() const { return false; }
  // Whether the line is edge-triggered (latched) or level-sensitive, as the
  // start resources report it.
  virtual bool InterruptLatched() const { return true; }
  // The number of the bus the function sits on (a bridge's secondary bus).
  virtual uint32_t BusNumber() const { return 0; }
  // A driver's access to a range; widths 1, 2 or 4. Called on the
  // driver's thread, inside the access.
  virtual uint32_t ReadBar(uint32_t bar, uint32_t offset, uint32_t width);
  virtual void WriteBar(uint32_t bar, uint32_t offset, uint32_t width, uint32_t value);

  // The bus attaches itself while the function is plugged (null: pulled).
  void AttachHost(Host* host);
  Host* GetHost() const;

  // Machine-clock time (100 ns ticks) at which the function next has work
  // (INT64_MAX: none), and the work up to `now`. The bus calls Advance on
  // its own thread as the clock passes that time.
  virtual int64_t NextDue() const { return INT64_MAX; }
  virtual void Advance(int64_t now) { (void)now; }

 private:
  static bool IsFixed(uint32_t offset);

  Identity fIdentity;
  uint64_t fSerial;
  mutable std::mutex fLock;
  std::array<uint8_t, kConfigSpaceBytes> fSpace{};
  std::atomic<Host*> fHost{nullptr};
};

}  // namespace hardware
