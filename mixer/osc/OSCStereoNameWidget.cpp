#include "mixer/osc/OSCStereoNameWidget.h"

#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

namespace {
constexpr uint32_t kInputKind = 1;
constexpr uint32_t kOutputKind = 4;
constexpr uint32_t kInputIsStereoPair = 7;
constexpr uint32_t kInputLongName = 8;
constexpr uint32_t kInputDefaultName = 9;
constexpr uint32_t kInputCategoryName = 12;
constexpr uint32_t kInputIDName = 13;
constexpr uint32_t kOutputLongName = 1;
constexpr uint32_t kOutputDefaultName = 2;
constexpr uint32_t kOutputCategoryName = 6;
constexpr uint32_t kOutputIDName = 7;
// The strip-name builders' style: numbers always.
constexpr int kNameStyle = 2;
}  // namespace

void StereoNameWidget::Configure(Device* device, int32_t channel, bool isOutput) {
  fBindingTemplates.clear();
  fDevice = device;
  fChannel = channel;
  fIsOutput = isOutput;
  OSCBinding name;
  name.flags = OSCBinding::kFloat | OSCBinding::kRouted;  // 0x11
  auto add = [&](uint32_t kind, uint32_t ch, uint32_t parameter) {
    fBindingTemplates[BuildParamID(kind, ch & 0xFF, 0, parameter)].push_back(name);
  };
  // The name may change with either channel of the pair it belongs to.
  const uint32_t even = uint32_t(channel) & ~1u;
  if (isOutput) {
    for (uint32_t ch : {even, even + 1})
      for (uint32_t p : {kOutputLongName, kOutputDefaultName, kOutputIDName}) add(kOutputKind, ch, p);
    add(kOutputKind, uint32_t(channel), kOutputCategoryName);
  } else {
    add(kInputKind, uint32_t(channel), kInputIsStereoPair);
    for (uint32_t ch : {even, even + 1})
      for (uint32_t p : {kInputLongName, kInputDefaultName, kInputIDName}) add(kInputKind, ch, p);
    add(kInputKind, uint32_t(channel), kInputCategoryName);
  }
}

void StereoNameWidget::ParameterChanged(OSCDevice* client, ParamID) {
  UString text;
  if (fDevice && fChannel >= 0) {
    const uint32_t channel = uint32_t(fChannel);
    if (fIsOutput && channel < fDevice->OutputChannelCount())
      ChannelStripMap::OutputStripName(fDevice, fDevice->OutputStripOfChannel(channel), kNameStyle, fNameArgument,
                                       text);
    else if (!fIsOutput && channel < fDevice->InputChannelCount())
      ChannelStripMap::InputStripName(fDevice, fDevice->InputStripOfChannel(channel), kNameStyle, fNameArgument,
                                      text);
  }
  SendText(client, fURL, text);
}

void StereoNameWidget::Blank(OSCDevice* client) { SendText(client, fURL, UString(u"-")); }

}  // namespace OSC
