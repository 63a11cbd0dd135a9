#include "mixer/console/InputsUILegacy.h"

#include <algorithm>

#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/SubView.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/console/MixUILegacy.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/strips/MonoStereoButtons.h"
#include "mixer/strips/StripPreferences.h"
#include "mixer/strips/StripSupport.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kGrillImage = 57;
constexpr int kWellImage = 29;
constexpr int kDoubleWellImage = 27;
// The legacy models' input mute (input parameter 1).
constexpr uint32_t kLegacyInputMute = 1;
// The strip feature that gives a stereo pair its dual trim.
constexpr uint32_t kDualTrimFeature = 0x200;
const UString kFirstInputKey(u"ConsoleWindowFirstInput");

template <class V>
V& Put(Orvanta::View& parent, std::unique_ptr<V>& slot, std::unique_ptr<V> view, float x, float y) {
  slot = std::move(view);
  parent.AddSubView(*slot, x, y);
  slot->SetVisible(true);
  return *slot;
}

bool On(Value* v) { return v && CurrentPosition(*v) == 1.0f; }

void Leave(UIControl* control, Value*& value) {
  if (value) value->RemoveListener(control);
  value = nullptr;
}

uint32_t BarLength(int strips) { return static_cast<uint32_t>(std::max(0, 82 * strips)); }

}  // namespace

// ------------------------------------------------------------ the input column

InputUILegacy::InputUILegacy(Orvanta::RequestHandler* next, Device* device, LCDLegacy* lcd)
    : fDevice(device),
      fGrill(GetUIImage(kGrillImage)),
      fWell(GetUIImage(kWellImage)),
      fDoubleWell(GetUIImage(kDoubleWellImage)) {
  SetNextHandler(next);
  SetFont(1, 10, Orvanta::Color{0, 0, 0, 1});
  SetFrameSize(82, 128);
  auto& trim = Put(*this, fTrim, std::make_unique<GeneralKnobWithStringController>(false), 0, 0);
  trim.SetLabel(UString(u"TRIM"));
  trim.Knob().fCoarsePrecision = 1;
  trim.fDrawWell = 1;
  auto& dual = Put(*this, fStereoTrim, std::make_unique<DualTrimController>(), 0, 0);
  dual.SetLabel(UString(u"TRIM"));
  for (SmallKnob* k : {&dual.Left(), &dual.Right()}) {
    k->SetColor(0);
    k->fCoarsePrecision = 1;
  }
  dual.fDrawWell = 1;
  Put(*this, fButton, std::make_unique<TextButtonController>(2), 0, 55);
  Put(*this, fHalfLeft, std::make_unique<HalfButtonLeft>(40, 20), 0, 55);
  Put(*this, fHalfRight, std::make_unique<HalfButtonRight>(40, 20), 41, 55);
  fRadio = std::make_unique<ButtonRadioSet>(fHalfLeft.get(), fHalfRight.get());
  Put(*this, fPad, std::make_unique<OneThirdButtonSingleToStereoLeft>(), 0, 55);
  Put(*this, fPhantom, std::make_unique<OneThirdButtonSingleToStereoRight>(), 53, 55);
  Put(*this, fPhase, std::make_unique<FourStatePhaseButton>(), 29, 55);
  Put(*this, fPairing, std::make_unique<MonoStereoButtons>(), 0, 87);
  if (fDevice && (fDevice->FeatureMask() & 0x10000))
    Put(*this, fName, std::unique_ptr<ChannelNameStereoView>(std::make_unique<ChannelNameStereoViewWithDeviceName>()),
        0, 99);
  else
    Put(*this, fName, std::make_unique<ChannelNameStereoView>(), 2, 111);
  fName->fEditable = 0;
  fName->Field().SetVisible(false);
  fClip = std::make_unique<PCIClipIndicator>();
  fTrim->AddSubView(*fClip, 44, 8);
  fClip->SetVisible(false);
  fClient = std::make_unique<LCDChannelClient>(lcd);
  HideSwitches();
  fTrim->SetVisible(false);
  fStereoTrim->SetVisible(false);
}

InputUILegacy::~InputUILegacy() {
  Unbind();
  fClient.reset();
  fClip.reset();
}

int32_t InputUILegacy::ChooseLayout(const LegacyInputParams& p) {
  if (p.trim && p.inputMute) return 3;
  if (p.trim) {
    if (p.phase && !p.pad && !p.phantom) return 4;
    if (p.phase && p.pad && p.phantom) return 7;
    if (!p.phase && p.pad && !p.phantom) return 5;
    if (!p.phase && p.pad && p.phantom) return 6;
    if (!p.phase && !p.pad && !p.phantom) return 2;
  }
  return p.boost && p.level ? 8 : 1;
}

void InputUILegacy::HideSwitches() {
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{fButton.get(), fHalfLeft.get(), fHalfRight.get(),
                                                                fPad.get(), fPhantom.get(), fPhase.get()})
    v->SetVisible(false);
}

bool InputUILegacy::PadPhantomEnabled() const {
  if (fStereo) return !(fInstLeftOn && fInstRightOn);
  return !fInstLeftOn;
}

void InputUILegacy::ApplyPadPhantomEnabled() {
  const uint8_t enabled = PadPhantomEnabled() ? 1 : 0;
  for (GeneralButtonController* b : {static_cast<GeneralButtonController*>(fPad.get()),
                                     static_cast<GeneralButtonController*>(fPhantom.get())}) {
    b->fEnabled = enabled;
    b->fDisabledShowsOff = 1;
    b->Invalidate();
  }
}

void InputUILegacy::Bind(uint32_t strip) {
  if (!fDevice) return;
  fStrip = strip;
  Device& d = *fDevice;
  auto in = [&](uint32_t parameter, uint32_t side = 0) { return d.GetInputStripValue(strip, kInput, parameter, side); };
  // 1.
  Value* a = in(kLegacyInputMute);
  Value* t = in(kInputTrim);
  Value* cl = in(kInputClipIndicator);
  Value* ph = in(kInputPhaseInv);
  Value* pad = in(kInputPad);
  Value* phn = in(kPhantom);
  Value* b = in(kInputBoost);
  Value* l = in(kInputP4M10Level);
  fStereoValue = in(kInputIsStereoPair);
  fInstModeLeft = in(kInstrumentMode);
  // 2.
  if (fStereoValue) {
    fStereoValue->AddListener(this);
    fPairing->SetValue(fStereoValue);
    fStereo = CurrentPosition(*fStereoValue) == 1.0f ? 1 : 0;
  } else {
    fStereo = 0;
  }
  fHWFollowsValue = d.GetDeviceValue(kHWFollowsConsole);
  if (fHWFollowsValue) {
    fHWFollowsValue->AddListener(this);
    fHWFollows = CurrentPosition(*fHWFollowsValue) == 1.0f ? 1 : 0;
  }
  if (fStereo) {
    fInstModeRight = in(kInstrumentMode, 1);
    for (Value* v : {fInstModeLeft, fInstModeRight})
      if (v) v->AddListener(this);
    fInstLeftOn = On(fInstModeLeft);
    fInstRightOn = On(fInstModeRight);
  } else {
    if (fInstModeLeft) fInstModeLeft->AddListener(this);
    fInstLeftOn = On(fInstModeLeft);
  }
  fPairing->fEnabled = fHWFollows;
  // 3.
  fLayout = ChooseLayout(LegacyInputParams{t != nullptr, a != nullptr, ph != nullptr, pad != nullptr,
                                           phn != nullptr, b != nullptr, l != nullptr});
  // 4.
  HideSwitches();
  fTrim->SetVisible(false);
  fStereoTrim->SetVisible(false);
  fRadio->fActive = 0;
  auto trimAt = [&](float x, float y) {
    fTrim->SetValue(t);
    fTrim->SetFrameOrigin(x, y);
    fTrim->SetVisible(true);
  };
  switch (fLayout) {
    case 2: trimAt(0, 0); break;
    case 3:
      fButton->SetValue(a);
      fButton->SetFrameOrigin(0, 2);
      fButton->SetText(Localized("MUTE"));
      fButton->SetVisible(true);
      trimAt(0, 23);
      break;
    case 4:
      trimAt(0, 0);
      if (fStereo) {
        Value* right = in(kInputPhaseInv, 1);
        if (ph && right) {
          fHalfLeft->SetValue(ph);
          fHalfRight->SetValue(right);
        }
        fHalfLeft->SetVisible(true);
        fHalfRight->SetVisible(true);
      } else {
        fButton->SetValue(ph);
        fButton->SetFrameOrigin(0, 55);
        fButton->SetText(UString());
        fButton->SetVisible(true);
      }
      break;
    case 5:
      trimAt(0, 11);
      fButton->SetValue(pad);
      fButton->SetFrameOrigin(0, 55);
      fButton->SetText(Localized("PAD"));
      fButton->SetVisible(true);
      break;
    case 6:
      trimAt(0, 0);
      fHalfLeft->SetValue(pad);
      fHalfRight->SetValue(phn);
      fHalfLeft->SetVisible(true);
      fHalfRight->SetVisible(true);
      break;
    case 7:
      if (fStereo && page_model::StripAction(d, strip, kDualTrimFeature)) {
        fStereoTrim->SetValues(in(kInputTrim, 0), in(kInputTrim, 1));
        fStereoTrim->SetVisible(true);
      } else {
        trimAt(0, 0);
      }
      if (fStereo) {
        fPad->SetValues(in(kInputPad, 0), in(kInputPad, 1));
        fPhantom->SetValues(in(kPhantom, 0), in(kPhantom, 1));
      } else {
        fPad->SetValues(pad, nullptr);
        fPhantom->SetValues(phn, nullptr);
      }
      for (GeneralButtonController* bt : {static_cast<GeneralButtonController*>(fPad.get()),
                                          static_cast<GeneralButtonController*>(fPhantom.get())}) {
        bt->fEnabled = PadPhantomEnabled() ? 1 : 0;
        bt->fDisabledShowsOff = 0;
        bt->SetVisible(true);
      }
      if (fStereo) {
        Value* right = in(kInputPhaseInv, 1);
        if (ph && right) fPhase->SetValues(ph, right);
      } else {
        fPhase->SetValue(ph);
      }
      fPhase->SetVisible(true);
      break;
    case 8:
      fButton->SetValue(b);
      fButton->SetFrameOrigin(0, 22);
      fButton->SetText(Localized("BOOST"));
      fButton->SetVisible(true);
      fRadio->fActive = 1;
      fRadio->SetValue(l);
      fHalfLeft->SetVisible(true);
      fHalfRight->SetVisible(true);
      break;
    default: break;
  }
  fPairing->SetFrameOrigin(0, fLayout == 3 ? 78 : 87);
  // 5.
  if (cl) {
    fClip->SetVisible(true);
    if (fStereo) fClip->BindStereo(in(kInputClipIndicator, 0), in(kInputClipIndicator, 1));
    else fClip->BindMono(in(kInputClipIndicator, 0));
  } else {
    fClip->SetVisible(false);
  }
  // 6.
  fName->SetChannel(fDevice, strip, false);
  fClient->SetStrip(fDevice, strip);
  fClient->RemoveAllFlyoverEntries();
  RegisterFlyovers();
  Invalidate();
}

void InputUILegacy::RegisterFlyovers() {
  LCDClient& c = *fClient;
  if (fHWFollows) c.SetFlyoverEntry(fPairing->GetFrame(), 9, 10, 40, 0);
  else c.SetFlyoverEntry(fPairing->GetFrame(), 9, 10, 11, 12);
  // Each control's help, then the modifier hints of a pair or a single strip.
  auto add = [&](Orvanta::View& v, int32_t h) {
    if (fStereo) c.SetFlyoverEntry(v.GetFrame(), h, 40, 0, 0);
    else c.SetFlyoverEntry(v.GetFrame(), h, 45, 40, 0);
  };
  auto addTwo = [&](Orvanta::View& v, int32_t h0, int32_t h1) {
    if (fStereo) c.SetFlyoverEntry(v.GetFrame(), h0, h1, 40, 0);
    else c.SetFlyoverEntry(v.GetFrame(), h0, h1, 45, 40);
  };
  if (fLayout >= 2 && fLayout <= 7) add(fStereoTrim->GetNode().IsVisible() ? static_cast<Orvanta::View&>(*fStereoTrim) : *fTrim, 2);
  switch (fLayout) {
    case 3: add(*fButton, 1); break;
    case 4:
      if (fStereo) {
        add(*fHalfLeft, 3);
        add(*fHalfRight, 3);
      } else {
        add(*fButton, 3);
      }
      break;
    case 5: add(*fButton, 4); break;
    case 6:
      add(*fHalfLeft, 4);
      add(*fHalfRight, 5);
      break;
    case 7:
      add(*fPad, 4);
      add(*fPhantom, 5);
      add(*fPhase, 3);
      break;
    case 8:
      add(*fButton, 6);
      addTwo(*fHalfLeft, 7, 8);
      addTwo(*fHalfRight, 7, 8);
      break;
    default: break;
  }
  c.SetFlyoverEntry(GetBounds(), 0, 0, 0, 0);
}

void InputUILegacy::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fStereoValue) {
    fStereo = position == 1.0f ? 1 : 0;
    RegisterFlyovers();
  } else if (value == fHWFollowsValue) {
    fHWFollows = position == 1.0f ? 1 : 0;
    fPairing->fEnabled = fHWFollows;
    fPairing->Invalidate();
    RegisterFlyovers();
  } else if (value == fInstModeLeft) {
    fInstLeftOn = position == 1.0f ? 1 : 0;
    ApplyPadPhantomEnabled();
  } else if (value == fInstModeRight) {
    fInstRightOn = position == 1.0f ? 1 : 0;
    ApplyPadPhantomEnabled();
  }
}

void InputUILegacy::Unbind() {
  fTrim->ClearValue();
  fStereoTrim->ClearValues();
  fButton->Unbind();
  fHalfLeft->ClearValue();
  fHalfRight->ClearValue();
  fPad->ClearValue();
  fPhantom->ClearValue();
  Leave(fRadio.get(), fRadio->fValue);
  fPhase->ClearValues();
  fPairing->Unbind();
  fName->ClearChannel();
  fClip->DetachValues();
  fClient->DetachNames();
  for (Value** v : {&fStereoValue, &fHWFollowsValue, &fInstModeLeft, &fInstModeRight}) Leave(this, *v);
  fLayout = 0;
}

bool InputUILegacy::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureNewBuffer;
}

void InputUILegacy::Draw(Orvanta::DrawingContext& context) {
  if ((fLayout == 0 || fLayout == 1) && fGrill) context.DrawImage(*fGrill, Point{5, 12});
  if (fLayout == 2 && fGrill) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{5, 48, 76, 28});
    context.DrawImage(*fGrill, Point{5, 48});
  }
  if (fLayout == 3) {
    if (fDoubleWell) context.DrawImage(*fDoubleWell, Point{0, 99});
  } else if (fWell) {
    context.DrawImage(*fWell, Point{0, 109});
  }
  context.SetFont(1, 8, Orvanta::Color{0, 0, 0, 1});
  switch (fLayout) {
    case 4:
      DrawCaption(context, "PHASE", Rect{26, 45, 29, 9});
      if (fStereo) {
        DrawCaption(context, "PHASEL", Rect{13, 45, 14, 9});
        DrawCaption(context, "PHASER", Rect{55, 45, 14, 9});
      }
      break;
    case 6:
      DrawCaption(context, "PAD", Rect{10, 45, 29, 8});
      DrawCaption(context, "48V", Rect{42, 45, 29, 8});
      break;
    case 7:
      DrawCaption(context, "PHASESYM", Rect{26, 45, 29, 9});
      DrawCaption(context, "PAD", Rect{2, 45, 29, 8});
      DrawCaption(context, "48V", Rect{50, 45, 29, 8});
      break;
    case 8:
      DrawCaption(context, "-10dB", Rect{10, 45, 29, 8});
      DrawCaption(context, "+4dB", Rect{42, 45, 29, 8});
      break;
    default: break;
  }
  const float y = fLayout == 3 ? 67 : 77;
  DrawCaption(context, "MONO", Rect{0, y, 40, 9});
  DrawCaption(context, "STEREO", Rect{41, y, 40, 9});
}

void InputUILegacy::MouseHover(bool left, const Point& local, int) { fClient->Hover(left, local); }

// ------------------------------------------------------------ the area

InputsUILegacy::InputsUILegacy(Orvanta::RequestHandler* next, Device* device, Orvanta::View* console, LCDLegacy* lcd,
                               int stripCount)
    : fDevice(device), fStripCount(stripCount) {
  SetNextHandler(next);
  if (fDevice) {
    fDeviceUID = fDevice->GetUID();
    fFirstInput = ReadStripPreference(fDeviceUID, kFirstInputKey, 0);
  }
  if (fFirstInput < 0) fFirstInput = 0;
  SetFrameSize(82.0f * fStripCount, 473);
  if (console) console->AddSubView(*this, 11, 1);
  for (int i = 0; i < kColumns; ++i) {
    fInputs[i] = std::make_unique<InputUILegacy>(this, device, lcd);
    AddSubView(*fInputs[i], 82.0f * i, 0);
    fInputs[i]->SetVisible(false);
    fMixes[i] = std::make_unique<MixUILegacy>(this, device, lcd);
    AddSubView(*fMixes[i], 82.0f * i, 150);
    fMixes[i]->SetVisible(false);
  }
  fMaster = std::make_unique<MixMasterUILegacy>(this, device, lcd);
  fBusName = std::make_unique<BusNameLegacyView>();
  if (console) {
    console->AddSubView(*fMaster, 82.0f * fStripCount + 11, 151);
    console->AddSubView(*fBusName, 82.0f * fStripCount + 150, 342);
  }
  fMaster->SetVisible(true);
  fBusName->SetVisible(true);
  fScrollBar = std::make_unique<ScrollBarOld>(this);
  fScrollBar->SetLength(BarLength(fStripCount));
  AddSubView(*fScrollBar, 0, 129);
  fScrollBar->SetVisible(true);
  AttachActiveBus();
}

InputsUILegacy::~InputsUILegacy() {
  UnbindAll();
  for (auto& c : fInputs) c.reset();
  for (auto& c : fMixes) c.reset();
  if (!fDeviceUID.IsEmpty()) WriteStripPreference(fDeviceUID, kFirstInputKey, fFirstInput);
  Leave(this, fActiveBusValue);
  fMaster.reset();
  fBusName.reset();
  fScrollBar.reset();
}

void InputsUILegacy::AttachActiveBus() {
  Leave(this, fActiveBusValue);
  if (!fDevice) return;
  fActiveBusValue = fDevice->GetDeviceValue(kActiveBus);
  if (fActiveBusValue) {
    fActiveBusValue->AddListener(this);
    fActiveBus = PositionIndex(CurrentPosition(*fActiveBusValue));
  }
}

void InputsUILegacy::SetStripCount(int count) {
  fStripCount = count;
  SetFrameSize(82.0f * count, 473);
  fScrollBar->SetLength(BarLength(count));
  UnbindAll();
  Refresh();
}

void InputsUILegacy::ScrollBarValueChanged(ScrollBarBaseOld*, uint32_t value) {
  fFirstInput = static_cast<int32_t>(value);
  UnbindAll();
  Refresh();
}

void InputsUILegacy::PositionChanged(Value* value, float position) {
  if (!value || value != fActiveBusValue) return;
  fActiveBus = PositionIndex(position);
  UnbindAll();
  Refresh();
}

void InputsUILegacy::UnbindAll() {
  for (int i = 0; i < kColumns; ++i) {
    fInputs[i]->Unbind();
    fInputs[i]->SetVisible(false);
    fMixes[i]->Unbind();
    fMixes[i]->SetVisible(false);
  }
  fMaster->Unbind();
  fBusName->ClearValue();
}

int InputsUILegacy::ShownColumns() const {
  int n = 0;
  for (const auto& c : fInputs) n += c->GetNode().IsVisible() ? 1 : 0;
  return n;
}

void InputsUILegacy::Refresh() {
  if (!fDevice) return;
  // 1.
  const int total = fDevice->GetCoreDevice() ? static_cast<int>(std::min<uint32_t>(fDevice->InputStripCount(), 0x7FFFFFFF)) : 0;
  const int shown = std::min({total, fStripCount, kColumns});
  if (fFirstInput + shown >= total) fFirstInput = total - shown;
  fFirstInput = std::max(0, fFirstInput);
  // 2.
  for (int i = 0; i < kColumns; ++i) {
    const bool on = i < shown;
    fInputs[i]->SetVisible(on);
    fMixes[i]->SetVisible(on);
    if (!on) continue;
    fInputs[i]->Bind(static_cast<uint32_t>(fFirstInput + i));
    fMixes[i]->Bind(fActiveBus, static_cast<uint32_t>(fFirstInput + i));
  }
  // 3.
  fMaster->SetFrameOrigin(82.0f * fStripCount + 11, 151);
  fMaster->Bind(fActiveBus);
  fBusName->SetFrameOrigin(82.0f * fStripCount + 150, 342);
  fBusName->SetValue(fDevice->GetBusValue(fActiveBus, kMix, kBusName));
  // 4.
  const int range = total - shown;
  const bool scrolls = range != 0;
  fScrollBar->SetEnabled(scrolls);
  fScrollBar->fFirst->fEnabled = scrolls;
  fScrollBar->fSecond->fEnabled = scrolls;
  fScrollBar->fFirst->Invalidate();
  fScrollBar->fSecond->Invalidate();
  fScrollBar->fPage = static_cast<uint32_t>(shown);
  fScrollBar->fMaximum = static_cast<uint32_t>(std::max(0, range));
  if (fScrollBar->fMode == kScrollDragging) return;
  fScrollBar->fValue = static_cast<uint32_t>(std::min(fFirstInput, std::max(0, range)));
  fScrollBar->fThumbOffset =
      range <= 0 ? 0 : static_cast<uint32_t>(uint64_t(fScrollBar->GetTravel()) * fScrollBar->fValue / uint32_t(range));
  fScrollBar->Invalidate();
}
