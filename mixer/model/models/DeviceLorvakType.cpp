#include "mixer/model/models/DeviceLorvakType.h"

#include "mixer/model/legacy/ValueLegacyTrim.h"
#include "mixer/app/BusNames.h"
#include "mixer/model/values/Value.h"

DeviceLorvakType::DeviceLorvakType(DeviceInfo info, uint32_t inputs, uint32_t buses,
                                   uint32_t outputs, uint32_t hostInputs)
    : DeviceLegacy(std::move(info), inputs, buses, outputs, hostInputs) {}

void DeviceLorvakType::ScopeInputValues(Value** left, Value** right) {
  ScopeInputValuesFromHostInputs(left, right);
}

uint32_t DeviceLorvakType::FeatureMask() { return kFeatureMask; }

bool DeviceLorvakType::Supports(int code) { return code == 5 || code == 8 || code == 9; }

void DeviceLorvakType::CreateTrimValue(uint32_t channel) {
  auto* trim = new ValueLegacyTrim(this, BuildParamID(kInputProperty, channel, kInput, kInputTrim),
                                   1, 2, 0, int(channel));
  trim->SetMinimum(0.0f);
  trim->SetMaximum(MaxTrimOfChannel(channel));
  InstallTrim(channel, trim);
}

void DeviceLorvakType::AdjustValueTable() {
  auto notOnDemand = [](Value* value) {
    if (value) value->SetReadOnDemand(false);
  };
  for (uint32_t i = 0; i < fInputCount; ++i) {
    notOnDemand(GetInputValue(i, kInput, kInputCategoryName));
    notOnDemand(GetInputValue(i, kInput, kInputIDName));
  }
  for (uint32_t b = 0; b < fMixCount; ++b) {
    const UString name = BusNames::MakeMixDefaultName(b);
    for (uint32_t p : {uint32_t(kBusName), uint32_t(kBusNameDefault)}) {
      Value* value = GetBusValue(b, kMix, p);
      if (!value) continue;
      value->SetStringSilently(name);
      // The text is the value's own now: a read must not ask the hardware.
      value->SetInitialValue(0.0f);
      value->SetReadOnDemand(false);
    }
  }
  for (uint32_t o = 0; o < fOutputCount; ++o) {
    notOnDemand(GetOutputValue(o, kOutput, kOutputCategoryName));
    notOnDemand(GetOutputValue(o, kOutput, kOutputIDName));
  }
  AddInputPrePostValue();
}
