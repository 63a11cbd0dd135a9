// Loading the card's FPGA from the DSP's pins, least significant bit
// first: through the serial-port pins on the first generation, through
// the general-purpose pins on the second.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"

namespace sl {

class PCIKQRNanoDriver;

class FpgaLoader : public PoolObject {
 public:
  virtual ~FpgaLoader() = default;
  virtual void Begin() = 0;
  virtual void WriteByte(uint8_t byte) = 0;
  virtual void Finish() = 0;
  virtual bool IsDone() = 0;
};

class SerialPinFpgaLoader : public FpgaLoader {
 public:
  explicit SerialPinFpgaLoader(PCIKQRNanoDriver* hardware);
  void Begin() override;
  void WriteByte(uint8_t byte) override;
  void Finish() override;
  bool IsDone() override;

 private:
  void Pulse();
  PCIKQRNanoDriver* fHardware;
  uint32_t fProgram = 0;
};

class GpioFpgaLoader : public FpgaLoader {
 public:
  explicit GpioFpgaLoader(PCIKQRNanoDriver* hardware) : fHardware(hardware) {}
  void Begin() override;
  void WriteByte(uint8_t byte) override;
  void Finish() override;
  bool IsDone() override { return true; }

 private:
  PCIKQRNanoDriver* fHardware;
};

}  // namespace sl
