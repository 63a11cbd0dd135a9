// CoreDeviceLorvak: the tick's three steps. The driver's whole mixer image
// is read every tick and compared with the kept one; the talkback state and
// the active mix's meters follow. A stereo pair's post-fader meters follow
// its balance or width.
#include <algorithm>
#include <cmath>

#include "clientapi/fw/InterfaceOperations.h"
#include "mixer/Source/Device/CoreDeviceLorvak.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCServer.h"

using driver_call::Integer;
using driver_call::SetAndAnnounce;
using driver_call::UpdateIfChanged;

namespace {

constexpr const char* kSource = "CoreDeviceLorvak";

#define DRIVER(op, ...) \
  driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s, __VA_ARGS__); })

float Bit(bool on) { return on ? 1.0f : 0.0f; }

// Set and announced without the hold of a Value changed by the console.
void SetIfDifferent(Value* value, float v) {
  if (value && value->GetValue() != v) SetAndAnnounce(value, v);
}

}  // namespace

bool CoreDeviceLorvak::ExchangeMessages(uint32_t) {
  if (!fDevice || Silent()) return false;
  LegacyMixerImage now;
  try {
    DRIVER(GetMixerState, Id(), now.Data());
  } catch (const CnslException&) {
    return false;
  }
  bool pairingChanged = false;
  for (uint32_t i = 0; i < fDevice->InputChannelCount() && i < LegacyMixerImage::kInputs; i += 2) {
    const bool paired = (now.InputFlags(i) & 1) != 0;
    if (paired != fInputMap.IsStereoStrip(i)) {
      const uint32_t strip = fInputMap.StripOfChannel(i);
      if (paired)
        fInputMap.JoinPair(strip);
      else
        fInputMap.SplitPair(strip);
      pairingChanged = true;
    }
    UpdateIfChanged(fDevice->GetInputValue(i, 0, kInputIsStereoPair), Bit(paired));
  }
  if (pairingChanged && fOwner) fOwner->RefreshFromDevice();
  RefreshInputs(now);
  RefreshMixInputs(now);
  RefreshMixes(now);
  UpdateIfChanged(fDevice->GetDeviceValue(kInputPrePost), Bit(now.PrePost()));
  if (fFollowActiveMix && fImage.MixOutput(fActiveMix) != now.MixOutput(fActiveMix))
    SetPhonesAssign(kPhonesFollowActiveMix);
  fImage = now;
  return true;
}

void CoreDeviceLorvak::ApplyInstrumentMode(uint32_t input, bool on) {
  Value* trim = fDevice->GetInputValue(input, 0, kInputTrim);
  if (!trim) return;
  float maximum = 0.0f;
  switch (fInfo.fDeviceType) {
    case 6: maximum = on ? 22.0f : 60.0f; break;
    case 9: maximum = on ? 39.0f : 48.0f; break;
    case 21:
      if (input >= 4) return;
      maximum = on ? (input < 2 ? 18.0f : 22.0f) : 60.0f;
      break;
    default: return;
  }
  trim->SetMaximum(maximum);
  trim->NotifyAll();
}

void CoreDeviceLorvak::RefreshInputs(const LegacyMixerImage& now) {
  const int32_t type = fInfo.fDeviceType;
  for (uint32_t k = 0; k < fDevice->InputChannelCount() && k < LegacyMixerImage::kInputs; ++k) {
    const uint8_t flags = now.InputFlags(k);
    if (fDevice->ChannelHasFeature(k, 4)) UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputTrim), float(now.Trim(k)));
    if ((type == 6 || type == 9 || type == 21) &&
        UpdateIfChanged(fDevice->GetInputValue(k, 0, kInstrumentMode), Bit(flags & 16)))
      ApplyInstrumentMode(k, flags & 16);
    if (fDevice->ChannelHasFeature(k, 64)) UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputPad), Bit(flags & 4));
    if (fDevice->ChannelHasFeature(k, 128)) UpdateIfChanged(fDevice->GetInputValue(k, 0, kPhantom), Bit(flags & 2));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputP4M10Level), Bit(now.SwitchB(k)));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputBoost), Bit(now.SwitchA(k)));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputPhaseInv), Bit(flags & 8));
  }
}

void CoreDeviceLorvak::RefreshMixInputs(const LegacyMixerImage& now) {
  const uint32_t mixes = std::min(fDevice->MixCount(), LegacyMixerImage::kMixes);
  const uint32_t inputs = std::min(fDevice->InputChannelCount(), LegacyMixerImage::kInputs);
  for (uint32_t m = 0; m < mixes; ++m) {
    for (uint32_t k = 0; k < inputs; ++k) {
      auto value = [&](uint32_t parameter) { return Find(kBusInputProperty, m, k, parameter); };
      const bool paired = fInputMap.IsStereoStrip(k);
      UpdateIfChanged(value(kInputSolo), Bit(now.Solo(m, k)));
      UpdateIfChanged(value(kInputMute), Bit(now.Mute(m, k)));
      UpdateIfChanged(value(kInputPan), float(now.Pan(m, k)));
      UpdateIfChanged(value(kInputFader), float(now.Level(m, k)));
      // The model keeps one balance, width and mode per pair, on its even
      // input.
      if ((k & 1) == 0) {
        UpdateIfChanged(value(kInputBalance), float(now.Balance(m, k)));
        UpdateIfChanged(value(kInputWidth), float(now.Width(m, k)));
        UpdateIfChanged(value(kInputBalanceWidthPref), Bit(now.PairMode(m, k)));
      }
      if (Value* displayed = value(kChannelDisplayedPan)) {
        float shown = float(now.Pan(m, k));
        int mode = 0;
        if (paired && now.PairMode(m, k)) {
          shown = float(now.Width(m, k));
          mode = 0x20000;
        } else if (paired) {
          shown = float(now.Balance(m, k));
          mode = 0x10000;
        }
        float current = 0.0f;
        int currentMode = 0;
        displayed->GetValueAndExtra(&current, &currentMode);
        if (current != shown || currentMode != mode) {
          displayed->UpdateFromHardwareAndNotify(shown, mode);
          if (paired && (k & 1) == 0) displayed->NotifyAll();
        }
      }
      const uint16_t level = paired ? std::max(now.Level(m, k), now.Level(m, k ^ 1u)) : now.Level(m, k);
      UpdateIfChanged(value(kChannelDisplayedFader), float(level));
    }
  }
}

void CoreDeviceLorvak::RefreshMixes(const LegacyMixerImage& now) {
  const uint32_t mixes = std::min(fDevice->MixCount(), LegacyMixerImage::kMixes);
  // Models whose mix outputs are fixed ignore the output nibble.
  const bool fixedOutputs = fDevice->HasCapability(9);
  for (uint32_t m = 0; m < mixes; ++m) {
    if (!fixedOutputs && UpdateIfChanged(Find(kBusProperty, m, 0, kBusAssign), float(now.MixOutput(m))))
      AnnounceBusOutputName(m);
    UpdateIfChanged(Find(kBusProperty, m, 0, kBusMute), Bit(now.MixMute(m)));
    UpdateIfChanged(Find(kBusProperty, m, 0, kBusFader), float(now.MixFader(m)));
  }
}

void CoreDeviceLorvak::UpdateDeviceState(uint32_t) {
  if (!fDevice || Silent()) return;
  LegacyMonitorRecord record{};
  try {
    DRIVER(GetMonitorConfig, Id(), &record);
  } catch (const CnslException&) {
    return;
  }
  SetIfDifferent(fDevice->GetDeviceValue(kTalkbackInput), float(record.fTalkbackInput));
  SetIfDifferent(fDevice->GetDeviceValue(kListenbackInput), float(record.fListenbackInput));
  SetIfDifferent(fDevice->GetDeviceValue(kTalkbackAttLevel), float(record.fTalkbackDim));
  SetIfDifferent(fDevice->GetDeviceValue(kListenbackAttLevel), float(record.fListenbackDim));
  if (Value* v = fDevice->GetDeviceValue(kTalkbackEnable)) SetIfDifferent(v, Bit(DRIVER(GetTalkback, Id())));
  if (Value* v = fDevice->GetDeviceValue(kListenbackEnable)) SetIfDifferent(v, Bit(DRIVER(GetListenback, Id())));
  if (Value* v = fDevice->GetDeviceValue(kTalkbackLink)) SetIfDifferent(v, Bit(DRIVER(GetTalkbackLink, Id())));
  for (uint32_t p = 0; p < 16; ++p) {
    SetIfDifferent(Find(kOutputProperty, 2 * p, kMaster, kTalkbackOutput), Bit(record.fTalkbackOutputs[p]));
    SetIfDifferent(Find(kOutputProperty, 2 * p, kMaster, kListenbackOutput), Bit(record.fListenbackOutputs[p]));
  }
}

void CoreDeviceLorvak::PollMeters() {
  if (!fDevice || Silent()) return;
  LegacyMeterRequest request{fActiveMix, fImage.MixOutput(fActiveMix)};
  LegacyMeterBlock block{};
  try {
    DRIVER(GetMixerMeters, Id(), &request, reinterpret_cast<uint32_t*>(&block));
  } catch (const CnslException&) {
    return;
  }
  for (uint32_t i = 0; i < fDevice->InputChannelCount() && i < LegacyMixerImage::kInputs; i += 2)
    SetPostFaderPair(fActiveMix, i, i + 1, block.fInputs[i], i + 1 < 32 ? block.fInputs[i + 1] : 0);
  SetAndAnnounce(Find(kBusProperty, fActiveMix, 0, kBusLevelMeterL), float(block.fLeft));
  SetAndAnnounce(Find(kBusProperty, fActiveMix, 0, kBusLevelMeterR), float(block.fRight));
}

bool CoreDeviceLorvak::SetPostFaderMeter(uint32_t mix, uint32_t input, float level) {
  Value* meter = Find(kBusInputProperty, mix, input, kPostFaderLevelMeter);
  if (!meter) return false;
  SetAndAnnounce(meter, level);
  return true;
}

PairMeterGainSet CoreDeviceLorvak::PairMeterGains(bool balanceMode, int32_t balance, int32_t width) {
  constexpr float kHalfPi = 1.5707964f;
  auto theta = [&](int32_t x) { return float(x) / 128.0f * kHalfPi; };
  auto q = [](float g) { return int32_t(g * 16384.0f) * 128; };
  if (balanceMode) {
    if (balance < 64) return {q(1.0f), q(std::sin(theta(2 * balance))), 0, 0};
    return {q(std::cos(theta(2 * balance - 128))), q(std::sin(theta(128))), 0, 0};
  }
  const int32_t h = (128 - width) / 2;
  const int32_t direct = q(std::cos(theta(h)));
  const int32_t cross = q(std::sin(theta(h)));
  return {direct, direct, cross, cross};
}

void CoreDeviceLorvak::SetPostFaderPair(uint32_t mix, uint32_t i, uint32_t j, int32_t li, int32_t lj) {
  if (!IsLinked(i)) {
    SetPostFaderMeter(mix, i, float(li));
    SetPostFaderMeter(mix, j, float(lj));
    return;
  }
  Value* mute = Find(kBusInputProperty, mix, i, kInputMute);
  Value* solo = Find(kBusInputProperty, mix, i, kInputSolo);
  Value* fader = Find(kBusInputProperty, mix, i, kInputFader);
  Value* pref = Find(kBusInputProperty, mix, i, kInputBalanceWidthPref);
  Value* balance = Find(kBusInputProperty, mix, i, kInputBalance);
  Value* width = Find(kBusInputProperty, mix, i, kInputWidth);
  if (!mute || !solo || !fader || !pref || !balance || !width) return;
  const bool widthMode = pref->GetValue() == 1.0f;
  const PairMeterGainSet g = PairMeterGains(!widthMode, Integer(balance->GetValue()), Integer(width->GetValue()));
  const uint32_t pi = ((uint32_t(li) * uint32_t(li)) >> 15) >> 1;
  const uint32_t pj = ((uint32_t(lj) * uint32_t(lj)) >> 15) >> 1;
  const uint32_t a = uint32_t(g.fA >> 7), b = uint32_t(g.fB >> 7), c = uint32_t(g.fC >> 7), d = uint32_t(g.fD >> 7);
  const float left = std::sqrt(float((((a * pi) >> 7) + ((d * pj) >> 7)) << 9));
  const float right = std::sqrt(float((((b * pj) >> 7) + ((c * pi) >> 7)) << 9));
  SetPostFaderMeter(mix, i, left);
  SetPostFaderMeter(mix, j, right);
}
