#include "drivers/pcicard/PCIKQRDriver.h"

#include "drivers/pcicard/SLStatus.h"

namespace sl {

PCIKQRDriver::PCIKQRDriver(PDEVICE_OBJECT cardDevice, PDEVICE_OBJECT physicalDevice, StatusBlock* status,
                           const CM_PARTIAL_RESOURCE_LIST* resources)
    : SLDriver(cardDevice, physicalDevice, status, resources, 4) {
  if (uint8_t* cells = MixerCells()) {
    CardMixer::DefaultCells(cells);
    fMixer = new (std::nothrow) CardMixer(this, cells, 96);
    if (!fMixer) SetDriverError(status, 13, "PCIKQRDriver", __LINE__);
  }
}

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
  delete fMixer;
  fMixer = nullptr;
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
  if (fMixer) {
    fMixer->SetVoiceStride(VoiceStride());
    fMixer->SetHardwareRateMultiple(RateMultiple());
  }
  return hardware;
}

void PCIKQRDriver::ReloadMixer() {
  if (fMixer && fHardware && fHardware->ControlBlock()) fMixer->ReloadMixer();
}

void PCIKQRDriver::ApplyInputTrims() {
  if (fMixer && fHardware && fHardware->ControlBlock()) fMixer->ApplyInputTrims();
}

void PCIKQRDriver::SetHardwareRateMultiple(uint32_t multiple, uint32_t halfRateMask) {
  SLDriver::SetHardwareRateMultiple(multiple, halfRateMask);
  if (fMixer) fMixer->SetHardwareRateMultiple(multiple);
}

uint32_t PCIKQRDriver::ReadControl(uint32_t offset) { return fHardware ? fHardware->ReadControl(offset) : 0; }
void PCIKQRDriver::WriteControl(uint32_t offset, uint32_t value) {
  if (fHardware) fHardware->WriteControl(offset, value);
}
uint32_t PCIKQRDriver::ReadDsp(uint32_t address) { return fHardware ? fHardware->ReadDsp(address) : 0; }
void PCIKQRDriver::WriteDsp(uint32_t address, uint32_t value) {
  if (fHardware) fHardware->WriteDsp(address, value);
}
uint32_t* PCIKQRDriver::ProgramBuffer() {
  return fHardware ? fHardware->GetProgramAddress() : nullptr;
}
uint32_t PCIKQRDriver::ProgramBusAddress() { return fHardware ? fHardware->GetProgramBusAddress() : 0; }

bool PCIKQRDriver::IsOutputListed(uint32_t output) {
  return output < kChannelCount && OutputPosition(output) >= 0 && Output(output).enabled == 0xFF;
}

void PCIKQRDriver::OnDmaPoint() {
  if (!fHardware) return;
  const uint32_t point = fHardware->ReadControl(PCIKQRNanoDriver::kDmaPointWord);
  OnDmaPointAt(static_cast<int32_t>(point - fHardware->GetBufferBusAddress()) / 4);
}

}  // namespace sl
