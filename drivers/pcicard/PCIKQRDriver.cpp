#include "drivers/pcicard/PCIKQRDriver.h"

#include <cstring>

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
  delete fMeters;
  fMeters = nullptr;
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
  delete fMeters;
  fMeters = new (std::nothrow) MeterBank(this, hardware->GetMeterSlotCount());
  if (!fMeters) {
    delete hardware;
    fHardware = nullptr;
    return nullptr;
  }
  return hardware;
}

void PCIKQRDriver::ResyncCard() {
  if (fMeters && fHardware && fHardware->ControlBlock()) fMeters->Reset(Ticks60());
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

namespace {
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
}  // namespace

void PCIKQRDriver::GetMixerMeters(StatusBlock* status, const uint8_t* request, uint8_t* reply) {
  if (!fMeters || !fMixer) {
    SetDriverError(status, 10, "PCIKQRDriver", __LINE__);
    return;
  }
  if (!IsLoaded() || !fHardware || !fHardware->ControlBlock()) return;
  const uint32_t pair = U32(request);
  const uint32_t count = U32(request + 4);
  // 48 output pairs: the even channels 0 to 94.
  if ((pair & 1) || pair > 94 || count > (GetCardType() == 1 ? 24u : 48u)) {
    SetDriverError(status, 14, "PCIKQRDriver", __LINE__);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t channel = U32(request + 8 + 4 * i);
    if (channel >= kChannelCount || !Input(channel).active) {
      SetDriverError(status, 14, "PCIKQRDriver", __LINE__);
      return;
    }
  }
  for (uint32_t i = 0; i < count; ++i) fMeters->MarkUsed(U32(request + 8 + 4 * i));
  const int64_t now = Ticks60();
  fMeters->Update(now);
  std::memset(reply, 0, 416);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t channel = U32(request + 8 + 4 * i);
    Put32(reply + 4 * i, fMeters->Level(channel));
    Put32(reply + 192 + 4 * i, fMeters->ClipState(channel, now));
  }
  for (uint32_t i = 0; i < 2; ++i) {
    Put32(reply + 384 + 4 * i, fMeters->BusLevel(i));
    Put32(reply + 392 + 4 * i, fMeters->BusClipState(i, now));
    Put32(reply + 400 + 4 * i, fMeters->BusLevel(2 + i));
    Put32(reply + 408 + 4 * i, fMeters->BusClipState(2 + i, now));
  }
  const uint32_t group = pair / 2;
  if (fMeters->MeteredPair() != static_cast<int32_t>(group)) {
    fMeters->SetMeteredPair(static_cast<int32_t>(group));
    fMixer->SetMeteredGroup(static_cast<int32_t>(group));
    fMeters->Reset(now);
  }
  if (fMixer->GainsApplied()) {
    fMixer->ClearGainsApplied();
    const bool solo = fMixer->IsSoloActive(group);
    for (uint32_t k = 0; k < kChannelCount; ++k) {
      const bool on = !fMixer->CellMute(group, k) && (!solo || fMixer->CellSolo(group, k));
      const uint32_t level = fMixer->CellLevel(group, k);
      fMeters->SetGain(k, on ? static_cast<uint16_t>((level * level) >> 15) : 0);
    }
  }
}

void PCIKQRDriver::GetDSPResourcePercent(StatusBlock*, uint32_t* average, uint32_t* peak) {
  uint32_t fresh[2] = {};
  if (fHardware) fHardware->TakeLoad(&fresh[0], &fresh[1]);
  const int64_t now = Ticks60();
  const int64_t ticks = now - fLastLoadTick;
  fLastLoadTick = now;
  const uint32_t decay = ticks > 60 ? 1000 : static_cast<uint32_t>(1000 * (ticks < 0 ? 0 : ticks) / 60);
  for (int i = 0; i < 2; ++i) {
    const uint32_t decayed = fLoadFigures[i] > decay ? fLoadFigures[i] - decay : 0;
    uint32_t figure = fresh[i] > decayed ? fresh[i] : decayed;
    if (figure > 1000) figure = 1000;
    fLoadFigures[i] = figure;
  }
  *average = (fLoadFigures[0] + 5) / 10;
  *peak = (fLoadFigures[1] + 5) / 10;
}

bool PCIKQRDriver::IsOutputListed(uint32_t output) {
  return output < kChannelCount && OutputPosition(output) >= 0 && Output(output).enabled == 0xFF;
}

void PCIKQRDriver::OnDmaPoint() {
  if (!fHardware) return;
  const uint32_t point = fHardware->ReadControl(PCIKQRNanoDriver::kDmaPointWord);
  OnDmaPointAt(static_cast<int32_t>(point - fHardware->GetBufferBusAddress()) / 4);
}

void PCIKQRDriver2::SetWordOut(uint32_t mode) {
  fWordOut = mode;
  if (!HasWordOut() || !fHardware || !fHardware->ControlBlock()) return;
  uint32_t mask = 0;
  if (mode != 0) {
    for (uint32_t link = 0; link < kSlots; ++link) {
      const SLInterface* i = Interface(link);
      if (!i || i->GetModelNumber() != kTroskmk3Code) continue;
      for (uint32_t bank = 0; bank < i->GetBankCount() && bank < 4; ++bank)
        if (i->GetBankFormat(bank) == 0) mask |= 0xFFu << (8 * bank);
    }
  }
  for (uint32_t link = 0; link < 4; ++link) {
    fHardware->WriteControl(376 + 4 * link, mask);
    fHardware->WriteControl(392 + 4 * link, mask);
  }
}

}  // namespace sl
