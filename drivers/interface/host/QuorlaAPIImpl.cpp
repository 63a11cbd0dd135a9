#include "drivers/interface/host/QuorlaAPIImpl.h"

#include <cstring>

#include "drivers/interface/host/AudioDevice.h"
#include "drivers/interface/host/DriverHoster.h"

namespace {

constexpr const char* kFile = "QuorlaAPIImpl";
constexpr uint32_t kMaxLevel = 32768;
constexpr uint32_t kMaxPan = 128;

uint32_t PartnerOf(uint32_t input) { return (input & 1) ? input - 1 : input + 1; }

}  // namespace

bool QuorlaAPIImpl::CheckInput(StatusBlock* status, uint32_t input) {
  if (input < MixerImage::kInputs) return true;
  DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
  return false;
}

bool QuorlaAPIImpl::CheckMixInput(StatusBlock* status, uint32_t mix, uint32_t input) {
  // Either index out of range records the same error.
  if (mix < MixerImage::kMixes && input < MixerImage::kInputs) return true;
  DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
  return false;
}

void QuorlaAPIImpl::SetMixInputSolo(StatusBlock* status, uint32_t mix, uint32_t input, bool on) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  MixEntry& e = fImage.mixes[mix].entries[input];
  e.bits = static_cast<uint8_t>(on ? (e.bits | 2) : (e.bits & ~2));
  fImage.mixes[mix].entryChanges |= 1u << input;
}

void QuorlaAPIImpl::SetMixInputMute(StatusBlock* status, uint32_t mix, uint32_t input, bool on) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  MixEntry& e = fImage.mixes[mix].entries[input];
  e.bits = static_cast<uint8_t>(on ? (e.bits | 1) : (e.bits & ~1));
  fImage.mixes[mix].entryChanges |= 1u << input;
}

void QuorlaAPIImpl::SetInputSwitchA(StatusBlock* status, uint32_t input, bool on) {
  if (!fDevice.SupportsInputSwitch(input) || !IsImageValid()) return;
  if (input >= 8) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  fImage.flagWord = on ? (fImage.flagWord | (1u << input)) : (fImage.flagWord & ~(1u << input));
  fImage.flagWord |= MixerImage::kSwitchAChanged;
}

void QuorlaAPIImpl::SetInputSwitchB(StatusBlock* status, uint32_t input, bool on) {
  if (!fDevice.SupportsInputSwitch(input) || !IsImageValid()) return;
  if (input >= 8) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  const uint32_t bit = 1u << (8 + input);
  fImage.flagWord = on ? (fImage.flagWord | bit) : (fImage.flagWord & ~bit);
  fImage.flagWord |= MixerImage::kSwitchBChanged;
}

void QuorlaAPIImpl::SetMixInputLevel(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t level) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  if (level > kMaxLevel) {
    DriverHoster::SetDriverError(status, kErrorAboveRange, kFile, __LINE__);
    return;
  }
  fImage.mixes[mix].entries[input].level = static_cast<uint16_t>(level);
  fImage.mixes[mix].entryChanges |= 1u << input;
}

void QuorlaAPIImpl::SetMixInputPan(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t pan) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  if (pan > kMaxPan) {
    DriverHoster::SetDriverError(status, kErrorAboveRange, kFile, __LINE__);
    return;
  }
  fImage.mixes[mix].entries[input].pan = static_cast<uint8_t>(pan);
  fImage.mixes[mix].entryChanges |= 1u << input;
}

void QuorlaAPIImpl::SetRecordFlag(uint32_t input, uint8_t bit, bool on) {
  InputRecord& r = fImage.inputs[input];
  r.flags = static_cast<uint8_t>(on ? (r.flags | bit) : (r.flags & ~bit));
  r.changes |= bit;
}

void QuorlaAPIImpl::SetInputFlagB(StatusBlock* status, uint32_t input, bool on) {
  if (!fDevice.SupportsInputFlagB(input)) {
    DriverHoster::SetDriverError(status, kErrorInputControl, kFile, __LINE__);
    return;
  }
  if (!IsImageValid() || !CheckInput(status, input)) return;
  SetRecordFlag(input, 2, on);
}

void QuorlaAPIImpl::SetInputFlagC(StatusBlock* status, uint32_t input, bool on) {
  if (!fDevice.SupportsInputFlagC(input)) {
    DriverHoster::SetDriverError(status, kErrorInputControl, kFile, __LINE__);
    return;
  }
  if (!IsImageValid() || !CheckInput(status, input)) return;
  SetRecordFlag(input, 4, on);
}

void QuorlaAPIImpl::SetInputFlagD(StatusBlock* status, uint32_t input, bool on) {
  // A refusal of flag D is silent.
  if (!fDevice.SupportsInputFlagD(input) || !IsImageValid() || !CheckInput(status, input)) return;
  SetRecordFlag(input, 8, on);
}

void QuorlaAPIImpl::SetInputTrim(StatusBlock* status, uint32_t input, uint32_t value) {
  if (!fDevice.SupportsInputTrim(input)) {
    DriverHoster::SetDriverError(status, kErrorInputControl, kFile, __LINE__);
    return;
  }
  if (!IsImageValid() || !CheckInput(status, input)) return;
  fImage.inputs[input].trim = static_cast<uint8_t>(value & 0x3F);
  fImage.inputs[input].changes |= 0x10;
}

void QuorlaAPIImpl::SetMixMute(StatusBlock* status, uint32_t mix, bool on) {
  if (!IsImageValid()) return;
  if (mix >= MixerImage::kMixes) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  MixBlock& m = fImage.mixes[mix];
  m.output = static_cast<uint8_t>(on ? (m.output | 0x10) : (m.output & ~0x10));
  m.mixChanges |= MixerImage::kFaderOrOutputChanged;
}

void QuorlaAPIImpl::SetMixFader(StatusBlock* status, uint32_t mix, uint32_t level) {
  if (!IsImageValid()) return;
  if (mix >= MixerImage::kMixes) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  if (level > kMaxLevel) {
    DriverHoster::SetDriverError(status, kErrorAboveRange, kFile, __LINE__);
    return;
  }
  fImage.mixes[mix].fader = static_cast<uint16_t>(level);
  fImage.mixes[mix].mixChanges |= MixerImage::kFaderOrOutputChanged;
}

void QuorlaAPIImpl::SetMixOutput(StatusBlock* status, uint32_t mix, uint32_t output) {
  if (!IsImageValid()) return;
  if (mix >= MixerImage::kMixes) {
    DriverHoster::SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  MixBlock& m = fImage.mixes[mix];
  m.output = static_cast<uint8_t>((m.output & 0x10) | (output & 0x0F));
  m.mixChanges |= MixerImage::kFaderOrOutputChanged;
}

void QuorlaAPIImpl::SetMixerEnabled(StatusBlock*, bool on) {
  if (!IsImageValid()) return;
  fImage.flagWord = on ? (fImage.flagWord | MixerImage::kMixerEnabled) : (fImage.flagWord & ~MixerImage::kMixerEnabled);
  fImage.flagWord |= MixerImage::kEnabledChanged;
}

void QuorlaAPIImpl::SetMixInputBalance(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  const uint32_t partner = PartnerOf(input);
  fImage.mixes[mix].entries[input].balance = static_cast<uint8_t>(value);
  fImage.mixes[mix].entries[partner].balance = static_cast<uint8_t>(value);
  fImage.balanceWidthChanges[mix] |= (1u << input) | (1u << partner);
}

void QuorlaAPIImpl::SetMixInputWidth(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  const uint32_t partner = PartnerOf(input);
  fImage.mixes[mix].entries[input].width = static_cast<uint8_t>(value);
  fImage.mixes[mix].entries[partner].width = static_cast<uint8_t>(value);
  fImage.balanceWidthChanges[mix] |= (1u << input) | (1u << partner);
}

void QuorlaAPIImpl::SetMixInputStereo(StatusBlock* status, uint32_t mix, uint32_t input, bool on) {
  if (!IsImageValid() || !CheckMixInput(status, mix, input)) return;
  const uint32_t partner = PartnerOf(input);
  for (uint32_t i : {input, partner}) {
    MixEntry& e = fImage.mixes[mix].entries[i];
    e.stereo = static_cast<uint8_t>(on ? (e.stereo | 1) : (e.stereo & ~1));
  }
  fImage.mixes[mix].entryChanges |= (1u << input) | (1u << partner);
}

void QuorlaAPIImpl::SetInputPairing(StatusBlock* status, uint32_t input, bool on) {
  if (!IsImageValid() || !CheckInput(status, input)) return;
  const uint32_t partner = PartnerOf(input);
  if (PairsInInputRecords(fDevice.GetModelCode())) {
    for (uint32_t i : {input, partner}) {
      InputRecord& r = fImage.inputs[i];
      r.flags = static_cast<uint8_t>(on ? (r.flags | 1) : (r.flags & ~1));
      r.changes |= 1;
    }
    return;
  }
  const uint32_t bit = 1u << (input / 2);
  fImage.pairingWord = on ? (fImage.pairingWord | bit) : (fImage.pairingWord & ~bit);
  fImage.pairingChanges |= (1u << input) | (1u << partner);
}

// ---- image ----

void QuorlaAPIImpl::ClearChangeState(MixerImage& image) {
  for (MixBlock& m : image.mixes) m.entryChanges = m.mixChanges = 0;
  for (uint32_t& w : image.balanceWidthChanges) w = 0;
  image.flagWord &= ~MixerImage::kFlagChangeBits;
  for (InputRecord& r : image.inputs) r.changes = 0;
  image.pairingChanges = 0;
}

void QuorlaAPIImpl::MarkEverythingChanged(MixerImage& image) {
  for (MixBlock& m : image.mixes) {
    m.mixChanges = MixerImage::kFaderOrOutputChanged;
    m.entryChanges = 0xFFFFFFFFu;
  }
  image.flagWord |= MixerImage::kEnabledChanged | MixerImage::kSwitchAChanged | MixerImage::kSwitchBChanged;
  for (InputRecord& r : image.inputs) r.changes = 0xFF;
}

bool QuorlaAPIImpl::SameImage(const MixerImage& a, const MixerImage& b) {
  for (uint32_t m = 0; m < MixerImage::kMixes; ++m) {
    const MixBlock& x = a.mixes[m];
    const MixBlock& y = b.mixes[m];
    if (x.fader != y.fader || x.output != y.output || x.entryChanges != y.entryChanges ||
        x.mixChanges != y.mixChanges)
      return false;
    for (uint32_t i = 0; i < MixerImage::kInputs; ++i)
      if (std::memcmp(&x.entries[i], &y.entries[i], 7) != 0) return false;
  }
  for (uint32_t i = 0; i < MixerImage::kInputs; ++i)
    if (a.inputs[i].trim != b.inputs[i].trim || a.inputs[i].flags != b.inputs[i].flags) return false;
  return a.pairingWord == b.pairingWord;
}

void QuorlaAPIImpl::MergeHardwareChanges(MixerImage* image) {
  if (!IsImageValid()) {
    if (SameImage(fImage, *image)) {
      __atomic_store_n(&fImageValid, true, __ATOMIC_SEQ_CST);
      ClearChangeState(fImage);
      MarkEverythingChanged(*image);
    } else {
      fImage = *image;
    }
    return;
  }
  for (uint32_t m = 0; m < MixerImage::kMixes; ++m) {
    const MixBlock& hw = image->mixes[m];
    MixBlock& st = fImage.mixes[m];
    if (hw.entryChanges == 0 && hw.mixChanges == 0) continue;
    if ((hw.mixChanges & MixerImage::kFaderOrOutputChanged) && !(st.mixChanges & MixerImage::kFaderOrOutputChanged)) {
      st.fader = hw.fader;
      st.output = hw.output;
    }
    for (uint32_t i = 0; i < MixerImage::kInputs; ++i) {
      const uint32_t bit = 1u << i;
      if ((hw.entryChanges & bit) && !(st.entryChanges & bit)) std::memcpy(&st.entries[i], &hw.entries[i], 7);
    }
  }
  fImage.pairingWord = image->pairingWord;
  const uint32_t hwChanges = image->flagWord & (MixerImage::kEnabledChanged | MixerImage::kSwitchAChanged |
                                                MixerImage::kSwitchBChanged);
  if (hwChanges & ~fImage.flagWord)
    fImage.flagWord = image->flagWord & ~(MixerImage::kEnabledChanged | MixerImage::kSwitchAChanged |
                                          MixerImage::kSwitchBChanged);
  for (uint32_t i = 0; i < MixerImage::kInputs; ++i) {
    const InputRecord& hw = image->inputs[i];
    if (hw.changes & 0x10) fImage.inputs[i].trim = hw.trim;
    if (hw.changes & 0x0F) fImage.inputs[i].flags = hw.flags;
  }
}

void QuorlaAPIImpl::ReadState(MixerImage* image) {
  if (!fDevice.HasDriverModel()) return;
  fDevice.ReadMixerImage(image);
  image->valid = IsImageValid() ? 1 : 0;
  MergeHardwareChanges(image);
}

void QuorlaAPIImpl::Commit() {
  if (!fDevice.HasDriverModel()) return;
  fDevice.WriteMixerImage(fImage);
  ClearChangeState(fImage);
}

void QuorlaAPIImpl::Restore() {
  if (!fDevice.HasDriverModel()) return;
  fDevice.RestoreMixerImage(fImage);
  ClearChangeState(fImage);
}

void QuorlaAPIImpl::ResetMixer(StatusBlock* status) {
  if (fDevice.HasDriverModel()) fDevice.ResetMixer(status);
}

void QuorlaAPIImpl::GetMixerMeters(const uint8_t* request8, uint8_t* result144) {
  if (fDevice.HasDriverModel()) fDevice.ReadMixerMeters(request8, result144);
}

uint32_t QuorlaAPIImpl::GetMixerMessageMaxSize() {
  return fDevice.HasDriverModel() ? fDevice.MixerMessageMaxSize() : 0;
}

void QuorlaAPIImpl::ReadMeterBlock(MeterQueueBlock* block) {
  block->count = 0;
  if (fDevice.HasDriverModel()) fDevice.ReadMeterBlock(block);
}

void QuorlaAPIImpl::ReadMixerMessage(MixerMessageRecord* record) {
  record->length = 0;
  if (fDevice.HasDriverModel()) fDevice.ReadMixerMessage(record);
}

void QuorlaAPIImpl::SendMixerMessage(const MixerMessageRecord& record) {
  if (fDevice.HasDriverModel()) fDevice.SendMixerMessage(record);
}

void QuorlaAPIImpl::PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) {
  result->length = 0;
  if (fDevice.HasDriverModel()) fDevice.PeekMixerMessage(request, result);
}
