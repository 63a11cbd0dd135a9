#include "drivers/interface/devices/DriverOstrel.h"

#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/ImageFields.h"

namespace {

using image_fields::Word;
using image_fields::SetWord;

constexpr uint32_t kRereadFlag = 1u << 6;
constexpr uint32_t kInputFlag = 1u << 5;
constexpr uint32_t kReadyFlags = (1u << 1) | (1u << 2);
constexpr uint32_t kOldFirmware = 0x1020000;

NTSTATUS Report(NTSTATUS status, const char* source, long line) {
  StatusBlock scratch = {};
  DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(status), source, line);
  return status;
}


}  // namespace

// ---- Ostrel ----

DriverOstrel::DriverOstrel(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                           const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverDSP(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x38;
  fRateShift = 3;
}

DriverOstrel::~DriverOstrel() {
  for (AsyncRequest** request : {&fAssignReadRequest, &fConfigReadRequest2, &fInputReadRequest}) {
    if (*request) (*request)->Release();
    *request = nullptr;
  }
  ReleaseTransport();
}

NTSTATUS DriverOstrel::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(base)) return Report(base, "DriverOstrel", 127);
  fMixerInputs = 20;
  if (!fAssignReadRequest) fAssignReadRequest = fProvider->CreateReadRequest(kAssignmentAddress, &AssignmentRead, this);
  if (!fAssignReadRequest) return Report(STATUS_INSUFFICIENT_RESOURCES, "DriverOstrel", 132);
  if (!fConfigReadRequest2) fConfigReadRequest2 = fProvider->CreateReadRequest(kConfigAddress, &StatusBitRead, this);
  if (!fConfigReadRequest2) return Report(STATUS_INSUFFICIENT_RESOURCES, "DriverOstrel", 136);
  if (!fInputReadRequest) fInputReadRequest = fProvider->CreateReadRequest(kInputAddress, &InputRead, this);
  if (!fInputReadRequest) return Report(STATUS_INSUFFICIENT_RESOURCES, "DriverOstrel", 139);
  StatusBlock scratch = {};
  fInitialConfig = ReadRegisterChecked(&scratch, kConfigAddress);
  return STATUS_SUCCESS;
}

NTSTATUS DriverOstrel::AssignmentRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverOstrel*>(context);
  if (NT_SUCCESS(status) && self->fAssignReadRequest) {
    self->fPhonesAssign = self->fAssignReadRequest->GetValue() & 0xF;
    if (AudioDeviceHooks* device = self->fAudioDevice) device->OnHardwareEvent(self->fPhonesAssign);
    if (self->fConfigReadRequest2) self->fConfigReadRequest2->Execute();
  }
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS DriverOstrel::StatusBitRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverOstrel*>(context);
  if (NT_SUCCESS(status) && self->fConfigReadRequest2)
    self->fStatusBits = self->fConfigReadRequest2->GetValue() & kStatusBitsMask;
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS DriverOstrel::InputRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverOstrel*>(context);
  if (NT_SUCCESS(status) && self->fInputReadRequest) self->ApplyInputs(self->fInputReadRequest->GetValue());
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void DriverOstrel::ApplyInputs(uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
    uint8_t* record = fDeviceMixer + kInputRecords + 3 * i;
    const uint8_t flag = (byte >> 6) & 1;
    if (((record[2] >> 2) & 1) != flag) {
      record[2] = static_cast<uint8_t>((record[2] & ~4u) | flag << 2);
      record[0] |= 4;
    }
    if (record[1] != (byte & 0x3F)) {
      record[1] = byte & 0x3F;
      record[0] |= 0x10;
    }
  }
}

bool DriverOstrel::CheckConnection() {
  if (!fAudioDevice) return false;
  fStatusBits = fInitialConfig & kStatusBitsMask;
  uint32_t v = 0;
  if (!ReadQuadlet(kMixerEnableAddress, &v)) return false;
  WriteCommand((v & 1) | 0xC00);
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  fPhonesAssign = v & 0xF;
  fAudioDevice->OnHardwareEvent(fPhonesAssign);
  fOpticalInputMode = (v >> 8) & 3;
  fOpticalOutputMode = (v >> 10) & 3;
  fAudioDevice->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
  if (!ReadQuadlet(kInputAddress, &v)) return false;
  ApplyInputs(v);
  return true;
}

uint32_t DriverOstrel::OldFirmwareStop() {
  if (GetFirmwareVersion() < kOldFirmware) WriteRegister(kStreamModeAddress, 4096);
  return 0;
}

uint32_t DriverOstrel::BeforeStop(StatusBlock*, bool) { return OldFirmwareStop(); }
uint32_t DriverOstrel::BeforePrepare(StatusBlock*) { return OldFirmwareStop(); }

bool DriverOstrel::HandleStatusFlags(uint32_t flags) {
  if (flags & kRereadFlag) {
    if (fAssignReadRequest) fAssignReadRequest->Execute();
    PollConfigRegister();
  }
  if ((flags & kInputFlag) && fInputReadRequest) fInputReadRequest->Execute();
  return (flags & kReadyFlags) != 0;
}

void DriverOstrel::AfterClockChange() {
  if (fClockRoute.source != 6) OnLockLost(nullptr);
}

void DriverOstrel::WriteAssignments() {
  if (GetRateMultiplier() == 4) fOpticalInputMode = fOpticalOutputMode = 0;
  WriteRegister(kAssignmentAddress,
                (fOpticalOutputMode & 3) << 10 | (fOpticalInputMode & 3) << 8 | 0x03000000u | fPhonesAssign);
  if (AudioDeviceHooks* device = fAudioDevice) {
    device->OnOpticalModesReported(fOpticalInputMode, fOpticalOutputMode);
    device->OnHardwareEvent(fPhonesAssign & 0x1F);
  }
}

void DriverOstrel::SetOpticalInputMode(uint32_t mode) {
  if (mode == fOpticalInputMode) return;
  fOpticalInputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverOstrel::SetOpticalOutputMode(uint32_t mode) {
  if (mode == fOpticalOutputMode) return;
  fOpticalOutputMode = mode;
  WriteAssignments();
  OnLayoutChanged();
}

void DriverOstrel::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  WriteAssignments();
}

uint32_t DriverOstrel::ChannelCount(uint32_t opticalMode) {
  const uint32_t m = GetRateMultiplier();
  if (m == 4) return 8;
  if (opticalMode != 1) return 14;
  return m == 2 ? 18 : 22;
}

uint32_t DriverOstrel::GetDeviceFeatureWord() {
  return GetRateMultiplier() == 4 ? GetItem10() : GetItem10() - 2;
}

uint32_t DriverOstrel::GetReturnAssign() {
  const uint32_t m = GetRateMultiplier();
  if (m == 4) return 5;
  if (fOpticalOutputMode != 1) return 7;
  return m == 2 ? 9 : 11;
}

void DriverOstrel::WriteMixerImage(uint8_t* image) {
  if (!image) return;
  WriteMixes(image);
  const uint32_t flags = Word(image, kMixerFlagsWord);
  if (flags & (1u << 29)) {
    WriteCommand((flags & (1u << 16)) | 0xC00);
    WriteRegister(kMixerEnableAddress, flags & (1u << 16));
  }
  uint32_t word = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* from = image + kInputRecords + 3 * i;
    uint8_t* record = fDeviceMixer + kInputRecords + 3 * i;
    if (from[0] & 0x14) {
      record[1] = from[1];
      record[2] = static_cast<uint8_t>((record[2] & ~4u) | (from[2] & 4u));
    }
    word |= (0x80u | ((record[2] & 4) ? 0x40u : 0) | (record[1] & 0x3Fu)) << (8 * i);
  }
  WriteRegister(kInputAddress, word);
  if (flags & (1u << 30)) WriteRegister(0xFFFFF0000C14ull, flags & 0xFF);
  if (flags & (1u << 31)) {
    const uint32_t e = (flags >> 12) & 0xF;
    uint32_t device = Word(fDeviceMixer, kMixerFlagsWord);
    const uint32_t f = (device >> 12) & 0xF;
    if (e != f) {
      uint32_t g = f;
      for (uint32_t pair = 0; pair < 2; ++pair) {
        const uint32_t mask = 3u << (2 * pair);
        if ((e & mask) == (f & mask)) continue;
        // A bit of the pair newly asked for turns the pair on, else off.
        if (e & ~f & mask)
          g |= mask;
        else
          g &= ~mask;
      }
      device = (device & ~0xFF00u) | g << 12;
      if (g != e) device |= 1u << 31;
      SetWord(fDeviceMixer, kMixerFlagsWord, device);
      WriteRegister(0xFFFFF0000C08ull, g << 4);
    }
  }
}

// ---- Vindle ----

DriverVindle::DriverVindle(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                           const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverSollenFamily(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x18;
  fRateShift = 3;
}

DriverVindle::~DriverVindle() {
  if (fAssignReadRequest) fAssignReadRequest->Release();
  fAssignReadRequest = nullptr;
  ReleaseTransport();
}

NTSTATUS DriverVindle::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(base)) return Report(base, "DriverVindle", 66);
  if (!fAssignReadRequest) fAssignReadRequest = fProvider->CreateReadRequest(kAssignmentAddress, &AssignmentRead, this);
  if (!fAssignReadRequest) return Report(STATUS_INSUFFICIENT_RESOURCES, "DriverVindle", 71);
  if (fMeters) fMeters->SetMeterSource(0);
  fMixerInputs = 10;
  return STATUS_SUCCESS;
}

NTSTATUS DriverVindle::AssignmentRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverVindle*>(context);
  AudioDeviceHooks* device = self->fAudioDevice;
  if (NT_SUCCESS(status) && self->fAssignReadRequest && device) {
    const uint32_t value = self->fAssignReadRequest->GetValue();
    self->fPhonesAssign = value & 0xFF;
    device->OnHardwareEvent(self->fPhonesAssign);
    self->fMainsOutsVolumeAssign = (value >> 16) & 3;
    device->OnFrontPanelEvent(self->fMainsOutsVolumeAssign);
  }
  return STATUS_MORE_PROCESSING_REQUIRED;
}

bool DriverVindle::CheckConnection() {
  if (!fAudioDevice) return false;
  uint32_t v = 0;
  if (!ReadMixerEnable(&v)) return false;
  MirrorMixerEnable(v);
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  fPhonesAssign = v & 0xF;
  fAudioDevice->OnHardwareEvent(fPhonesAssign);
  return true;
}

bool DriverVindle::HandleStatusFlags(uint32_t flags) {
  if (flags & (1u << 6)) {
    PollConfigRegister();
    if (fAssignReadRequest) fAssignReadRequest->Execute();
  }
  return false;
}

void DriverVindle::WriteAssignments() {
  WriteRegister(kAssignmentAddress, ((fMainsOutsVolumeAssign & 3) | 0x500) << 16 | (fPhonesAssign & 0xF));
}

void DriverVindle::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  WriteAssignments();
}

void DriverVindle::SetMainsOutsVolumeAssign(uint32_t value) {
  if ((value & 3) == (fMainsOutsVolumeAssign & 3)) return;
  fMainsOutsVolumeAssign = value & 3;
  WriteAssignments();
}

void DriverVindle::WriteMixerImage(uint8_t* image) {
  if (!image) return;
  const uint8_t* records = image + kInputRecords;
  for (uint32_t group = 0; group < 3; ++group) {
    uint32_t word = 0;
    bool any = false;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint8_t* record = records + 3 * (4 * group + k);
      if (!(record[0] & 0x18)) continue;
      any = true;
      word |= (0x80u | (record[2] & 8u) << 2 | (record[1] & 0x1Fu)) << (8 * k);
    }
    if (any) WriteRegister(kValueRegisters + 4 * group, word);
  }
  WriteMixerChanges(image);
  const uint32_t flags = Word(image, kMixerFlagsWord);
  if (flags & (1u << 30)) WriteRegister(0xFFFFF0000C14ull, flags & 0xFF);
  if (flags & (1u << 31)) WriteRegister(0xFFFFF0000C08ull, (flags >> 8) & 0xFF);
}
