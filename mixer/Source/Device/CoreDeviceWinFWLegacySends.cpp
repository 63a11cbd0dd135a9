// CoreDeviceWinFWLegacy: parameter changes sent to the interface driver as
// numbered operations, at once and unbuffered, and the stereo input pairs
// the console keeps true on the hardware (which knows every input channel
// separately).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clientapi/fw/InterfaceOperations.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

using driver_call::Integer;
using driver_call::IsOne;
using driver_call::On;
using driver_call::Unsigned;

namespace {

constexpr const char* kSource = "CoreDeviceWinFWLegacy";

#define DRIVER(op, ...) \
  driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s, __VA_ARGS__); })

uint32_t PartnerOf(uint32_t input) { return input ^ 1u; }

}  // namespace

std::pair<uint16_t, uint16_t> BalanceToLevels(uint8_t balance, uint16_t level) {
  const uint32_t b = balance > 128 ? 64 : balance;
  const uint16_t lowered = uint16_t(double(128 - b) * double(b) / 4096.0 * double(level));
  return {b <= 64 ? level : lowered, b >= 64 ? level : lowered};
}

uint8_t LevelsToBalance(uint8_t balance, uint16_t a, uint16_t c) {
  const uint32_t b0 = balance > 128 ? 64 : balance;
  const uint32_t lo = std::min(a, c);
  const uint32_t hi = std::max(a, c);
  const int64_t explained = int64_t(double(128 - b0) * double(b0) / 4096.0 * double(hi));
  if (std::llabs(explained - int64_t(lo)) <= 1024) return uint8_t(b0);
  const uint32_t x = uint32_t((1.0 - std::sqrt(1.0 - double(lo) / double(hi))) * 64.0);
  return uint8_t(a < c ? 128 - x : x);
}

// ---------------------------------------------------------------------------
// Sends.

void CoreDeviceWinFWLegacy::CommitEdit(bool) {
  if (Silent()) return;
  DRIVER(ApplyTalkbackConfig, Id());
  DRIVER(CommitMixer, Id());
}

void CoreDeviceWinFWLegacy::SetParamValue(ParamID id, float value, uint32_t) {
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (KindOfParamID(id)) {
    case kInputProperty:
      if (section == 0 && channel < InputChannelCount()) SendInput(channel, parameter, value);
      break;
    case kBusInputProperty:
      if (channel < MixCount() && section < InputChannelCount()) SendMixInput(channel, section, parameter, value);
      break;
    case kBusProperty:
      if (channel < MixCount()) SendBus(channel, parameter, value);
      break;
    case kOutputProperty:
      if (section == kMaster) SendOutput(channel, parameter, value);
      break;
    case kTalkbackProperty:
      SendTalkback(parameter, value);
      break;
    case kDeviceProperty:
      SendDevice(parameter, value);
      break;
    default:
      break;
  }
}

bool CoreDeviceWinFWLegacy::IsLinked(uint32_t input) const {
  Value* pair = fDevice ? fDevice->GetInputValue(input, 0, kInputIsStereoPair) : nullptr;
  return pair && pair->GetValue() == 1.0f;
}

void CoreDeviceWinFWLegacy::SendPad(uint32_t input, bool on) {
  if (fInfo.fDeviceType == 4 && input < 4) DRIVER(SetInputFlagC, Id(), input, on ? 1u : 0u);
}

void CoreDeviceWinFWLegacy::SendInput(uint32_t input, uint32_t parameter, float v) {
  if (Silent()) return;
  const int32_t type = fInfo.fDeviceType;
  const bool stereo = fInputMap.IsStereoStrip(input);
  const uint32_t partner = PartnerOf(input);
  switch (parameter) {
    case kInputTrim:
      if (!((type == 4 && input < 4) || type == 7)) return;
      DRIVER(SetInputTrim, Id(), input, uint32_t(Integer(v)));
      if (stereo) DRIVER(SetInputTrim, Id(), partner, uint32_t(Integer(v)));
      return;
    case kInputPad:
      if (!(type == 4 && input < 4)) return;
      SendPad(input, On(v));
      if (stereo) SendPad(partner, On(v));
      return;
    case kInputBoost:
      DRIVER(SetInputSwitchA, Id(), input, On(v));
      if (stereo) DRIVER(SetInputSwitchA, Id(), partner, On(v));
      return;
    case kInputP4M10Level:
      DRIVER(SetInputSwitchB, Id(), input, On(v));
      if (stereo) DRIVER(SetInputSwitchB, Id(), partner, On(v));
      return;
    case kInputPhaseInv:
      if (type == 7) DRIVER(SetInputFlagD, Id(), input, On(v));
      return;
    case kInputIsStereoPair:
      if (v == 1.0f && !stereo)
        PairInput(input);
      else if (v == 0.0f && stereo)
        DRIVER(SetInputPairing, Id(), input, uint8_t(0));
      return;
    default:
      return;
  }
}

void CoreDeviceWinFWLegacy::SendMixInput(uint32_t mix, uint32_t input, uint32_t parameter, float v) {
  if (Silent()) return;
  const bool linked = IsLinked(input);
  const uint32_t partner = PartnerOf(input);
  switch (parameter) {
    case kInputSolo:
      DRIVER(SetMixInputSolo, Id(), mix, input, On(v));
      if (linked) DRIVER(SetMixInputSolo, Id(), mix, partner, On(v));
      return;
    case kInputMute:
      DRIVER(SetMixInputMute, Id(), mix, input, On(v));
      if (linked) DRIVER(SetMixInputMute, Id(), mix, partner, On(v));
      return;
    case kInputPan:
      DRIVER(SetMixInputPan, Id(), mix, input, uint32_t(Integer(v)));
      return;
    case kInputFader:
      DRIVER(SetMixInputLevel, Id(), mix, input, uint32_t(Integer(v)));
      return;
    case kInputBalance:
      DRIVER(SetMixInputBalance, Id(), mix, input, uint32_t(Integer(v)));
      DRIVER(SetMixInputBalance, Id(), mix, partner, uint32_t(Integer(v)));
      return;
    case kInputWidth:
      DRIVER(SetMixInputWidth, Id(), mix, input, uint32_t(Integer(v)));
      DRIVER(SetMixInputWidth, Id(), mix, partner, uint32_t(Integer(v)));
      return;
    case kInputBalanceWidthPref:
      if (linked) {
        ApplyPairMode(std::min(input, partner), std::max(input, partner), mix, false,
                      v != 0.0f ? kPairModeBalanceWidth : kPairModePan);
      } else {
        DRIVER(SetMixInputStereo, Id(), mix, input, uint8_t(On(v)));
        DRIVER(SetMixInputStereo, Id(), mix, partner, uint8_t(On(v)));
      }
      return;
    case kChannelDisplayedPan:
      if (linked)
        SetLinkedDisplayedPan(input, mix, Unsigned(v));
      else
        DRIVER(SetMixInputPan, Id(), mix, input, uint32_t(Integer(v)) & 0xFF);
      return;
    case kChannelDisplayedFader:
      if (linked)
        SetLinkedDisplayedFader(input, mix, uint32_t(Integer(v)) & 0xFFFF);
      else
        DRIVER(SetMixInputLevel, Id(), mix, input, uint32_t(Integer(v)));
      return;
    default:
      return;
  }
}

void CoreDeviceWinFWLegacy::SendBus(uint32_t mix, uint32_t parameter, float v) {
  switch (parameter) {
    case kBusAssign:
      SetMixOutput(mix, Unsigned(v));
      return;
    case kBusMute:
      if (!Silent()) DRIVER(SetMixMute, Id(), mix, On(v));
      return;
    case kBusFader:
      if (!Silent()) DRIVER(SetMixFader, Id(), mix, uint32_t(Integer(v)));
      return;
    default:
      return;
  }
}

void CoreDeviceWinFWLegacy::SendOutput(uint32_t output, uint32_t parameter, float v) {
  // The driver numbers the older models' outputs one higher.
  const uint32_t index = OlderFamily() ? output / 2 + 1 : output / 2;
  if (parameter == kTalkbackOutput)
    DRIVER(SetTalkbackOutput, Id(), index, IsOne(v));
  else if (parameter == kListenbackOutput)
    DRIVER(SetListenbackOutput, Id(), index, IsOne(v));
}

void CoreDeviceWinFWLegacy::SendTalkback(uint32_t parameter, float v) {
  switch (parameter) {
    case kTalkbackInput: DRIVER(SetTalkbackInput, Id(), Unsigned(v)); break;
    case kListenbackInput: DRIVER(SetListenbackInput, Id(), Unsigned(v)); break;
    case kTalkbackAttLevel: DRIVER(SetTalkbackDimLevel, Id(), Unsigned(v)); break;
    case kListenbackAttLevel: DRIVER(SetListenbackDimLevel, Id(), Unsigned(v)); break;
    case kTalkbackEnable: DRIVER(SetTalkback, Id(), IsOne(v)); return;
    case kListenbackEnable: DRIVER(SetListenback, Id(), IsOne(v)); return;
    case kTalkbackLink: DRIVER(SetTalkbackLink, Id(), IsOne(v)); return;
    default: return;
  }
  CommitEdit(true);
}

void CoreDeviceWinFWLegacy::SendDevice(uint32_t parameter, float v) {
  switch (parameter) {
    case kActiveBus:
      if (Unsigned(v) < 16) SetActiveBus(Unsigned(v));
      return;
    case kPeakHoldTime:
      if (!Silent()) DRIVER(ResetMixer, Id());
      return;
    case kHWFollowsConsole:
      SetHWFollowsConsole(IsOne(v) != 0);
      return;
    case kInputPrePost:
      if (Silent()) return;
      DRIVER(SetMixerEnabled, Id(), On(v));
      DRIVER(CommitMixer, Id());
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------------------
// Stereo pairs.

void CoreDeviceWinFWLegacy::PairInput(uint32_t input) {
  if (fInputMap.IsStereoStrip(input)) return;
  const uint32_t left = input & ~1u;
  const uint32_t right = left + 1;
  CopyInputToPartner(left, right);
  ApplyPairMode(left, right, fActiveBus, true, kPairModeKeep);
  // The input map joins the pair when the refresh sees it on the hardware.
  if (!Silent()) DRIVER(SetInputPairing, Id(), left, uint8_t(1));
}

void CoreDeviceWinFWLegacy::CopyInputToPartner(uint32_t src, uint32_t dst) {
  if (Silent()) return;
  const LegacyMixerImage& kept = fImage;
  const int32_t type = fInfo.fDeviceType;
  if (src < 8 && kept.SwitchA(src) != kept.SwitchA(dst))
    DRIVER(SetInputSwitchA, Id(), dst, kept.SwitchA(src) ? 1u : 0u);
  const bool srcPad = kept.InputFlags(src) & 4;
  const bool dstPad = kept.InputFlags(dst) & 4;
  if (type == 4 && src < 4) {
    if (srcPad != dstPad) SendPad(dst, srcPad);
    if (kept.Trim(src) != kept.Trim(dst)) DRIVER(SetInputTrim, Id(), dst, uint32_t(kept.Trim(src)));
  } else {
    if (src < 8 && kept.SwitchB(src) != kept.SwitchB(dst))
      DRIVER(SetInputSwitchB, Id(), dst, kept.SwitchB(src) ? 1u : 0u);
    if (kept.Trim(src) != kept.Trim(dst) && ((type == 4 && dst < 4) || type == 7))
      DRIVER(SetInputTrim, Id(), dst, uint32_t(kept.Trim(src)));
  }
  for (uint32_t i = 0; i < MixCount(); ++i) {
    if (kept.Solo(i, src) != kept.Solo(i, dst)) DRIVER(SetMixInputSolo, Id(), i, dst, kept.Solo(i, src) ? 1u : 0u);
    if (kept.Mute(i, src) != kept.Mute(i, dst)) DRIVER(SetMixInputMute, Id(), i, dst, kept.Mute(i, src) ? 1u : 0u);
  }
}

void CoreDeviceWinFWLegacy::ApplyPairMode(uint32_t left, uint32_t right, uint32_t mix, bool allMixes,
                                          uint32_t mode) {
  if (Silent()) return;
  const bool wasOn = fImage.PairMode(mix, left);
  const uint32_t first = allMixes ? 0 : mix;
  const uint32_t end = allMixes ? MixCount() : mix + 1;
  for (uint32_t i = first; i < end; ++i) {
    if (mode == kPairModeBalanceWidth || mode == kPairModePan) {
      const uint8_t on = mode == kPairModeBalanceWidth ? 1 : 0;
      DRIVER(SetMixInputStereo, Id(), i, left, on);
      DRIVER(SetMixInputStereo, Id(), i, right, on);
    }
    // The older models make the pair's balance and width from the two
    // channels' levels and pans; the video family's mixer knows them itself.
    if (!OlderFamily()) continue;
    auto read = [&](uint32_t input, uint32_t parameter, float fallback) {
      Value* v = Find(kBusInputProperty, i, input, parameter);
      return v ? v->GetValue() : fallback;
    };
    const uint16_t level = uint16_t(std::max(Unsigned(read(left, kInputFader, 0.0f)) & 0xFFFF,
                                             Unsigned(read(right, kInputFader, 0.0f)) & 0xFFFF));
    const uint32_t balance = Unsigned(read(left, kInputBalance, 64.0f));
    const uint32_t width = std::min<uint32_t>(Unsigned(read(left, kInputWidth, 64.0f)), 128);
    if (mode == kPairModeBalanceWidth || (mode == kPairModeKeep && wasOn)) {
      DRIVER(SetMixInputLevel, Id(), i, left, uint32_t(level));
      DRIVER(SetMixInputLevel, Id(), i, right, uint32_t(level));
      DRIVER(SetMixInputPan, Id(), i, left, width);
      DRIVER(SetMixInputPan, Id(), i, right, 128 - width);
    } else {
      const auto levels = BalanceToLevels(uint8_t(std::min<uint32_t>(balance, 255)), level);
      DRIVER(SetMixInputLevel, Id(), i, left, uint32_t(levels.first));
      DRIVER(SetMixInputLevel, Id(), i, right, uint32_t(levels.second));
      DRIVER(SetMixInputPan, Id(), i, left, 0u);
      DRIVER(SetMixInputPan, Id(), i, right, 128u);
    }
  }
}

void CoreDeviceWinFWLegacy::SetLinkedDisplayedPan(uint32_t input, uint32_t mix, uint32_t v) {
  if (Silent()) return;
  const uint32_t partner = PartnerOf(input);
  const uint16_t keptLevel = std::max(fImage.Level(mix, input), fImage.Level(mix, partner));
  if (fImage.PairMode(mix, input)) {
    if (OlderFamily()) {
      if (fImage.Level(mix, input) != fImage.Level(mix, partner)) {
        DRIVER(SetMixInputLevel, Id(), mix, input, uint32_t(keptLevel));
        DRIVER(SetMixInputLevel, Id(), mix, partner, uint32_t(keptLevel));
      }
      DRIVER(SetMixInputPan, Id(), mix, input, v);
      DRIVER(SetMixInputPan, Id(), mix, partner, 128 - std::min<uint32_t>(v, 128));
    }
    DRIVER(SetMixInputWidth, Id(), mix, input, v);
    DRIVER(SetMixInputWidth, Id(), mix, partner, v);
    return;
  }
  if (OlderFamily()) {
    const auto levels = BalanceToLevels(uint8_t(std::min<uint32_t>(v, 255)), keptLevel);
    DRIVER(SetMixInputLevel, Id(), mix, input, uint32_t(levels.first));
    DRIVER(SetMixInputLevel, Id(), mix, partner, uint32_t(levels.second));
    DRIVER(SetMixInputPan, Id(), mix, input, 0u);
    DRIVER(SetMixInputPan, Id(), mix, partner, 128u);
  }
  DRIVER(SetMixInputBalance, Id(), mix, input, v);
  DRIVER(SetMixInputBalance, Id(), mix, partner, v);
}

void CoreDeviceWinFWLegacy::SetLinkedDisplayedFader(uint32_t input, uint32_t mix, uint32_t level) {
  if (Silent()) return;
  const uint32_t partner = PartnerOf(input);
  if (OlderFamily() && !fImage.PairMode(mix, input)) {
    const auto levels = BalanceToLevels(fImage.Balance(mix, input), uint16_t(level));
    DRIVER(SetMixInputLevel, Id(), mix, input, uint32_t(levels.first));
    DRIVER(SetMixInputLevel, Id(), mix, partner, uint32_t(levels.second));
    return;
  }
  DRIVER(SetMixInputLevel, Id(), mix, input, level);
  DRIVER(SetMixInputLevel, Id(), mix, partner, level);
}

void CoreDeviceWinFWLegacy::SetHWFollowsConsole(bool on) {
  // Until the driver's image is valid its pairing says nothing.
  if (fImage.ValidWord() == 0) return;
  if (on) {
    for (uint32_t i = 0; i + 1 < InputChannelCount(); i += 2) {
      if (!(fImage.PairingWord() >> (i / 2) & 1)) continue;
      CopyInputToPartner(i, i + 1);
      ApplyPairMode(i, i + 1, fActiveBus, true, kPairModeKeep);
    }
  }
  CommitEdit(true);
}

void CoreDeviceWinFWLegacy::LinkStereoPairs(const LegacyMixerImage& old, const LegacyMixerImage& now) {
  const int32_t type = fInfo.fDeviceType;
  const bool silent = Silent();
  bool sent = false;
  // A mirror: `to` gets the changed channel's new state.
  auto mirror = [&](auto send) {
    sent = true;
    if (!silent) send();
  };
  // Of two channels whose new states differ, the one that changed is
  // repeated on the other.
  auto follow = [&](bool differ, bool eChanged, bool fChanged, auto sendToF, auto sendToE) {
    if (!differ) return;
    if (eChanged)
      mirror(sendToF);
    else if (fChanged)
      mirror(sendToE);
  };
  for (uint32_t position = 0; position < fInputMap.VisibleStripCount(); ++position) {
    const auto& channels = fInputMap.ChannelsOfStrip(fInputMap.VisibleStripAt(position));
    if (channels.size() != 2 || channels[0] >= LegacyMixerImage::kInputs || channels[1] >= LegacyMixerImage::kInputs)
      continue;
    const uint32_t e = channels[0];
    const uint32_t f = channels[1];

    if ((type == 2 && e < 8) || (type == 4 && e >= 4 && e <= 7)) {
      follow(now.SwitchA(e) != now.SwitchA(f), now.SwitchA(e) != old.SwitchA(e), now.SwitchA(f) != old.SwitchA(f),
             [&] { DRIVER(SetInputSwitchA, Id(), f, now.SwitchA(e) ? 1u : 0u); },
             [&] { DRIVER(SetInputSwitchA, Id(), e, now.SwitchA(f) ? 1u : 0u); });
      follow(now.SwitchB(e) != now.SwitchB(f), now.SwitchB(e) != old.SwitchB(e), now.SwitchB(f) != old.SwitchB(f),
             [&] { DRIVER(SetInputSwitchB, Id(), f, now.SwitchB(e) ? 1u : 0u); },
             [&] { DRIVER(SetInputSwitchB, Id(), e, now.SwitchB(f) ? 1u : 0u); });
    }
    auto pad = [](const LegacyMixerImage& image, uint32_t input) { return (image.InputFlags(input) & 4) != 0; };
    const bool trimsDiffer = now.Trim(e) != now.Trim(f);
    const bool eTrimChanged = now.Trim(e) != old.Trim(e);
    const bool fTrimChanged = now.Trim(f) != old.Trim(f);
    if (type == 4 && e < 4) {
      follow(pad(now, e) != pad(now, f), pad(now, e) != pad(old, e), pad(now, f) != pad(old, f),
             [&] { if (f < 4) SendPad(f, pad(now, e)); }, [&] { SendPad(e, pad(now, f)); });
      follow(trimsDiffer, eTrimChanged, fTrimChanged,
             [&] { if (f < 4) DRIVER(SetInputTrim, Id(), f, uint32_t(now.Trim(e))); },
             [&] { DRIVER(SetInputTrim, Id(), e, uint32_t(now.Trim(f))); });
    }
    if (type == 7) {
      follow(trimsDiffer, eTrimChanged, fTrimChanged, [&] { DRIVER(SetInputTrim, Id(), f, uint32_t(now.Trim(e))); },
             [&] { DRIVER(SetInputTrim, Id(), e, uint32_t(now.Trim(f))); });
    }

    for (uint32_t i = 0; i < MixCount(); ++i) {
      follow(now.Solo(i, e) != now.Solo(i, f), now.Solo(i, e) != old.Solo(i, e), now.Solo(i, f) != old.Solo(i, f),
             [&] { DRIVER(SetMixInputSolo, Id(), i, f, now.Solo(i, e) ? 1u : 0u); },
             [&] { DRIVER(SetMixInputSolo, Id(), i, e, now.Solo(i, f) ? 1u : 0u); });
      follow(now.Mute(i, e) != now.Mute(i, f), now.Mute(i, e) != old.Mute(i, e), now.Mute(i, f) != old.Mute(i, f),
             [&] { DRIVER(SetMixInputMute, Id(), i, f, now.Mute(i, e) ? 1u : 0u); },
             [&] { DRIVER(SetMixInputMute, Id(), i, e, now.Mute(i, f) ? 1u : 0u); });
      const uint16_t levelE = now.Level(i, e);
      const uint16_t levelF = now.Level(i, f);
      const bool levelEChanged = levelE != old.Level(i, e);
      const bool levelFChanged = levelF != old.Level(i, f);
      const bool panEChanged = now.Pan(i, e) != old.Pan(i, e);
      const bool panFChanged = now.Pan(i, f) != old.Pan(i, f);
      const bool balanceChanged = now.Balance(i, e) != old.Balance(i, e);
      if (!now.PairMode(i, e)) {
        if (balanceChanged) continue;
        if (now.InputFlags(e) & 1) {
          if (levelEChanged && levelFChanged) {
            const auto levels = BalanceToLevels(now.Balance(i, e), std::max(levelE, levelF));
            if (std::abs(int(levelE) - int(levels.first)) > 512)
              mirror([&] { DRIVER(SetMixInputLevel, Id(), i, e, uint32_t(levels.first)); });
            if (std::abs(int(levelF) - int(levels.second)) > 512)
              mirror([&] { DRIVER(SetMixInputLevel, Id(), i, f, uint32_t(levels.second)); });
          }
        } else {
          const uint8_t balance = LevelsToBalance(now.Balance(i, e), levelE, levelF);
          if (levelEChanged != levelFChanged && balance != now.Balance(i, e))
            mirror([&] {
              DRIVER(SetMixInputBalance, Id(), i, e, uint32_t(balance));
              DRIVER(SetMixInputBalance, Id(), i, f, uint32_t(balance));
            });
        }
        if (now.Pan(i, e) != 0 && panEChanged) mirror([&] { DRIVER(SetMixInputPan, Id(), i, e, 0u); });
        if (now.Pan(i, f) != 128 && panFChanged) mirror([&] { DRIVER(SetMixInputPan, Id(), i, f, 128u); });
        continue;
      }
      if (levelE != levelF && !panEChanged && !balanceChanged) {
        if (levelEChanged && !levelFChanged)
          mirror([&] { DRIVER(SetMixInputLevel, Id(), i, f, uint32_t(levelE)); });
        else if (levelFChanged && !levelEChanged)
          mirror([&] { DRIVER(SetMixInputLevel, Id(), i, e, uint32_t(levelF)); });
      }
      const uint32_t panE = now.Pan(i, e);
      const uint32_t panF = now.Pan(i, f);
      if (int(panE) != 128 - int(panF)) {
        if (panEChanged && !panFChanged) {
          mirror([&] {
            DRIVER(SetMixInputPan, Id(), i, f, 128 - std::min<uint32_t>(panE, 128));
            DRIVER(SetMixInputWidth, Id(), i, e, panE);
            DRIVER(SetMixInputWidth, Id(), i, f, panE);
          });
        } else if (panFChanged && !panEChanged) {
          const uint32_t width = 128 - std::min<uint32_t>(panF, 128);
          mirror([&] {
            DRIVER(SetMixInputPan, Id(), i, e, width);
            DRIVER(SetMixInputWidth, Id(), i, e, width);
            DRIVER(SetMixInputWidth, Id(), i, f, width);
          });
        }
      }
    }
  }
  if (sent) CommitEdit(true);
}
