#include "drivers/interface/devices/DriverQuiven4.h"

#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/ImageFields.h"
#include "drivers/interface/shell/ByteFifo.h"
#include "drivers/interface/transports/IOManager.h"

namespace {

using image_fields::Word;
using image_fields::SetWord;
using image_fields::Half;
using image_fields::SetHalf;

constexpr uint32_t kStreamCondition = 0x20000;
constexpr uint32_t kConnected = 0x100000;
constexpr uint32_t kUnity = 0x4000;


uint32_t Bits(uint32_t word) { return static_cast<uint32_t>(__builtin_popcount(word)); }

NTSTATUS Report(NTSTATUS status, long line) {
  StatusBlock scratch = {};
  DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(status), "DriverQuiven4", line);
  return status;
}

}  // namespace

DriverQuiven4::DriverQuiven4(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                             const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverDSP(productId, context, factory, descriptor, busKind) {
  fRateMask = 0x70;
  fRateShift = 4;
  fPresetCount = 4;
  fReadyWord = 0;
  fPacketRing = new (std::nothrow) ByteFifo(kPacketRingBytes);
  for (uint32_t& gain : fOutputGain) gain = kUnity;
  ComputePhonesPair();
}

DriverQuiven4::~DriverQuiven4() {
  for (AsyncRequest** request : {&fAssignReadRequest, &fConfigReadRequest2, &fItem1ReadRequest, &fTimecodeWriteRequest,
                                 &fMainConfigWriteRequest, &fVideoStatusReadRequest, &fControlRequest,
                                 &fItem14ReadRequest}) {
    if (*request) (*request)->Release();
    *request = nullptr;
  }
  ReleaseTransport();
  delete fPacketRing;
  fPacketRing = nullptr;
}

NTSTATUS DriverQuiven4::InitializeHardware() {
  const NTSTATUS base = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(base)) return Report(base, 216);
  if (fMeters) fMeters->SetOutputCount(32);
  fItem14 = 0;
  struct Make {
    AsyncRequest** request;
    bool write;
    uint64_t address;
    AsyncRequest::Callback callback;
    long line;
  } const made[] = {
      {&fAssignReadRequest, false, kAssignmentAddress, &AssignmentRead, 224},
      {&fMainConfigWriteRequest, true, kMainConfigAddress, &KeepRequest, 227},
      {&fItem1ReadRequest, false, kItem1Address, &KeepRequest, 230},
      {&fTimecodeWriteRequest, true, kTimecodeAddress, &KeepRequest, 233},
      {&fVideoStatusReadRequest, false, kVideoStatusAddress, &VideoStatusRead, 236},
      {&fItem14ReadRequest, false, kItem14Address, &Item14Read, 239},
      {&fConfigReadRequest2, false, fDescriptor->configRegister, &ConfigurationRead, 243},
      {&fControlRequest, true, 0xFFFFF0000B00ull, &KeepRequest, 247},
  };
  for (const Make& m : made) {
    if (!*m.request)
      *m.request = m.write ? fProvider->CreateWriteRequest(m.address, m.callback, this)
                           : fProvider->CreateReadRequest(m.address, m.callback, this);
    if (!*m.request) return Report(STATUS_INSUFFICIENT_RESOURCES, m.line);
  }
  if (fMeters) fMeters->SetMeterSource(0);
  fMixerInputs = 32;
  return STATUS_SUCCESS;
}

// ---- reads ----

NTSTATUS DriverQuiven4::AssignmentRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverQuiven4*>(context);
  if (!NT_SUCCESS(status) || !self->fAssignReadRequest) return STATUS_MORE_PROCESSING_REQUIRED;
  const uint32_t v = self->fAssignReadRequest->GetValue();
  self->fPhonesAssign = v & 0x1F;
  self->ComputePhonesPair();
  AudioDeviceHooks* device = self->fAudioDevice;
  if (device) device->OnHardwareEvent(self->fPhonesAssign);
  self->fRateState = (v >> 13) & 1;
  self->fThirdOpticalMode = (v >> 12) & 1;
  if (device) device->OnModelEvent(self->fRateState);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS DriverQuiven4::ConfigurationRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverQuiven4*>(context);
  if (NT_SUCCESS(status) && self->fConfigReadRequest2) {
    const uint32_t v = self->fConfigReadRequest2->GetValue();
    self->fVideoSyncValue = v & 0x10000;
    self->fWordClockOut = v & 0x8000000;
  }
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void DriverQuiven4::TakeVideoStatus(uint32_t v) {
  fVideoStatusValue = v & 0xFFFF;
  fAudioDelay = (v >> 24) & 0xF;
  fSyncToVideo = v >> 31;
}

NTSTATUS DriverQuiven4::VideoStatusRead(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverQuiven4*>(context);
  if (NT_SUCCESS(status) && self->fVideoStatusReadRequest) self->TakeVideoStatus(self->fVideoStatusReadRequest->GetValue());
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS DriverQuiven4::Item14Read(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<DriverQuiven4*>(context);
  if (NT_SUCCESS(status) && self->fItem14ReadRequest) self->fItem14 = self->fItem14ReadRequest->GetValue();
  return STATUS_MORE_PROCESSING_REQUIRED;
}

bool DriverQuiven4::RefreshVideoStatus() {
  uint32_t v = 0;
  if (!ReadQuadlet(kHostStatusAddress, &v)) return false;
  fHostStatus = v;
  if (!ReadQuadlet(kVideoStatusAddress, &v)) return false;
  TakeVideoStatus(v);
  return true;
}

bool DriverQuiven4::CheckConnection() {
  AudioDeviceHooks* device = fAudioDevice;
  if (!device) return false;
  uint32_t v = 0;
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  fRateState = (v >> 13) & 1;
  fThirdOpticalMode = (v >> 12) & 1;
  device->OnModelEvent(fRateState);
  fPhonesAssign = v & 0x1F;
  if (!ReadQuadlet(kMainConfigAddress, &v)) return false;
  fMainConfigWord = v;
  ComputePhonesPair();
  device->OnHardwareEvent(fPhonesAssign);
  device->OnChannelLayoutChanged(fMainConfigWord);
  if (!ReadQuadlet(kItem14Address, &v)) return false;
  fItem14 = v;
  device->OnConversionModeReported(fItem14);
  if (!ReadQuadlet(fDescriptor->configRegister, &v)) return false;
  fWordClockOut = v & 0x8000000;
  fVideoSyncValue = v & 0x10000;
  if (!ReadQuadlet(kItem1Address, &v)) return false;
  if (!ReadQuadlet(kLevelAddress, &v)) return false;
  fLevelWord = v;
  fTalkbackInput = v & 0xFF;
  fListenbackInput = (v >> 8) & 0xFF;
  fTalkbackDim = (v >> 16) & 0xFF;
  fListenbackDim = v >> 24;
  for (uint32_t p = 0; p < 16; ++p) {
    if (!ReadQuadlet(kPairBase + 4 * p, &v)) return false;
    fTalkbackOutputs[p] = (v >> 16) & 1;
    fListenbackOutputs[p] = (v >> 17) & 1;
  }
  WriteRegister(kStreamModeAddress, kConnected);
  RefreshVideoStatus();
  OnLayoutChanged();
  return true;
}

void DriverQuiven4::Poll() {
  const bool wasConnected = fConnected != 0;
  bool connected = false;
  uint32_t v = 0;
  if (RefreshVideoStatus() && ReadQuadlet(fDescriptor->configRegister, &v)) {
    fVideoSyncValue = v & 0x10000;
    if (ReadQuadlet(kHostStatusAddress, &v)) {
      fHostStatus = v;
      if (AudioDeviceHooks* device = fAudioDevice) device->OnClockStatusChanged(fHostStatus);
      connected = true;
    }
  }
  fConnected = connected ? 1 : 0;
  if (!connected) {
    // As the base: the poll comes back after its retry delay, not at once.
    SchedulePollRetry();
    return;
  }
  if (!wasConnected) {
    StatusBlock scratch = {};
    WriteNotifyAddress(&scratch);
    RequestEngineReset(932);
  }
}

// ---- status ----

void DriverQuiven4::ExecuteControl(uint32_t flags) {
  if (!fControlRequest) return;
  fControlRequest->SetValue(ComposeControlQuadlet(flags));
  fControlRequest->Execute();
}

void DriverQuiven4::HandleStatusWord(uint32_t word) {
  if (word & 0x80000000u) return;
  const bool running = IsAudioRunning();
  if (!(word & (1u << 28))) {
    if (word & 1) {
      if (fConfigReadRequest2) fConfigReadRequest2->Execute();
      QueueDeferredWork();
    }
  } else if ((word & (1u << 26)) && running) {
    RequestEngineReset(321);
  }
  if ((word & 0xC) && running) {
    if (fStreamModeRequest) {
      fStreamModeRequest->SetValue(kStreamCondition);
      fStreamModeRequest->Execute();
    }
    if (fStreamCondition || ++fTroubleCount > 40) {
      fTroubleCount = 0;
      fStreamCondition = 0;
      RequestEngineReset(621);
    }
  }
  if (word & (1u << 30)) {
    for (AsyncRequest* request :
         {fAssignReadRequest, fConfigReadRequest2, fItem1ReadRequest, fVideoStatusReadRequest, fItem14ReadRequest})
      if (request) request->Execute();
  }
  const uint32_t previous = __atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST);
  const uint32_t ready = word & 2;
  __atomic_store_n(&fReadyWord, ready, __ATOMIC_SEQ_CST);
  if (ready && !previous) {
    if (fClockCode == 9) {
      ExecuteControl(0xC0C00000u);
    } else if (running) {
      if (AudioDeviceHooks* device = fAudioDevice) device->RequestEngineReset(123);
    }
  } else if (!ready && previous && running) {
    ExecuteControl(0xC0800000u);
  }
}

void DriverQuiven4::HandleStatusBlock(const uint8_t* bytes, uint32_t length) {
  if (!fPacketRing || !bytes) return;
  fPacketRing->Write(bytes, length);
  ParsePackets();
}

void DriverQuiven4::NotifyStreamCondition(bool flag) {
  if (fStreamModeRequest) {
    fStreamModeRequest->SetValue(kStreamCondition);
    fStreamModeRequest->Execute();
  }
  fStreamCondition = flag ? 1 : 0;
}

uint32_t DriverQuiven4::ComposeControlQuadlet(uint32_t flags) {
  const uint32_t q = Driver::ComposeControlQuadlet(flags);
  if ((flags & 0x00C00000u) != 0x00C00000u || fClockCode != 9) return q;
  // On the timecode clock bit 22 waits for the unit's link report.
  if (__atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST)) return q | 0x00C00000u;
  return (q & ~0x00400000u) | 0x00800000u;
}

uint32_t DriverQuiven4::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                                           uint32_t, uint32_t clockFlags) {
  if (fProvider && fProvider->GetEngine() && ((fCurrentRateIndex > 1) != (rateIndex > 1))) {
    DriverHoster::SetDriverError(status, kErrorRefused, SourceName(), 293);
    return 0;
  }
  fCurrentRateIndex = rateIndex;
  fClockFlags = clockFlags;
  uint32_t code;
  switch (route.source) {
    case 0: code = 1; break;
    case 1: code = 3; break;
    case 2: code = 5; break;
    case 4: code = 4; break;
    case 7: code = 6; break;
    case 8: code = 7; break;
    case 9: code = 8; break;
    case 10: code = 0; break;
    case 11: code = 2; break;
    default: code = 9; break;
  }
  fClockCode = code;
  return ((rateIndex << fRateShift) & fRateMask) | fWordClockOut | code | clockFlags | 0x1000000u;
}

uint32_t DriverQuiven4::BeforePrepare(StatusBlock*) {
  StatusBlock scratch = {};
  WriteNotifyAddress(&scratch);
  WriteRegister(kStreamModeAddress, kConnected);
  return 0;
}

void DriverQuiven4::PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) {
  fStreamCondition = 0;
  DriverDSP::PrepareStart(status, blockCount, layout);
  fTroubleCount = 0;
  WriteRegister(kStreamModeAddress, kStreamCondition);
}

void DriverQuiven4::AfterNotifyAddress(StatusBlock*) {
  uint32_t high = 0, low = 0;
  if (fProvider) fProvider->GetBlockNotifyAddresses(&high, &low);
  WriteRegister(0xFFFFF0000B38ull, high);
  WriteRegister(0xFFFFF0000B3Cull, low);
}

void DriverQuiven4::SetStreamMode(uint32_t kind) {
  uint16_t value = 0;
  if (IsClockModeSix()) value = (kind == 1 || kind == 2) ? 256 : 512;
  if (value == fStreamMode) return;
  fStreamMode = value;
  if (fStreamModeRequest) {
    fStreamModeRequest->SetValue(value);
    fStreamModeRequest->Execute();
  }
}

void DriverQuiven4::AfterMonitorConfig() {
  const uint32_t word = (fTalkbackInput & 0xFF) | (fListenbackInput & 0xFF) << 8 | (fTalkbackDim & 0xFF) << 16 |
                        (fListenbackDim & 0xFF) << 24;
  if (word == fLevelWord) return;
  fLevelWord = word;
  WriteRegister(kLevelAddress, word);
}

void DriverQuiven4::ApplyTalkbackListenback(bool talkback, bool listenback) {
  fTalkback = talkback ? 1 : 0;
  fListenback = listenback ? 1 : 0;
  WriteAssignments();
}

void DriverQuiven4::WriteAssignments() {
  uint32_t word = ((fRateState & 1) | 0x2800) << 13 | (fPhonesAssign & 0x1F);
  if (fTalkback) word |= 0x800000;
  if (fListenback) word |= 0x400000;
  WriteRegister(kAssignmentAddress, word);
  if (AudioDeviceHooks* device = fAudioDevice) device->OnHardwareEvent(fPhonesAssign & 0x1F);
}

// ---- phones pair and gains ----

void DriverQuiven4::ComputePhonesPair() {
  const uint32_t w = fMainConfigWord;
  uint32_t c = fPhonesAssign;
  if (c > 4) {
    const uint32_t clear8 = (w & 0x100) ? 0 : 1, clear9 = (w & 0x200) ? 0 : 1, clear10 = (w & 0x400) ? 0 : 1;
    if (c <= 8) {
      if (clear8) c -= 4;
    } else if (c <= 12) {
      c -= 4 * (clear8 + clear9);
    } else {
      c -= 4 * (clear8 + clear9 + clear10);
    }
  }
  fPhonesPair = c ? 2 * c - 2 : 0;
  // The logical pairs run over the enabled output groups.
  uint32_t logical = 0;
  for (uint32_t group = 0; group < 4; ++group) {
    if (group > 0 && !(w & (0x100u << group))) continue;
    for (uint32_t k = 0; k < 4 && logical < 16; ++k, ++logical) fOutputPairs[logical] = {logical, 4 * group + k};
  }
  for (uint32_t next = 16; logical < 16; ++logical, ++next) fOutputPairs[logical] = {logical, next > 15 ? 15 : next};
  ComputeGains();
}

void DriverQuiven4::ComputeGains() {
  const uint32_t d = Word(fDeviceMixer, kDimLevel);
  for (uint32_t j = 0; j < 16; ++j) {
    const uint32_t mix = fOutputPairs[j].hardware & 15;
    fOutputGain[j] = (fDeviceMixer[kMixBytes * mix + kMixOutputByte] & 0x40) ? d * d : kUnity;
  }
}

// ---- packets ----

void DriverQuiven4::ParsePackets() {
  uint8_t kind = 0;
  while (fPacketRing->Read(&kind, 1) == 1) {
    if (kind == 0) continue;
    uint8_t b = 0;
    if (fPacketRing->Read(&b, 1) != 1) return;
    // The unit may step its mix past the image (kind 30 counts on without
    // bound): entries and meters are then dropped.
    const bool inImage = fPacketMix <= kLastMix;
    uint8_t* mix = inImage ? fDeviceMixer + kMixBytes * fPacketMix : nullptr;
    const bool entry = inImage && fPacketInput < fMixerInputs && fPacketInput < kMixInputs;
    uint8_t* e = entry ? mix + 8 * fPacketInput : nullptr;
    auto mark = [&] {
      SetWord(mix, kMixInputMask, Word(mix, kMixInputMask) | 1u << fPacketInput);
      fMeterMixChanged = 1;
    };
    switch (kind) {
      case 1:
        fPacketMix = b & 0xF;
        fPacketInput = 0;
        break;
      case 2:
        if (e && Half(e) != static_cast<uint16_t>(b << 8)) {
          SetHalf(e, static_cast<uint16_t>(b << 8));
          mark();
        }
        ++fPacketInput;
        break;
      case 3:
      case 23:
      case 24: {
        const uint32_t at = kind == 3 ? 2 : kind == 23 ? 5 : 4;
        if (e && e[at] != b) {
          e[at] = b;
          mark();
        }
        ++fPacketInput;
        break;
      }
      case 4:
        if (e) {
          if ((e[3] & 3) != (b & 3)) {
            e[3] = static_cast<uint8_t>((e[3] & 0xFC) | b);
            mark();
          }
          e[6] = static_cast<uint8_t>((e[6] & ~1u) | ((b >> 4) & 1));
        }
        ++fPacketInput;
        break;
      case 25:
        if (entry) {
          const uint32_t bit = 1u << (fPacketInput / 2);
          const uint32_t pairing = Word(fDeviceMixer, kPairingWord);
          SetWord(fDeviceMixer, kPairingWord, (b & 1) ? pairing | bit : pairing & ~bit);
        }
        ++fPacketInput;
        break;
      case 5:
        if (mix && Half(mix + 256) != static_cast<uint16_t>(b << 8)) {
          SetHalf(mix + 256, static_cast<uint16_t>(b << 8));
          SetWord(mix, kMixOwnMask, Word(mix, kMixOwnMask) | 0x80000000u);
          fMeterMixChanged = 1;
        }
        break;
      case 6: {
        const uint8_t output = static_cast<uint8_t>(((b & 0x40) ? 0x40 : 0) | ((b & 0x80) ? 0x10 : 0));
        if (mix && mix[kMixOutputByte] != output) {
          mix[kMixOutputByte] = output;
          SetWord(mix, kMixOwnMask, Word(mix, kMixOwnMask) | 0x80000000u);
          ComputeGains();
        }
        break;
      }
      case 7:
        if (Word(fDeviceMixer, kDimLevel) != b) {
          SetWord(fDeviceMixer, kDimLevel, b);
          ComputeGains();
        }
        break;
      case 8:
        fMirrorLevel = b;
        break;
      case 30:
        if (inImage && fMeters) fMeters->SetPeak(fPacketMix, uint32_t{b} << 8);
        ++fPacketMix;
        break;
      case 31:
        if (inImage && fMeters) fMeters->SetLevel(fPacketInput, uint32_t{b} << 8);
        ++fPacketInput;
        break;
      default:
        break;
    }
  }
}

// ---- mixer writes ----

void DriverQuiven4::WriteMixerChanges(uint8_t* image) {
  WriteMixes(image);
  const uint32_t changed = Word(image, kPairingChangeMask);
  const uint32_t pairing = Word(image, kPairingWord);
  for (uint32_t i = 0; i < kMixInputs; ++i) {
    if (!(changed & (1u << i))) continue;
    WriteRegister(kPairingBase + 4 * i, (pairing >> (i / 2)) & 1);
    fMeterMixChanged = 1;
  }
}

void DriverQuiven4::WriteMixes(uint8_t* image) {
  for (uint32_t m = 0; m < kMixes; ++m) {
    const uint8_t* mix = image + kMixBytes * m;
    const uint32_t balance = Word(image, kBalanceChangeMasks + 4 * m);
    for (uint32_t i = 0; i < kMixInputs; ++i) {
      if (!(balance & (1u << i))) continue;
      const uint8_t* e = mix + 8 * i;
      WriteRegister(kBalanceBase + 256 * m + 4 * i, 0xC0000000u | uint32_t{e[4]} << 8 | e[5]);
      fMeterMixChanged = 1;
    }
  }
  for (uint32_t m = 0; m < kMixes; ++m) {
    const uint8_t* mix = image + kMixBytes * m;
    const uint32_t changed = Word(mix, kMixInputMask);
    for (uint32_t i = 0; i < kMixInputs; ++i) {
      if (!(changed & (1u << i))) continue;
      const uint8_t* e = mix + 8 * i;
      WriteRegister(kEntryBase + 256 * m + 4 * i,
                    0xFF000000u | (e[6] & 1u) << 20 | (e[3] & 3u) << 16 | uint32_t{e[2]} << 8 | e[1]);
      fMeterMixChanged = 1;
    }
    if (Word(mix, kMixOwnMask) & 0x80000000u) {
      StatusBlock scratch = {};
      uint32_t pair = ReadDeviceRegister(&scratch, kPairBase + 4 * m);
      pair = (pair & ~0x80FFu) | (Half(mix + 256) >> 8) | ((mix[kMixOutputByte] & 0x10u) << 11) | 0x03000000u;
      WriteRegister(kPairBase + 4 * m, pair);
    }
  }
}

void DriverQuiven4::CommitMixer(uint8_t* image) {
  if (!image) return;
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t i = 0; i < kMixInputs; ++i) {
      const uint8_t* from = image + kMixBytes * m + 8 * i;
      uint8_t* to = fDeviceMixer + kMixBytes * m + 8 * i;
      if (from[4] != to[4] || from[5] != to[5] || ((from[6] ^ to[6]) & 1)) {
        to[4] = from[4];
        to[5] = from[5];
        to[6] = static_cast<uint8_t>((to[6] & ~1u) | (from[6] & 1u));
      }
    }
  }
  CopyMixerState(image);
  WriteMixerImage(image);
}

// ---- meters ----

void DriverQuiven4::GetMixerMeters(const uint8_t* request8, uint8_t* result144) {
  if (!fMeters || !request8 || !result144) return;
  uint32_t mix;
  std::memcpy(&mix, request8, 4);
  // The client's mix is one of the image's sixteen.
  mix = mix <= kLastMix ? mix : 0;
  fMeters->Update(false);
  uint32_t out[36];
  for (uint32_t i = 0; i < 32; ++i) out[i] = fMeters->GetLevel(i);
  out[32] = fMeters->GetSyncValue(mix, true);
  out[33] = fMeters->GetSyncValue(mix, false);
  out[34] = fMeters->GetSyncStatus(mix, true);
  out[35] = fMeters->GetSyncStatus(mix, false);
  std::memcpy(result144, out, sizeof out);
  if (mix != fDisplayedMix) {
    fMeters->SetMeterSource(mix);
    fMeterMixChanged = 1;
    fDisplayedMix = mix;
  }
  if (!fMeterMixChanged) return;
  fMeterMixChanged = 0;
  const uint8_t* shown = fDeviceMixer + kMixBytes * fDisplayedMix;
  const uint32_t pairing = Word(fDeviceMixer, kPairingWord);
  bool solo = false;
  for (uint32_t i = 0; i < kMixInputs; ++i) solo = solo || (shown[8 * i + 3] & 2);
  for (uint32_t i = 0; i < kMixInputs; ++i) {
    const uint8_t* e = shown + 8 * i;
    const uint32_t level = Half(e);
    uint32_t scale = ((e[3] & 1) || (solo && !(e[3] & 2))) ? 0 : (level * level) >> 15;
    if ((pairing & (1u << (i / 2))) && !(e[6] & 1)) {
      const uint32_t f = e[4] & ~1u;
      if ((f >= 64 && i % 2 == 0) || (f < 64 && i % 2 == 1)) scale = scale * (128 - f) * f >> 12;
    }
    fMeters->SetMixLevel(i, scale);
  }
}

// ---- services ----

void DriverQuiven4::WritePairBit(uint32_t pair, uint32_t bit, uint32_t on) {
  StatusBlock scratch = {};
  const uint32_t before = ReadDeviceRegister(&scratch, kPairBase + 4 * pair);
  const uint32_t after = on ? before | bit : before & ~bit;
  if (after != before) WriteRegister(kPairBase + 4 * pair, after);
}

void DriverQuiven4::SetTalkbackOutput(uint32_t pair, uint32_t on) {
  if (pair >= 16) return;
  fTalkbackOutputs[pair] = on != 0;
  WritePairBit(pair, 1u << 16, on);
}

void DriverQuiven4::SetListenbackOutput(uint32_t pair, uint32_t on) {
  if (pair >= 16) return;
  fListenbackOutputs[pair] = on != 0;
  WritePairBit(pair, 1u << 17, on);
}

void DriverQuiven4::SendPanelEvent(uint32_t channel, uint32_t value, uint32_t flag, uint32_t c) {
  const uint32_t v = GetMainConfigWord();
  uint32_t in[4] = {}, out[4] = {};
  uint32_t ni = 0, no = 0;
  for (uint32_t bank = 0; bank < 4; ++bank) {
    if (v & (1u << bank)) in[ni++] = bank;
    if (v & (0x100u << bank)) out[no++] = bank;
  }
  const uint32_t g = in[(channel >> 3) & 3];
  const uint32_t h = out[((value - 1) >> 2) & 3];
  WriteCommand(0x11001400u | (((channel & 7) + 8 * g) & 0xFF) << 16 |
               (flag ? ((value & 0xE0) | (((value - 1) & 3) + 1 + 4 * h)) & 0xFF : 0));
  WriteCommand(0x12001300u | (flag & 0xFF) << 16 | (c & 0xFF));
}

uint32_t DriverQuiven4::GetItem1() {
  uint32_t v = 0;
  return ReadQuadlet(kItem1Address, &v) ? v : 0;
}

void DriverQuiven4::WriteVideoStatus() {
  WriteRegister(kVideoStatusAddress, ((fAudioDelay & 0xF) | fSyncToVideo << 7) << 24);
}

void DriverQuiven4::SetItem17(uint32_t value) {
  if (value == fAudioDelay) return;
  fAudioDelay = value;
  WriteVideoStatus();
}

void DriverQuiven4::SetItem18(uint32_t value) {
  if (value == fSyncToVideo) return;
  fSyncToVideo = value;
  WriteVideoStatus();
}

void DriverQuiven4::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  ComputePhonesPair();
  WriteAssignments();
}

void DriverQuiven4::SetRateState(uint32_t value) {
  if (value == fRateState) return;
  fRateState = value;
  WriteAssignments();
}

uint32_t DriverQuiven4::GetDeviceFeatureWord() {
  if (GetRateMultiplier() == 4) return fItem14 >= 1 && fItem14 <= 5 ? 16 : 8;
  return 8 * Bits(fMainConfigWord & 0xF);
}

uint32_t DriverQuiven4::GetItem10() {
  if (GetRateMultiplier() == 4) return fItem14 >= 1 && fItem14 <= 4 ? 10 : 2;
  return 2 + 8 * Bits(fMainConfigWord & 0xF);
}

uint32_t DriverQuiven4::GetItem12() {
  if (GetRateMultiplier() == 4) return fItem14 < 6 ? 10 : 18;
  return 2 + 8 * Bits(fMainConfigWord & 0xF00);
}

void DriverQuiven4::SetMainConfigWord(uint32_t w) {
  const uint32_t word = ((w & 0xF00) ? (w & 0xF00) : 0x100) | ((w & 0xF) ? (w & 0xF) : 1);
  if (word == fMainConfigWord) return;
  fMainConfigWord = word;
  ComputePhonesPair();
  WriteRegister(kMainConfigAddress, word);
  if (AudioDeviceHooks* device = fAudioDevice) device->OnChannelLayoutChanged(word);
}

void DriverQuiven4::SetItem14(uint32_t value) {
  if (value == fItem14) return;
  fItem14 = value;
  WriteRegister(kItem14Address, value);
}

void DriverQuiven4::SetTimecodeStatus(const uint8_t* d) {
  if (!d || fVideoSyncValue == 0) return;
  uint32_t digit[8];
  for (uint32_t k = 0; k < 8; ++k) digit[k] = d[k] % 10;
  const uint32_t word = (digit[0] & 3) << 28 | (digit[1] & 0xF) << 24 | (digit[2] & 7) << 20 |
                        (digit[3] & 0xF) << 16 | (digit[4] & 7) << 12 | (digit[5] & 0xF) << 8 |
                        (digit[6] & 3) << 4 | (digit[7] & 0xF);
  if (word == fTimecodeWord) return;
  fTimecodeWord = word;
  if (fTimecodeWriteRequest) {
    fTimecodeWriteRequest->SetValue(word);
    fTimecodeWriteRequest->Execute();
  }
}

void DriverQuiven4::OnLayoutChanged() {
  if (fMeters) fMeters->SetInputCount(32);
}

uint32_t DriverQuiven4::GetDeviceFlag(uint32_t which) {
  if (fVideoSyncValue != 0) return 0;
  RefreshVideoStatus();
  const uint32_t bit = which ? 1u << 30 : 1u << 31;
  return (fHostStatus & bit) ? fVideoStatusValue : 0;
}
