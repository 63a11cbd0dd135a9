#include "mixer/strips/MixUITavrikmk3.h"

#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Rect;

MixUITavrikmk3::MixUITavrikmk3(Orvanta::RequestHandler* next, Device* device)
    : fDevice(device),
      fWell(GetUIImage(strip_images::kChannelNameWell)),
      fPanWell(GetUIImage(strip_images::kPanWell)),
      fFaderBodyPlus(GetUIImage(strip_images::kFaderBodyPlus)),
      fFaderBody(GetUIImage(strip_images::kFaderBody)) {
  SetNextHandler(next);
  SetFrameSize(82, 348);
  SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  fName = std::make_unique<ChannelNameStereoView>();
  AddSubView(*fName, 2, 2);
  fFocus = std::make_unique<TextButtonNumericController>();
  fFocus->SetText(Localized("FOCUS"));
  fFocus->fClickTurnsOff = 0;
  AddSubView(*fFocus, 0, 20);
  fPan = std::make_unique<PanView>(false);
  AddSubView(*fPan, 0, 41);
  fFader = std::make_unique<FaderView>(this);
  fFader->SetFrameOrigin(38, 106);
  fFader->Readout().SetFrameOrigin(32, 325);
  fSolo = std::make_unique<RedButton>();
  AddSubView(*fSolo, 1, 190);
  fMute = std::make_unique<YellowButton>();
  AddSubView(*fMute, 1, 217);
  fMeter = std::make_unique<BusInputLevel>();
  AddSubView(*fMeter, 65, 113);
  for (Orvanta::View* v : {static_cast<Orvanta::View*>(fName.get()), static_cast<Orvanta::View*>(fFocus.get()),
                           static_cast<Orvanta::View*>(fPan.get()), static_cast<Orvanta::View*>(fFader.get()),
                           static_cast<Orvanta::View*>(&fFader->Readout()), static_cast<Orvanta::View*>(fSolo.get()),
                           static_cast<Orvanta::View*>(fMute.get()), static_cast<Orvanta::View*>(fMeter.get())})
    v->SetVisible(true);
}

MixUITavrikmk3::~MixUITavrikmk3() {
  Unbind();
  fMeter.reset();
  fMute.reset();
  fSolo.reset();
  fFader.reset();
  fPan.reset();
  fFocus.reset();
  fName.reset();
}

void MixUITavrikmk3::Bind(uint32_t mix, uint32_t strip) {
  if (!fDevice) return;
  // A binding starts from nothing bound, so nothing keeps the last strip's Values.
  Unbind();
  Device& d = *fDevice;
  auto busInput = [&](uint32_t parameter, uint32_t side) { return d.GetBusInputStripValue(mix, strip, parameter, side); };
  // 1.
  fStrip = strip;
  fHasEffects = page_model::StripAction(d, strip, 0x1000) || page_model::StripAction(d, strip, 0x2000);
  fNameEditable = page_model::StripAction(d, strip, 0x8000);
  // 2. The meter's scale.
  fMeterOverRange =
      page_model::MeterParamHasOverRange(d, BuildParamID(kBusInputProperty, mix & 0xFF, strip & 0xFF, kPostFaderLevelMeter))
          ? 1
          : 0;
  fMeter->ShowOverRange(fMeterOverRange == 1);
  // 3.
  Value* pair = d.GetInputStripValue(strip, kInput, kInputIsStereoPair, 0);
  const bool stereo = pair && CurrentPosition(*pair) != 0.0f;
  // 4. Name.
  fName->SetChannel(&d, strip, false);
  fName->Field().SetVisible(fNameEditable != 0);
  fName->fEditable = fNameEditable;
  fName->Invalidate();
  // 5. FOCUS, as on the input strip.
  Value* active = d.GetDeviceValue(kActiveIOID);
  const uint32_t first = d.InputStripChannel(strip);
  if (!fHasEffects) {
    fFocus->Unbind();
    SetOpacityIfChanged(*fFocus, 0.6f);
  } else if (active && first != Device::kNone) {
    fFocus->SetValue(active, static_cast<int32_t>(first & 0xFF));
    SetOpacityIfChanged(*fFocus, 1.0f);
  }
  // 6. Pan.
  if (Value* pan = busInput(kChannelDisplayedPan, 0)) fPan->SetValues(pan, busInput(kInputBalanceWidthPref, 0), pair);
  // 7. Fader, SOLO, MUTE.
  fFader->SetValue(busInput(kInputFader, 0));
  fSolo->SetValue(busInput(kInputSolo, 0));
  fMute->SetValue(busInput(kInputMute, 0));
  // 8. Meter.
  if (stereo) {
    Value* left = busInput(kPostFaderLevelMeter, 0);
    Value* right = busInput(kPostFaderLevelMeter, 1);
    if (left && right) {
      fMeter->BindStereo(left, right);
      Value* leftRms = busInput(kPostFaderLevelMeterRms, 0);
      Value* rightRms = busInput(kPostFaderLevelMeterRms, 1);
      if (leftRms && rightRms) fMeter->BindStereoSecondary(leftRms, rightRms);
    }
  } else {
    fMeter->BindMono(busInput(kPostFaderLevelMeter, 0));
    fMeter->BindMonoSecondary(busInput(kPostFaderLevelMeterRms, 0));
  }
  if (Value* hold = d.GetDeviceValue(kPeakHoldTime)) fMeter->BindPeakHoldValue(hold);
  Invalidate();
}

void MixUITavrikmk3::Unbind() {
  fName->ClearChannel();
  fFocus->Unbind();
  fSolo->ClearValue();
  fMute->ClearValue();
  fPan->SetValues(nullptr, nullptr, nullptr);
  fFader->ClearValue();
  fMeter->DetachValues();
}

void MixUITavrikmk3::Draw(Orvanta::DrawingContext& context) {
  if (fWell) context.DrawImage(*fWell, Orvanta::Point{0, 0});
  if (fPanWell) context.DrawImage(*fPanWell, Orvanta::Point{0, 41});
  Orvanta::PngImage* body = fMeterOverRange == 0 ? fFaderBody : fMeterOverRange == 1 ? fFaderBodyPlus : nullptr;
  if (body) context.DrawImage(*body, Orvanta::Point{0, 98});
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  DrawCaption(context, "SOLO", Rect{3, 208, 21, 8});
  DrawCaption(context, "MUTE", Rect{3, 235, 21, 8});
}
