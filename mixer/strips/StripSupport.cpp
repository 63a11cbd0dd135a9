#include "mixer/strips/StripSupport.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

void DrawCaption(Orvanta::DrawingContext& context, const char* key, const Orvanta::Rect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  context.DrawText(Orvanta::GetLocalizedString(key), 2, rect);
}

void SetOpacityIfChanged(Orvanta::View& view, float opacity) {
  if (view.GetOpacity() == opacity) return;
  view.SetOpacity(opacity);
  view.Invalidate();
}

float DeviceSampleRate(Device& device) {
  Value* rate = device.GetDeviceValue(kSampleRate);
  return rate ? CurrentPosition(*rate) : 0.0f;
}

uint32_t PositionNumber(Value& value) { return PositionIndex(CurrentPosition(value)); }

UString Localized(const char* key) { return Orvanta::GetLocalizedString(key); }
