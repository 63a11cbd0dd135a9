#include "drivers/interface/devices/DriverSollenFamily.h"

#include <algorithm>
#include <cstring>

#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/models/ImageFields.h"
#include "drivers/interface/transports/IOManager.h"

namespace {

using image_fields::Word;
using image_fields::SetWord;
using image_fields::Half;

constexpr uint32_t kPacketSelect = 1;
constexpr uint32_t kPacketLevel = 2;
constexpr uint32_t kPacketPan = 3;
constexpr uint32_t kPacketFlags = 4;
constexpr uint32_t kPacketFader = 5;
constexpr uint32_t kPacketOutput = 6;
constexpr uint32_t kPacketEnable = 12;
constexpr uint32_t kPacketInputSetting = 21;
constexpr uint32_t kPacketPairSetting = 22;
constexpr uint32_t kPacketEntryByte4 = 23;
constexpr uint32_t kPacketEntryByte5 = 24;
constexpr uint32_t kPacketMeter = 31;


}  // namespace

DriverSollenFamily::DriverSollenFamily(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                       const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverDSP(productId, context, factory, descriptor, busKind) {}

void DriverSollenFamily::ReleaseModelRequests() {
  if (fControlWriteRequest) fControlWriteRequest->Release();
  fControlWriteRequest = nullptr;
  DriverDSP::ReleaseModelRequests();
}

bool DriverSollenFamily::ReadMixerEnable(uint32_t* value) {
  if (!ReadQuadlet(kMixerEnableAddress, value)) return false;
  WriteCommand(0xC00 | (*value & 1));
  return true;
}

void DriverSollenFamily::MirrorMixerEnable(uint32_t value) {
  uint32_t flags = Word(fDeviceMixer, kMixerFlagsWord);
  const uint32_t bit = (value & 1u) << 16;
  if ((flags & (1u << 16)) != bit) SetWord(fDeviceMixer, kMixerFlagsWord, (flags & ~(1u << 16)) | bit | (1u << 29));
}

void DriverSollenFamily::GetMixerMeters(const uint8_t* request8, uint8_t* result144) {
  if (!fMeters || !request8 || !result144 || !fProvider) return;
  IOManager* engine = fProvider->GetEngine();
  if (!engine) return;
  uint32_t mix, source;
  std::memcpy(&mix, request8, 4);
  std::memcpy(&source, request8 + 4, 4);
  const uint32_t n = std::min<uint32_t>(GetDeviceFeatureWord(), MeterModel::kMaxMeters);
  fMeters->Update(!engine->IsLocked());
  // Only the first twenty meters are the unit's; the caller's others stay.
  uint32_t levels[kMeteredOut];
  for (uint32_t i = 0; i < kMeteredOut; ++i) levels[i] = i < n ? fMeters->GetLevel(i) : 0;
  std::memcpy(result144, levels, sizeof levels);
  const uint32_t sync[4] = {fMeters->GetSyncValue(source, true), fMeters->GetSyncValue(source, false),
                            fMeters->GetSyncStatus(source, true), fMeters->GetSyncStatus(source, false)};
  std::memcpy(result144 + 128, sync, sizeof sync);
  if (mix != fDisplayedMix || source != fMeters->GetMeterSource()) {
    // The unit meters its own source: nothing is sent.
    fMeters->SetMeterSource(source);
    fMeterMixChanged = 1;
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

void DriverSollenFamily::ParseFamilyPacket(const uint8_t* p) {
  if (!p) return;
  if (fProvider) {
    IOManager* engine = fProvider->GetEngine();
    if (engine && !engine->IsLocked()) return;
  }
  const uint32_t kind = p[0] >> 3;
  const uint8_t b = p[1];
  // The unit reuses the caller's buffer: the read kind is cleared.
  if (ClearsPacketKind()) const_cast<uint8_t*>(p)[0] = 0;
  uint8_t* mix = fDeviceMixer + kMixBytes * fPacketMix;
  switch (kind) {
    case kPacketSelect: {
      fPacketInput = UnitInput(b & 0x1F);
      const uint32_t selected = (b >> 5) & 3;
      if (selected != fPacketMix) fLevelPackets = fPanPackets = fFlagPackets = 0;
      fPacketMix = selected;
      return;
    }
    case kPacketLevel:
    case kPacketPan:
    case kPacketFlags:
    case kPacketInputSetting:
    case kPacketPairSetting:
    case kPacketEntryByte4:
    case kPacketEntryByte5: {
      if (fPacketInput >= fMixerInputs) return;
      const uint32_t i = fPacketInput;
      if (i < kMixInputs) {
        uint8_t* staged = fFamilyStaging[i];
        uint8_t* record = fDeviceMixer + kInputRecords + 3 * i;
        switch (kind) {
          case kPacketLevel:
            ++fLevelPackets;
            staged[0] = 0;
            staged[1] = b;
            break;
          case kPacketPan:
            ++fPanPackets;
            staged[2] = b;
            break;
          case kPacketFlags:
            ++fFlagPackets;
            staged[3] = b & 3;
            staged[6] = (b & 4) ? 0 : 1;
            break;
          case kPacketInputSetting: {
            const uint8_t bit3 = (b >> 6) & 1;
            if (((record[2] >> 3) & 1) != bit3) {
              record[2] = static_cast<uint8_t>((record[2] & ~8u) | bit3 << 3);
              record[0] |= 8;
            }
            if (record[1] != (b & 0x3F)) {
              record[1] = b & 0x3F;
              record[0] |= 0x10;
            }
            break;
          }
          case kPacketPairSetting: {
            const uint8_t bit4 = i < ReportedBit4Inputs() ? (b >> 3) & 1 : 0;
            if (((record[2] >> 4) & 1) != bit4) {
              record[2] = static_cast<uint8_t>((record[2] & ~0x10u) | bit4 << 4);
              record[0] |= 0x20;
            }
            if ((record[2] & 7) != (b & 7)) {
              record[2] = static_cast<uint8_t>((record[2] & ~7u) | (b & 7));
              record[0] |= 7;
              uint32_t pairing = Word(fDeviceMixer, kPairingWord);
              pairing = (pairing & ~(1u << (i / 2))) | uint32_t{b & 1u} << (i / 2);
              SetWord(fDeviceMixer, kPairingWord, pairing);
            }
            break;
          }
          case kPacketEntryByte4:
            staged[4] = b;
            break;
          default:
            staged[5] = b;
            break;
        }
      } else if (kind == kPacketLevel) {
        ++fLevelPackets;
      } else if (kind == kPacketPan) {
        ++fPanPackets;
      } else if (kind == kPacketFlags) {
        ++fFlagPackets;
      }
      ++fPacketInput;
      if (fLevelPackets == fMixerInputs && fPanPackets == fMixerInputs && fFlagPackets == fMixerInputs) {
        uint32_t changed = Word(mix, kMixInputMask);
        for (uint32_t k = 0; k < fMixerInputs && k < kMixInputs; ++k) {
          uint8_t* entry = mix + 8 * k;
          if (std::memcmp(entry, fFamilyStaging[k], 8) == 0) continue;
          std::memcpy(entry, fFamilyStaging[k], 8);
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
        std::memcpy(mix + 256, &fader, sizeof fader);
        SetWord(mix, kMixOwnMask, Word(mix, kMixOwnMask) | 0x80000000u);
      }
      return;
    }
    case kPacketOutput: {
      const uint8_t output = MixOutputFromPacket(fPacketMix, b);
      if (mix[kMixOutputByte] != output) {
        mix[kMixOutputByte] = output;
        SetWord(mix, kMixOwnMask, Word(mix, kMixOwnMask) | 0x80000000u);
      }
      return;
    }
    case kPacketEnable: {
      // As the DSP base: the unit's mixer enable.
      MirrorMixerEnable(b & 1u);
      return;
    }
    case kPacketMeter:
      if (fMeters) StoreMeter(p);
      return;
    default:
      // Kinds 13, 14 and 15 and the others carry nothing for these units.
      return;
  }
}

void DriverSollenFamily::WriteFamilyMixes(uint8_t* image) {
  const uint32_t n = std::min<uint32_t>(GetDeviceFeatureWord(), kMixInputs);
  for (uint32_t m = 0; m < 4; ++m) {
    uint8_t* mix = image + kMixBytes * m;
    const uint32_t changed = Word(mix, kMixInputMask);
    const uint32_t second = Word(image, kSecondMaskWord + 4 * m);
    if (changed || second) {
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* entry = mix + 8 * i;
        const uint64_t address = kMixEntryBase32 + 256 * m + 4 * UnitInput(i);
        if (changed & (1u << i))
          WriteRegister(address, 0xFF000000u | ((entry[6] & 1) ? 0 : 0x40000u) | (entry[3] & 3u) << 16 |
                                     uint32_t{entry[2]} << 8 | (Half(entry) >> 8));
        if (second & (1u << i)) {
          WriteRegister(address, 0x80800000u | uint32_t{entry[5]} << 8);
          WriteRegister(address, 0x80400000u | uint32_t{entry[4]} << 8);
        }
      }
    }
    if (Word(mix, kMixOwnMask) & 0x80000000u) {
      const uint8_t output = mix[kMixOutputByte];
      WriteRegister(kMixOutputBase32 + 4 * m,
                    0x03000000u | ((output & 0x10u) | MixOutputCode(m, output)) << 8 | (Half(mix + 256) >> 8));
    }
  }
}

void DriverSollenFamily::WriteInputSettings(uint8_t* image) {
  if (!image) return;
  const uint8_t* records = image + kInputRecords;
  for (uint32_t group = 0; group < 2; ++group) {
    uint32_t word = 0;
    bool any = false;
    for (uint32_t j = 0; j < 4; ++j) {
      const uint8_t* record = records + 3 * (4 * group + j);
      if (!(record[0] & 0x18)) continue;
      any = true;
      word |= (0x80u | ((record[2] >> 3) & 1u) << 6 | (record[1] & 0x3Fu)) << (8 * j);
    }
    if (any) WriteRegister(kValueRegisters + 4 * group, word);
  }
  WriteMixerChanges(image);
  WriteTwoBitSettings(records);
  WritePairSettings(records);
}

void DriverSollenFamily::WriteTwoBitGroup(const uint8_t* records, uint32_t first, uint32_t count, uint64_t address) {
  bool any = false;
  uint32_t word = 0;
  for (uint32_t j = 0; j < count; ++j) {
    const uint8_t* record = records + 3 * (first + j);
    any = any || (record[0] & 6);
    word |= (0x80u | ((record[2] >> 1) & 3u)) << (8 * j);
  }
  if (any) WriteRegister(address, word);
}

void DriverSollenFamily::WritePairGroup(const uint8_t* records, uint32_t firstPair, uint32_t pairs, uint64_t address) {
  bool any = false;
  uint32_t word = 0;
  for (uint32_t j = 0; j < pairs; ++j) {
    const uint8_t* left = records + 3 * (2 * (firstPair + j));
    const uint8_t* right = left + 3;
    if (!((left[0] | right[0]) & 1)) continue;
    any = true;
    word |= (0x80u | (left[2] & 1u)) << (8 * j);
  }
  if (any) WriteRegister(address, word);
}

void DriverSollenFamily::HandleReadyWord(uint32_t word) {
  if (word & 0x80000000u) return;
  BeforeReadyWord(word);
  const uint32_t previous = __atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fReadyWord, word & 2, __ATOMIC_SEQ_CST);
  if ((word & 0xC0) && fStreamModeRequest) {
    fStreamModeRequest->SetValue(kStreamCondition);
    fStreamModeRequest->Execute();
  }
  if (previous == 0 && (word & 2) && ClocksExternally() && fControlWriteRequest) {
    fControlWriteRequest->SetValue(ComposeControlQuadlet(0xC0C00000u));
    fControlWriteRequest->Execute();
  }
  AfterReadyWord(word);
}
