#include "drivers/interface/devices/DriverSollen8.h"

#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

constexpr uint32_t kRereadFlag = 1u << 6;
constexpr LONG kPulseMs = 200;

NTSTATUS Refuse(const char* source, long line) {
  StatusBlock scratch = {};
  DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), source, line);
  return STATUS_INSUFFICIENT_RESOURCES;
}

void Wait(LONG ms) {
  LARGE_INTEGER wait;
  wait.QuadPart = -static_cast<LONGLONG>(ms) * 10'000;
  KeDelayExecutionThread(KernelMode, FALSE, &wait);
}

}  // namespace

// ---- Sollen8 ----

DriverSollen8::DriverSollen8(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                             const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverSollenFamily(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x18;
  fRateShift = 3;
}

DriverSollen8::~DriverSollen8() {
  if (fAssignReadRequest) fAssignReadRequest->Release();
  fAssignReadRequest = nullptr;
  ReleaseTransport();
}

NTSTATUS DriverSollen8::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(base)) {
    StatusBlock scratch = {};
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(base), "DriverSollen8", 84);
    return base;
  }
  if (!fAssignReadRequest) fAssignReadRequest = fProvider->CreateReadRequest(kAssignmentAddress, &AssignmentReport, this);
  if (!fAssignReadRequest) return Refuse("DriverSollen8", 89);
  if (fMeters) fMeters->SetMeterSource(0);
  fMixerInputs = 16;
  return STATUS_SUCCESS;
}

NTSTATUS DriverSollen8::AssignmentReport(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverSollen8*>(context);
  // The Sollen units report the whole low byte.
  if (NT_SUCCESS(status) && self->fAssignReadRequest && self->fAudioDevice)
    self->fAudioDevice->OnHardwareEvent(self->fAssignReadRequest->GetValue() & 0xFF);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

bool DriverSollen8::CheckConnection() {
  if (!fAudioDevice) return false;
  uint32_t v = 0;
  if (!ReadMixerEnable(&v)) return false;
  if (v != 0) {
    // The unit's mixer comes up only after a pulse of its enable.
    WriteCommand(0xC01);
    Wait(kPulseMs);
    WriteCommand(0xC00);
    Wait(kPulseMs);
    WriteCommand(0xC01);
    Wait(kPulseMs);
  }
  MirrorMixerEnable(v);
  ReadAssignments();
  return true;
}

void DriverSollen8::ReadAssignments() {
  StatusBlock scratch = {};
  const uint32_t v = ReadDeviceRegister(&scratch, kAssignmentAddress);
  fPhonesAssign = MapPhonesFromUnit(v & 0xF);
  fOpticalInputMode = (v >> 8) & 3;
  fOpticalOutputMode = (v >> 10) & 3;
  fThirdOpticalMode = (v >> 12) & 1;
  fRateState = (v >> 13) & 1;
  if (AudioDeviceHooks* device = fAudioDevice) {
    device->OnHardwareEvent(fPhonesAssign);
    device->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
    device->OnModelEvent(fRateState);
  }
}

bool DriverSollen8::HandleStatusFlags(uint32_t flags) {
  if (flags & kRereadFlag) {
    PollConfigRegister();
    if (fAssignReadRequest) fAssignReadRequest->Execute();
  }
  return false;
}

void DriverSollen8::WriteMixerImage(uint8_t* image) {
  if (!image) return;
  WriteMixerChanges(image);
  uint32_t flags;
  std::memcpy(&flags, image + kMixerFlagsWord, sizeof flags);
  if (flags & (1u << 30)) WriteRegister(0xFFFFF0000C14ull, flags & 0xFF);
  if (flags & (1u << 31)) WriteRegister(0xFFFFF0000C08ull, (flags >> 8) & 0xFF);
}

void DriverSollen8::WriteAssignments() {
  const uint32_t code = MapPhonesToUnit(fPhonesAssign);
  WriteRegister(kAssignmentAddress, 0x03000000u | (fRateState & 1) << 13 | (fOpticalOutputMode & 3) << 10 |
                                        (fOpticalInputMode & 3) << 8 | (code & 0xF));
  if (AudioDeviceHooks* device = fAudioDevice) {
    device->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
    // The host's code, as the reads report it (the unit's code would name
    // phones 1 as 2 on the USB form).
    device->OnHardwareEvent(fPhonesAssign & 0xF);
  }
}

void DriverSollen8::SetOpticalInputMode(uint32_t mode) {
  if (mode == fOpticalInputMode) return;
  fOpticalInputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverSollen8::SetOpticalOutputMode(uint32_t mode) {
  if (mode == fOpticalOutputMode) return;
  fOpticalOutputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverSollen8::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  WriteAssignments();
}

void DriverSollen8::SetRateState(uint32_t value) {
  if (value == fRateState) return;
  fRateState = value;
  WriteAssignments();
}

// ---- Sollen8 USB ----

DriverSollen8USB::DriverSollen8USB(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                   const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverSollen8(productId, context, factory, descriptor, busKind) {}

DriverSollen8USB::~DriverSollen8USB() {
  if (fControlWriteRequest) fControlWriteRequest->Release();
  fControlWriteRequest = nullptr;
}

NTSTATUS DriverSollen8USB::InitializeHardware() {
  const NTSTATUS base = DriverSollen8::InitializeHardware();
  if (!NT_SUCCESS(base)) {
    StatusBlock scratch = {};
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(base), "DriverSollen8USB", 92);
    return base;
  }
  if (!fControlWriteRequest) fControlWriteRequest = fProvider->CreateWriteRequest(kControlAddress, &KeepRequest, this);
  if (!fControlWriteRequest) return Refuse("DriverSollen8USB", 95);
  return STATUS_SUCCESS;
}

uint32_t DriverSollen8USB::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                                              uint32_t monitorWord, uint32_t clockFlags) {
  if (fProvider && fProvider->GetEngine() && ((fCurrentRateIndex > 1) != (rateIndex > 1))) {
    DriverHoster::SetDriverError(status, kErrorRefused, "DriverSollen8USB", 109);
    return 0;
  }
  const uint32_t word = DriverDSP::ComputeClockConfig(status, route, rateIndex, monitorWord, clockFlags);
  fClockSource = route.source;
  return word;
}

void DriverSollen8USB::StoreMeter(const uint8_t* p) {
  static constexpr uint8_t kPeakMeters[12] = {4, 5, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13};
  const uint32_t channel = p[3] & 0x1F;
  const uint32_t value = p[2] == 1 ? 0 : uint32_t{p[2]} << 8;
  if (p[3] & 0x80) {
    if (channel < 12) fPeakRejected = fMeters->SetPeak(kPeakMeters[channel], value) ? 0 : 1;
  } else {
    fMeters->SetLevel(channel, value);
  }
}

void DriverSollen8USB::WriteTwoBitSettings(const uint8_t* records) {
  WriteTwoBitGroup(records, 0, 4, 0xF0000C90ull);
  WriteTwoBitGroup(records, 4, 4, 0xF0000C94ull);
}

void DriverSollen8USB::WritePairSettings(const uint8_t* records) {
  WritePairGroup(records, 0, 4, 0xF0000CA0ull);
  WritePairGroup(records, 4, 4, 0xF0000CA4ull);
}
