#include "drivers/interface/models/DriverDSP.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/ImageFields.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

using image_fields::Word;
using image_fields::SetWord;
using image_fields::Half;
using image_fields::SetHalf;

constexpr const char* kSource = "DriverDSP";
constexpr uint32_t kPacketSelect = 1;
constexpr uint32_t kPacketLevel = 2;
constexpr uint32_t kPacketPan = 3;
constexpr uint32_t kPacketFlags = 4;
constexpr uint32_t kPacketFader = 5;
constexpr uint32_t kPacketOutput = 6;
constexpr uint32_t kPacketEnable = 12;
constexpr uint32_t kPacketSwitchA = 13;
constexpr uint32_t kPacketSwitchB = 14;
constexpr uint32_t kPacketInputSetting = 21;
constexpr uint32_t kPacketMeter = 31;


}  // namespace

DriverDSP::DriverDSP(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                     const ModelDescriptor* descriptor, uint32_t busKind)
    : Driver(productId, context, factory, descriptor, busKind) {
  KeInitializeSpinLock(&fStreamModeLock);
  fMeters = new (std::nothrow) MeterModel();
}

DriverDSP::~DriverDSP() {
  ReleaseModelRequests();
  delete fMeters;
  fMeters = nullptr;
}

void DriverDSP::ReleaseModelRequests() {
  for (AsyncRequest** request : {&fStreamModeRequest, &fConfigPollRequest}) {
    if (*request) (*request)->Release();
    *request = nullptr;
  }
}

void DriverDSP::OnUnmutePending() {
  if (IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr) engine->SetUnmutePending(false);
}

void DriverDSP::HandleDevicePacket(const uint8_t* p) {
  if (!p) return;
  const uint32_t kind = p[0] >> 3;
  const uint8_t b = p[1];
  uint8_t* mix = fDeviceMixer + kMixBytes * fPacketMix;
  switch (kind) {
    case kPacketSelect: {
      fPacketInput = b & 0x1F;
      const uint32_t selected = (b >> 5) & 3;
      if (selected != fPacketMix) fLevelPackets = fPanPackets = fFlagPackets = 0;
      fPacketMix = selected;
      return;
    }
    case kPacketLevel:
    case kPacketPan:
    case kPacketFlags:
    case kPacketInputSetting: {
      if (fPacketInput >= fMixerInputs) return;
      const uint32_t i = fPacketInput;
      if (kind == kPacketLevel) {
        ++fLevelPackets;
        if (i < kMixInputs) fStaging[i].level = static_cast<uint16_t>(b << 8);
      } else if (kind == kPacketPan) {
        ++fPanPackets;
        if (i < kMixInputs) fStaging[i].pan = b;
      } else if (kind == kPacketFlags) {
        ++fFlagPackets;
        if (i < kMixInputs) {
          fStaging[i].flags = b & 0xF;
          uint8_t* record = fDeviceMixer + kInputRecords + 3 * i;
          const uint8_t bit = (b >> 3) & 1;
          if ((record[2] & 1) != bit) {
            record[2] = static_cast<uint8_t>((record[2] & ~1u) | bit);
            record[0] |= 1;
          }
        }
      } else if (i < kMixInputs) {
        uint8_t* record = fDeviceMixer + kInputRecords + 3 * i;
        const uint8_t bit = (b >> 5) & 1;
        if (((record[2] >> 3) & 1) != bit) {
          record[2] = static_cast<uint8_t>((record[2] & ~8u) | bit << 3);
          record[0] |= 8;
        }
        if (record[1] != (b & 0x1F)) {
          record[1] = b & 0x1F;
          record[0] |= 0x10;
        }
      }
      ++fPacketInput;
      if (fLevelPackets == fMixerInputs && fPanPackets == fMixerInputs && fFlagPackets == fMixerInputs) {
        uint32_t changed = Word(mix, kMixInputMask);
        for (uint32_t k = 0; k < fMixerInputs && k < kMixInputs; ++k) {
          uint8_t* entry = mix + 8 * k;
          if (Half(entry) == fStaging[k].level && entry[2] == fStaging[k].pan && entry[3] == fStaging[k].flags)
            continue;
          SetHalf(entry, fStaging[k].level);
          entry[2] = fStaging[k].pan;
          entry[3] = fStaging[k].flags;
          changed |= 1u << k;
          if (fPacketMix == fDisplayedMix) fMeterMixChanged = 1;
        }
        SetWord(mix, kMixInputMask, changed);
        fLevelPackets = fPanPackets = fFlagPackets = 0;
      }
      return;
    }
    case kPacketFader: {
      const uint16_t fader = static_cast<uint16_t>(b << 8);
      if (Half(mix + 256) != fader) {
        SetHalf(mix + 256, fader);
        SetWord(mix, kMixOwnMask, Word(mix, kMixOwnMask) | 0x80000000u);
      }
      return;
    }
    case kPacketOutput:
      if (mix[kMixOutputByte] != b) {
        mix[kMixOutputByte] = b & 0x1F;
        SetWord(mix, kMixOwnMask, Word(mix, kMixOwnMask) | 0x80000000u);
      }
      return;
    case kPacketEnable: {
      uint32_t flags = Word(fDeviceMixer, kMixerFlagsWord);
      const uint32_t bit = (b & 1u) << 16;
      if ((flags & (1u << 16)) != bit) {
        flags = (flags & ~(1u << 16)) | bit | (1u << 29);
        SetWord(fDeviceMixer, kMixerFlagsWord, flags);
      }
      return;
    }
    case kPacketSwitchA: {
      uint32_t flags = Word(fDeviceMixer, kMixerFlagsWord);
      if ((flags & 0xFF) != b) SetWord(fDeviceMixer, kMixerFlagsWord, (flags & ~0xFFu) | b | (1u << 30));
      return;
    }
    case kPacketSwitchB: {
      uint32_t flags = Word(fDeviceMixer, kMixerFlagsWord);
      if (((flags >> 8) & 0xFF) != b)
        SetWord(fDeviceMixer, kMixerFlagsWord, (flags & ~0xFF00u) | uint32_t{b} << 8 | (1u << 31));
      return;
    }
    case kPacketMeter: {
      if (!fMeters) return;
      const uint32_t channel = p[3] & 0x1F;
      const uint32_t value = b == 1 ? 0 : uint32_t{b} << 8;
      if (p[3] & 0x80)
        fPeakRejected = fMeters->SetPeak(channel, value) ? 0 : 1;
      else
        fMeters->SetLevel(channel, value);
      return;
    }
    default:
      return;
  }
}

void DriverDSP::OnLockLost(SharedStreamStatus*) {
  // The engine's stop while the model is torn down writes nothing.
  if (!UsesStreamMode() || fTearingDown) return;
  KIRQL old;
  KeAcquireSpinLock(&fStreamModeLock, &old);
  const bool write = fStreamMode != kStreamModeIdle;
  fStreamMode = kStreamModeIdle;
  KeReleaseSpinLock(&fStreamModeLock, old);
  if (write && fStreamModeRequest) {
    fStreamModeRequest->SetValue(kStreamModeIdle);
    fStreamModeRequest->Execute();
  }
}

uint32_t DriverDSP::ComposeControlQuadlet(uint32_t flags) {
  if (fBusKind == kBusUSB && fProductId >= 48) {
    uint32_t word = flags;
    if ((flags & 0x00C00000u) == 0x00C00000u || (flags & 0xC0000000u) == 0xC0000000u)
      word |= std::min<uint32_t>(128, fProvider ? fProvider->GetStreamWord() : 0);
    return word;
  }
  return Driver::ComposeControlQuadlet(flags);
}

NTSTATUS DriverDSP::InitializeHardware() {
  if (fMeters) fMeters->SetOutputCount(2);
  fPacketMix = 0;
  fLevelPackets = fPanPackets = fFlagPackets = 0;
  fDisplayedMix = 0;
  fMeterMixChanged = 1;
  StatusBlock scratch = {};
  if (!fProvider) return STATUS_INSUFFICIENT_RESOURCES;
  if (!fStreamModeRequest) fStreamModeRequest = fProvider->CreateWriteRequest(kStreamModeAddress, &KeepRequest, this);
  if (!fStreamModeRequest) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), kSource, 59);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (!fConfigPollRequest)
    fConfigPollRequest = fProvider->CreateReadRequest(fDescriptor->configRegister, &ConfigPollDone, this);
  if (!fConfigPollRequest) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), kSource, 63);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

NTSTATUS DriverDSP::ConfigPollDone(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverDSP*>(context);
  if (NT_SUCCESS(status) && self->fConfigPollRequest && self->fAudioDevice)
    self->fAudioDevice->OnStatusWord(self->fConfigPollRequest->GetValue());
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void DriverDSP::ReadBootVersion(PKEVENT, uint32_t, char16_t*) {
  uint32_t b = 0;
  if (!ReadQuadlet(kBootVersionAddress, &b)) b = 0;
  SetBootVersion(((b >> 20) & 0xF) << 24 | ((b >> 12) & 0xFF) << 16 | ((b >> 4) & 0xE0) << 8 | (b & 0xFF));
}

uint32_t DriverDSP::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t,
                                       uint32_t clockFlags) {
  if (fProvider && fProvider->GetEngine() && ((fCurrentRateIndex > 1) != (rateIndex > 1))) {
    DriverHoster::SetDriverError(status, kErrorRefused, kSource, 137);
    return 0;
  }
  fCurrentRateIndex = rateIndex;
  fClockFlags = clockFlags;
  uint32_t source = route.source;
  if (source == 6) {
    source = 3;
    const_cast<ClockRoute&>(route).source = 3;
  }
  return ((rateIndex << fRateShift) & fRateMask) | source | clockFlags;
}

void DriverDSP::PrepareStart(StatusBlock*, uint32_t, const void*) {
  if (fMeters) fMeters->Reset();
  if (fClockRoute.source != 0) return;
  for (uint32_t step = 0; step < kReadySteps && __atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST) == 0; ++step) {
    LARGE_INTEGER wait;
    wait.QuadPart = -static_cast<LONGLONG>(kReadyStepMs) * 10'000;
    KeDelayExecutionThread(KernelMode, FALSE, &wait);
  }
}

void DriverDSP::WriteCommand(uint32_t value) { WriteRegister(kCommandAddress, value); }

void DriverDSP::WriteMixerChanges(uint8_t* image) {
  WriteMixes(image);
  const uint32_t flags = Word(image, kMixerFlagsWord);
  if (flags & (1u << 29)) {
    WriteCommand(0xC00 | (flags & (1u << 16)));
    WriteRegister(kMixerEnableAddress, flags & (1u << 16));
  }
}

void DriverDSP::SetStreamMode(uint32_t kind) {
  const uint16_t value = kind == 1   ? (HasStreamModeFlag() ? kStreamModeIdle : kStreamModeLowFlag)
                         : kind == 2 ? kStreamModeSecond
                                     : kStreamModeIdle;
  KIRQL old;
  KeAcquireSpinLock(&fStreamModeLock, &old);
  const bool write = value != fStreamMode;
  fStreamMode = value;
  KeReleaseSpinLock(&fStreamModeLock, old);
  if (write && fStreamModeRequest) {
    fStreamModeRequest->SetValue(value);
    fStreamModeRequest->Execute();
  }
}

void DriverDSP::PollConfigRegister() {
  if (fConfigPollRequest) fConfigPollRequest->Execute();
}

void DriverDSP::WriteMixes(uint8_t* image) {
  const uint32_t n = std::min<uint32_t>(GetDeviceFeatureWord(), kMixInputs);
  for (uint32_t m = 0; m < 4; ++m) {
    uint8_t* mix = image + kMixBytes * m;
    const uint32_t changed = Word(mix, kMixInputMask);
    if (changed) {
      for (uint32_t i = 0; i < n; ++i) {
        if (!(changed & (1u << i))) continue;
        const uint8_t* entry = mix + 8 * i;
        WriteRegister(kMixEntryBase + 256 * m + 4 * i,
                      0xC3000000u | (entry[3] & 3u) << 16 | uint32_t{entry[2]} << 8 | (Half(entry) >> 8));
      }
    }
    if (Word(mix, kMixOwnMask) & 0x80000000u)
      WriteRegister(kMixOutputBase + 4 * m,
                    0x03000000u | (mix[kMixOutputByte] & 0x1Fu) << 8 | (Half(mix + 256) >> 8));
  }
}

void DriverDSP::SetAudioDevice(AudioDeviceHooks* device) {
  Driver::SetAudioDevice(device);
  fConnected = CheckConnection() ? 1 : 0;
}

void DriverDSP::PeriodHook() {
  if (!UsesStreamMode()) return;
  if (TimecodeEngine* engine = GetTimecodeEngine()) SetStreamMode(engine->ReaderIndicator());
}

void DriverDSP::GetMixerMeters(const uint8_t* request8, uint8_t* result144) {
  if (!fMeters || !request8 || !result144 || !fProvider) return;
  IOManager* engine = fProvider->GetEngine();
  if (!engine) return;
  uint32_t mix, source;
  std::memcpy(&mix, request8, 4);
  std::memcpy(&source, request8 + 4, 4);
  const bool locked = engine->IsLocked();
  const uint32_t n = std::min<uint32_t>(GetDeviceFeatureWord(), MeterModel::kMaxMeters);
  fMeters->Update(!locked);
  uint32_t out[36] = {};
  for (uint32_t i = 0; i < 32; ++i) out[i] = i < n ? fMeters->GetLevel(i) : 0;
  out[32] = fMeters->GetSyncValue(source, true);
  out[33] = fMeters->GetSyncValue(source, false);
  out[34] = fMeters->GetSyncStatus(source, true);
  out[35] = fMeters->GetSyncStatus(source, false);
  std::memcpy(result144, out, sizeof out);
  if (mix != fDisplayedMix || source != fMeters->GetMeterSource() || fPeakRejected) {
    fMeters->SetMeterSource(source);
    WriteCommand(source | 0xB00);
    fMeterMixChanged = 1;
    fPeakRejected = 0;
    fDisplayedMix = mix < 4 ? mix : 0;
  }
  if (fMeterMixChanged) {
    fMeterMixChanged = 0;
    const uint8_t* shown = fDeviceMixer + kMixBytes * fDisplayedMix;
    bool solo = false;
    for (uint32_t i = 0; i < n; ++i) solo = solo || (shown[8 * i + 3] & 2) != 0;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* entry = shown + 8 * i;
      const uint32_t level = Half(entry);
      const bool silent = (entry[3] & 1) || (solo && !(entry[3] & 2));
      fMeters->SetMixLevel(i, silent ? 0 : (level * level) >> 15);
    }
  }
}

// The audio device passes (1, on, 0).
void DriverDSP::SetPanelOwner(uint32_t, uint32_t on, uint32_t) {
  fPanelClaimed = on ? 1 : 0;
  WriteCommand(on ? 0x1001 : 0x1002);
}

void DriverDSP::RefreshPanels() {
  WriteCommand(0x1004);
  fPanelClaimed = 0;
}

void DriverDSP::SendPanelEvent(uint32_t channel, uint32_t value, uint32_t flag, uint32_t c) {
  if (channel < 2) return;
  WriteCommand(0x11001400u | ((channel - 2) & 0xFF) << 16 | (flag ? value & 0xFF : 0));
  WriteCommand(0x12001300u | (flag & 0xFF) << 16 | (c & 0xFF));
}

void DriverDSP::WriteText16(uint64_t first, const uint8_t* bytes, uint32_t length) {
  for (uint32_t q = 0; q < 4; ++q) {
    uint32_t word = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t at = 4 * q + k;
      word = word << 8 | (at < length && bytes[at] ? bytes[at] : ' ');
    }
    WriteRegister(first + 4 * q, word);
  }
}

void DriverDSP::WritePanelText(const uint8_t* bytes, uint32_t length) {
  if (!bytes) return;
  // The text ends at its first zero; the rest is spaces.
  uint32_t n = 0;
  while (n < length && n < 16 && bytes[n]) ++n;
  WriteText16(kPanelTextAddress, bytes, n);
}

void DriverDSP::RecallHardwarePreset(uint32_t index) {
  if (index < fPresetCount) WriteRegister(kPresetCommandAddress, (index & 0xF) | 0x01000000u);
}

uint32_t DriverDSP::ReadDeviceInfoBlock(uint32_t index, uint8_t* block16) {
  if (index >= fPresetCount || !block16) return 0;
  StatusBlock scratch = {};
  for (uint32_t q = 0; q < 4; ++q) {
    // The block's text in its bus order: the first character in the
    // quadlet's top byte.
    const uint32_t v = ReadDeviceRegister(&scratch, kInfoBlockBase + 16 * index + 4 * q);
    for (uint32_t k = 0; k < 4; ++k) block16[4 * q + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
  }
  return 1;
}

void DriverDSP::StoreHardwarePreset(uint32_t index, const uint8_t* name16) {
  if (index >= fPresetCount) return;
  uint32_t n = 0;
  while (name16 && n < 16 && name16[n]) ++n;
  WriteText16(kPresetNameAddress, name16, n);
  WriteRegister(kPresetCommandAddress, (index & 0xF) | 0x02000000u);
}

void DriverDSP::OnLayoutChanged() {
  if (fMeters) fMeters->SetInputCount(GetDeviceFeatureWord());
}
