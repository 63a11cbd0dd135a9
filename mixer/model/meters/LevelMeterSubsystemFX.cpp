#include "mixer/model/meters/LevelMeterSubsystemFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mixer/model/device/Device.h"
#include "mixer/model/meters/StereoMixGains.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"

namespace {

constexpr uint8_t kMarkerByte = 0xFF;
constexpr int32_t kMarkerLength = 8;
constexpr uint32_t kMixes = 8;
constexpr uint32_t kMaxChannels = 32;
constexpr float kNoiseFloor = 0.0001f;
// FILETIME of 2001-01-01 00:00 UTC, the origin of the last data time.
constexpr int64_t kFileTime2001 = 126227808000000000LL;

// First float of each section of the level block.
struct Sections {
  uint32_t clip, inPre, mix, inPost, out, inPreRms, mixRms, inPostRms, outRms;
  uint32_t inCompIn, outCompIn, inCompGain, outCompGain, inLevGain, outLevGain;

  explicit Sections(const MeterLayout& l) {
    const uint32_t n = l.fClipCount, i = l.fInputs, m = l.fMixChannels, o = l.fOutputs;
    clip = 0;
    inPre = n;
    mix = n + i;
    inPost = n + i + m;
    out = n + 2 * i + m;
    inPreRms = n + 2 * i + m + o;
    mixRms = n + 3 * i + m + o;
    inPostRms = n + 3 * i + 2 * m + o;
    outRms = n + 4 * i + 2 * m + o;
    inCompIn = n + 4 * i + 2 * m + 2 * o;
    outCompIn = n + 5 * i + 2 * m + 2 * o;
    inCompGain = n + 5 * i + 2 * m + 3 * o;
    outCompGain = n + 6 * i + 2 * m + 3 * o;
    inLevGain = n + 6 * i + 2 * m + 3 * o + o / 2;
    outLevGain = n + 7 * i + 2 * m + 3 * o + o / 2;
  }
};

bool IsOn(Value* value) { return value && value->GetValue() != 0; }
bool IsExactlyOne(Value* value) { return value && value->GetValue() == 1.0f; }

}  // namespace

LevelMeterSubsystemFX::LevelMeterSubsystemFX(CoreDeviceClient* client, Device* device,
                                             const MeterLayout* layout)
    : fClient(client), fDevice(device), fLayout(layout) {
  ResetData();
}

LevelMeterSubsystemFX::~LevelMeterSubsystemFX() = default;

void LevelMeterSubsystemFX::ResetData() {
  std::memset(fCollection, 0, sizeof fCollection);
  std::memset(fBlock, 0, sizeof fBlock);
  std::memset(fHolds, 0, sizeof fHolds);
  std::memset(fMixInputHolds, 0, sizeof fMixInputHolds);
  const uint32_t floats = fLayout ? std::min(fLayout->BlockFloats(), kBlockFloats) : 0;
  fBlockSize = int32_t(4 * floats);
  fBytesRemaining = fRateFactor * fBlockSize;
}

void LevelMeterSubsystemFX::SetRateClass(int rateClass) {
  fRateFactor = rateClass == 2 ? 2 : rateClass == 4 ? 4 : 1;
  ResetData();
}

double LevelMeterSubsystemFX::NowSeconds() {
  return double(platform::Clock::WallTime() - kFileTime2001) / double(platform::kTicksPerSecond);
}

void LevelMeterSubsystemFX::PrepareRead() {
  if (fBytesRemaining <= int32_t(kMaxRead)) {
    fRequest.fWanted = uint32_t(std::max(fBytesRemaining, 0));
    // The filler follows the frame: only a read that ends the frame being
    // collected may drop it. While the marker is still sought the read also
    // holds the marker, and a drop would cut into the frame.
    fRequest.fDrop = fState == 2 ? uint32_t(fRateFactor) * fLayout->fSkipCount : 0;
  } else {
    fRequest.fWanted = kMaxRead;
    fRequest.fDrop = 0;
  }
  fReply.fCount = 0;
}

void LevelMeterSubsystemFX::Poll() {
  if (!fClient || !fDevice || !fLayout) return;
  const MeterLayout& l = *fLayout;
  if (16 * (l.fClipCount + 7 * l.fMaxInputs + 4 * l.fMaxOutputs + 2 * l.fMaxMixChannels + 2) >
      kCollectionSize)
    return;
  // A frame that would not fit the collection buffer is never collected.
  if (fBlockSize <= 0 || fRateFactor * fBlockSize > int32_t(kCollectionSize)) return;

  bool received = false;
  PrepareRead();
  fClient->ReadMeterBytes(fRequest, fReply);
  while (fReply.fCount > 0) {
    received = true;
    // A reply never counts more than was asked for.
    const uint32_t count = std::min({fReply.fCount, fRequest.fWanted, kMaxRead});
    if (count == 0) break;
    if (fState == 0 || fState == 1)
      ScanForMarker(fReply.fBytes, count);
    else
      Collect(fReply.fBytes, count);
    PrepareRead();
    fClient->ReadMeterBytes(fRequest, fReply);
  }
  if (received)
    fLastDataTime = NowSeconds();
  else if (NowSeconds() - fLastDataTime > kSilenceSeconds)
    ClearMeters();
}

void LevelMeterSubsystemFX::ScanForMarker(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (fState == 0 || fPhase == 0) {
      if (bytes[i] == kMarkerByte) {
        if (fState == 0) fPhase = 0;
        ++fMarkerCount;
        fState = 1;
      } else {
        fState = 0;
        fMarkerCount = 0;
        fWritePosition = 0;
      }
    }
    fPhase = (fPhase + 1) % fRateFactor;
    if (fMarkerCount >= kMarkerLength && fPhase == 0) {
      fState = 2;
      fMarkerCount = 0;
      const int32_t frameBytes = fRateFactor * fBlockSize;
      const int32_t rest = std::min(int32_t(count - i - 1), frameBytes);
      std::memcpy(fCollection, bytes + i + 1, size_t(rest));
      fWritePosition = rest;
      fBytesRemaining = frameBytes - rest;
      // A short frame may arrive whole with its marker.
      if (fBytesRemaining == 0) CompleteFrame();
      return;
    }
  }
}

void LevelMeterSubsystemFX::Collect(const uint8_t* bytes, uint32_t count) {
  const uint32_t room = kCollectionSize - uint32_t(fWritePosition);
  const uint32_t n = std::min(count, room);
  std::memcpy(fCollection + fWritePosition, bytes, n);
  fWritePosition += int32_t(n);
  if (fBytesRemaining > int32_t(count)) {
    fBytesRemaining -= int32_t(count);
    return;
  }
  CompleteFrame();
}

void LevelMeterSubsystemFX::CompleteFrame() {
  fState = 1;
  fWritePosition = 0;
  fPhase = 0;
  fBytesRemaining = fRateFactor * fBlockSize;
  // Byte j of the block is collected byte j x rate factor; floats low byte first.
  for (int32_t f = 0; f < fBlockSize / 4; ++f) {
    uint32_t word = 0;
    for (int32_t b = 0; b < 4; ++b)
      word |= uint32_t(fCollection[(4 * f + b) * fRateFactor]) << (8 * b);
    std::memcpy(&fBlock[f], &word, sizeof word);
  }
  Update();
}

float LevelMeterSubsystemFX::Level(uint32_t index) const {
  return index < kBlockFloats ? fBlock[index] : 0.0f;
}

float LevelMeterSubsystemFX::PeakHold(float level, float& hold) {
  const float shown = hold > level ? hold : level;
  hold = float(double(shown * 0.96f) - 0.005);
  return shown;
}

float LevelMeterSubsystemFX::PeakHold(uint32_t index) {
  if (index >= kBlockFloats) return 0;
  return PeakHold(fBlock[index], fHolds[index]);
}

float LevelMeterSubsystemFX::Rms(float meanSquare) {
  return std::sqrt(std::clamp(meanSquare, 0.0f, 16.0f));
}

uint32_t LevelMeterSubsystemFX::InputSlot(uint32_t channel) const {
  const int8_t pair = channel / 2 < 32 ? fLayout->fInputPairMap[channel / 2] : MeterLayout::kNotMetered;
  return pair < 0 ? kNoIndex : 2 * uint32_t(pair) + channel % 2;
}

uint32_t LevelMeterSubsystemFX::OutputSlot(uint32_t channel) const {
  const int8_t pair = channel / 2 < 32 ? fLayout->fOutputPairMap[channel / 2] : MeterLayout::kNotMetered;
  return pair < 0 ? kNoIndex : 2 * uint32_t(pair) + channel % 2;
}

uint32_t LevelMeterSubsystemFX::At(uint32_t sectionStart, uint32_t slot) const {
  if (slot == kNoIndex) return kNoIndex;
  const uint32_t index = sectionStart + slot;
  return index < kBlockFloats ? index : kNoIndex;
}

void LevelMeterSubsystemFX::Write(Value* value, float level) {
  if (!value) return;
  value->SetFromHardwareAndNotify(level);
}

void LevelMeterSubsystemFX::Update() {
  if (!fDevice || !fLayout) return;
  const uint32_t inputs = fClient ? std::min(fClient->GetInputCount(), kMaxChannels) : 0;
  bool stereo[kMaxChannels] = {};
  for (uint32_t c = 0; c < kMaxChannels; ++c) stereo[c] = fClient && fClient->IsStereoInput(c);

  for (uint32_t c = 0; c < inputs; ++c) UpdateInput(c, stereo);
  for (uint32_t m = 0; m < kMixes; ++m) UpdateMix(m, inputs, stereo);
  for (uint32_t b = 0; b < kMixes; ++b) UpdateBus(b);
  for (uint32_t o = 0; o < kMaxChannels; ++o) UpdateOutput(o);
}

template <class Get>
void LevelMeterSubsystemFX::UpdateDynamics(Get get, uint32_t channel, uint32_t source,
                                           uint32_t compIn, uint32_t compGain,
                                           uint32_t levelerGain) {
  const bool dynamics = IsOn(get(source, kDynamics, kDynamicsEnable));
  const bool compressor = dynamics && IsOn(get(source, kComp, kCompEnable));
  const bool leveler = dynamics && IsOn(get(source, kLeveler, kLevelerEnable));

  Value* inputLevel = get(channel, kComp, kCompInputLevel);
  Value* reduction = get(channel, kComp, kCompGainReduction);
  const float level = compressor && compIn != kNoIndex ? Rms(fBlock[compIn]) : 0.0f;
  const float gain = compressor ? Level(compGain) : 0.0f;
  Write(inputLevel, level);
  Write(reduction, compressor && compGain != kNoIndex ? 1 - gain : 0.0f);

  Value* output = get(channel, kComp, kCompOutputLevel);
  if (inputLevel && reduction && compressor) {
    Value* t = get(source, kComp, kCompThresh);
    Value* r = get(source, kComp, kCompRatio);
    Value* g = get(source, kComp, kCompTrim);
    if (t && r && g) {
      const float threshold = t->GetValue(), ratio = r->GetValue();
      const float slope = 1 - 1 / ratio;
      float knee = 0;
      if (threshold <= -4)
        knee = slope * threshold;
      else if (threshold <= 4)
        knee = -slope * ((4 - threshold) / 4) * ((4 - threshold) / 4);
      Write(output, std::pow(10.0f, (g->GetValue() - knee) * 0.05f) * gain * level);
    }
  } else {
    Write(output, 0);
  }
  Write(get(channel, kLeveler, kLevelerGRLevel),
        leveler && levelerGain != kNoIndex ? 1 - Level(levelerGain) : 0.0f);
}

void LevelMeterSubsystemFX::UpdateInput(uint32_t c, const bool* stereo) {
  const MeterLayout& l = *fLayout;
  const Sections s(l);
  const uint32_t slot = InputSlot(c);
  const bool squelch = fDevice->SquelchesMeterFloor(c, 0);
  auto floor = [squelch](float v) { return squelch && v <= kNoiseFloor ? 0.0f : v; };
  auto input = [this](uint32_t ch, uint32_t sec, uint32_t p) { return fDevice->GetInputValue(ch, sec, p); };

  const bool clipped = c >= l.fFirstClipInput && c < l.fFirstClipInput + l.fClipCount;
  Write(input(c, kInput, kInputClipIndicator), clipped ? Level(c - l.fFirstClipInput) : 0.0f);
  Write(input(c, kInput, kInputLevelPre), floor(PeakHold(At(s.inPre, slot))));
  const uint32_t preRms = At(s.inPreRms, slot);
  Write(input(c, kInput, kInputLevelPreRms), preRms == kNoIndex ? 0.0f : floor(Rms(fBlock[preRms])));
  Write(input(c, kInput, kInputLevelPost), floor(PeakHold(At(s.inPost, slot))));
  const uint32_t postRms = At(s.inPostRms, slot);
  Write(input(c, kInput, kInputLevelPostRms), postRms == kNoIndex ? 0.0f : floor(Rms(fBlock[postRms])));

  const uint32_t source = (c % 2 == 1 && stereo[c]) ? c - 1 : c;
  const uint32_t sourceSlot = InputSlot(source);
  UpdateDynamics(input, c, source, At(s.inCompIn, slot), At(s.inCompGain, sourceSlot),
                 At(s.inLevGain, sourceSlot));
}

void LevelMeterSubsystemFX::UpdateMix(uint32_t m, uint32_t inputs, const bool* stereo) {
  const MeterLayout& l = *fLayout;
  const Sections s(l);
  auto mixInput = [this, m](uint32_t c, uint32_t p) { return fDevice->GetBusInputValue(m, c, p); };

  bool mixSoloed = false;
  for (uint32_t c = 0; c < std::min(l.fInputChannelCount, kMaxChannels) && !mixSoloed; ++c) {
    if (l.fInputPairTable[c / 2] == MeterLayout::kNotMetered) continue;
    if (c % 2 == 1 && stereo[c]) continue;
    mixSoloed = IsOn(mixInput(c, kInputSolo));
  }

  for (uint32_t c = 0; c < inputs; ++c) {
    Value* mute = mixInput(c, kInputMute);
    Value* solo = mixInput(c, kInputSolo);
    Value* fader = mixInput(c, kInputFader);
    const bool muted = IsExactlyOne(mute);
    const bool soloed = IsExactlyOne(solo);
    const bool pair = stereo[c] && c + 1 < kMaxChannels;
    if (!pair) {
      Value* pan = mixInput(c, kInputPan);
      if (!mute || !solo || !fader || !pan) continue;
      const float g = (muted || (mixSoloed && !soloed) || fader->GetValue() == 0) ? 0.0f : fader->GetValue();
      const uint32_t post = At(s.inPost, InputSlot(c)), rms = At(s.inPostRms, InputSlot(c));
      Value* peakValue = mixInput(c, kPostFaderLevelMeter);
      Value* rmsValue = mixInput(c, kPostFaderLevelMeterRms);
      if (post == kNoIndex || rms == kNoIndex) {
        Write(peakValue, 0);
        Write(rmsValue, 0);
        continue;
      }
      Write(peakValue, PeakHold(fBlock[post] * g, fMixInputHolds[m * 32 + c]));
      Write(rmsValue, Rms(fBlock[rms]) * g);
      continue;
    }

    // A stereo pair: c is the left channel, c + 1 the right; the loop skips it.
    const uint32_t right = c + 1;
    ++c;
    Value* mode = mixInput(right - 1, kInputBalanceWidthPref);
    Value* balance = mixInput(right - 1, kInputBalance);
    Value* width = mixInput(right - 1, kInputWidth);
    Value* peakL = mixInput(right - 1, kPostFaderLevelMeter);
    Value* peakR = mixInput(right, kPostFaderLevelMeter);
    Value* rmsL = mixInput(right - 1, kPostFaderLevelMeterRms);
    Value* rmsR = mixInput(right, kPostFaderLevelMeterRms);
    if (!mute || !solo || !fader || !mode || !balance || !width) continue;
    if (!peakL || !peakR || !rmsL || !rmsR) continue;
    const uint32_t postL = At(s.inPost, InputSlot(right - 1)), postR = At(s.inPost, InputSlot(right));
    const uint32_t msL = At(s.inPostRms, InputSlot(right - 1)), msR = At(s.inPostRms, InputSlot(right));
    if (postL == kNoIndex || postR == kNoIndex || msL == kNoIndex || msR == kNoIndex) {
      for (Value* v : {peakL, peakR, rmsL, rmsR}) Write(v, 0);
      continue;
    }
    StereoGains g;
    if (!muted)
      g = StereoMixGains(soloed, mixSoloed, fader->GetValue(), IsExactlyOne(mode),
                         balance->GetValue(), width->GetValue());
    const float left = fBlock[postL] * g.p + fBlock[postR] * g.s;
    const float rightLevel = fBlock[postL] * g.r + fBlock[postR] * g.q;
    Write(peakL, PeakHold(left, fMixInputHolds[m * 32 + right - 1]));
    Write(peakR, PeakHold(rightLevel, fMixInputHolds[m * 32 + right]));
    Write(rmsL, Rms(fBlock[msL]) * g.p + Rms(fBlock[msR]) * g.s);
    Write(rmsR, Rms(fBlock[msR]) * g.q + Rms(fBlock[msL]) * g.r);
  }
}

void LevelMeterSubsystemFX::UpdateBus(uint32_t b) {
  const MeterLayout& l = *fLayout;
  const Sections s(l);
  Value* mute = fDevice->GetBusValue(b, kMix, kBusMute);
  Value* fader = fDevice->GetBusValue(b, kMix, kBusFader);
  if (!mute || !fader) return;
  const float g = IsExactlyOne(mute) ? 0.0f : fader->GetValue();
  const uint32_t peaks[2] = {kBusLevelMeterL, kBusLevelMeterR};
  const uint32_t rmss[2] = {kBusLevelMeterLRms, kBusLevelMeterRRms};
  for (uint32_t side = 0; side < 2; ++side) {
    const uint32_t channel = 2 * b + side;
    Value* peak = fDevice->GetBusValue(b, kMix, peaks[side]);
    Value* rms = fDevice->GetBusValue(b, kMix, rmss[side]);
    const uint32_t peakIndex = channel < l.fMixChannels ? At(s.mix, channel) : kNoIndex;
    const uint32_t rmsIndex = channel < l.fMixChannels ? At(s.mixRms, channel) : kNoIndex;
    Write(peak, peakIndex == kNoIndex ? 0.0f : PeakHold(fBlock[peakIndex] * g, fHolds[peakIndex]));
    Write(rms, rmsIndex == kNoIndex ? 0.0f : Rms(fBlock[rmsIndex]) * g);
  }
}

void LevelMeterSubsystemFX::UpdateOutput(uint32_t o) {
  const Sections s(*fLayout);
  const uint32_t slot = OutputSlot(o);
  auto output = [this](uint32_t ch, uint32_t sec, uint32_t p) { return fDevice->GetOutputValue(ch, sec, p); };
  Write(output(o, kOutput, kOutputLevel), PeakHold(At(s.out, slot)));
  const uint32_t rms = At(s.outRms, slot);
  Write(output(o, kOutput, kOutputLevelRms), rms == kNoIndex ? 0.0f : Rms(fBlock[rms]));

  const uint32_t source = o & ~1u;
  const int8_t pair = fLayout->fOutputPairMap[o / 2];
  const uint32_t pairPosition = pair < 0 ? kNoIndex : uint32_t(pair);
  UpdateDynamics(output, o, source, At(s.outCompIn, slot), At(s.outCompGain, pairPosition),
                 At(s.outLevGain, pairPosition));
}

void LevelMeterSubsystemFX::ClearMeters() {
  if (!fDevice) return;
  const uint32_t inputs = fClient ? std::min(fClient->GetInputCount(), kMaxChannels) : 0;
  for (uint32_t c = 0; c < inputs; ++c) {
    for (uint32_t p : {kInputClipIndicator, kInputLevelPre, kInputLevelPost, kInputLevelPreRms,
                       kInputLevelPostRms})
      Write(fDevice->GetInputValue(c, kInput, p), 0);
    for (uint32_t p : {kCompInputLevel, kCompGainReduction, kCompOutputLevel})
      Write(fDevice->GetInputValue(c, kComp, p), 0);
    Write(fDevice->GetInputValue(c, kLeveler, kLevelerGRLevel), 0);
  }
  for (uint32_t m = 0; m < kMixes; ++m) {
    for (uint32_t c = 0; c < inputs; ++c) {
      Write(fDevice->GetBusInputValue(m, c, kPostFaderLevelMeter), 0);
      Write(fDevice->GetBusInputValue(m, c, kPostFaderLevelMeterRms), 0);
    }
    for (uint32_t p : {kBusLevelMeterL, kBusLevelMeterR, kBusLevelMeterLRms, kBusLevelMeterRRms})
      Write(fDevice->GetBusValue(m, kMix, p), 0);
  }
  for (uint32_t o = 0; o < kMaxChannels; ++o) {
    Write(fDevice->GetOutputValue(o, kOutput, kOutputLevel), 0);
    Write(fDevice->GetOutputValue(o, kOutput, kOutputLevelRms), 0);
    for (uint32_t p : {kCompInputLevel, kCompGainReduction, kCompOutputLevel})
      Write(fDevice->GetOutputValue(o, kComp, p), 0);
    Write(fDevice->GetOutputValue(o, kLeveler, kLevelerGRLevel), 0);
  }
}

bool LevelMeterSubsystemFX::SetMixInputMeter(uint32_t mix, uint32_t input, uint32_t parameter,
                                             float level) {
  Value* value = fDevice ? fDevice->GetBusInputValue(mix, input, parameter) : nullptr;
  if (!value) return false;
  Write(value, level);
  return true;
}
