// CoreDeviceWinFWLegacy: the tick's three steps. These interfaces send
// nothing when their mixer changes, so the driver's whole mixer image is
// read every tick and compared with the one kept from the tick before; a
// Value is set from the hardware side and announced only when it differs.
// The console's own sends never touch the kept image, so they show up once
// as a difference, when the Values already hold them.
#include <algorithm>

#include "clientapi/fw/InterfaceOperations.h"
#include "mixer/Source/Device/CoreDeviceWinFWLegacy.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

using driver_call::SetAndAnnounce;
using driver_call::UpdateIfChanged;

namespace {

constexpr const char* kSource = "CoreDeviceWinFWLegacy";

#define DRIVER(op, ...) \
  driver_call::Checked(kSource, __LINE__, [&](StatusBlock* s) { return zarnfw::op(s, __VA_ARGS__); })

float Bit(bool on) { return on ? 1.0f : 0.0f; }

}  // namespace

bool CoreDeviceWinFWLegacy::ReadImage(LegacyMixerImage& image) {
  try {
    DRIVER(GetMixerState, Id(), image.Data());
  } catch (const CnslException&) {
    return false;
  }
  return true;
}

bool CoreDeviceWinFWLegacy::ExchangeMessages(uint32_t) {
  if (!fDevice || Silent()) return false;
  LegacyMixerImage now;
  if (!ReadImage(now)) return false;
  Value* follows = fDevice->GetDeviceValue(kHWFollowsConsole);
  const bool hwFollowsConsole = !follows || follows->GetValue() != 0.0f;

  bool pairingChanged = false;
  for (uint32_t i = 0; i < InputChannelCount(); i += 2) {
    const bool paired = hwFollowsConsole ? (now.PairingWord() >> (i / 2) & 1) != 0 : (now.InputFlags(i) & 1) != 0;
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

  if (fFollowActiveMix && fImage.MixOutput(fActiveBus) != now.MixOutput(fActiveBus))
    SetPhonesAssign(kPhonesFollowActiveMix);
  if (hwFollowsConsole) LinkStereoPairs(fImage, now);
  fImage = now;
  return true;
}

void CoreDeviceWinFWLegacy::RefreshInputs(const LegacyMixerImage& now) {
  for (uint32_t k = 0; k < InputChannelCount(); ++k) {
    if (fInfo.fDeviceType != 4 || k < 4)
      UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputTrim), float(now.Trim(k)));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputPad), Bit(now.InputFlags(k) & 4));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputP4M10Level), Bit(now.SwitchB(k)));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputBoost), Bit(now.SwitchA(k)));
    UpdateIfChanged(fDevice->GetInputValue(k, 0, kInputPhaseInv), Bit(now.InputFlags(k) & 8));
  }
}

void CoreDeviceWinFWLegacy::RefreshMixInputs(const LegacyMixerImage& now) {
  const uint32_t mixes = std::min(fDevice->MixCount(), LegacyMixerImage::kMixes);
  for (uint32_t m = 0; m < mixes; ++m) {
    for (uint32_t k = 0; k < InputChannelCount(); ++k) {
      auto value = [&](uint32_t parameter) { return Find(kBusInputProperty, m, k, parameter); };
      const bool paired = fInputMap.IsStereoStrip(k);
      const uint32_t partner = k ^ 1u;
      UpdateIfChanged(value(kInputSolo), Bit(now.Solo(m, k)));
      UpdateIfChanged(value(kInputMute), Bit(now.Mute(m, k)));
      UpdateIfChanged(value(kInputPan), float(now.Pan(m, k)));
      UpdateIfChanged(value(kInputFader), float(now.Level(m, k)));
      // The model keeps one balance, width and mode per pair, on its even
      // input; the odd input's copy would only fight it.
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
          mode = kPairModeBalanceWidth;
        } else if (paired) {
          shown = float(now.Balance(m, k));
          mode = kPairModePan;
        }
        float current = 0.0f;
        int currentMode = 0;
        displayed->GetValueAndExtra(&current, &currentMode);
        if (current != shown || currentMode != mode) {
          displayed->UpdateFromHardwareAndNotify(shown, mode);
          if (paired && (k & 1) == 0) displayed->NotifyAll();
        }
      }
      const uint16_t level = paired ? std::max(now.Level(m, k), now.Level(m, partner)) : now.Level(m, k);
      UpdateIfChanged(value(kChannelDisplayedFader), float(level));
    }
  }
}

void CoreDeviceWinFWLegacy::RefreshMixes(const LegacyMixerImage& now) {
  const uint32_t mixes = std::min(fDevice->MixCount(), LegacyMixerImage::kMixes);
  for (uint32_t m = 0; m < mixes; ++m) {
    // The video family's mix outputs are fixed.
    if (OlderFamily() && UpdateIfChanged(Find(kBusProperty, m, 0, kBusAssign), float(now.MixOutput(m))))
      AnnounceBusOutputName(m);
    UpdateIfChanged(Find(kBusProperty, m, 0, kBusMute), Bit(now.MixMute(m)));
    UpdateIfChanged(Find(kBusProperty, m, 0, kBusFader), float(now.MixFader(m)));
  }
}

void CoreDeviceWinFWLegacy::UpdateDeviceState(uint32_t) {
  if (!fDevice || Silent()) return;
  LegacyMonitorRecord record{};
  try {
    DRIVER(GetMonitorConfig, Id(), &record);
  } catch (const CnslException&) {
    return;
  }
  UpdateIfChanged(fDevice->GetDeviceValue(kTalkbackInput), float(record.fTalkbackInput));
  UpdateIfChanged(fDevice->GetDeviceValue(kListenbackInput), float(record.fListenbackInput));
  UpdateIfChanged(fDevice->GetDeviceValue(kTalkbackAttLevel), float(record.fTalkbackDim));
  UpdateIfChanged(fDevice->GetDeviceValue(kListenbackAttLevel), float(record.fListenbackDim));
  if (Value* v = fDevice->GetDeviceValue(kTalkbackEnable)) UpdateIfChanged(v, Bit(DRIVER(GetTalkback, Id())));
  if (Value* v = fDevice->GetDeviceValue(kListenbackEnable)) UpdateIfChanged(v, Bit(DRIVER(GetListenback, Id())));
  if (Value* v = fDevice->GetDeviceValue(kTalkbackLink)) UpdateIfChanged(v, Bit(DRIVER(GetTalkbackLink, Id())));
  for (uint32_t p = 0; p < 16; ++p) {
    UpdateIfChanged(Find(kOutputProperty, 2 * p, kMaster, kTalkbackOutput), Bit(record.fTalkbackOutputs[p]));
    UpdateIfChanged(Find(kOutputProperty, 2 * p, kMaster, kListenbackOutput), Bit(record.fListenbackOutputs[p]));
  }
}

void CoreDeviceWinFWLegacy::PollMeters() {
  if (!fDevice || Silent()) return;
  LegacyMeterRequest request{fActiveBus, fImage.MixOutput(fActiveBus)};
  LegacyMeterBlock block{};
  try {
    DRIVER(GetMixerMeters, Id(), &request, reinterpret_cast<uint32_t*>(&block));
  } catch (const CnslException&) {
    return;
  }
  for (uint32_t k = 0; k < InputChannelCount(); ++k)
    SetAndAnnounce(Find(kBusInputProperty, fActiveBus, k, kPostFaderLevelMeter), float(block.fInputs[k]));
  SetAndAnnounce(Find(kBusProperty, fActiveBus, 0, kBusLevelMeterL), float(block.fLeft));
  SetAndAnnounce(Find(kBusProperty, fActiveBus, 0, kBusLevelMeterR), float(block.fRight));
}
