#include "mixer/strips/MixRoutingIndicatorPennaplex.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Rect;

MixRoutingIndicatorPennaplex::MixRoutingIndicatorPennaplex(Device* device)
    : fDevice(device),
      fLight(GetUIImage(strip_images::kBlueLight)),
      fPanel(RoundedRectPathCorners(Rect{0, 0, 80, 76}, 6)) {
  SetFrameSize(81, 77);
  const bool secondModel = fDevice && fDevice->DeviceType() == 23;
  const char* keys[4] = {"Main", "Line", "Phones", secondModel ? "Return" : "ToHost"};
  for (int i = 0; i < 4; ++i) {
    fLabels[i] = std::make_unique<ScopeTextView>();
    AddSubView(*fLabels[i], 11, 9.0f + 15.0f * i);
    fLabels[i]->SetText(Localized(keys[i]));
    fLabels[i]->FitToText();
    fLabels[i]->SetVisible(true);
  }
}

MixRoutingIndicatorPennaplex::~MixRoutingIndicatorPennaplex() {
  Unbind();
  for (int i = 3; i >= 0; --i) fLabels[i].reset();
}

bool MixRoutingIndicatorPennaplex::RoutingCodes(int32_t deviceType, uint32_t mix, uint32_t* outputCode,
                                                uint32_t* hostPair) {
  uint32_t mixes = 0;
  uint32_t hostBase = 0;
  if (deviceType == 17) {
    mixes = 5;
    hostBase = 14;
  } else if (deviceType == 23) {
    mixes = 4;
    hostBase = 20;
  } else {
    return false;
  }
  *outputCode = mix < mixes ? mix + 1 : 0;
  *hostPair = mix >= 1 && mix < mixes ? hostBase + 2 * mix : hostBase;
  return true;
}

void MixRoutingIndicatorPennaplex::SetMix(uint32_t mix) {
  Unbind();
  fMix = mix;
  if (fDevice) {
    const uint32_t outputs[3] = {0, 2, 4};
    for (int i = 0; i < 3; ++i) {
      fOutputAssign[i] = fDevice->GetOutputValue(outputs[i], kOutput, kOutputBusAssign);
      if (fOutputAssign[i]) fOutputAssign[i]->AddListener(this);
    }
    for (uint32_t h = 0; h < 4; ++h) {
      fHostAssign[h] = fDevice->GetValue(kHostInputProperty, h, kHostInput, kHostInputAssign);
      if (fHostAssign[h]) fHostAssign[h]->AddListener(this);
    }
  }
  Refresh();
}

void MixRoutingIndicatorPennaplex::Unbind() {
  for (Value*& v : fOutputAssign) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  }
  for (Value*& v : fHostAssign) {
    if (v) v->RemoveListener(this);
    v = nullptr;
  }
  Refresh();
}

void MixRoutingIndicatorPennaplex::Refresh() {
  uint32_t code = 0;
  uint32_t pair = 0;
  if (!fDevice || !RoutingCodes(fDevice->DeviceType(), fMix, &code, &pair)) return;
  for (uint8_t& light : fLights) light = 0;
  for (int i = 0; i < 3; ++i)
    if (fOutputAssign[i]) fLights[i] = PositionNumber(*fOutputAssign[i]) == code;
  for (Value* host : fHostAssign) {
    if (!host) continue;
    const uint32_t n = PositionNumber(*host);
    if (n == pair || n == pair + 1) fLights[kHost] = 1;
  }
  Invalidate();
}

void MixRoutingIndicatorPennaplex::PositionChanged(Value*, float) { Refresh(); }

void MixRoutingIndicatorPennaplex::Draw(Orvanta::DrawingContext& context) {
  if (fPanel) {
    context.FillPath(*fPanel, Orvanta::Color{0.8f, 0.8f, 0.8f, 1.0f});
    context.StrokePath(*fPanel, Orvanta::Color{0.55f, 0.545f, 0.545f, 1.0f}, 1.0f);
  }
  if (!fLight) return;
  for (int i = 0; i < 4; ++i) {
    const float y = 10.0f + 15.0f * i;
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{57, y, 10, 10});
    context.DrawImage(*fLight, Orvanta::Point{fLights[i] ? 57.0f : 47.0f, y});
  }
}
