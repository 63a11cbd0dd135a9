#include "mixer/pages/channel/ChannelPageUI.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/MeterDisplay.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kBackgroundImage[6] = {2, 2, 3, 3, 0, 1};  // by layout
constexpr int kTextureImage = 20;
constexpr int kKnobWellImage = 65;
const Color kBlack{0, 0, 0, 1};
const Color kLabelGround{0.85f, 0.85f, 0.85f, 1};
const Color kFrame{0.55f, 0.545f, 0.545f, 1};
constexpr float kPageWidth = 257, kPageHeight = 342;
// Strip features asked of the model.
constexpr uint32_t kStereoProcessing = 256, kPadPerSide = 1024, kPhantomPerSide = 2048;
constexpr float kDimmed = 0.6f;

void Dim(Orvanta::View* view, bool dim) {
  if (!view) return;
  const float opacity = dim ? kDimmed : 1.0f;
  if (view->GetOpacity() != opacity) view->SetOpacity(opacity);
}

void Enable(ButtonView* button) {
  if (!button) return;
  button->fEnabled = 1;
  button->fDisabledShowsOff = 0;
  button->Invalidate();
  Dim(button, false);
}

void Disable(ButtonView* button) {
  if (!button) return;
  button->SetState(0);
  button->fEnabled = 0;
  button->fDisabledShowsOff = 0;
  button->Invalidate();
  Dim(button, true);
}

Rect Offset(const Rect& r, float dy) { return Rect{r.x, r.y + dy, r.width, r.height}; }

}  // namespace

int ChannelPageUI::LayoutFor(uint32_t mask, bool talkback, bool reverb) {
  const bool limiter = mask & 1, pad = mask & 0x40, reference = mask & 0x20, phantom = mask & 0x80;
  if (limiter) {
    if (pad && reference) return 0;
    if (pad && phantom && !reference) return 1;
    return 4;
  }
  if (pad && phantom) return talkback && reverb ? 2 : 3;
  return 5;
}

template <class B>
B* ChannelPageUI::Place(std::unique_ptr<B>& slot, std::unique_ptr<B> made, float x, float y, bool shown) {
  slot = std::move(made);
  AddSubView(*slot, x, y);
  slot->SetVisible(shown);
  return slot.get();
}

ChannelPageUI::ChannelPageUI(Device* device, Orvanta::View* parent)
    : fDevice(device), fTexture(GetUIImage(kTextureImage)), fKnobWell(GetUIImage(kKnobWellImage)) {
  const uint32_t mask = device ? device->FeatureMask() : 0;
  fHasLimiter = mask & 1;
  fHasPad = (mask >> 6) & 1;
  fHasReferenceLevel = (mask >> 5) & 1;
  fHasPhantom = (mask >> 7) & 1;
  fHasTalkback = device && page_model::HasFeature(*device, 8);
  fHasReverb = device && page_model::HasFeature(*device, 4);
  fLayout = LayoutFor(mask, fHasTalkback, fHasReverb);
  fCompact = fLayout == 3;
  fBackground = GetUIImage(kBackgroundImage[fLayout]);

  const float stereoDy = fLayout <= 3 ? 63.0f : 0.0f;
  const float limiterDy = fLayout <= 1 ? 63.0f : 0.0f;
  const float lowerDy = fLayout <= 1 ? 63.0f : fLayout <= 3 ? -17.0f : fLayout == 4 ? 0.0f : -80.0f;
  fStereoLabel = Offset(fStereoLabel, stereoDy);
  fModeLabel = Offset(fModeLabel, stereoDy);
  fSwapLabel = Offset(fSwapLabel, stereoDy);
  fOverloadLabel = Offset(fOverloadLabel, limiterDy);
  fLookaheadText = Offset(fLookaheadText, limiterDy);
  fTalkbackLabel = Offset(fTalkbackLabel, lowerDy);
  fReverbLabel = Offset(fReverbLabel, lowerDy);

  if (parent) parent->AddSubView(*this, 0, 0);
  SetFrameSize(kPageWidth, kPageHeight);
  Orvanta::View::SetVisible(true);
  SetFont(1, 10, kBlack);

  fDisplay = std::make_unique<MeterDisplay>(device);
  if (parent) parent->AddSubView(*fDisplay, 0, 0);
  fDisplay->SetFrameSize(232, 83);
  fDisplay->SetVisible(true);

  auto textButton = [](int style, const char* key) {
    auto b = std::make_unique<TextButtonController>(style);
    b->SetText(Orvanta::GetLocalizedString(key));
    return b;
  };
  // Pad group.
  if (fLayout == 0) {
    Place(fPad, textButton(2, "PAD"), 15, 26);
    Place(fPadLeft, std::make_unique<HalfButtonLeft>(), 15, 31, false);
    Place(fPadRight, std::make_unique<HalfButtonRight>(), 56, 31, false);
    Place(fMinus10, textButton(0, "Minus10"), 122, 26);
    Place(fPlus4, textButton(0, "Plus4"), 181, 26);
    fLevelSet = std::make_unique<ButtonRadioSet>(fMinus10.get(), fPlus4.get());
    fPadLabelKey = "PadAndReferenceLevel";
  } else if (fLayout <= 3) {
    Place(fPad, textButton(2, "PAD"), 15, 26, false);
    Place(fPhantom, textButton(2, "PHANTOM"), 122, 26, false);
    Place(fPadLeft, std::make_unique<HalfButtonLeft>(), 15, 31, false);
    Place(fPadRight, std::make_unique<HalfButtonRight>(), 56, 31, false);
    Place(fPhantomLeft, std::make_unique<HalfButtonLeft>(), 122, 31, false);
    Place(fPhantomRight, std::make_unique<HalfButtonRight>(), 163, 31, false);
    fPadLabelKey = "PadAndPhantom";
  }
  // Stereo group.
  Place(fNormal, textButton(0, "NORMAL"), 71, 26 + stereoDy);
  Place(fMidSide, textButton(0, "MS"), 130, 26 + stereoDy);
  fModeSet = std::make_unique<ButtonRadioSet>(fNormal.get(), fMidSide.get());
  Place(fSwap, std::make_unique<GreenButton>(), 71, 56 + stereoDy);
  Place(fWidth, std::make_unique<GeneralKnobController>(), 200, 21 + stereoDy);
  fWidth->fArcStyle = 4;
  // Limiter.
  if (fHasLimiter) {
    Place(fLimit, textButton(2, "BRAKEL"), 15, 109 + limiterDy);
    Place(fSoftClip, textButton(2, "SOFTCLIP"), 150, 109 + limiterDy);
    Place(fLookahead, std::make_unique<GreenButton>(), 34, 134 + limiterDy);
  }
  // Talkback and reverb.
  if (fHasTalkback) {
    for (auto* slot : {&fTalk, &fListen}) {
      auto b = std::make_unique<TextButtonNumericController>();
      b->SetText(Orvanta::GetLocalizedString(slot == &fTalk ? "TALK" : "LISTEN"));
      Place(*slot, std::move(b), 15, (slot == &fTalk ? 188 : 213) + lowerDy);
    }
  }
  if (fHasReverb) {
    Place(fSend, std::make_unique<GeneralKnobController>(), 144, 189 + lowerDy);
    Place(fPan, std::make_unique<GeneralKnobController>(), 200, 189 + lowerDy);
    fPan->fArcStyle = 0;
  }

  // Frames of the drawn page: the pad group to 13 below the PAD button, the
  // stereo group to 10 below its width caption's row.
  if (fPadLabelKey && fLayout != 0) {
    const float bottom = 26 + 20 + 13;
    const float x = fPadLabel.x - 12, y = fPadLabel.y + 5;
    fPadOutline = RoundedRectPath(Rect{x, y, kPageWidth - 7 - x, bottom - y}, 8, fPadLabel);
  }
  {
    const float bottom = 58 + stereoDy + 10 + 10;
    const float x = fStereoLabel.x - 12, y = fStereoLabel.y + 5;
    fStereoOutline = RoundedRectPath(Rect{x, y, kPageWidth - 7 - x, bottom - y}, 8, fStereoLabel);
  }
  fLeaders[0] = std::make_unique<Orvanta::Path>();
  fLeaders[0]->MoveTo(Point{41, 35.5f + stereoDy});
  fLeaders[0]->LineTo(Point{70, 35.5f + stereoDy});
  fLeaders[1] = std::make_unique<Orvanta::Path>();
  fLeaders[1]->MoveTo(Point{58, 63.5f + stereoDy});
  fLeaders[1]->LineTo(Point{70, 63.5f + stereoDy});
}

ChannelPageUI::~ChannelPageUI() {
  DetachAll();
  // The radio sets let go of their buttons before the buttons go.
  fLevelSet.reset();
  fModeSet.reset();
}

void ChannelPageUI::SetFrameOrigin(float x, float y) {
  if (fDisplay) fDisplay->SetFrameOrigin(x + 29, y + 20);
  Orvanta::View::SetFrameOrigin(x + 16, y + 136);
}

void ChannelPageUI::SetVisible(bool shown) {
  if (fDisplay) fDisplay->SetVisible(shown);
  Orvanta::View::SetVisible(shown);
}

void ChannelPageUI::BindButton(GeneralButtonController* button, Value* value) {
  if (!button) return;
  if (value) {
    button->SetValue(value);
    Enable(button);
  } else {
    Disable(button);
  }
}

void ChannelPageUI::BindButton(TextButtonController* button, Value* value) {
  if (!button) return;
  if (value) {
    button->SetValue(value);
    Enable(button);
  } else {
    Disable(button);
  }
}

void ChannelPageUI::SidePair(uint32_t bits, uint32_t parameter, TextButtonController* whole,
                             GeneralButtonController* left, GeneralButtonController* right, bool stereo) {
  if (!whole || !left || !right) return;
  if (stereo && page_model::StripAction(*fDevice, fStrip, bits)) {
    Value* a = fDevice->GetInputStripValue(fStrip, kInput, parameter, 0);
    Value* b = fDevice->GetInputStripValue(fStrip, kInput, parameter, 1);
    if (a && b) {
      BindButton(left, a);
      BindButton(right, b);
    } else {
      Disable(left);
      Disable(right);
    }
    whole->SetVisible(false);
    left->SetVisible(true);
    right->SetVisible(true);
  } else {
    BindButton(whole, fDevice->GetInputStripValue(fStrip, kInput, parameter, 0));
    whole->SetVisible(true);
    left->SetVisible(false);
    right->SetVisible(false);
  }
}

void ChannelPageUI::SetChannel(uint32_t strip) {
  if (!fDevice) return;
  Device& d = *fDevice;
  fStrip = strip;
  fSide = 0;
  auto value = [&](uint32_t section, uint32_t parameter) { return d.GetInputStripValue(strip, section, parameter, 0); };

  bool stereo = true;
  if (Value* pair = value(kInput, kInputIsStereoPair)) {
    stereo = CurrentPosition(*pair) != 0.0f;
    fIsStereo = stereo;
  }
  Value* rateValue = d.GetDeviceValue(kSampleRate);
  const float rate = rateValue ? rateValue->GetValue() : 0.0f;
  fStereoEnabled = page_model::StripAction(d, strip, kStereoProcessing);

  SidePair(kPadPerSide, kInputPad, fPad.get(), fPadLeft.get(), fPadRight.get(), stereo);
  SidePair(kPhantomPerSide, kPhantom, fPhantom.get(), fPhantomLeft.get(), fPhantomRight.get(), stereo);

  if (fMinus10 && fPlus4 && fLevelSet) {
    if (Value* level = value(kInput, kInputP4M10Level)) {
      fLevelSet->SetValue(level);
      Enable(fMinus10.get());
      Enable(fPlus4.get());
    } else {
      Disable(fMinus10.get());
      Disable(fPlus4.get());
    }
  }

  if (Value* v = value(kInput, kStereoMode)) fModeSet->SetValue(v);
  if (Value* v = value(kInput, kOddIsMidOrLeft)) fSwap->SetValue(v);
  if (Value* v = value(kInput, kStereoWidth)) fWidth->SetValue(v);
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{fNormal.get(), fMidSide.get(), fSwap.get(), fWidth.get()})
    Dim(v, !stereo);
  fNormal->fEnabled = fStereoEnabled;
  fMidSide->fEnabled = fStereoEnabled;
  fSwap->fEnabled = fStereoEnabled;
  fWidth->fEnabled = fStereoEnabled;
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{fNormal.get(), fMidSide.get(), fSwap.get(), fWidth.get()})
    v->Invalidate();

  BindButton(fLimit.get(), fLimit ? value(kInput, kLimit) : nullptr);
  BindButton(fLookahead.get(), fLookahead ? value(kInput, kLookahead) : nullptr);
  BindButton(fSoftClip.get(), fSoftClip ? value(kInput, kSoftClip) : nullptr);

  if (fHasTalkback && fTalk && fListen) {
    const int32_t channel = int32_t(d.InputStripChannel(strip));
    fTalk->SetValue(d.GetDeviceValue(kTalkbackInput), channel);
    fListen->SetValue(d.GetDeviceValue(kListenbackInput), channel);
  }
  if (fHasReverb && fSend && fPan) {
    if (Value* v = value(kRevSend, kReverbSend)) fSend->SetValue(v);
    if (Value* v = value(kRevSend, kReverbSendPan)) fPan->SetValue(v);
    Dim(fSend.get(), rate > 48000.0f);
    Dim(fPan.get(), stereo || rate > 48000.0f);
  }
  fDisplay->Bind(strip, false, false);
  Invalidate();
}

void ChannelPageUI::DetachAll() {
  for (TextButtonController* b : {fPad.get(), fPhantom.get(), fLimit.get(), fSoftClip.get()})
    if (b) b->Unbind();
  for (GeneralButtonController* b : std::initializer_list<GeneralButtonController*>{
           fPadLeft.get(), fPadRight.get(), fPhantomLeft.get(), fPhantomRight.get(), fSwap.get(), fLookahead.get()})
    if (b) b->ClearValue();
  if (fTalk) fTalk->Unbind();
  if (fListen) fListen->Unbind();
  if (fLevelSet) fLevelSet->SetValue(nullptr);
  if (fModeSet) fModeSet->SetValue(nullptr);
  for (GeneralKnobController* k : {fWidth.get(), fSend.get(), fPan.get()})
    if (k) k->ClearValue();
  if (fDisplay) fDisplay->DetachValues();
}

bool ChannelPageUI::DrawsPadSides(Rect* where) {
  if ((fLayout != 1 && fLayout != 2) || !fIsStereo || !fDevice || !fPadLeft || !fPadRight) return false;
  if (!page_model::StripAction(*fDevice, fStrip, kPadPerSide)) return false;
  const Rect l = fPadLeft->GetFrame(), r = fPadRight->GetFrame();
  if (where) *where = Rect{l.x, l.y - 10, r.x + r.width - l.x, 9};
  return true;
}

bool ChannelPageUI::DrawsPhantomSides(Rect* where) {
  if ((fLayout != 1 && fLayout != 2) || !fIsStereo || !fDevice || !fPhantomLeft || !fPhantomRight) return false;
  if (!page_model::StripAction(*fDevice, fStrip, kPhantomPerSide)) return false;
  const Rect l = fPhantomLeft->GetFrame(), r = fPhantomRight->GetFrame();
  if (where) *where = Rect{l.x, l.y - 10, r.x + r.width - l.x, 9};
  return true;
}

void ChannelPageUI::DrawLabel(Orvanta::DrawingContext& context, const char* key, const Rect& at) {
  const UString text = Orvanta::GetLocalizedString(key);
  const float width = MeasureString(text);
  if (width <= 0) return;
  // The ground interrupts the group frame drawn in the picture.
  context.FillRect(Rect{at.x, at.y, width, at.height}, kLabelGround);
  context.SetFont(1, 10, kBlack);
  context.DrawText(text, 1, Rect{at.x, at.y, width + 1, at.height + 2});
}

void ChannelPageUI::Draw(Orvanta::DrawingContext& context) {
  auto centred = [&](const char* key, const Rect& r) {
    if (r.width <= 0 || r.height <= 0) return;
    context.SetFont(1, 10, kBlack);
    context.DrawText(Orvanta::GetLocalizedString(key), 2, r);
  };
  auto under = [](Orvanta::View* knob) {
    const Rect f = knob->GetFrame();
    return Rect{f.x - 10, f.y + 38, 56, 10};
  };
  if (fCompact) {
    {
      Orvanta::DrawingContext::WithSavedState saved(context);
      const Rect b = GetBounds();
      context.ClipToRect(Rect{b.x, 150, b.width, b.height - 150});
      if (fTexture) context.DrawImage(*fTexture, Point{5, 11});
    }
    for (Orvanta::Path* path : {fPadOutline.get(), fStereoOutline.get(), fLeaders[0].get(), fLeaders[1].get()})
      if (path) context.StrokePath(*path, kFrame, 1);
    if (fKnobWell) {
      const Rect w = fWidth->GetFrame();
      context.DrawImage(*fKnobWell, Point{w.x - 3, w.y - 3});
    }
  } else if (fBackground) {
    context.DrawImage(*fBackground, Point{5, 11});
  }
  if (fPadLabelKey) DrawLabel(context, fPadLabelKey, fPadLabel);
  Rect sides;
  if (DrawsPadSides(&sides)) centred("L - PAD - R", sides);
  if (DrawsPhantomSides(&sides)) centred("L - PHANTOM - R", sides);
  DrawLabel(context, "STEREO", fStereoLabel);
  DrawLabel(context, "MODE", fModeLabel);
  DrawLabel(context, "SWAP", fSwapLabel);
  centred("WIDTH", under(fWidth.get()));
  if (fHasLimiter) {
    DrawLabel(context, "OVERLOAD", fOverloadLabel);
    context.SetFont(1, 10, kBlack);
    context.DrawText(Orvanta::GetLocalizedString("LOOKAHEAD"), 1, fLookaheadText);
  }
  if (fHasTalkback) DrawLabel(context, "TALKBACK", fTalkbackLabel);
  if (fHasReverb) {
    DrawLabel(context, "REVERB", fReverbLabel);
    if (fSend) centred("SEND", under(fSend.get()));
    if (fPan) centred("PAN", under(fPan.get()));
  }
}
