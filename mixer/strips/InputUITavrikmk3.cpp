#include "mixer/strips/InputUITavrikmk3.h"

#include "framework/ui/DrawingContext.h"
#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "framework/text/OSTextEdit.h"
#include "mixer/strips/MonoStereoButtons.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Rect;

namespace {

constexpr float kEQButtonY = 253;
constexpr float kCompactEQButtonY = 42;

template <class V>
V& Place(Orvanta::View& parent, std::unique_ptr<V>& slot, std::unique_ptr<V> view, float x, float y,
         bool visible = true) {
  slot = std::move(view);
  parent.AddSubView(*slot, x, y);
  slot->SetVisible(visible);
  return *slot;
}

std::unique_ptr<TextButtonController> TextButton(const char* key) {
  auto button = std::make_unique<TextButtonController>(2);
  if (key) button->SetText(Localized(key));
  return button;
}

}  // namespace

InputUITavrikmk3::InputUITavrikmk3(Orvanta::RequestHandler* next, Device* device)
    : ChannelStripUI(next), fDevice(device), fWellImage(GetUIImage(strip_images::kChannelNameWell)) {
  SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
  SetFrameSize(kStripWidth, kStripHeight);
  SetVisible(true);
  if (fDevice) fHasReverb = page_model::HasFeature(*fDevice, 4) ? 1 : 0;

  Place(*this, fName, std::make_unique<ChannelNameStereoView>(), 2, 2);
  auto& focus = Place(*this, fFocus, std::make_unique<TextButtonNumericController>(), 0, 20);
  focus.SetText(Localized("FOCUS"));
  focus.fClickTurnsOff = 0;
  Place(*this, fPairing, std::make_unique<MonoStereoButtons>(), 0, 53);
  Place(*this, fPhase, TextButton(nullptr), 0, 86);
  Place(*this, fPhaseLeft, std::make_unique<HalfButtonLeft>(40, 20), 0, 86, false);
  Place(*this, fPhaseRight, std::make_unique<HalfButtonRight>(40, 20), 41, 86, false);
  auto& trim = Place(*this, fTrim, std::make_unique<GeneralKnobWithStringControllerAndMultiplexor>(false), 0, 107);
  trim.SetLabel(UString(u"TRIM"));
  trim.Knob().fCoarsePrecision = 1;
  trim.fDrawWell = 1;
  auto& dual = Place(*this, fStereoTrim, std::make_unique<DualTrimController>(), 0, 107);
  dual.SetLabel(UString(u"TRIM"));
  for (SmallKnob* knob : {&dual.Left(), &dual.Right()}) {
    knob->SetColor(0);
    knob->fCoarsePrecision = 1;
  }
  dual.fDrawWell = 1;
  Place(*this, fBrakel, TextButton("BRAKEL"), 0, 107, false);
  Place(*this, fSoftClip, TextButton("SOFTCLIP"), 0, 130, false);
  Place(*this, fEQThumbnail, std::make_unique<EQSmallUI>(fDevice), 0, 160);
  Place(*this, fDynamicsThumbnail, std::make_unique<DynamicsSmallUI>(fDevice), 0, 160);
  Place(*this, fEQ, TextButton("EQ"), 0, kEQButtonY);
  Place(*this, fDynamics, TextButton("DYNAMICS"), 0, 275);
  if (fHasReverb) {
    auto& send = Place(*this, fVerbSend, std::make_unique<GeneralKnobWithStringController>(false), 0, 298);
    send.SetLabel(UString(u"VERB SND"));
    send.fLabelSize = 8;
    // The two-word caption needs more room than the knob's one-word label.
    send.fLabelRect = Orvanta::Rect{28, 6, 48, 11};
    send.fDrawWell = 1;
  }
  Place(*this, fGlare, std::make_unique<ChannelGlareOverlay>(), 4, 162);
  // Nothing is bound yet: the thumbnails follow the band choice (EQ).
  ShowThumbnails();
}

InputUITavrikmk3::~InputUITavrikmk3() {
  Unbind();
  // The children go in reverse order of creation.
  fGlare.reset();
  fVerbSend.reset();
  fDynamics.reset();
  fEQ.reset();
  fDynamicsThumbnail.reset();
  fEQThumbnail.reset();
  fSoftClip.reset();
  fBrakel.reset();
  fStereoTrim.reset();
  fTrim.reset();
  fPhaseRight.reset();
  fPhaseLeft.reset();
  fPhase.reset();
  fPairing.reset();
  fFocus.reset();
  fName.reset();
}

uint32_t InputUITavrikmk3::FirstChannel() const {
  return fDevice ? fDevice->InputStripChannel(fStrip) : Device::kNone;
}

float InputUITavrikmk3::SampleRate() { return fDevice ? DeviceSampleRate(*fDevice) : 0.0f; }

void InputUITavrikmk3::SetStrip(uint32_t strip) {
  // A binding always starts from nothing bound, so no control keeps a Value
  // of the strip shown before.
  Unbind();
  fStrip = strip;
  if (fCompact) BindCompact();
  else BindFull();
}

void InputUITavrikmk3::Unbind() {
  fName->ClearChannel();
  fFocus->Unbind();
  fPhase->Unbind();
  fPhaseLeft->ClearValue();
  fPhaseRight->ClearValue();
  fBrakel->Unbind();
  fSoftClip->Unbind();
  fEQ->Unbind();
  fDynamics->Unbind();
  fPairing->Unbind();
  fTrim->ClearValues();
  fStereoTrim->ClearValues();
  fEQThumbnail->Unbind();
  fDynamicsThumbnail->DetachAll();
  if (fVerbSend) fVerbSend->ClearValue();
  if (fEffectsValue) fEffectsValue->RemoveListener(this);
  fEffectsValue = nullptr;
}

void InputUITavrikmk3::BindFocus(bool requireEffects) {
  Value* active = fDevice->GetDeviceValue(kActiveIOID);
  const uint32_t first = FirstChannel();
  if (requireEffects && !fHasEffects) {
    // A channel without EQ and dynamics cannot be focused from its strip.
    fFocus->Unbind();
    SetOpacityIfChanged(*fFocus, 0.6f);
    return;
  }
  if (active && first != Device::kNone) {
    fFocus->SetValue(active, static_cast<int32_t>(first & 0xFF));
    if (requireEffects) SetOpacityIfChanged(*fFocus, 1.0f);
  }
}

void InputUITavrikmk3::BindTrim() {
  Device& d = *fDevice;
  auto strip = [&](uint32_t section, uint32_t parameter, uint32_t side) {
    return d.GetInputStripValue(fStrip, section, parameter, side);
  };
  const uint32_t first = FirstChannel();
  const bool instrument = first != Device::kNone && d.ChannelHasFeature(first, 0x200);
  fTrim->SetVisible(false);
  fStereoTrim->SetVisible(false);
  fBrakel->SetVisible(false);
  fSoftClip->SetVisible(false);
  if (instrument && fIsStereo) {
    fStereoTrim->SetVisible(true);
    fStereoTrim->SetMultiplexedValues(strip(kInput, kInputTrim, 0), strip(kInput, kInstrumentTrim, 0),
                                      strip(kInput, kInstrumentMode, 0), strip(kInput, kInputTrim, 1),
                                      strip(kInput, kInstrumentTrim, 1), strip(kInput, kInstrumentMode, 1));
    return;
  }
  if (instrument) {
    fTrim->SetVisible(true);
    fTrim->SetValues(strip(kInput, kInputTrim, 0), strip(kInput, kInstrumentTrim, 0),
                     strip(kInput, kInstrumentMode, 0));
    return;
  }
  if (Value* trim = strip(kInput, kInputTrim, 0)) {
    fTrim->SetVisible(true);
    fTrim->SetValues(trim, nullptr, nullptr);
    fTrim->Knob().fEnabled = 1;
    SetOpacityIfChanged(*fTrim, 1.0f);
    return;
  }
  Value* limit = strip(kInput, kLimit, 0);
  Value* softClip = strip(kInput, kSoftClip, 0);
  if (limit && softClip) {
    fBrakel->SetVisible(true);
    fSoftClip->SetVisible(true);
    fBrakel->SetValue(limit);
    fSoftClip->SetValue(softClip);
  }
}

void InputUITavrikmk3::ShowThumbnails() {
  if (fCompact) {
    fEQThumbnail->SetVisible(false);
    fDynamicsThumbnail->SetVisible(false);
    return;
  }
  fEQThumbnail->SetVisible(!fShowDynamics);
  fDynamicsThumbnail->SetVisible(fShowDynamics != 0);
}

void InputUITavrikmk3::ListenToEffects() {
  fEffectsValue = fDevice->GetDeviceValue(kFirstIDWInactiveEffects);
  if (fEffectsValue) fEffectsValue->AddListener(this);
}

void InputUITavrikmk3::BindFull() {
  if (!fDevice) return;
  Device& d = *fDevice;
  auto strip = [&](uint32_t section, uint32_t parameter, uint32_t side) {
    return d.GetInputStripValue(fStrip, section, parameter, side);
  };
  // 1. What the strip's channel offers.
  const bool eq = page_model::StripAction(d, fStrip, 0x1000);
  const bool dyn = page_model::StripAction(d, fStrip, 0x2000);
  fHasEffects = eq || dyn;
  fCanPair = page_model::StripAction(d, fStrip, 0x100);
  fNameEditable = page_model::StripAction(d, fStrip, 0x8000);
  // 2. The rate the reverb send depends on.
  const float rate = SampleRate();
  // 3. Pairing.
  fIsStereo = 0;
  if (Value* pair = strip(kInput, kInputIsStereoPair, 0)) {
    fIsStereo = CurrentPosition(*pair) != 0.0f;
    fPairing->SetValue(pair);
  }
  fPairing->fEnabled = fCanPair;
  // 4. Name.
  fName->SetChannel(&d, fStrip, false);
  fName->Field().SetVisible(fNameEditable != 0);
  fName->fEditable = fNameEditable;
  fName->Invalidate();
  // 5. FOCUS.
  BindFocus(true);
  // 6. Phase.
  if (fIsStereo) {
    fPhase->SetVisible(false);
    fPhaseLeft->SetVisible(true);
    fPhaseRight->SetVisible(true);
    Value* left = strip(kInput, kInputPhaseInv, 0);
    Value* right = strip(kInput, kInputPhaseInv, 1);
    if (left && right) {
      fPhaseLeft->SetValue(left);
      fPhaseRight->SetValue(right);
    }
  } else {
    fPhase->SetVisible(true);
    fPhaseLeft->SetVisible(false);
    fPhaseRight->SetVisible(false);
    fPhase->SetValue(strip(kInput, kInputPhaseInv, 0));
  }
  // 7. Trim.
  BindTrim();
  // 8. Thumbnails.
  if (eq) fEQThumbnail->SetBand(fStrip, fEQThumbnailBand, false, fEQThumbnailAltFlag != 0);
  if (dyn) {
    fDynamicsThumbnail->fStrip = fStrip;
    fDynamicsThumbnail->fIsOutput = 0;
    fDynamicsThumbnail->SetChannel();
  }
  fEQThumbnail->SetVisible(eq && !fShowDynamics);
  fDynamicsThumbnail->SetVisible(dyn && fShowDynamics);
  // 9. Enables.
  if (Value* v = strip(kEQ, kEQEnable, 0)) fEQ->SetValue(v);
  if (Value* v = strip(kDynamics, kDynamicsEnable, 0)) fDynamics->SetValue(v);
  // 10. Reverb send: dimmed above the base rates, still usable.
  if (fVerbSend) {
    if (Value* v = strip(kRevSend, kReverbSend, 0)) fVerbSend->SetValue(v);
    SetOpacityIfChanged(*fVerbSend, rate > 48000.0f ? 0.6f : 1.0f);
  }
  // 11, 12.
  ListenToEffects();
  UpdateEffectsAvailability();
  Invalidate();
}

void InputUITavrikmk3::BindCompact() {
  if (!fDevice) return;
  Device& d = *fDevice;
  fCanPair = page_model::StripAction(d, fStrip, 0x100);
  fName->SetChannel(&d, fStrip, false);
  BindFocus(false);
  if (Value* v = d.GetInputStripValue(fStrip, kEQ, kEQEnable, 0)) fEQ->SetValue(v);
  ListenToEffects();
  UpdateEffectsAvailability();
  Invalidate();
}

void InputUITavrikmk3::UpdateEffectsAvailability() {
  float opacity = 1.0f;
  if (fEffectsValue) opacity = InputEffectsOpacity(PositionNumber(*fEffectsValue), FirstChannel());
  SetOpacityIfChanged(*fEQ, opacity);
  SetOpacityIfChanged(*fDynamics, opacity);
}

void InputUITavrikmk3::PositionChanged(Value* value, float) {
  if (value && value == fEffectsValue) UpdateEffectsAvailability();
}

void InputUITavrikmk3::SelectEQBand(int entry, int modifiers) {
  const int band = EQThumbnailBandOfEntry(entry);
  if (band >= 0) {
    fEQThumbnailBand = band;
    fShowDynamics = 0;
    fEQThumbnailAltFlag = (modifiers & kModifierAlt) ? 0 : 1;
  } else if (entry == kDynamicsEntry) {
    fShowDynamics = 1;
  } else {
    return;
  }
  ShowThumbnails();
}

void InputUITavrikmk3::SetEQScale(int index) { fEQThumbnail->SetScale(index); }

void InputUITavrikmk3::SetCompact(bool compact) {
  fCompact = compact ? 1 : 0;
  Unbind();
  const bool full = !fCompact;
  SetFrameSize(kStripWidth, full ? kStripHeight : kCompactStripHeight);
  fPairing->SetVisible(full);
  fDynamics->SetVisible(full);
  fGlare->SetVisible(full);
  if (fVerbSend) fVerbSend->SetVisible(full);
  if (!full) {
    fPhase->SetVisible(false);
    fPhaseLeft->SetVisible(false);
    fPhaseRight->SetVisible(false);
    fTrim->SetVisible(false);
    fStereoTrim->SetVisible(false);
    fBrakel->SetVisible(false);
    fSoftClip->SetVisible(false);
  }
  ShowThumbnails();
  fEQ->SetFrameOrigin(0, full ? kEQButtonY : kCompactEQButtonY);
  Invalidate();
}

void InputUITavrikmk3::Draw(Orvanta::DrawingContext& context) {
  if (fWellImage) context.DrawImage(*fWellImage, Orvanta::Point{0, 0});
  if (fCompact) return;
  context.SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
  DrawCaption(context, "MONO", Rect{0, 43, 40, 9});
  DrawCaption(context, "STEREO", Rect{41, 43, 40, 9});
  DrawCaption(context, "PHASE", Rect{26, 76, 29, 9});
  if (fIsStereo) {
    DrawCaption(context, "PHASEL", Rect{13, 76, 14, 9});
    DrawCaption(context, "PHASER", Rect{55, 76, 14, 9});
  }
}
