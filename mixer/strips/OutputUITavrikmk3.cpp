#include "mixer/strips/OutputUITavrikmk3.h"

#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Rect;

namespace {

constexpr float kSourceShift = 50;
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
  button->SetText(Localized(key));
  return button;
}

std::unique_ptr<GeneralKnobWithStringController> ReverbKnob(const char16_t* key) {
  auto knob = std::make_unique<GeneralKnobWithStringController>(false);
  knob->SetLabel(UString(key));
  knob->fLabelSize = 8;
  // The two-word caption needs more room than the knob's one-word label.
  knob->fLabelRect = Orvanta::Rect{28, 6, 48, 11};
  knob->fDrawWell = 1;
  return knob;
}

}  // namespace

OutputUITavrikmk3::OutputUITavrikmk3(Orvanta::RequestHandler* next, Device* device)
    : ChannelStripUI(next), fDevice(device), fWellImage(GetUIImage(strip_images::kChannelNameWell)) {
  if (fDevice) {
    fHasMonitor = page_model::HasFeature(*fDevice, 7);
    fHasTalkback = page_model::HasFeature(*fDevice, 8);
    fHasReverb = page_model::HasFeature(*fDevice, 4);
    fHasSourceMenu = page_model::HasFeature(*fDevice, 10);
  }
  const float shift = fHasSourceMenu ? kSourceShift : 0;
  fEQButtonY = 141 + shift;

  Place(*this, fName, std::make_unique<ChannelNameStereoView>(), 2, 2);
  auto& focus = Place(*this, fFocus, std::make_unique<TextButtonNumericController>(), 0, 20);
  focus.SetText(Localized("FOCUS"));
  focus.fClickTurnsOff = 0;
  if (fHasSourceMenu) {
    auto& label = Place(*this, fSourceLabel, std::make_unique<TextView>(), 0, 45);
    label.SetFontSize(10);
    label.SetTextColour(Orvanta::Color{0, 0, 0, 1});
    label.SetTextAndFit(Localized("SOURCE:"));
    Place(*this, fSourceMenu, std::make_unique<MixAssignMenuOneToMany>(fDevice), 0, 57);
  }
  Place(*this, fEQThumbnail, std::make_unique<EQSmallUI>(fDevice), 0, 49 + shift);
  Place(*this, fDynamicsThumbnail, std::make_unique<DynamicsSmallUI>(fDevice), 0, 49 + shift);
  Place(*this, fEQ, TextButton("EQ"), 0, fEQButtonY);
  Place(*this, fDynamics, TextButton("DYNAMICS"), 0, 163 + shift);
  if (fHasReverb) {
    Place(*this, fVerbSend, ReverbKnob(u"VERB SND"), 0, 184);
    Place(*this, fVerbReturn, ReverbKnob(u"VERB RTN"), 0, 228);
  }
  if (fHasTalkback) {
    Place(*this, fTalk, TextButton("TALK"), 0, 274);
    Place(*this, fListen, TextButton("LISTEN"), 0, 296);
  }
  if (fHasMonitor) Place(*this, fMonitor, TextButton("MONITOR"), 0, 318);
  Place(*this, fGlare, std::make_unique<ChannelGlareOverlay>(), 4, 51 + shift);
  SetFrameSize(kStripWidth, kStripHeight);
  SetVisible(true);
  ShowThumbnails();
}

OutputUITavrikmk3::~OutputUITavrikmk3() {
  Unbind();
  fGlare.reset();
  fMonitor.reset();
  fListen.reset();
  fTalk.reset();
  fVerbReturn.reset();
  fVerbSend.reset();
  fDynamics.reset();
  fEQ.reset();
  fDynamicsThumbnail.reset();
  fEQThumbnail.reset();
  fSourceMenu.reset();
  fSourceLabel.reset();
  fFocus.reset();
  fName.reset();
}

uint32_t OutputUITavrikmk3::FirstChannel() const {
  return fDevice ? fDevice->OutputStripChannel(fStrip) : Device::kNone;
}

float OutputUITavrikmk3::SampleRate() { return fDevice ? DeviceSampleRate(*fDevice) : 0.0f; }

void OutputUITavrikmk3::SetStrip(uint32_t strip) {
  // As on the input strip: a binding starts from nothing bound.
  Unbind();
  fStrip = strip;
  if (fCompact) BindCompact();
  else BindFull();
}

void OutputUITavrikmk3::Unbind() {
  fName->ClearChannel();
  fFocus->Unbind();
  fEQ->Unbind();
  fDynamics->Unbind();
  for (TextButtonController* b : {fTalk.get(), fListen.get(), fMonitor.get()})
    if (b) b->Unbind();
  if (fSourceMenu) fSourceMenu->Unbind();
  fEQThumbnail->Unbind();
  fDynamicsThumbnail->DetachAll();
  if (fVerbSend) fVerbSend->ClearValue();
  if (fVerbReturn) fVerbReturn->ClearValue();
  for (Value** slot : {&fEffectsValue, &fSplitPointValue}) {
    if (*slot) (*slot)->RemoveListener(this);
    *slot = nullptr;
  }
}

void OutputUITavrikmk3::BindFocus() {
  // Whatever the strip's effects: an output can always be focused.
  Value* active = fDevice->GetDeviceValue(kActiveIOID);
  if (!active) return;
  const uint32_t first = FirstChannel();
  const int32_t number = first == Device::kNone ? static_cast<int32_t>(Device::kNone)
                                                : static_cast<int32_t>(0xFF00 + (first & 0xFF));
  fFocus->SetValue(active, number);
}

void OutputUITavrikmk3::ListenToEffects() {
  fEffectsValue = fDevice->GetDeviceValue(kFirstIDWInactiveEffects);
  if (fEffectsValue) fEffectsValue->AddListener(this);
}

void OutputUITavrikmk3::BindFull() {
  if (!fDevice) return;
  Device& d = *fDevice;
  auto output = [&](uint32_t section, uint32_t parameter) {
    return d.GetOutputStripValue(fStrip, section, parameter, 0);
  };
  // 1, 2. Name.
  fNameEditable = d.OutputStripHasFeature(fStrip) ? 1 : 0;
  const float rate = SampleRate();
  fName->SetChannel(&d, fStrip, true);
  fName->Field().SetVisible(fNameEditable != 0);
  fName->fEditable = fNameEditable;
  fName->Invalidate();
  // 3. FOCUS.
  BindFocus();
  // 4. SOURCE.
  const uint32_t first = FirstChannel();
  if (fSourceMenu && first != Device::kNone) fSourceMenu->SetOutput(first);
  // 5. Enables.
  if (Value* v = output(kEQ, kEQEnable)) fEQ->SetValue(v);
  if (Value* v = output(kDynamics, kDynamicsEnable)) fDynamics->SetValue(v);
  // 6. Reverb: the send needs the split point on, both need the base rates.
  if (fHasReverb) {
    fSplitPointValue = d.GetReverbValue(kAlgo, kReverbSplitPoint);
    if (fSplitPointValue) fSplitPointValue->AddListener(this);
    const bool split = fSplitPointValue && CurrentPosition(*fSplitPointValue) != 0.0f;
    if (Value* v = output(OutputSection::kRevSendReturn, kReverbSend)) fVerbSend->SetValue(v);
    if (Value* v = output(OutputSection::kRevSendReturn, kReverbReturn)) fVerbReturn->SetValue(v);
    SetOpacityIfChanged(*fVerbSend, !split || rate > 48000.0f ? 0.6f : 1.0f);
    SetOpacityIfChanged(*fVerbReturn, rate > 48000.0f ? 0.6f : 1.0f);
  }
  // 7. Thumbnails (their visibility follows the band choice only).
  fEQThumbnail->SetBand(fStrip, fEQThumbnailBand, true, fEQThumbnailAltFlag != 0);
  fDynamicsThumbnail->fStrip = fStrip;
  fDynamicsThumbnail->fIsOutput = 1;
  fDynamicsThumbnail->SetChannel();
  // 8. The output panel's switches.
  if (fTalk)
    if (Value* v = output(kMaster, kTalkbackOutput)) fTalk->SetValue(v);
  if (fListen)
    if (Value* v = output(kMaster, kListenbackOutput)) fListen->SetValue(v);
  if (fMonitor)
    if (Value* v = output(kMaster, kMasterFaderEnable)) fMonitor->SetValue(v);
  // 9.
  ListenToEffects();
  UpdateEffectsAvailability();
  Invalidate();
}

void OutputUITavrikmk3::BindCompact() {
  if (!fDevice) return;
  fName->SetChannel(fDevice, fStrip, true);
  BindFocus();
  if (Value* v = fDevice->GetOutputStripValue(fStrip, kEQ, kEQEnable, 0)) fEQ->SetValue(v);
  ListenToEffects();
  UpdateEffectsAvailability();
  Invalidate();
}

void OutputUITavrikmk3::UpdateEffectsAvailability() {
  float opacity = 1.0f;
  if (fEffectsValue) opacity = OutputEffectsOpacity(PositionNumber(*fEffectsValue), FirstChannel());
  SetOpacityIfChanged(*fEQ, opacity);
  SetOpacityIfChanged(*fDynamics, opacity);
}

void OutputUITavrikmk3::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fEffectsValue) {
    UpdateEffectsAvailability();
  } else if (value == fSplitPointValue && fHasReverb && fVerbSend) {
    SetOpacityIfChanged(*fVerbSend, position != 1.0f || SampleRate() > 48000.0f ? 0.6f : 1.0f);
  }
}

void OutputUITavrikmk3::ShowThumbnails() {
  if (fCompact) {
    fEQThumbnail->SetVisible(false);
    fDynamicsThumbnail->SetVisible(false);
    return;
  }
  fEQThumbnail->SetVisible(!fShowDynamics);
  fDynamicsThumbnail->SetVisible(fShowDynamics != 0);
}

void OutputUITavrikmk3::SelectEQBand(int entry, int modifiers) {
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

void OutputUITavrikmk3::SetEQScale(int index) { fEQThumbnail->SetScale(index); }

void OutputUITavrikmk3::SetCompact(bool compact) {
  fCompact = compact ? 1 : 0;
  Unbind();
  const bool full = !fCompact;
  SetFrameSize(kStripWidth, full ? kStripHeight : kCompactStripHeight);
  if (fSourceLabel) fSourceLabel->SetVisible(full && fHasSourceMenu);
  if (fSourceMenu) fSourceMenu->SetVisible(full && fHasSourceMenu);
  fDynamics->SetVisible(full);
  fGlare->SetVisible(full);
  for (Orvanta::View* v : {static_cast<Orvanta::View*>(fVerbSend.get()), static_cast<Orvanta::View*>(fVerbReturn.get()),
                           static_cast<Orvanta::View*>(fTalk.get()), static_cast<Orvanta::View*>(fListen.get()),
                           static_cast<Orvanta::View*>(fMonitor.get())})
    if (v) v->SetVisible(full);
  ShowThumbnails();
  fEQ->SetFrameOrigin(0, full ? fEQButtonY : kCompactEQButtonY);
  Invalidate();
}

void OutputUITavrikmk3::Draw(Orvanta::DrawingContext& context) {
  Orvanta::DrawingContext::WithSavedState saved(context);
  if (fCompact) context.ClipToRect(Rect{0, 0, 82, 18});
  if (fWellImage) context.DrawImage(*fWellImage, Orvanta::Point{0, 0});
}
