#include "mixer/osc/OSCMultiplexor.h"

#include "framework/items/Preference.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCPage.h"

OSCMultiplexor::~OSCMultiplexor() {
  try {
    SaveSelectValues();
  } catch (...) {
    // a preference tree that cannot be written loses only these values
  }
}

const OSCConditionMap* OSCMultiplexor::AddOutput(const OSCConditionMap& conditions) {
  fOutputs.push_back(std::make_unique<OSCConditionMap>(conditions));
  return fOutputs.back().get();
}

const OSCConditionMap* OSCMultiplexor::ActiveOutput() const {
  if (fSelectValues.empty()) return nullptr;
  for (const auto& output : fOutputs) {
    bool matches = true;
    for (const auto& [variable, value] : fSelectValues) {
      auto it = output->find(variable);
      if (it == output->end() || it->second != value) {
        matches = false;
        break;
      }
    }
    if (matches) return output.get();
  }
  return nullptr;
}

void OSCMultiplexor::SaveSelectValues() const {
  if (!fPage || !fPage->GetDevice() || fSelectValues.empty()) return;
  const UString group = fPage->GetDevice()->PreferenceGroupName();
  if (group.IsEmpty()) return;
  Orvanta::Preference preference(group);
  const UString underscore(u"_");
  for (const auto& [variable, value] : fSelectValues)
    preference.SetFloat(fPage->GetName() + underscore + fName + underscore + variable, value);
}
