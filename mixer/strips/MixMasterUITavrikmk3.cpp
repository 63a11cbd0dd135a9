#include "mixer/strips/MixMasterUITavrikmk3.h"

#include "framework/ui/DrawingContext.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/strips/MixRoutingIndicatorPennaplex.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Rect;

namespace {

constexpr uint32_t kUnassigned = 255;

template <class V>
V& Place(Orvanta::View& parent, std::unique_ptr<V>& slot, std::unique_ptr<V> view, float x, float y) {
  slot = std::move(view);
  parent.AddSubView(*slot, x, y);
  slot->SetVisible(true);
  return *slot;
}

}  // namespace

MixMasterUITavrikmk3::MixMasterUITavrikmk3(Orvanta::RequestHandler* next, Device* device)
    : fDevice(device),
      fWell(GetUIImage(strip_images::kChannelNameWell)),
      fFaderBodyPlus(GetUIImage(strip_images::kFaderBodyPlus)),
      fFaderBody(GetUIImage(strip_images::kFaderBody)) {
  SetNextHandler(next);
  SetFrameSize(82, 348);
  if (fDevice) {
    fHasReverb = page_model::HasFeature(*fDevice, 4);
    fHeaderMode = page_model::HasFeature(*fDevice, 10)  ? kHeaderRouting
                  : page_model::HasFeature(*fDevice, 9) ? kHeaderOutputName
                                                         : kHeaderAssign;
  }
  Place(*this, fName, std::make_unique<ChannelNameView>(), 2, 2);
  if (fHeaderMode != kHeaderRouting) {
    auto& focus = Place(*this, fFocus, std::make_unique<TextButtonNumericController>(), 0, 20);
    focus.SetText(Localized("FOCUS"));
    focus.fClickTurnsOff = 0;
  }
  if (fHeaderMode == kHeaderAssign) Place(*this, fAssignMenu, std::make_unique<MixAssignMenu>(fDevice), 0, 41);
  if (fHeaderMode == kHeaderRouting)
    Place(*this, fRouting, std::make_unique<MixRoutingIndicatorPennaplex>(fDevice), 0, 20);
  if (fHeaderMode == kHeaderOutputName) {
    auto& name = Place(*this, fOutputName, std::make_unique<ChannelNameStaticView>(), 2, 43);
    name.SetStyle(0);
  }
  if (fHasReverb) {
    Place(*this, fSend, std::make_unique<SmallKnobController>(1), -5, 58).SetColor(3);
    Place(*this, fReturn, std::make_unique<SmallKnobController>(1), 53, 58).SetColor(3);
  }
  fFader = std::make_unique<FaderView>(this);
  fFader->SetFrameOrigin(38, 106);
  fFader->Readout().SetFrameOrigin(32, 325);
  fFader->SetVisible(true);
  fFader->Readout().SetVisible(true);
  Place(*this, fMute, std::make_unique<YellowButton>(), 1, 190);
  Place(*this, fMeter, std::make_unique<BusInputLevel>(), 65, 113);
}

MixMasterUITavrikmk3::~MixMasterUITavrikmk3() {
  Unbind();
  fMeter.reset();
  fMute.reset();
  fFader.reset();
  fReturn.reset();
  fSend.reset();
  fOutputName.reset();
  fRouting.reset();
  fAssignMenu.reset();
  fFocus.reset();
  fName.reset();
}

void MixMasterUITavrikmk3::BindFocus(Value* assign) {
  if (!fFocus) return;
  fFocus->Unbind();
  if (!assign || !fDevice) return;
  const uint32_t code = PositionNumber(*assign);
  Value* active = fDevice->GetDeviceValue(kActiveIOID);
  if (code == kUnassigned || !active) return;
  // The master focuses the left output of the pair its mix feeds.
  const uint64_t channel = 2ull * code;
  if (channel >= fDevice->OutputChannelCount()) return;
  if (fDevice->OutputStripOfChannel(static_cast<uint32_t>(channel)) == Device::kNone) return;
  fFocus->SetValue(active, static_cast<int32_t>(0xFF00 + (channel & 0xFF)));
}

void MixMasterUITavrikmk3::Bind(uint32_t mix) {
  if (!fDevice) return;
  Unbind();
  Device& d = *fDevice;
  fMix = mix;
  // 1. The meter's scale.
  fMeterOverRange = page_model::MeterParamHasOverRange(d, BuildParamID(kBusProperty, mix & 0xFF, kMix, kBusLevelMeterL)) ? 1 : 0;
  fMeter->ShowOverRange(fMeterOverRange == 1);
  // 2, 3.
  fSampleRate = DeviceSampleRate(d);
  fName->SetValue(d.GetBusValue(mix, kMix, kBusName));
  // 4. FOCUS follows where the mix goes.
  if (fHeaderMode != kHeaderRouting) {
    fBusAssignValue = d.GetBusValue(mix, kMix, kBusAssign);
    if (fBusAssignValue) fBusAssignValue->AddListener(this);
    BindFocus(fBusAssignValue);
  }
  // 5. Header.
  if (fAssignMenu) fAssignMenu->SetMix(mix);
  if (fOutputName) fOutputName->SetValue(d.GetBusValue(mix, kMix, kBusOutputName));
  if (fRouting) fRouting->SetMix(mix);
  // 6. Reverb.
  if (fHasReverb) {
    fSplitPointValue = d.GetReverbValue(kAlgo, kReverbSplitPoint);
    if (fSplitPointValue) fSplitPointValue->AddListener(this);
    const bool split = fSplitPointValue && CurrentPosition(*fSplitPointValue) != 0.0f;
    fSend->SetValue(d.GetBusValue(mix, BusSection::kRevSendReturn, kReverbSend));
    fReturn->SetValue(d.GetBusValue(mix, BusSection::kRevSendReturn, kReverbReturn));
    SetOpacityIfChanged(*fSend, fSampleRate > 48000.0f ? 0.6f : 1.0f);
    SetOpacityIfChanged(*fReturn, split || fSampleRate > 48000.0f ? 0.6f : 1.0f);
  }
  // 7. MUTE, fader, meter.
  fMute->SetValue(d.GetBusValue(mix, kMix, kBusMute));
  fFader->SetValue(d.GetBusValue(mix, kMix, kBusFader));
  Value* left = d.GetBusValue(mix, kMix, kBusLevelMeterL);
  Value* right = d.GetBusValue(mix, kMix, kBusLevelMeterR);
  if (left && right) fMeter->BindStereo(left, right);
  Value* leftRms = d.GetBusValue(mix, kMix, kBusLevelMeterLRms);
  Value* rightRms = d.GetBusValue(mix, kMix, kBusLevelMeterRRms);
  if (leftRms && rightRms) fMeter->BindStereoSecondary(leftRms, rightRms);
  if (Value* hold = d.GetDeviceValue(kPeakHoldTime)) fMeter->BindPeakHoldValue(hold);
  Invalidate();
}

void MixMasterUITavrikmk3::Unbind() {
  for (Value** slot : {&fBusAssignValue, &fSplitPointValue}) {
    if (*slot) (*slot)->RemoveListener(this);
    *slot = nullptr;
  }
  fName->ClearValue();
  if (fFocus) fFocus->Unbind();
  if (fAssignMenu) fAssignMenu->Unbind();
  if (fOutputName) fOutputName->ClearValue();
  if (fRouting) fRouting->Unbind();
  fMute->ClearValue();
  fFader->ClearValue();
  if (fSend) fSend->ClearValue();
  if (fReturn) fReturn->ClearValue();
  fMeter->DetachValues();
}

void MixMasterUITavrikmk3::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fBusAssignValue) {
    BindFocus(value);
  } else if (value == fSplitPointValue && fReturn) {
    SetOpacityIfChanged(*fReturn, position == 1.0f || fSampleRate > 48000.0f ? 0.6f : 1.0f);
  }
}

void MixMasterUITavrikmk3::Draw(Orvanta::DrawingContext& context) {
  if (fWell) {
    context.DrawImage(*fWell, Orvanta::Point{0, 0});
    if (fHeaderMode == kHeaderOutputName) context.DrawImage(*fWell, Orvanta::Point{0, 41});
  }
  Orvanta::PngImage* body = fMeterOverRange == 0 ? fFaderBody : fMeterOverRange == 1 ? fFaderBodyPlus : nullptr;
  if (body) context.DrawImage(*body, Orvanta::Point{0, 98});
  if (fHasReverb) {
    context.SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
    DrawCaption(context, "REVERB", Rect{25, 76, 33, 9});
    DrawCaption(context, "SEND", Rect{0, 86, 23, 9});
    DrawCaption(context, "RTN", Rect{61, 86, 17, 9});
  }
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  DrawCaption(context, "MUTE", Rect{3, 208, 21, 8});
}
