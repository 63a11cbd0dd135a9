#include "mixer/analysis/views/AnalysisToolsChannelNameDependencyList.h"

#include <algorithm>

#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

void AnalysisToolsChannelNameDependencyList::Attach(UIControl* listener) {
  if (!fDevice) return;
  Value** fields[] = {&fActiveIO, &fLeftHostInput, &fRightHostInput};
  const uint32_t parameters[] = {kActiveIOID, kScopeLHostInID, kScopeRHostInID};
  for (int i = 0; i < 3; ++i) {
    *fields[i] = fDevice->GetDeviceValue(parameters[i]);
    if (*fields[i]) (*fields[i])->AddListener(listener);
  }
  const uint32_t count = fDevice->HostInputCount();
  fHostInputAssignments.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    Value* assign = fDevice->GetValue(kHostInputProperty, i, 0, kHostInputAssign);
    fHostInputAssignments[i] = assign;
    if (assign) assign->AddListener(listener);
  }
}

void AnalysisToolsChannelNameDependencyList::Detach(UIControl* listener) {
  for (Value** field : {&fActiveIO, &fLeftHostInput, &fRightHostInput}) {
    if (*field) (*field)->RemoveListener(listener);
    *field = nullptr;
  }
  for (Value* assign : fHostInputAssignments)
    if (assign) assign->RemoveListener(listener);
  fHostInputAssignments.clear();
}

bool AnalysisToolsChannelNameDependencyList::Contains(Value* value) const {
  if (!value) return false;
  return std::find(fHostInputAssignments.begin(), fHostInputAssignments.end(), value) != fHostInputAssignments.end();
}
