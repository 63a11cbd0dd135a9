#include "drivers/pcicard/CardMixer.h"

#include <cstring>

#include "drivers/pcicard/MixerProgram.h"
#include "drivers/pcicard/SLStatus.h"
#include "platform/wdm/wdm.h"

namespace sl {

namespace {

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

CardMixer::CardMixer(CardMixerHost* host, uint8_t* cells, uint32_t stride)
    : fHost(host), fCells(cells), fStride(stride) {
  std::memset(fCellVoice, kNone, sizeof fCellVoice);
  std::memset(fMonitorVoice, kNone, sizeof fMonitorVoice);
  for (auto& m : fMonitorCurrent) m = -1;
  std::memset(fTrimSent, 64, sizeof fTrimSent);
  fModel.Reset(OutputGroup::kNotGenerated);
  RecomputeDimGains();
}

void CardMixer::ResetTalkback() {
  fTalkback = Dim{};
  fListenback = Dim{};
  fTalkbackLink = 0;
  RecomputeDimGains();
}

void CardMixer::RecomputeDimGains() {
  for (uint32_t p = 0; p < kPairs; ++p) {
    uint32_t gain = 128;
    const bool listen = fListenback.engaged && fListenback.outputs[p];
    if (fTalkback.engaged && fTalkback.outputs[p]) {
      gain = fTalkback.level;
      if (listen && fListenback.level < gain) gain = fListenback.level;
    } else if (listen) {
      gain = fListenback.level;
    }
    __atomic_store_n(&fDimGains[p], 2 * gain, __ATOMIC_RELAXED);
  }
  __atomic_store_n(&fDimEngaged, fTalkback.engaged || fListenback.engaged, __ATOMIC_RELEASE);
}

void CardMixer::DefaultCells(uint8_t* cells) {
  for (uint32_t p = 0; p < kPairs; ++p) {
    uint8_t* pair = cells + p * kPairBytes;
    Put16(pair, 0x8000);
    pair[2] = 1;
    for (uint32_t i = 0; i < kInputs; ++i) {
      uint8_t* cell = pair + 3 + 5 * i;
      Put16(cell, 0x8000);
      cell[2] = 64;
      cell[3] = 0;
      cell[4] = 1;
    }
  }
}

void CardMixer::GainPair(uint32_t level, uint32_t fader, uint32_t pan, uint32_t* left, uint32_t* right) {
  const uint64_t lf = static_cast<uint64_t>(level) * fader;
  const uint64_t g = (lf * lf) >> 45;
  const uint64_t p = pan;
  *left = static_cast<uint32_t>((((0x4000 - p * p) * g) & ~uint64_t{0x3FFF}) << 2);
  *right = static_cast<uint32_t>((((256 * p - p * p) * g) & ~uint64_t{0x3FFF}) << 2);
}

// --- Cells

uint16_t CardMixer::PairFader(uint32_t pair) const { return Get16(Pair(pair)); }
uint8_t CardMixer::PairMute(uint32_t pair) const { return Pair(pair)[2]; }
void CardMixer::SetPairFader(uint32_t pair, uint16_t level) { Put16(Pair(pair), level); }
void CardMixer::SetPairMute(uint32_t pair, bool on) { Pair(pair)[2] = on ? 1 : 0; }
uint16_t CardMixer::CellLevel(uint32_t pair, uint32_t input) const { return Get16(Cell(pair, input)); }
uint8_t CardMixer::CellPan(uint32_t pair, uint32_t input) const { return Cell(pair, input)[2]; }
uint8_t CardMixer::CellSolo(uint32_t pair, uint32_t input) const { return Cell(pair, input)[3]; }
uint8_t CardMixer::CellMute(uint32_t pair, uint32_t input) const { return Cell(pair, input)[4]; }
void CardMixer::SetCellLevel(uint32_t pair, uint32_t input, uint16_t level) { Put16(Cell(pair, input), level); }
void CardMixer::SetCellPan(uint32_t pair, uint32_t input, uint8_t pan) { Cell(pair, input)[2] = pan; }
void CardMixer::SetCellSolo(uint32_t pair, uint32_t input, bool on) { Cell(pair, input)[3] = on ? 1 : 0; }
void CardMixer::SetCellMute(uint32_t pair, uint32_t input, bool on) { Cell(pair, input)[4] = on ? 1 : 0; }

bool CardMixer::IsSoloActive(uint32_t pair) {
  if (pair >= kPairs) return false;
  for (uint32_t j = 0; j < kInputs; ++j)
    if (fHost->IsInputActive(j) && CellSolo(pair, j)) return true;
  return false;
}

bool CardMixer::IsMixCellWithinCapacity(uint32_t pair, uint32_t input) const {
  return pair < fLastPair || (pair == fLastPair && input <= fLastInput);
}

// --- Voices

uint32_t CardMixer::PopFreeVoice() {
  if (!fFreeCount) return kNone;
  const uint32_t v = fFree[fFreeHead];
  fFreeHead = (fFreeHead + 1) % MixerModel::kVoices;
  --fFreeCount;
  return v;
}

void CardMixer::InitVoicePool(uint32_t count) {
  if (count == fPoolSize) return;
  std::memset(fCellWanted, 0, sizeof fCellWanted);
  fPoolSize = count;
  fFreeHead = 0;
  fFreeCount = 0;
  for (uint32_t v = 0; v < count; ++v) fFree[fFreeCount++] = static_cast<uint8_t>(v);
  fHost->PostMixerEvent(8);
}

void CardMixer::SetHardwareRateMultiple(uint32_t multiple) {
  InitVoicePool(multiple <= 1 ? MixerModel::kVoices : multiple == 2 ? fStride : fStride / 2);
}

void CardMixer::SetVoiceInput(uint32_t voice, uint32_t channel) {
  const uint32_t index = voice ^ 3;
  const uint8_t byte = static_cast<uint8_t>(channel + channel / 24);
  if (index >= MixerModel::kVoices || fVoiceMap[index] == byte) return;
  fVoiceMap[index] = byte;
  const int32_t word = static_cast<int32_t>(index / 4);
  if (fMapLow < 0 || word < fMapLow) fMapLow = word;
  if (word > fMapHigh) fMapHigh = word;
}

void CardMixer::WriteVoiceMap() {
  if (fMapLow < 0) return;
  const uint32_t base = fHost->ReadControl(kVoiceMapWord);
  for (int32_t w = fMapLow; w <= fMapHigh; ++w) {
    const uint8_t* b = fVoiceMap + 4 * w;
    const uint32_t value = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    fHost->WriteDsp(base + 4 * static_cast<uint32_t>(w), value);
  }
  fMapLow = fMapHigh = -1;
}

void CardMixer::WriteGainPair(uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan) {
  uint32_t left, right;
  GainPair(level, fader, pan, &left, &right);
  const uint32_t table = fHost->ReadControl(kGainTableWord);
  fHost->WriteDsp(table + 8 * voice, left);
  fHost->WriteDsp(table + 8 * voice + 4, right);
}

bool CardMixer::RampGainPair(uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan) {
  uint32_t left, right;
  GainPair(level, fader, pan, &left, &right);
  const uint32_t table = fHost->ReadControl(kGainTableWord);
  const uint32_t ramps = fHost->ReadControl(kRampTableWord);
  const uint32_t m = fHost->ReadDsp(table + 8 * voice);
  const uint32_t t = fHost->ReadDsp(table + 8 * voice + 4);
  if (m == left && t == right) {
    fHost->WriteDsp(ramps + 4 * voice, 0);
    return false;
  }
  const int32_t a = (static_cast<int32_t>(left >> 10) - static_cast<int32_t>(m / 1024)) / static_cast<int32_t>(kRampSteps);
  const int32_t b = (static_cast<int32_t>(right >> 10) - static_cast<int32_t>(t / 1024)) / static_cast<int32_t>(kRampSteps);
  fHost->WriteDsp(ramps + 4 * voice, (static_cast<uint32_t>(a) << 16) | (static_cast<uint32_t>(b) & 0xFFFF));
  const uint32_t startLeft = left - static_cast<uint32_t>(a) * 0x3C000u;
  const uint32_t startRight = right - static_cast<uint32_t>(b) * 0x3C000u;
  if (startLeft != m) fHost->WriteDsp(table + 8 * voice, startLeft);
  if (startRight != t) fHost->WriteDsp(table + 8 * voice + 4, startRight);
  return true;
}

void CardMixer::StartRamp() { fHost->WriteControl(kRampStartWord, kRampSteps); }

uint32_t CardMixer::AssignVoice(uint32_t input, uint32_t group, uint32_t level, uint32_t fader, uint32_t pan,
                                bool monitor) {
  const uint32_t v = PopFreeVoice();
  if (v == kNone) return kNone;
  SetVoiceInput(v, input);
  WriteGainPair(v, level, fader, pan);
  fModel.AddVoice(v, group, monitor);
  if (fHost->InputPairRole(input) == 1) {
    // The pair's second half runs 12 channels up, in the pair six groups on.
    const uint32_t partner = v + fStride / 2;
    if (partner < MixerModel::kVoices && input + 12 < kInputs && group + 6 < kPairs) {
      SetVoiceInput(partner, input + 12);
      WriteGainPair(partner, level, fader, pan);
      fModel.AddVoice(partner, group + 6, monitor);
    }
  }
  return v;
}

void CardMixer::ReleaseVoice(uint32_t input, uint32_t voice) {
  fModel.MarkLeaving(voice);
  if (fHost->InputPairRole(input) == 1 && voice + fStride / 2 < MixerModel::kVoices)
    fModel.MarkLeaving(voice + fStride / 2);
  // A voice from before the pool was resized is not handed out again.
  if (voice >= fPoolSize) return;
  for (uint32_t i = 0; i < fFreeCount; ++i)
    if (fFree[(fFreeHead + i) % MixerModel::kVoices] == voice) return;
  fFree[(fFreeHead + fFreeCount) % MixerModel::kVoices] = static_cast<uint8_t>(voice);
  ++fFreeCount;
}

// --- The program

void CardMixer::GroupFlags(uint32_t g, int32_t* mode, uint8_t* listed) const {
  // A second-half pair of double-rate DMA mode carries the odd samples of
  // the pair six groups down: it runs as that one does.
  if (g >= 6 && fHost->OutputPairRole(2 * g) == 2) g -= 6;
  const bool first = fHost->IsOutputActive(2 * g);
  const bool second = fHost->IsOutputActive(2 * g + 1);
  *mode = first && second ? OutputGroup::kNormal : first ? OutputGroup::kMeteredBus : OutputGroup::kNotGenerated;
  *listed = fHost->IsOutputListed(2 * g) ? 1 : 0;
}

void CardMixer::PrepareGroups() {
  for (uint32_t g = 0; g < kPairs; ++g) GroupFlags(g, &fModel.fGroups[g].mode, &fModel.fGroups[g].listed);
  fModel.SetMeteredGroup(fMeteredGroup);
}

void CardMixer::RefreshOutputGroups() {
  bool changed = false;
  for (uint32_t g = 0; g < kPairs && !changed; ++g) {
    int32_t mode;
    uint8_t listed;
    GroupFlags(g, &mode, &listed);
    changed = mode != fModel.fGroups[g].mode || listed != fModel.fGroups[g].listed;
  }
  if (changed && UploadProgram()) fModel.Commit();
}

void CardMixer::SetMeteredGroup(int32_t group) {
  fMeteredGroup = group;
  UploadProgram();
}

bool CardMixer::UploadProgram() {
  uint32_t* buffer = fHost->ProgramBuffer();
  fProgramFailed = true;
  if (!buffer) return false;
  PrepareGroups();
  const uint32_t words = BuildAndSchedule(fModel, buffer);
  if (!words) return false;
  const uint32_t slot = fSlot ^ 1;
  const uint32_t address = fHost->ReadControl(slot == 0 ? kProgramSlot0Word : kProgramSlot1Word);
  fHost->WriteControl(kCopySourceWord, fHost->ProgramBusAddress());
  fHost->WriteControl(kCopyDestinationWord, address);
  fHost->WriteControl(kCopyLengthWord, 4 * words);
  fHost->WriteControl(kCopyRequestWord, 1);
  bool taken = false;
  for (int i = 0; i < 10000; ++i) {
    if (fHost->ReadControl(kCopyLengthWord) == 0) {
      taken = true;
      break;
    }
    KeStallExecutionProcessor(20);
  }
  fHost->WriteControl(kCopyRequestWord, 0);
  if (!taken) {
    DbgPrintEx(0, 0, "DSP did not take the mixer program\n");
    return false;
  }
  fProgramFailed = false;
  // Only a program the DSP holds takes the slot over: the next one is
  // copied into the other, never into the one that runs.
  fSlot = slot;
  WaitSwitch();
  const uint32_t multiple = fHost->MixerRateMultiple() ? fHost->MixerRateMultiple() : 1;
  const uint32_t d = 0x10000 / (480 * multiple);
  fHost->WriteControl(kSwitchHandshakeWord, 0);
  fHost->WriteControl(kRunSlotWord, address);
  fHost->WriteControl(kCrossfadeWord, (d << 16) | ((0u - d) & 0xFFFF));
  fHost->WriteControl(kSwitchWord, 1);
  return true;
}

bool CardMixer::WaitSwitch() {
  return WaitTicksFor(3, [&] { return fHost->ReadControl(kSwitchHandshakeWord) != 0; });
}

// --- Scheduling

bool CardMixer::CellOn(uint32_t pair, uint32_t input, bool silent, bool solo) {
  bool on = fHost->IsInputActive(input) && !silent && !CellMute(pair, input) && (!solo || CellSolo(pair, input));
  if (fTalkback.engaged && input == fTalkback.input && !silent && fTalkback.outputs[pair] && fHost->IsInputActive(input))
    on = true;
  if (fListenback.engaged && input == fListenback.input && !silent && fListenback.outputs[pair]) on = true;
  return on;
}

void CardMixer::ScheduleMixer() {
  fScheduleDirty = false;
  fLastPair = kPairs - 1;
  fLastInput = kInputs - 1;
  const bool allowed = fHost->HostMonitoring() && !fStopping;
  uint32_t monitors = 0, work = 0;
  bool changed = false;
  int32_t target[kInputs];
  for (uint32_t k = 0; k < kInputs; ++k) {
    const int32_t out = fHost->MonitorOutput(k);
    target[k] = out;
    const bool wanted = allowed && fHost->IsInputActive(k) && fHost->MonitorOn(k) && out >= 0 &&
                        out < static_cast<int32_t>(kInputs) && fHost->IsOutputActive(static_cast<uint32_t>(out));
    const bool present = fMonitorVoice[k] != kNone;
    const bool moved = wanted && present && out != fMonitorCurrent[k];
    fMonitorWanted[k] = wanted;
    fMonitorMoved[k] = moved;
    if (wanted) ++monitors;
    const bool differs = wanted != present || moved;
    if (differs) changed = true;
    work += moved ? 2 : (wanted || differs) ? 1 : 0;
  }
  uint32_t live = monitors;
  for (uint32_t p = 0; p < kPairs; ++p) {
    const bool silent = PairMute(p) || !fHost->IsOutputActive(2 * p) || fStopping;
    const bool solo = !silent && IsSoloActive(p);
    uint32_t count = 0;
    for (uint32_t j = 0; j < kInputs; ++j) {
      bool wanted = false;
      if (CellOn(p, j, silent, solo)) {
        ++live;
        ++count;
        if (live == fPoolSize) {
          fLastPair = p;
          fLastInput = j;
        }
        wanted = live <= fPoolSize;
      }
      const bool present = fCellVoice[p][j] != kNone;
      fCellWanted[p][j] = wanted;
      if (wanted != present) changed = true;
      work += (wanted || wanted != present) ? 1 : 0;
    }
    fLiveInputs[p] = static_cast<uint8_t>(count);
  }

  if (changed) {
    for (uint32_t k = 0; k < kInputs; ++k)
      if (fMonitorVoice[k] != kNone && (fMonitorMoved[k] || !fMonitorWanted[k])) {
        ReleaseVoice(k, fMonitorVoice[k]);
        fMonitorVoice[k] = kNone;
        fMonitorCurrent[k] = -1;
      }
    for (uint32_t p = 0; p < kPairs; ++p)
      for (uint32_t j = 0; j < kInputs; ++j)
        if (fCellVoice[p][j] != kNone && !fCellWanted[p][j]) {
          ReleaseVoice(j, fCellVoice[p][j]);
          fCellVoice[p][j] = kNone;
        }
    if (fPoolSize < work) {
      // The freed voices are reused below: the DSP must first run without
      // them.
      if (UploadProgram()) {
        fModel.Commit();
        WaitSwitch();
      }
    }
    for (uint32_t k = 0; k < kInputs; ++k)
      if (fMonitorWanted[k] && fMonitorVoice[k] == kNone) {
        const uint32_t out = static_cast<uint32_t>(target[k]);
        fMonitorVoice[k] = static_cast<uint8_t>(
            AssignVoice(k, out / 2, 0x8000, static_cast<uint32_t>(fHost->MonitorGain(k)) << 8, fHost->MonitorPan(k), true));
        if (fMonitorVoice[k] != kNone) fMonitorCurrent[k] = target[k];
      }
    for (uint32_t p = 0; p < kPairs; ++p)
      for (uint32_t j = 0; j < kInputs; ++j)
        if (fCellWanted[p][j] && fCellVoice[p][j] == kNone)
          fCellVoice[p][j] =
              static_cast<uint8_t>(AssignVoice(j, p, PairFader(p), CellLevel(p, j), CellPan(p, j), false));
    WriteVoiceMap();
    if (UploadProgram()) fModel.Commit();
  }
  fGainsApplied = true;
  const uint32_t cells = live - monitors;
  if (cells != fLiveCells || monitors != fLiveMonitors) {
    fLiveCells = cells;
    fLiveMonitors = monitors;
    fHost->PostMixerEvent(8);
  }
}

uint32_t CardMixer::DimLevel(uint32_t pair, uint32_t input, bool monitor) const {
  if (fTalkback.engaged && fTalkback.outputs[pair] && (monitor || input != fTalkback.input)) return fTalkback.level;
  if (fListenback.engaged && fListenback.outputs[pair] && (monitor || input != fListenback.input))
    return fListenback.level;
  return 128;
}

void CardMixer::RampVoice(uint32_t input, uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan, bool* changed) {
  if (RampGainPair(voice, level, fader, pan)) *changed = true;
  if (fHost->InputPairRole(input) == 1 && voice + fStride / 2 < MixerModel::kVoices)
    if (RampGainPair(voice + fStride / 2, level, fader, pan)) *changed = true;
}

void CardMixer::RebuildMixerGains() {
  fGainsDirty = false;
  WaitTicksFor(3, [&] { return fHost->ReadControl(kRampStartWord) == 0; });
  bool changed = false;
  for (uint32_t k = 0; k < kInputs; ++k) {
    if (fMonitorVoice[k] == kNone || fMonitorCurrent[k] < 0) continue;
    const uint32_t pair = static_cast<uint32_t>(fMonitorCurrent[k]) / 2;
    const uint32_t a = (static_cast<uint32_t>(fHost->MonitorGain(k)) * DimLevel(pair, k, true)) >> 7;
    RampVoice(k, fMonitorVoice[k], 0x8000, a << 8, fHost->MonitorPan(k), &changed);
  }
  for (uint32_t p = 0; p < kPairs; ++p) {
    const uint32_t fader = fStopping ? 0 : PairFader(p);
    for (uint32_t j = 0; j < kInputs; ++j) {
      if (fCellVoice[p][j] == kNone) continue;
      const uint32_t o = (static_cast<uint32_t>(CellLevel(p, j)) * DimLevel(p, j, false)) >> 7;
      RampVoice(j, fCellVoice[p][j], fader, o, CellPan(p, j), &changed);
    }
  }
  if (changed) StartRamp();
  fGainsApplied = true;
}

void CardMixer::ApplyMixCell(bool gains, bool schedule) {
  if (gains) fGainsDirty = true;
  if (schedule) fScheduleDirty = true;
}

void CardMixer::CommitMixer() {
  if (fGainsDirty) RebuildMixerGains();
  if (fScheduleDirty) ScheduleMixer();
  ApplyInputTrims();
}

void CardMixer::ApplyRateMultiple() {
  fStopping = true;
  ScheduleMixer();
  WaitSwitch();
  fStopping = false;
}

void CardMixer::RestoreHardware() {
  fSlot = 0;
  std::memset(fTrimSent, 64, sizeof fTrimSent);
  fMapLow = 0;
  fMapHigh = (MixerModel::kVoices - 1) / 4;
  auto rewrite = [&](uint32_t input, uint32_t voice, uint32_t level, uint32_t fader, uint32_t pan) {
    WriteGainPair(voice, level, fader, pan);
    if (fHost->InputPairRole(input) == 1 && voice + fStride / 2 < MixerModel::kVoices)
      WriteGainPair(voice + fStride / 2, level, fader, pan);
  };
  for (uint32_t k = 0; k < kInputs; ++k)
    if (fMonitorVoice[k] != kNone)
      rewrite(k, fMonitorVoice[k], 0x8000, static_cast<uint32_t>(fHost->MonitorGain(k)) << 8, fHost->MonitorPan(k));
  for (uint32_t p = 0; p < kPairs; ++p)
    for (uint32_t j = 0; j < kInputs; ++j)
      if (fCellVoice[p][j] != kNone)
        rewrite(j, fCellVoice[p][j], fStopping ? 0 : PairFader(p), CellLevel(p, j), CellPan(p, j));
  WriteVoiceMap();
  ApplyInputTrims();
  ScheduleMixer();
  if (UploadProgram()) fModel.Commit();
}

void CardMixer::ApplyInputTrims() {
  uint8_t trim[kInputs], input[kInputs];
  for (uint32_t k = 0; k < kInputs; ++k) {
    trim[k] = fHost->Trim(k);
    input[k] = fHost->InputSwitch(k) ? 1 : 0;
  }
  for (uint32_t k = 0; k + 12 < kInputs; ++k)
    if (fHost->InputPairRole(k) == 1) {
      trim[k + 12] = trim[k];
      input[k + 12] = input[k];
    }
  uint8_t bytes[100];
  std::memset(bytes, 64, sizeof bytes);
  for (uint32_t k = 0; k < kInputs; ++k) {
    bytes[k + k / 24] = input[k] ? 0 : trim[k];
    fHost->SetMeterScale(k, bytes[k + k / 24]);
  }
  if (std::memcmp(bytes, fTrimSent, sizeof bytes) == 0) return;
  WaitTicksFor(3, [&] { return fHost->ReadControl(kTrimUpdateWord) == 0; });
  const uint32_t table = fHost->ReadControl(kTrimTableWord);
  for (uint32_t w = 0; w < 50; ++w) {
    const uint16_t d0 = static_cast<uint16_t>(bytes[2 * w] - fTrimSent[2 * w]);
    const uint16_t d1 = static_cast<uint16_t>(bytes[2 * w + 1] - fTrimSent[2 * w + 1]);
    // Difference i goes to halfword i XOR 1.
    fHost->WriteDsp(table + 4 * w, (static_cast<uint32_t>(d0) << 16) | d1);
  }
  fHost->WriteControl(kTrimUpdateWord, 256);
  std::memcpy(fTrimSent, bytes, sizeof bytes);
}

}  // namespace sl
