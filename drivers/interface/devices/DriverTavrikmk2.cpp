#include "drivers/interface/devices/DriverTavrikmk2.h"

#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

constexpr uint32_t kReadyFlags = (1u << 1) | (1u << 2);
constexpr uint32_t kRereadFlag = 1u << 6;

NTSTATUS Refuse(const char* source, long line) {
  StatusBlock scratch = {};
  DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), source, line);
  return STATUS_INSUFFICIENT_RESOURCES;
}

uint32_t Compose(uint32_t inputMode, uint32_t outputMode, uint32_t phones) {
  return DriverTavrikmk2::kAssignMarker | (outputMode & 3) << 10 | (inputMode & 3) << 8 | (phones & 0xF);
}

}  // namespace

// ---- Tavrikmk2 ----

DriverTavrikmk2::DriverTavrikmk2(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverDSP(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x18;
  fRateShift = 3;
}

DriverTavrikmk2::~DriverTavrikmk2() {
  if (fAssignReadRequest) fAssignReadRequest->Release();
  fAssignReadRequest = nullptr;
  ReleaseTransport();
}

NTSTATUS DriverTavrikmk2::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(base)) {
    StatusBlock scratch = {};
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(base), "DriverTavrikmk2", 100);
    return base;
  }
  fMixerInputs = 20;
  if (!fAssignReadRequest) fAssignReadRequest = fProvider->CreateReadRequest(kAssignmentAddress, &AssignmentReport, this);
  if (!fAssignReadRequest) return Refuse("DriverTavrikmk2", 105);
  if (fMeters) fMeters->SetMeterSource(0);
  return STATUS_SUCCESS;
}

NTSTATUS DriverTavrikmk2::AssignmentReport(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverTavrikmk2*>(context);
  if (NT_SUCCESS(status) && self->fAssignReadRequest && self->fAudioDevice)
    self->fAudioDevice->OnHardwareEvent(self->fAssignReadRequest->GetValue() & 0xF);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

bool DriverTavrikmk2::CheckConnection() {
  if (!fAudioDevice) return false;
  uint32_t v = 0;
  if (!ReadQuadlet(kMixerEnableAddress, &v)) return false;
  WriteCommand(0xC00 | (v & 1));
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  fPhonesAssign = v & 0xF;
  fAudioDevice->OnHardwareEvent(fPhonesAssign);
  fOpticalOutputMode = (v >> 10) & 3;
  fOpticalInputMode = (v >> 8) & 3;
  fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
  return true;
}

bool DriverTavrikmk2::HandleStatusFlags(uint32_t flags) {
  if (flags & kRereadFlag) {
    PollConfigRegister();
    if (fAssignReadRequest) fAssignReadRequest->Execute();
  }
  return (flags & kReadyFlags) != 0;
}

void DriverTavrikmk2::WriteMixerImage(uint8_t* image) {
  if (!image) return;
  WriteMixerChanges(image);
  uint32_t flags;
  std::memcpy(&flags, image + kMixerFlagsWord, sizeof flags);
  if (flags & (1u << 30)) WriteRegister(kSwitchAAddress, flags & 0xFF);
  if (flags & (1u << 31)) WriteRegister(kSwitchBAddress, (flags >> 8) & 0xFF);
}

void DriverTavrikmk2::AfterClockChange() {
  // Away from the timecode clock the stream mode returns to idle.
  if (fClockRoute.source != 6) OnLockLost(nullptr);
}

uint32_t DriverTavrikmk2::AssignmentWord() const {
  return Compose(fOpticalInputMode, fOpticalOutputMode, fPhonesAssign);
}

void DriverTavrikmk2::WriteAssignments() {
  WriteRegister(kAssignmentAddress, AssignmentWord());
  if (fAudioDevice) {
    fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
    fAudioDevice->OnHardwareEvent(fPhonesAssign & 0xF);
  }
}

void DriverTavrikmk2::SetOpticalInputMode(uint32_t mode) {
  if (mode == fOpticalInputMode) return;
  fOpticalInputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverTavrikmk2::SetOpticalOutputMode(uint32_t mode) {
  if (mode == fOpticalOutputMode) return;
  fOpticalOutputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverTavrikmk2::SetPhonesAssign(uint32_t value) {
  fPhonesAssign = value;
  WriteAssignments();
}

uint32_t DriverTavrikmk2::GetDeviceFeatureWord() {
  if (fOpticalInputMode != 1) return 12;
  return GetRateMultiplier() == 2 ? 16 : 20;
}

uint32_t DriverTavrikmk2::GetReturnAssign() {
  if (fOpticalOutputMode != 1) return 7;
  return GetRateMultiplier() == 2 ? 9 : 11;
}

// ---- KeldorHD ----

DriverKeldorHD::DriverKeldorHD(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                               const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverDSP(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x38;
  fRateShift = 3;
}

DriverKeldorHD::~DriverKeldorHD() {
  if (fStatusValueRequest) fStatusValueRequest->Release();
  fStatusValueRequest = nullptr;
  ReleaseTransport();
}

NTSTATUS DriverKeldorHD::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(base)) {
    StatusBlock scratch = {};
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(base), "DriverKeldorHD", 98);
    return base;
  }
  fMixerInputs = 20;
  if (fMeters) fMeters->SetMeterSource(0);
  if (!fStatusValueRequest)
    fStatusValueRequest = fProvider->CreateReadRequest(kStatusValueAddress, &StatusValueReport, this);
  if (!fStatusValueRequest) return Refuse("DriverKeldorHD", 106);
  return STATUS_SUCCESS;
}

NTSTATUS DriverKeldorHD::StatusValueReport(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverKeldorHD*>(context);
  if (NT_SUCCESS(status) && self->fStatusValueRequest && self->fAudioDevice)
    self->fAudioDevice->OnStatusValue(self->fStatusValueRequest->GetValue());
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void DriverKeldorHD::ReadStatusValue() {
  if (fStatusValueRequest) fStatusValueRequest->Execute();
}

bool DriverKeldorHD::CheckConnection() {
  if (!fAudioDevice) return false;
  uint32_t v = 0;
  if (!ReadQuadlet(kMixerEnableAddress, &v)) return false;
  WriteCommand(0xC00 | (v & 1));
  if (!ReadQuadlet(kStatusValueAddress, &v)) return false;
  fAudioDevice->OnStatusValue(v);
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  fPhonesAssign = v & 0xF;
  fAudioDevice->OnHardwareEvent(fPhonesAssign);
  fOpticalOutputMode = (v >> 10) & 3;
  fOpticalInputMode = (v >> 8) & 3;
  fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
  return true;
}

bool DriverKeldorHD::HandleStatusFlags(uint32_t flags) {
  if (flags & kRereadFlag) {
    PollConfigRegister();
    ReadStatusValue();
  }
  return (flags & kReadyFlags) != 0;
}

void DriverKeldorHD::WriteAssignments() {
  // At the quadruple rate the unit has no optical ports.
  if (GetRateMultiplier() == 4) fOpticalInputMode = fOpticalOutputMode = 0;
  WriteRegister(kAssignmentAddress, Compose(fOpticalInputMode, fOpticalOutputMode, fPhonesAssign));
  if (fAudioDevice) {
    fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
    fAudioDevice->OnHardwareEvent(fPhonesAssign & 0xF);
  }
}

void DriverKeldorHD::SetOpticalInputMode(uint32_t mode) {
  if (mode == fOpticalInputMode) return;
  fOpticalInputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverKeldorHD::SetOpticalOutputMode(uint32_t mode) {
  if (mode == fOpticalOutputMode) return;
  fOpticalOutputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverKeldorHD::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  WriteAssignments();
}

uint32_t DriverKeldorHD::GetDeviceFeatureWord() {
  const uint32_t m = GetRateMultiplier();
  if (m == 4) return 8;
  if (fOpticalInputMode != 1) return 10;
  return m == 2 ? 14 : 18;
}

uint32_t DriverKeldorHD::GetReturnAssign() {
  const uint32_t m = GetRateMultiplier();
  if (m == 4) return 5;
  if (fOpticalOutputMode != 1) return 7;
  return m == 2 ? 9 : 11;
}
