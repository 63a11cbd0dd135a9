// The two card classes: PCIKQRDriver for the first generation (device ID
// 3) and PCIKQRDriver2 for the second (4 and 5). They make the hardware
// object of their generation and answer the card-specific slots of
// SLDriver.
#pragma once

#include "drivers/pcicard/SLDriver.h"

namespace sl {

class PCIKQRDriver : public SLDriver, public BufferPositionSink {
 public:
  PCIKQRDriver(PDEVICE_OBJECT cardDevice, PDEVICE_OBJECT physicalDevice, StatusBlock* status,
               const CM_PARTIAL_RESOURCE_LIST* resources);
  ~PCIKQRDriver() override;

  uint32_t GetCardType() const override { return 1; }
  const char16_t* GetCardModelName() const override { return u"PCI-KQR"; }
  int IsFeatureSupported(uint32_t feature, StatusBlock* status) const override;
  bool InitMixerVoices() override { return Initialise(); }
  PCIKQRNanoDriver* CreateHardware() override;
  bool IsClockSourceAvailable(uint32_t source) const override { return source <= 11 && source != 1 && (source < 4 || source > 7); }
  uint32_t GetInputLatency() const override { return 22; }
  uint32_t GetOutputLatency() const override { return 23; }
  // Both generations run multiples 1 and 2 natively.
  bool IsNativeRateMultiple(uint32_t multiple) const override { return multiple == 1 || multiple == 2; }
  void OnDmaPoint() override;

 protected:
  virtual PCIKQRNanoDriver* NewCardHardware();
};

class PCIKQRDriver2 : public PCIKQRDriver {
 public:
  using PCIKQRDriver::PCIKQRDriver;
  uint32_t GetCardType() const override { return 2; }
  uint32_t GetWordOut() const override { return fWordOut; }
  void SetWordOut(uint32_t mode) override { fWordOut = mode; }
  uint32_t HasWordOut() const override { return 1; }

 protected:
  PCIKQRNanoDriver* NewCardHardware() override;

 private:
  uint32_t fWordOut = 0;
};

}  // namespace sl
