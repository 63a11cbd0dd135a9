#include "drivers/interface/devices/DriverLorvak.h"

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"

namespace {

constexpr const char* kSource = "DriverLorvak";

}  // namespace

DriverLorvak::DriverLorvak(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                           const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverSollenFamily(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x700;
  fRateShift = 8;
}

// The transport goes with the control write request it made (released
// with the model's requests, before the transport is deleted).
DriverLorvak::~DriverLorvak() { ReleaseTransport(); }

uint32_t DriverLorvak::Exchange(uint32_t input) {
  switch (input) {
    case 4:
      return 8;
    case 8:
      return 4;
    case 5:
      return 9;
    case 9:
      return 5;
    default:
      return input;
  }
}

NTSTATUS DriverLorvak::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  StatusBlock scratch = {};
  if (!NT_SUCCESS(base)) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(base), kSource, 113);
    return base;
  }
  if (!fControlWriteRequest) fControlWriteRequest = fProvider->CreateWriteRequest(kControlAddress, &KeepRequest, this);
  if (!fControlWriteRequest) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), kSource, 117);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (fMeters) fMeters->SetMeterSource(0);
  fMixerInputs = 10;
  return STATUS_SUCCESS;
}

bool DriverLorvak::CheckConnection() {
  if (!fAudioDevice) return false;
  uint32_t v = 0;
  if (!ReadMixerEnable(&v)) return false;
  MirrorMixerEnable(v);
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  if ((v & 0xF) != fPhonesAssign) {
    fPhonesAssign = v & 0xF;
    if (AudioDeviceHooks* device = fAudioDevice) device->OnHardwareEvent(fPhonesAssign);
  }
  return true;
}

uint32_t DriverLorvak::ComposeControlQuadlet(uint32_t flags) {
  if (IsUSB()) return DriverDSP::ComposeControlQuadlet(flags);
  uint32_t word = Driver::ComposeControlQuadlet(flags);
  // Until the unit reports ready on its external clock it gets its start
  // word without bit 22; the ready report sends the whole word.
  if ((flags & 0x00C00000u) == 0x00C00000u && fClockCode == 2 && __atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST) == 0)
    word &= ~0x00400000u;
  return word;
}

uint32_t DriverLorvak::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                                          uint32_t, uint32_t clockFlags) {
  if (fProvider && fProvider->GetEngine() && ((fCurrentRateIndex > 1) != (rateIndex > 1))) {
    DriverHoster::SetDriverError(status, kErrorRefused, kSource, 174);
    return 0;
  }
  fCurrentRateIndex = rateIndex;
  fClockFlags = clockFlags;
  switch (route.source) {
    case 2:
      fClockCode = 16;
      break;
    case 3:
    case 6:
      fClockCode = 2;
      break;
    default:
      fClockCode = 0;
      break;
  }
  return ((rateIndex << 8) & 0x700) | fClockCode | clockFlags;
}

uint32_t DriverLorvak::GetOutputDimGain(uint32_t pair) {
  // The unit's output pairs in the order of the talkback flags.
  static constexpr uint32_t kFlagIndex[4] = {3, 1, 0, 2};
  if (pair > 3) return kUnityDim;
  return Driver::GetOutputDimGain(kFlagIndex[pair]);
}

void DriverLorvak::SendPanelEvent(uint32_t channel, uint32_t kind, uint32_t flag, uint32_t c) {
  static constexpr uint32_t kValues[5] = {0, 1, 6, 2, 7};
  if (channel < 2 || channel > 7 || kind < 1 || kind > 4) return;
  const uint32_t unit = Exchange(channel - 2);
  WriteCommand(0x11001400u | unit << 16 | (flag ? kValues[kind] : 0));
  WriteCommand(0x12001300u | (flag & 0xFF) << 16 | (c & 0xFF));
}

void DriverLorvak::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  WriteRegister(kAssignmentAddress, kPhonesMarker | (value & 0xF));
}

uint32_t DriverLorvak::MixOutputCode(uint32_t mix, uint8_t) {
  static constexpr uint32_t kCodes[4] = {2, 6, 7, 1};
  return kCodes[mix & 3];
}

void DriverLorvak::StoreMeter(const uint8_t* p) {
  static constexpr uint8_t kPeakMeters[14] = {8, 9, 2, 3, 14, 14, 14, 14, 14, 14, 4, 5, 6, 7};
  const uint32_t channel = p[2] & 0x1F;
  const uint32_t value = uint32_t{p[1]} << 8;
  if (p[2] & 0x80) {
    if (channel < 14) fPeakRejected = fMeters->SetPeak(kPeakMeters[channel], value) ? 0 : 1;
  } else {
    fMeters->SetLevel(Exchange(channel), value);
  }
}
