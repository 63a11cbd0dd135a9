// CoreDeviceSL: stereo mix cells. The card's DSP mixer knows only mono
// cells (a pan 0..128 and a level 0..32768 per mix and input); a stereo
// input pair shows one pan-like control and one fader per mix, which this
// file turns into the two channels' cells. Balance mode pans the pair hard
// left and right and lowers one side; width mode pans the left channel to
// w and the right to 128 - w at one level. Balance, width and mode go to
// the driver for both channels, so every console shares them; reads use
// the left channel's Values.
#include <algorithm>

#include "mixer/Source/Device/CoreDeviceSL.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

using driver_call::IsOne;
using driver_call::Unsigned;

namespace {

constexpr uint32_t kCentre = 64;
constexpr uint32_t kHardLeft = 0;
constexpr uint32_t kHardRight = 128;

void Silently(Value* value, float v) {
  if (value) value->SetFromHardware(v, 0);
}

uint32_t LeftOf(uint32_t channel) { return channel & ~1u; }
uint32_t RightOf(uint32_t channel) { return channel | 1u; }

}  // namespace

CoreDeviceSL::Levels CoreDeviceSL::BalanceToLevels(uint32_t balance, uint32_t level) {
  if (balance > 128) balance = kCentre;
  const double a = balance;
  const auto lowered = [&] { return uint32_t(uint16_t(uint32_t((128.0 - a) * a / 4096.0 * double(level)))); };
  Levels out;
  out.fLeft = balance <= kCentre ? level : lowered();
  out.fRight = balance >= kCentre ? level : lowered();
  return out;
}

uint32_t CoreDeviceSL::PairLevel(uint32_t mix, uint32_t input) const {
  const uint16_t left = uint16_t(Unsigned(CellValue(mix, LeftOf(input), kInputFader, 0.0f)));
  const uint16_t right = uint16_t(Unsigned(CellValue(mix, RightOf(input), kInputFader, 0.0f)));
  return std::max(left, right);
}

void CoreDeviceSL::ApplyDisplayedPan(uint32_t input, uint32_t mix, float value) {
  const uint32_t x = Unsigned(value);
  if (!fInputStrips.IsStereoStrip(input)) {
    Silently(Cell(mix, input, kInputPan), value);
    SendMixInputPan(input, mix, x);
    return;
  }
  const uint32_t l = LeftOf(input), r = RightOf(input);
  const bool widthMode = CellValue(mix, l, kInputBalanceWidthPref, 0.0f) == 1.0f;
  const uint32_t v = PairLevel(mix, input);
  if (widthMode) {
    Silently(Cell(mix, l, kInputWidth), value);
    Silently(Cell(mix, l, kInputPan), float(x));
    Silently(Cell(mix, r, kInputPan), float(128 - std::min(x, 128u)));
    Silently(Cell(mix, l, kInputFader), float(v));
    Silently(Cell(mix, r, kInputFader), float(v));
    SendMixInputWidth(l, mix, x);
    SendMixInputPan(l, mix, x);
    SendMixInputPan(r, mix, 128 - std::min(x, 128u));
    SendMixInputLevel(l, mix, v);
    SendMixInputLevel(r, mix, v);
    return;
  }
  Silently(Cell(mix, l, kInputBalance), value);
  SendMixInputBalance(l, mix, x);
  const Levels levels = BalanceToLevels(x, v);
  Silently(Cell(mix, l, kInputPan), float(kHardLeft));
  Silently(Cell(mix, r, kInputPan), float(kHardRight));
  Silently(Cell(mix, l, kInputFader), float(levels.fLeft));
  Silently(Cell(mix, r, kInputFader), float(levels.fRight));
  SendMixInputPan(l, mix, kHardLeft);
  SendMixInputPan(r, mix, kHardRight);
  SendMixInputLevel(l, mix, levels.fLeft);
  SendMixInputLevel(r, mix, levels.fRight);
}

void CoreDeviceSL::ApplyDisplayedFader(uint32_t input, uint32_t mix, float value) {
  const uint32_t v = Unsigned(value);
  if (!fInputStrips.IsStereoStrip(input)) {
    Silently(Cell(mix, input, kInputFader), value);
    SendMixInputLevel(input, mix, v);
    return;
  }
  const uint32_t l = LeftOf(input), r = RightOf(input);
  if (CellValue(mix, l, kInputBalanceWidthPref, 0.0f) == 1.0f) {
    Silently(Cell(mix, l, kInputFader), float(v));
    Silently(Cell(mix, r, kInputFader), float(v));
    SendMixInputLevel(l, mix, v);
    SendMixInputLevel(r, mix, v);
    return;
  }
  const Levels levels = BalanceToLevels(Unsigned(CellValue(mix, l, kInputBalance, float(kCentre))), v);
  Silently(Cell(mix, l, kInputFader), float(levels.fLeft));
  Silently(Cell(mix, r, kInputFader), float(levels.fRight));
  SendMixInputLevel(l, mix, levels.fLeft);
  SendMixInputLevel(r, mix, levels.fRight);
}

void CoreDeviceSL::ApplyBalanceWidthPref(uint32_t input, uint32_t mix, float value) {
  if (!fInputStrips.IsStereoStrip(input)) return;
  const uint32_t l = LeftOf(input), r = RightOf(input);
  const uint32_t v = PairLevel(mix, input);
  if (IsOne(value)) {
    const uint32_t w = std::min(Unsigned(CellValue(mix, l, kInputWidth, float(kCentre))), 128u);
    Silently(Cell(mix, l, kInputPan), float(w));
    Silently(Cell(mix, r, kInputPan), float(128 - w));
    Silently(Cell(mix, l, kInputFader), float(v));
    Silently(Cell(mix, r, kInputFader), float(v));
    SendMixInputLevel(l, mix, v);
    SendMixInputLevel(r, mix, v);
    SendMixInputPan(l, mix, w);
    SendMixInputPan(r, mix, 128 - w);
    return;
  }
  const Levels levels = BalanceToLevels(Unsigned(CellValue(mix, l, kInputBalance, float(kCentre))), v);
  Silently(Cell(mix, l, kInputPan), float(kHardLeft));
  Silently(Cell(mix, r, kInputPan), float(kHardRight));
  Silently(Cell(mix, l, kInputFader), float(levels.fLeft));
  Silently(Cell(mix, r, kInputFader), float(levels.fRight));
  SendMixInputLevel(l, mix, levels.fLeft);
  SendMixInputLevel(r, mix, levels.fRight);
  SendMixInputPan(l, mix, kHardLeft);
  SendMixInputPan(r, mix, kHardRight);
}

void CoreDeviceSL::ApplyStereoPairing(uint32_t channel, float value) {
  // Unpairing changes no setting.
  if (!IsOne(value)) return;
  const uint32_t l = LeftOf(channel), r = RightOf(channel);
  Value* leftOn = Find(kInputProperty, l, kInput, kInputOnParam);
  const bool on = leftOn && driver_call::Integer(leftOn->GetValue()) == 1;
  Silently(Find(kInputProperty, r, kInput, kInputOnParam), on ? 1.0f : 0.0f);
  SendInputSwitch(r, on);
  Value* leftTrim = Find(kInputProperty, l, kInput, kInputTrim);
  const uint32_t trim = leftTrim ? Unsigned(leftTrim->GetValue()) : kCentre;
  Silently(Find(kInputProperty, r, kInput, kInputTrim), float(trim));
  SendInputTrim(r, trim);
  for (uint32_t m = 0; m < kMixes; ++m) {
    const bool mute = CellValue(m, l, kInputMute, 0.0f) == 1.0f;
    Silently(Cell(m, r, kInputMute), mute ? 1.0f : 0.0f);
    SendMixInputMute(r, m, mute);
    const bool solo = CellValue(m, l, kInputSolo, 0.0f) == 1.0f;
    Silently(Cell(m, r, kInputSolo), solo ? 1.0f : 0.0f);
    SendMixInputSolo(r, m, solo);
    const bool widthMode = CellValue(m, l, kInputBalanceWidthPref, 0.0f) == 1.0f;
    const uint32_t v = PairLevel(m, l);
    if (!widthMode) {
      const Levels levels = BalanceToLevels(Unsigned(CellValue(m, l, kInputBalance, float(kCentre))), v);
      Silently(Cell(m, l, kInputPan), float(kHardLeft));
      Silently(Cell(m, r, kInputPan), float(kHardRight));
      Silently(Cell(m, l, kInputFader), float(levels.fLeft));
      Silently(Cell(m, r, kInputFader), float(levels.fRight));
      SendMixInputPan(l, m, kHardLeft);
      SendMixInputPan(r, m, kHardRight);
      SendMixInputLevel(l, m, levels.fLeft);
      SendMixInputLevel(r, m, levels.fRight);
    } else {
      const uint32_t w = std::min(Unsigned(CellValue(m, l, kInputWidth, float(kCentre))), 128u);
      Silently(Cell(m, l, kInputPan), float(w));
      Silently(Cell(m, r, kInputPan), float(128 - w));
      Silently(Cell(m, l, kInputFader), float(v));
      Silently(Cell(m, r, kInputFader), float(v));
      SendMixInputPan(l, m, w);
      SendMixInputPan(r, m, 128 - w);
      SendMixInputLevel(l, m, v);
      SendMixInputLevel(r, m, v);
    }
  }
}

void CoreDeviceSL::UpdateDisplayedPan(uint32_t input, uint32_t mix) {
  float shown = 0.0f;
  int flags = 0;
  if (IsStereo(input)) {
    if (CellValue(mix, input, kInputBalanceWidthPref, 0.0f) == 1.0f) {
      shown = CellValue(mix, input, kInputWidth, 1.0f);
      flags = kShowsWidth;
    } else {
      shown = CellValue(mix, input, kInputBalance, 0.0f);
      flags = kShowsBalance;
    }
  } else {
    shown = CellValue(mix, input, kInputPan, 0.0f);
  }
  if (Value* displayed = Cell(mix, input, kChannelDisplayedPan)) {
    displayed->SetFromHardwareAndNotify(shown, flags);
  }
}

void CoreDeviceSL::UpdateAllDisplayedPans() {
  if (!fDevice) return;
  const uint32_t mixes = fDevice->BusCount(), inputs = fDevice->InputChannelCount();
  for (uint32_t m = 0; m < mixes; ++m)
    for (uint32_t i = 0; i < inputs; ++i) UpdateDisplayedPan(i, m);
}

void CoreDeviceSL::UpdateAllDisplayedFaders() {
  if (!fDevice) return;
  const uint32_t mixes = fDevice->BusCount(), inputs = fDevice->InputChannelCount();
  for (uint32_t m = 0; m < mixes; ++m)
    for (uint32_t i = 0; i < inputs; ++i) {
      Value* displayed = Cell(m, i, kChannelDisplayedFader);
      if (!displayed) continue;
      const float shown =
          IsStereo(i) ? float(PairLevel(m, i)) : float(Unsigned(CellValue(m, i, kInputFader, 0.0f)));
      displayed->SetFromHardwareAndNotify(shown, 0);
    }
}
