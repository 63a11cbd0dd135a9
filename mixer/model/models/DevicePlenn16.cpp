#include "mixer/model/models/DevicePlenn16.h"

#include "framework/core/UString.h"
#include "framework/items/LocalizedString.h"
#include "mixer/model/fx/ValueSimpleConst.h"
#include "mixer/model/models/FXModelAnswers.h"

DevicePlenn16::DevicePlenn16(DeviceInfo info) : DeviceFX(std::move(info), 16, 8, 14) {
  BuildValueTable();
  FixBusAssignments();
}

void DevicePlenn16::FixBusAssignments() {
  for (uint32_t m = 0; m < fMixCount; ++m) {
    Value*& slot = BusSlot(m, kMix, kBusAssign);
    delete slot;
    auto* assign =
        new ValueSimpleConst(this, BuildParamID(kBusProperty, m, kMix, kBusAssign), 2, 1, int(m), 0);
    assign->SetInitialValue(m < 7 ? float(m) : kLastMixAssignment);
    assign->SetUndoName(Orvanta::GetLocalizedString("Set Bus Assign"));
    assign->SetItemKey(UString(u"BusAssign"));
    assign->SetStored(true);
    slot = assign;
  }
}

uint32_t DevicePlenn16::FeatureMask() { return 0x70C4; }

bool DevicePlenn16::ChannelHasFeature(uint32_t channel, uint32_t bits) {
  const uint32_t features = channel <= 1
                                ? 0x200 | fx_model::kHybridMicFeatures | fx_model::kLineFeatures
                                : fx_model::kLineFeatures;
  return (features & bits) != 0;
}

bool DevicePlenn16::Supports(int code) { return code == 7; }

bool DevicePlenn16::IsMonitorConfigurationOutput(int, uint32_t) { return false; }

bool DevicePlenn16::ChannelHasMeter(uint32_t channel, int flag, bool postFader) {
  return fx_model::HasInputMeter(channel, flag, postFader, 7, 15);
}

bool DevicePlenn16::SquelchesMeterFloor(uint32_t channel, int) { return channel <= 7; }

void DevicePlenn16::GetTrimRange(uint32_t channel, float* minimum, float* maximum, bool) {
  if (channel <= 1)
    fx_model::SetRange(minimum, maximum, 0.0f, 53.0f);
  else if (channel <= 3)
    fx_model::SetRange(minimum, maximum, 0.0f, 22.0f);
  else if (channel <= 7)
    fx_model::SetRange(minimum, maximum, -96.0f, 22.0f);
  else
    fx_model::SetRange(minimum, maximum, 0.0f, 12.0f);
}

bool DevicePlenn16::FeatureAvailableNow(int n) {
  float rate = 0.0f;
  if (!CurrentSampleRate(&rate)) return false;
  return fx_model::AvailableAtRate(n, rate, fx_model::kAlways, fx_model::kBaseRate,
                                   fx_model::kAlways);
}
