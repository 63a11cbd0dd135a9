#include "hardware/dspmixer/DspMixer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

namespace {

constexpr float kFullScale = 8388608.0f;

uint32_t BigEndianWord(const char* text) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint8_t(text[3]);
}

int32_t ToSample(float v) {
  return static_cast<int32_t>(std::clamp(std::lround(double(v) * kFullScale), -8388608L, 8388607L));
}

}  // namespace

bool DspMixer::IsModel(uint32_t productId) {
  return productId == 3 || productId == 5 || productId == 9 || productId == 13 || productId == 15 || productId == 51 ||
         productId == 69;
}

DspMixer::Model DspMixer::ModelOf(uint32_t productId) {
  Model m;
  m.productId = IsModel(productId) ? productId : 3;
  switch (m.productId) {
    case 5:  // KeldorHD
    case 9:  // Ostrel
      m.rateFieldMask = 0x38;
      break;
    case 13:  // Vindle
      m.reportedInputs = 10;
      break;
    case 15:  // Sollen8
      m.reportedInputs = 16;
      break;
    case 51:  // Lorvak
    case 69:  // Sollen4
      m.rateFieldMask = 0x700;
      m.rateFieldShift = 8;
      m.reportedInputs = 10;
      m.lorvak = true;
      break;
    default:
      break;
  }
  return m;
}

DspMixer::DspMixer(FireWireUnit& unit, const Model& model) : fUnit(unit), fModel(model) {
  for (uint32_t& word : fPanelWords) word = 0x20202020u;
  for (uint32_t n = 0; n < kPresets; ++n) {
    char name[17];
    std::snprintf(name, sizeof name, "Preset %-9u", n + 1);
    for (uint32_t q = 0; q < 4; ++q) fUnit.SetRegister(kInfoBlocks + 16 * n + 4 * q, BigEndianWord(name + 4 * q));
  }
  fUnit.SetRegister(kMixerEnable, 1);
  auto hook = [this](FireWireUnit&, uint32_t offset, uint32_t value) { OnRegister(offset, value); };
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t i = 0; i < kInputs; ++i) fUnit.SetWriteHook(kEntries + 256 * m + 4 * i, hook);
    fUnit.SetWriteHook(kMixOutputs + 4 * m, hook);
  }
  for (uint32_t q = 0; q < 4; ++q) fUnit.SetWriteHook(kPanelText + 4 * q, hook);
  for (uint32_t offset : {kCommand, kAssignment, kHighFlagByte, kLowFlagByte, kMixerEnable, kPresetCommand,
                          kInputSettings, kInputValues, kInputValues + 4, kInputValues + 8, kStreamMode,
                          kTwoBitSettings, kPairSettings})
    fUnit.SetWriteHook(offset, hook);
  FrameHooks hooks;
  hooks.talked = [this](uint64_t, const int32_t* inputs, uint32_t count, uint8_t* payload, uint32_t bytes) {
    OnTalked(inputs, count, payload, bytes);
  };
  hooks.heard = [this](uint64_t, const int32_t* inputs, uint32_t count, int32_t* outputs, uint32_t n) {
    OnHeard(inputs, count, outputs, n);
  };
  fUnit.SetFrameHooks(std::move(hooks));
}

DspMixer::~DspMixer() {
  fUnit.SetFrameHooks(FrameHooks());
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t i = 0; i < kInputs; ++i) fUnit.SetWriteHook(kEntries + 256 * m + 4 * i, nullptr);
    fUnit.SetWriteHook(kMixOutputs + 4 * m, nullptr);
  }
  for (uint32_t q = 0; q < 4; ++q) fUnit.SetWriteHook(kPanelText + 4 * q, nullptr);
  for (uint32_t offset : {kCommand, kAssignment, kHighFlagByte, kLowFlagByte, kMixerEnable, kPresetCommand,
                          kInputSettings, kInputValues, kInputValues + 4, kInputValues + 8, kStreamMode,
                          kTwoBitSettings, kPairSettings})
    fUnit.SetWriteHook(offset, nullptr);
}

// ---- layout ----

// 1, 2 or 4 for a rate code; the units with the two-bit field have no
// quadrupled rate.
uint32_t DspMixer::ClassOf(uint32_t rateCode) const {
  if (fModel.lorvak) return 1;
  if (rateCode >= 4 && fModel.rateFieldMask == 0x38) return 4;
  return rateCode >= 2 ? 2 : 1;
}

StreamLayout DspMixer::LayoutLocked(uint32_t rateCode) const {
  const uint32_t c = ClassOf(rateCode);
  const bool adatIn = ((fAssignment >> 8) & 3) == 1;
  const bool adatOut = ((fAssignment >> 10) & 3) == 1;
  StreamLayout l;
  l.sendSampleOffset = l.listenSampleOffset = kSampleOffset;
  switch (fModel.productId) {
    case 5:  // the mix return, 8 analog, AES/EBU (and main outs), ADAT
      l.inputs = c == 4 ? 8 : adatIn ? (c == 1 ? 20 : 16) : 12;
      l.outputs = c == 4 ? 8 : adatOut ? (c == 1 ? 22 : 18) : 14;
      l.sendSlots = l.inputs + 4;
      l.listenSlots = l.outputs + 2;
      break;
    case 9:  // the mix return, 8 analog, AES/EBU, the digital pair, ADAT
      l.inputs = c == 4 ? 8 : !adatIn ? 14 : c == 2 ? 18 : 22;
      l.outputs = c == 4 ? 8 : !adatOut ? 14 : c == 2 ? 18 : 22;
      l.sendSlots = l.inputs + 2;
      l.listenSlots = l.outputs + 2;
      break;
    case 13:  // the mix return, 8 analog, S/PDIF (and main outs)
      l.inputs = 12;
      l.outputs = 14;
      l.sendSlots = l.listenSlots = 16;
      break;
    case 15:  // the mix return (phones), 8 analog (main outs), ADAT
      l.inputs = adatIn ? 18 : 10;
      l.outputs = adatOut ? 12 : 4;
      l.sendSlots = l.inputs + 2;
      l.listenSlots = l.outputs + 4;
      break;
    case 51:  // the mix return, mic/instrument, analog, S/PDIF (phones, analog, main outs, S/PDIF)
    case 69:
      l.inputs = l.outputs = 8;
      l.sendSlots = l.listenSlots = 12;
      break;
    default:  // the mix return, 8 analog, instrument or main outs, digital, ADAT (four at the doubled rate)
      l.inputs = adatIn ? (c == 1 ? 22 : 18) : 14;
      l.outputs = adatOut ? (c == 1 ? 22 : 18) : 14;
      l.sendSlots = l.inputs + 2;
      l.listenSlots = l.outputs + 2;
      break;
  }
  return l;
}

StreamLayout DspMixer::LayoutFor(uint32_t rateCode) const {
  std::lock_guard<std::mutex> lock(fLock);
  return LayoutLocked(rateCode);
}

// Every input the stream carries but the mix return (which is not there
// at the quadrupled rate).
uint32_t DspMixer::PresentInputsLocked(uint32_t rateCode) const {
  if (fModel.lorvak) return 6;
  const uint32_t inputs = LayoutLocked(rateCode).inputs;
  return ClassOf(rateCode) == 4 ? inputs : inputs - 2;
}

uint32_t DspMixer::PresentInputs(uint32_t rateCode) const {
  std::lock_guard<std::mutex> lock(fLock);
  return PresentInputsLocked(rateCode);
}

uint32_t DspMixer::RoundLength(uint32_t rateCode) const {
  // Per mix three selects, three runs of entries, fader and output; the
  // Vindle's input values; the flag packets; the meters and the sync
  // source's two sides.
  const uint32_t n = fModel.reportedInputs;
  // The Lorvak: five kinds of runs in four stretches per mix, the input values
  // and settings, the mixer enable, the meters.
  if (fModel.lorvak) return kMixes * (5 * (4 + n) + 2) + 2 * (1 + n) + 1 + PresentInputs(rateCode);
  return kMixes * (3 + 3 * n + 2) + (fModel.productId == 13 ? 1 + n : 0) + 3 + PresentInputs(rateCode) + 2;
}

// ---- state ----

DspMixer::Entry DspMixer::EntryAt(uint32_t mix, uint32_t input) const {
  std::lock_guard<std::mutex> lock(fLock);
  return mix < kMixes && input < kInputs ? fState.mixes[mix].entries[input] : Entry{};
}

DspMixer::Mix DspMixer::MixAt(uint32_t mix) const {
  std::lock_guard<std::mutex> lock(fLock);
  return mix < kMixes ? fState.mixes[mix] : Mix{};
}

bool DspMixer::Enabled() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fState.enabled;
}

uint8_t DspMixer::LowFlagByte() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fState.lowFlags;
}

uint8_t DspMixer::HighFlagByte() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fState.highFlags;
}

uint32_t DspMixer::PhonesCode() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAssignment & 0xF;
}

uint32_t DspMixer::OpticalInputMode() const {
  std::lock_guard<std::mutex> lock(fLock);
  return (fAssignment >> 8) & 3;
}

uint32_t DspMixer::OpticalOutputMode() const {
  std::lock_guard<std::mutex> lock(fLock);
  return (fAssignment >> 10) & 3;
}

uint32_t DspMixer::Assignment() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fAssignment;
}

uint8_t DspMixer::InputSetting(uint32_t input) const {
  std::lock_guard<std::mutex> lock(fLock);
  return input < kInputs ? fState.settings[input] : 0;
}

uint8_t DspMixer::InputOptions(uint32_t input) const {
  std::lock_guard<std::mutex> lock(fLock);
  return input < kInputs ? fState.options[input] : 0;
}

void DspMixer::SetSignalBit(uint32_t input, bool on) {
  std::lock_guard<std::mutex> lock(fLock);
  if (input < kInputs) fState.options[input] = static_cast<uint8_t>((fState.options[input] & ~8u) | (on ? 8u : 0u));
}

int32_t DspMixer::LorvakChannel(uint32_t unitInput) {
  if (unitInput < 4) return static_cast<int32_t>(unitInput) + 2;
  if (unitInput == 8 || unitInput == 9) return static_cast<int32_t>(unitInput) - 2;
  return -1;
}

int32_t DspMixer::InputChannel(uint32_t input, uint32_t rateCode) const {
  if (fModel.lorvak) return LorvakChannel(input);
  if (input >= PresentInputsLocked(rateCode)) return -1;
  return static_cast<int32_t>(input) + (ClassOf(rateCode) == 4 ? 0 : 2);
}

uint32_t DspMixer::InputSettingsWord() const {
  uint32_t word = 0;
  for (uint32_t i = 0; i < 4; ++i) word |= uint32_t(fState.settings[i] & 0x7F) << (8 * i);
  return word;
}

// ---- the front panel ----

void DspMixer::TurnInputSetting(uint32_t input, uint8_t value) {
  uint32_t word = 0;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (input >= kInputs) return;
    fState.settings[input] = value & 0x7F;
    word = InputSettingsWord();
  }
  if (fModel.productId == 9) fUnit.SetRegister(kInputSettings, word);
}

void DspMixer::PressMute(uint32_t mix, uint32_t input) {
  std::lock_guard<std::mutex> lock(fLock);
  if (mix < kMixes && input < kInputs) fState.mixes[mix].entries[input].flags ^= 1;
}

void DspMixer::PressSolo(uint32_t mix, uint32_t input) {
  std::lock_guard<std::mutex> lock(fLock);
  if (mix < kMixes && input < kInputs) fState.mixes[mix].entries[input].flags ^= 2;
}

void DspMixer::TurnLevel(uint32_t mix, uint32_t input, uint8_t level) {
  std::lock_guard<std::mutex> lock(fLock);
  if (mix < kMixes && input < kInputs) fState.mixes[mix].entries[input].level = std::min<uint8_t>(level, 128);
}

void DspMixer::TurnFader(uint32_t mix, uint8_t fader) {
  std::lock_guard<std::mutex> lock(fLock);
  if (mix < kMixes) fState.mixes[mix].fader = std::min<uint8_t>(fader, 128);
}

std::string DspMixer::PanelText() const {
  std::lock_guard<std::mutex> lock(fLock);
  std::string text;
  for (uint32_t word : fPanelWords)
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>((word >> shift) & 0xFF));
  return text;
}

bool DspMixer::PanelClaimed() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPanelClaimed;
}

uint32_t DspMixer::PanelRefreshes() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRefreshes;
}

std::vector<DspMixer::PanelEvent> DspMixer::PanelEvents() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fPanelEvents;
}

uint32_t DspMixer::MeterSource() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fMeterSource;
}

void DspMixer::SetSyncPresent(uint32_t source, bool present) {
  std::lock_guard<std::mutex> lock(fLock);
  if (present)
    fSyncPresent.insert(source);
  else
    fSyncPresent.erase(source);
}

// ---- registers ----

// Runs after the write landed, outside the unit's lock; what it changes in
// the register file is written after the mixer's own lock is released, so
// the two locks are never taken in the stream's opposite order.
void DspMixer::OnRegister(uint32_t offset, uint32_t value) {
  if (offset == kCommand) return OnCommand(value);
  if (offset == kPresetCommand) return OnPresetCommand(value);
  bool answerAssignment = false, answerSettings = false;
  uint32_t assignment = 0, settings = 0;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (fModel.lorvak && OnLorvakRegister(offset, value)) {
      // taken
    } else if (offset >= kEntries && offset < kEntries + 256 * kMixes) {
      // Entries without the marker are not the host's: ignored.
      if ((value >> 24) != 0xC3) return;
      Entry& e = fState.mixes[(offset - kEntries) / 256].entries[(offset % 256) / 4];
      e.flags = static_cast<uint8_t>((value >> 16) & 3);
      e.pan = static_cast<uint8_t>(std::min<uint32_t>((value >> 8) & 0xFF, 128));
      e.level = static_cast<uint8_t>(std::min<uint32_t>(value & 0xFF, 128));
    } else if (offset >= kMixOutputs && offset < kMixOutputs + 4 * kMixes) {
      if ((value >> 24) != 0x03) return;
      Mix& mix = fState.mixes[(offset - kMixOutputs) / 4];
      mix.output = static_cast<uint8_t>((value >> 8) & 0x1F);
      mix.fader = static_cast<uint8_t>(std::min<uint32_t>(value & 0xFF, 128));
    } else if (offset >= kPanelText && offset < kPanelText + 16) {
      fPanelWords[(offset - kPanelText) / 4] = value;
    } else if (offset == kAssignment) {
      if (value & 0x01000000u) fAssignment = (fAssignment & ~0xFu) | (value & 0xF);
      if (value & 0x02000000u) fAssignment = (fAssignment & ~0xFF00u) | (value & 0xFF00);
      if (value & 0x04000000u) fAssignment = (fAssignment & ~0xFF0000u) | (value & 0xFF0000);
      answerAssignment = true;
      assignment = fAssignment;
    } else if (offset == kHighFlagByte) {
      fState.highFlags = static_cast<uint8_t>(value);
    } else if (offset == kLowFlagByte) {
      fState.lowFlags = static_cast<uint8_t>(value);
    } else if (offset == kMixerEnable) {
      fState.enabled = (value & 1) != 0;
    } else if (offset == kInputSettings && fModel.productId == 9) {
      for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        if (byte & 0x80) fState.settings[i] = byte & 0x7F;
      }
      answerSettings = true;
      settings = InputSettingsWord();
    } else if (offset >= kInputValues && offset < kInputValues + 12 && fModel.productId == 13) {
      const uint32_t group = (offset - kInputValues) / 4;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * k));
        if (byte & 0x80) fState.settings[4 * group + k] = byte & 0x3F;
      }
    } else if (offset == kStreamMode && fModel.productId == 5 && value == 1024) {
      // The KeldorHD's mixer reset: the state of power-up.
      fState = State{};
    }
  }
  if (answerAssignment) fUnit.SetRegister(kAssignment, assignment);
  if (answerSettings) fUnit.SetRegister(kInputSettings, settings);
}

bool DspMixer::OnLorvakRegister(uint32_t offset, uint32_t value) {
  if (offset >= kEntries && offset < kEntries + 256 * kMixes) {
    Entry& e = fState.mixes[(offset - kEntries) / 256].entries[(offset % 256) / 4];
    const uint32_t top = value & 0xFFC00000u;
    if ((value >> 24) == 0xFF) {
      e.flags = static_cast<uint8_t>((value >> 16) & 7);
      e.pan = static_cast<uint8_t>(std::min<uint32_t>((value >> 8) & 0xFF, 128));
      e.level = static_cast<uint8_t>(std::min<uint32_t>(value & 0xFF, 128));
    } else if (top == 0x80800000u) {
      e.byte5 = static_cast<uint8_t>(value >> 8);
    } else if (top == 0x80400000u) {
      e.byte4 = static_cast<uint8_t>(value >> 8);
    }
    return true;
  }
  if (offset == kInputValues || offset == kInputValues + 4) {
    const uint32_t group = (offset - kInputValues) / 4;
    for (uint32_t j = 0; j < 4; ++j) {
      const uint8_t byte = static_cast<uint8_t>(value >> (8 * j));
      if (byte & 0x80) fState.settings[4 * group + j] = byte & 0x7F;
    }
    return true;
  }
  if (offset == kTwoBitSettings) {
    const uint32_t inputs = fModel.productId == 69 ? 4 : 2;
    for (uint32_t j = 0; j < inputs; ++j) {
      const uint8_t byte = static_cast<uint8_t>(value >> (8 * j));
      if (byte & 0x80) fState.options[j] = static_cast<uint8_t>((fState.options[j] & ~6u) | (byte & 3) << 1);
    }
    return true;
  }
  if (offset == kPairSettings) {
    for (uint32_t k = 0; k < 3; ++k) {
      const uint8_t byte = static_cast<uint8_t>(value >> (8 * k));
      if (!(byte & 0x80)) continue;
      for (uint32_t i = 2 * k; i < 2 * k + 2; ++i)
        fState.options[i] = static_cast<uint8_t>((fState.options[i] & ~1u) | (byte & 1));
    }
    return true;
  }
  return offset == kInputValues + 8 || offset == kInputSettings;
}

void DspMixer::OnCommand(uint32_t value) {
  bool enable = false, enableChanged = false;
  {
    std::lock_guard<std::mutex> lock(fLock);
    const uint32_t top = value & 0xFF00FF00u;
    if (top == 0x11001400u) {
      fEventPending = true;
      fPendingEvent = value;
    } else if (top == 0x12001300u) {
      if (fEventPending)
        fPanelEvents.push_back({(fPendingEvent >> 16) & 0xFF, fPendingEvent & 0xFF, (value >> 16) & 0xFF, value & 0xFF});
      fEventPending = false;
    } else if ((value & ~1u) == 0xC00u) {
      fState.enabled = enable = (value & 1) != 0;
      enableChanged = true;
    } else if (value == 0x1001u) {
      fPanelClaimed = true;
    } else if (value == 0x1002u) {
      fPanelClaimed = false;
    } else if (value == 0x1004u) {
      // The state goes out again from the top of a round.
      ++fRefreshes;
      fRound.clear();
      fRoundAt = 0;
    } else if ((value & ~0xFFu) == 0xB00u) {
      fMeterSource = value & 0xFF;
    }
  }
  if (enableChanged) fUnit.SetRegister(kMixerEnable, enable ? 1 : 0);
}

void DspMixer::OnPresetCommand(uint32_t value) {
  const uint32_t n = value & 0xF;
  const uint32_t what = value & 0xFF000000u;
  if (what == 0x02000000u) {
    uint32_t words[4];
    for (uint32_t q = 0; q < 4; ++q) words[q] = fUnit.Register(kPresetName + 4 * q);
    {
      std::lock_guard<std::mutex> lock(fLock);
      fPresets[n] = fState;
      fPresetStored[n] = true;
    }
    for (uint32_t q = 0; q < 4; ++q) fUnit.SetRegister(kInfoBlocks + 16 * n + 4 * q, words[q]);
  } else if (what == 0x01000000u) {
    bool enabled;
    {
      std::lock_guard<std::mutex> lock(fLock);
      fState = fPresetStored[n] ? fPresets[n] : State{};
      enabled = fState.enabled;
    }
    fUnit.SetRegister(kMixerEnable, enabled ? 1 : 0);
  }
}

// ---- packets ----

void DspMixer::BuildLorvakRound(uint32_t present) {
  const State& s = fState;
  // The stretches of a run: where the unit's numbering leaves the stream's.
  static constexpr uint32_t kStretches[4][2] = {{0, 4}, {4, 6}, {6, 8}, {8, 10}};
  for (uint32_t m = 0; m < kMixes; ++m) {
    const Mix& mix = s.mixes[m];
    for (const Kind kind : {kLevel, kPan, kFlags, kEntryByte4, kEntryByte5}) {
      for (const auto& stretch : kStretches) {
        fRound.push_back({kSelect, static_cast<uint8_t>(m << 5 | stretch[0]), 0});
        for (uint32_t u = stretch[0]; u < stretch[1]; ++u) {
          const Entry& e = mix.entries[u];
          const uint8_t v = kind == kLevel ? e.level : kind == kPan ? e.pan : kind == kFlags ? e.flags
                          : kind == kEntryByte4 ? e.byte4 : e.byte5;
          fRound.push_back({kind, v, 0});
        }
      }
    }
    fRound.push_back({kFader, mix.fader, 0});
    fRound.push_back({kOutput, mix.output, 0});
  }
  // The input values and settings go in the stream's order.
  fRound.push_back({kSelect, 0, 0});
  for (uint32_t i = 0; i < fModel.reportedInputs; ++i) fRound.push_back({kInputValue, s.settings[i], 0});
  fRound.push_back({kSelect, 0, 0});
  for (uint32_t i = 0; i < fModel.reportedInputs; ++i) {
    const uint8_t o = s.options[i];
    fRound.push_back({kInputOptions, static_cast<uint8_t>((o & 7) | (i < 4 ? (o & 8) : 0)), 0});
  }
  fRound.push_back({kEnable, static_cast<uint8_t>(s.enabled ? 1 : 0), 0});
  for (uint32_t u = 0; u < kInputs && present > 0; ++u) {
    if (LorvakChannel(u) < 0) continue;
    fRound.push_back({kMeter, 0, static_cast<uint8_t>(u)});
    --present;
  }
}

void DspMixer::BuildRound(uint32_t present) {
  fRound.clear();
  fRoundAt = 0;
  if (fModel.lorvak) return BuildLorvakRound(present);
  const State& s = fState;
  for (uint32_t m = 0; m < kMixes; ++m) {
    const Mix& mix = s.mixes[m];
    const uint8_t select = static_cast<uint8_t>(m << 5);
    fRound.push_back({kSelect, select, 0});
    const uint32_t n = fModel.reportedInputs;
    for (uint32_t i = 0; i < n; ++i) fRound.push_back({kLevel, mix.entries[i].level, 0});
    fRound.push_back({kSelect, select, 0});
    for (uint32_t i = 0; i < n; ++i) fRound.push_back({kPan, mix.entries[i].pan, 0});
    fRound.push_back({kSelect, select, 0});
    for (uint32_t i = 0; i < n; ++i) fRound.push_back({kFlags, mix.entries[i].flags, 0});
    fRound.push_back({kFader, mix.fader, 0});
    fRound.push_back({kOutput, mix.output, 0});
  }
  if (fModel.productId == 13) {
    // The Vindle's input values: the flag in bit 5, the value in bits 0-4.
    fRound.push_back({kSelect, 0, 0});
    for (uint32_t i = 0; i < fModel.reportedInputs; ++i) {
      const uint8_t v = s.settings[i];
      fRound.push_back({kInputValue, static_cast<uint8_t>((v & 0x20) | (v & 0x1F)), 0});
    }
  }
  fRound.push_back({kEnable, static_cast<uint8_t>(s.enabled ? 1 : 0), 0});
  fRound.push_back({kLowFlags, s.lowFlags, 0});
  fRound.push_back({kHighFlags, s.highFlags, 0});
  // Meter values are taken as each packet goes out.
  for (uint32_t c = 0; c < present; ++c) fRound.push_back({kMeter, 0, static_cast<uint8_t>(c)});
  for (uint32_t side = 0; side < 2; ++side)
    fRound.push_back({kMeter, 0, static_cast<uint8_t>(0x80 | ((fMeterSource << 1 | side) & 0x1F))});
}

int32_t DspMixer::LorvakPair(uint32_t code) {
  switch (code & 0xF) {
    case 1:  // phones
      return 0;
    case 6:  // analog
      return 2;
    case 2:  // main outs
      return 4;
    case 7:  // S/PDIF
      return 6;
    default:
      return -1;
  }
}

int32_t DspMixer::PairChannel(uint32_t code, uint32_t rateClass) {
  code &= 0x1F;
  // At the quadrupled rate the stream starts with the first analog pair.
  const uint32_t first = rateClass == 4 ? 2 : 1;
  return code < first ? -1 : static_cast<int32_t>(2 * (code - first));
}

void DspMixer::MixFrame(const int32_t* inputs, uint32_t count, uint32_t rateCode, float mix[kMixes][2]) const {
  const uint32_t present = fModel.lorvak ? fModel.reportedInputs : PresentInputsLocked(rateCode);
  for (uint32_t m = 0; m < kMixes; ++m) {
    mix[m][0] = mix[m][1] = 0;
    if (!fState.enabled) continue;
    const Mix& x = fState.mixes[m];
    bool solo = false;
    for (uint32_t i = 0; i < present; ++i) solo = solo || (x.entries[i].flags & 2);
    float l = 0, r = 0;
    for (uint32_t i = 0; i < present; ++i) {
      const Entry& e = x.entries[i];
      const int32_t channel = InputChannel(i, rateCode);
      if (channel < 0 || static_cast<uint32_t>(channel) >= count) continue;
      if (e.level == 0 || (e.flags & 1) || (solo && !(e.flags & 2))) continue;
      const float v = inputs[channel] / kFullScale * (e.level / 128.0f);
      const float angle = e.pan / 128.0f * 1.57079633f;
      l += v * std::cos(angle);
      r += v * std::sin(angle);
    }
    const float fader = x.fader / 128.0f;
    mix[m][0] = l * fader;
    mix[m][1] = r * fader;
  }
}

// Under the unit's lock (the stream's hooks).
void DspMixer::OnTalked(const int32_t* inputs, uint32_t count, uint8_t* payload, uint32_t bytes) {
  const uint32_t rateCode = fUnit.RateCode();
  std::lock_guard<std::mutex> lock(fLock);
  const uint32_t present = PresentInputsLocked(rateCode);
  const bool quad = ClassOf(rateCode) == 4;
  for (uint32_t i = 0; i < kInputs; ++i) {
    const int32_t channel = InputChannel(i, rateCode);
    if (channel >= 0 && static_cast<uint32_t>(channel) < count)
      fPeaks[i] = std::max(fPeaks[i], std::fabs(inputs[channel] / kFullScale));
  }
  // Mix 1 returns on stream channels 0 and 1 (not at the quadrupled rate).
  float mix[kMixes][2];
  MixFrame(inputs, count, rateCode, mix);
  for (uint32_t side = 0; side < 2 && !quad; ++side) {
    const uint32_t at = kSampleOffset + 3 * side;
    if (at + 3 > bytes) break;
    const uint32_t v = static_cast<uint32_t>(ToSample(mix[0][side]));
    payload[at] = static_cast<uint8_t>(v >> 16);
    payload[at + 1] = static_cast<uint8_t>(v >> 8);
    payload[at + 2] = static_cast<uint8_t>(v);
  }
  if (bytes < 4) return;
  if (fRoundAt >= fRound.size()) BuildRound(present);
  const Packet p = fRound[fRoundAt++];
  uint8_t value = p.value;
  if (p.kind == kMeter) {
    if (p.channel & 0x80) {
      // A sync input's side: full scale with the present bit.
      value = fMeterSource != 0 && fSyncPresent.count(fMeterSource) ? 0x80 : 0;
    } else {
      const uint32_t c = p.channel & 0x1F;
      value = static_cast<uint8_t>(std::min<long>(std::lround(fPeaks[c] * 128.0f), 128));
      fPeaks[c] = 0;
    }
  }
  payload[0] = static_cast<uint8_t>((payload[0] & 7) | p.kind << 3);
  payload[1] = value;
  // The Lorvak family names a meter's input in p2; the others leave p2 to
  // the MIDI byte the frame carries there.
  if (fModel.lorvak) payload[2] = p.channel;
  payload[3] = fModel.lorvak ? 0 : p.channel;
}

void DspMixer::OnHeard(const int32_t* inputs, uint32_t count, int32_t* outputs, uint32_t outputCount) {
  const uint32_t rateCode = fUnit.RateCode();
  std::lock_guard<std::mutex> lock(fLock);
  const uint32_t c = ClassOf(rateCode);
  float mix[kMixes][2];
  MixFrame(inputs, count, rateCode, mix);
  for (uint32_t m = 0; m < kMixes; ++m) {
    const int32_t first = fModel.lorvak ? LorvakPair(fState.mixes[m].output) : PairChannel(fState.mixes[m].output, c);
    if (first < 0) continue;
    for (uint32_t side = 0; side < 2; ++side) {
      const uint32_t ch = static_cast<uint32_t>(first) + side;
      if (ch >= outputCount || mix[m][side] == 0) continue;
      outputs[ch] = ToSample(outputs[ch] / kFullScale + mix[m][side]);
    }
  }
  // The phones play the pair their code names (code 1: their own; none
  // stream at the quadrupled rate).
  const int32_t phones = fModel.lorvak ? LorvakPair(fAssignment & 0xF) : c == 4 ? -1 : PairChannel(fAssignment & 0xF, c);
  if (phones > 0 && static_cast<uint32_t>(phones) + 1 < outputCount && outputCount >= 2) {
    outputs[0] = outputs[phones];
    outputs[1] = outputs[phones + 1];
  }
}

}  // namespace hardware
