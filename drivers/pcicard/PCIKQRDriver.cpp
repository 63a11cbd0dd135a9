#include "drivers/pcicard/PCIKQRDriver.h"

#include "drivers/pcicard/SLStatus.h"

namespace sl {

PCIKQRDriver::PCIKQRDriver(PDEVICE_OBJECT cardDevice, PDEVICE_OBJECT physicalDevice, StatusBlock* status,
                           const CM_PARTIAL_RESOURCE_LIST* resources)
    : SLDriver(cardDevice, physicalDevice, status, resources, 4) {}

PCIKQRDriver::~PCIKQRDriver() {
  if (fHardware && fHardware->ControlBlock()) {
    // Every mix gain ramps to zero before the DSP stops.
    fHardware->WriteControl(PCIKQRNanoDriver::kRampWord, 240);
    WaitTicksFor(3, [&] { return fHardware->ReadControl(PCIKQRNanoDriver::kRampWord) == 0; });
  }
  ResetDriverState();
  StopStream();
  delete fHardware;
  fHardware = nullptr;
}

int PCIKQRDriver::IsFeatureSupported(uint32_t feature, StatusBlock* status) const {
  if (feature <= 1) return 0;
  if (feature <= 5) return 1;
  SetDriverError(status, 14, "PCIKQRDriver", __LINE__);
  return 0;
}

PCIKQRNanoDriver* PCIKQRDriver::NewCardHardware() {
  return new (std::nothrow) PCIKQRNanoDriver(fPhysical, fResources, this, fStatus);
}

PCIKQRNanoDriver* PCIKQRDriver2::NewCardHardware() {
  return new (std::nothrow) PCIKQRNanoDriver2(fPhysical, fResources, this, fStatus);
}

PCIKQRNanoDriver* PCIKQRDriver::CreateHardware() {
  PCIKQRNanoDriver* hardware = NewCardHardware();
  if (!hardware) return nullptr;
  fHardware = hardware;
  if (!HasError(fStatus)) hardware->Boot(fStatus);
  return hardware;
}

void PCIKQRDriver::OnDmaPoint() {
  if (!fHardware) return;
  const uint32_t point = fHardware->ReadControl(PCIKQRNanoDriver::kDmaPointWord);
  OnDmaPointAt(static_cast<int32_t>(point - fHardware->GetBufferBusAddress()) / 4);
}

}  // namespace sl
