#include "mixer/osc/OSCBusOutputNameWidget.h"

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

namespace {
constexpr uint32_t kBusKind = 3;
constexpr uint32_t kBusAssign = 1;
constexpr uint32_t kBusOutputName = 10;
}  // namespace

void BusOutputNameWidget::Configure(Device* device, int32_t bus) {
  fBindingTemplates.clear();
  fDevice = device;
  fAssignID = BuildParamID(kBusKind, uint32_t(bus) & 0xFF, 0, kBusAssign);
  fNameID = BuildParamID(kBusKind, uint32_t(bus) & 0xFF, 0, kBusOutputName);
  OSCBinding assign;
  fBindingTemplates[fAssignID].push_back(assign);
  OSCBinding name;
  name.flags = OSCBinding::kString;
  fBindingTemplates[fNameID].push_back(name);
}

void BusOutputNameWidget::ParameterChanged(OSCDevice* client, ParamID) {
  Value* assign = CheckedValue(fDevice, fAssignID);
  Value* name = CheckedValue(fDevice, fNameID);
  if (assign && name) SendText(client, fURL, name->GetText());
}

void BusOutputNameWidget::Blank(OSCDevice* client) { SendText(client, fURL, UString(u"--")); }

}  // namespace OSC
