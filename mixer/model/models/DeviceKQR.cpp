#include "mixer/model/models/DeviceKQR.h"

#include "framework/core/UString.h"
#include "mixer/model/display/StringDisplayScalerPrintf.h"
#include "mixer/model/fx/ValuePreemptiveScaler.h"
#include "mixer/model/legacy/ValueLegacyLevelMeter.h"
#include "mixer/model/values/ValueString.h"

namespace {

constexpr int kUnmapped = -1;
// The trim is shown from 0 to 12 dB.
constexpr float kTrimShownMaximum = 12.0f;
// The card's own device values 10 to 15.
constexpr uint32_t kFirstCardValue = 10;
constexpr uint32_t kLastCardValue = 15;

}  // namespace

DeviceKQR::DeviceKQR(DeviceInfo info) : DeviceLegacy(std::move(info), 96, 48, 96, 96) {
  BuildValueTable();
  AddCardValues();
}

void DeviceKQR::AddCardValues() {
  for (uint32_t i = 0; i < fInputCount; ++i) {
    Value*& clip = InputSlot(i, kInputClipIndicator);
    clip = new Value(this, BuildParamID(kInputProperty, i, kInput, kInputClipIndicator), kUnmapped,
                     kUnmapped, kUnmapped, kUnmapped);
    clip->SetStored(false);
    for (uint32_t p : {uint32_t(kInputIDName), uint32_t(kInputCategoryName)})
      if (Value* name = InputSlot(i, p)) name->SetReadOnDemand(false);
    InputSlot(i, kInputModelText) =
        new ValueString(this, BuildParamID(kInputProperty, i, kInput, kInputModelText), kUnmapped,
                        kUnmapped, kUnmapped, kUnmapped);
  }
  for (uint32_t b = 0; b < fMixCount; ++b)
    for (uint32_t i = 0; i < fInputCount; ++i) {
      Value* value = new Value(this, BuildParamID(kBusInputProperty, b, i, kMixInputModelParam),
                               kUnmapped, kUnmapped, kUnmapped, kUnmapped);
      MixInputSlot(b, i, kMixInputModelParam) = value;
      value->SetFromHardware(1.0f);
    }
  for (uint32_t o = 0; o < fOutputCount; ++o) {
    for (uint32_t p : {uint32_t(kOutputIDName), uint32_t(kOutputCategoryName)})
      if (Value* name = OutputSlot(o, kOutput, p)) name->SetReadOnDemand(false);
    OutputSlot(o, kOutput, kOutputLevel) =
        new ValueLegacyLevelMeter(this, BuildParamID(kOutputProperty, o, kOutput, kOutputLevel),
                                  kUnmapped, kUnmapped, kUnmapped, kUnmapped);
  }
  for (uint32_t p = kFirstCardValue; p <= kLastCardValue; ++p)
    DeviceSlot(p) = new Value(this, BuildParamID(kDeviceProperty, 0, 0, p), kUnmapped, kUnmapped,
                              kUnmapped, kUnmapped);
}

void DeviceKQR::ScopeInputValues(Value** left, Value** right) {
  ScopeInputValuesFromHostInputs(left, right);
}

uint32_t DeviceKQR::FeatureMask() { return kFeatureMask; }

bool DeviceKQR::ChannelHasFeature(uint32_t, uint32_t bits) { return (bits & (2 | 4)) != 0; }

bool DeviceKQR::Supports(int code) {
  return code == 5 || code == 13 || code == 14 || code == 15 || code == 16;
}

bool DeviceKQR::EnablesDeviceMenuCommands() { return false; }

void DeviceKQR::CreateTrimValue(uint32_t channel) {
  auto* trim = new ValuePreemptiveScaler(this,
                                         BuildParamID(kInputProperty, channel, kInput, kInputTrim),
                                         1, 2, 0, int(channel), kTrimMinimum, kTrimMaximum);
  trim->SetStringDisplay(new StringDisplayScalerPrintf(kTrimMinimum, kTrimMaximum, 0.0f,
                                                       kTrimShownMaximum, UString(u"%0.0f dB")));
  InstallTrim(channel, trim);
  trim->SetDefault(kTrimMinimum);
}
