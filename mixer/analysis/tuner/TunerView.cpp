#include "mixer/analysis/tuner/TunerView.h"

#include <cmath>
#include <cstdio>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/StripNames.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/tuner/NoteDisplay.h"
#include "mixer/analysis/tuner/TunerResources.h"
#include "mixer/analysis/tuner/TuningAssist.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/controls/LinearControlScale.h"
#include "mixer/controls/PitchFunctions.h"
#include "mixer/controls/fields/NumericFieldRules.h"
#include "mixer/controls/panes/IconPanes.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"

namespace {

const Orvanta::Color kChannelOn{0.5647f, 0.8431f, 1, 1};
const Orvanta::Color kChannelOff{0.3529f, 0.3529f, 0.3529f, 1};
const UString kRefFreqKey(u"TunerWindowRefFreq");

UString Localized(const char* key) { return Orvanta::GetLocalizedString(key); }

// Seconds since 2001-01-01 of the machine's wall clock.
double NowSeconds() {
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  const uint64_t units = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<double>(units) / 1e7 - 12622780800.0;
}

UString Formatted(const char* format, double value, const UString& unit) {
  char text[128];
  std::snprintf(text, sizeof text, format, value, unit.ToUTF8().c_str());
  return UString(text, UString::kUTF8);
}

bool InReference(double x) { return x >= TunerView::kMinReference && x <= TunerView::kMaxReference; }

}  // namespace

TunerView::TunerView(analysis::TunerKernel* kernel, Device* device)
    : fKernel(kernel), fDevice(device), fDependencies(device) {
  SetFrame(Orvanta::Rect{0, 0, 490, 150});
  static const UString labels[4] = {Localized("-50"), Localized("-25"), Localized("+25"), Localized("+50")};
  static const UString sliderText = Localized("SetReferenceFrequency");

  fBackground = std::make_unique<BlockPane>(Orvanta::Color{0, 0, 0, 1});
  AddSubView(*fBackground, 0, 0);
  fBackground->SetFrame(Orvanta::Rect{0, 0, 490, 150});
  fBackground->SetVisible(true);

  fMeter = std::make_unique<TuningAssist::Pane>();
  AddSubView(*fMeter, 0, 0);
  fMeter->SetVisible(true);
  fNote = std::make_unique<SegmentDisplay::Pane>();
  AddSubView(*fNote, 0, 0);
  fNote->SetVisible(true);

  auto* scale = new LinearControlScale(kMinReference, kMaxReference);
  fReferenceSlider = std::make_unique<SliderPane>(new InvisibleSliderThumb,
                                                  new ThermometerTrack(1, 0, 5, 0, 0, 0, true, GetTunerIconSet(6)),
                                                  scale);
  fReferenceSlider->fLargeStep = 0.1;
  fReferenceSlider->fSmallStep = 0.01;
  fReferenceSlider->fDefault = 440.0;
  fReferenceSlider->fTrackClicks = true;
  fReferenceSlider->SetSliderSize(Orvanta::Rect{0, 0, 67, 5});
  fReferenceSlider->SetFrameSize(67, 5);
  fReferenceSlider->SetToolTip(sliderText);
  fReferenceSlider->SetValue(440.0, 0);
  fReferenceSlider->fClient = this;

  const ATSUTunerStyle& readout = *GetTunerReadoutStyle();
  fReferenceField = std::make_unique<NumericTextEditField>();
  fReferenceField->SetSize(67, 18);
  fReferenceField->SetTextRect(0, 0, 67, 18);
  fReferenceField->SetClient(this);
  fReferenceField->SetStringDisplay(new GeneralStringDisplay("%0.2f", UString(), 1.0));
  fReferenceField->SetStringFilter(new GeneralStringFilter(UString(u"0123456789+-.eE")));
  fReferenceField->SetStringToFloat(new GeneralStringToFloat);
  fReferenceField->SetMouseTrackWarper(new GeneralMouseTrackWarper(0.25f));
  fReferenceField->SetIncrementor(new IncrementorSignal);
  fReferenceField->SetFont(1, 16);
  fReferenceField->SetTextColour(readout.fRed, readout.fGreen, readout.fBlue, readout.fAlpha);
  fReferenceField->SetBackgroundColour(0, 0, 0, 0);
  fReferenceField->SetAlignment(2);
  fReferenceField->SetRange(kMinReference, kMaxReference);
  fReferenceField->SetDefault(440);
  fReferenceField->SetValue(440);

  const ATSUTunerStyle& label = *GetTunerLabelStyle();
  fCentLabels.push_back(MakeTunerLabel(labels[0], Orvanta::Rect{7, 93, 20, 14}, *this, 3, label));
  fCentLabels.push_back(MakeTunerLabel(labels[1], Orvanta::Rect{98, 21, 20, 14}, *this, 3, label));
  fCentLabels.push_back(MakeTunerLabel(labels[2], Orvanta::Rect{370, 21, 23, 14}, *this, 1, label));
  fCentLabels.push_back(MakeTunerLabel(labels[3], Orvanta::Rect{463, 93, 23, 14}, *this, 1, label));
  fFrequencyText = MakeTunerLabel(UString(), Orvanta::Rect{10, 4, 80, 18}, *this, 3, readout);
  fCentsText = MakeTunerLabel(UString(), Orvanta::Rect{385, 4, 90, 18}, *this, 3, readout);

  fNotice = std::make_unique<ScopeStatusNotification>(this, this);
  AddSubView(*fNotice, 0, 0);
  fNotice->CentreOverView();

  fLogo = std::make_unique<IconPane>(GetTunerIconSet(1), 0);
  fGlare = std::make_unique<IconPane>(GetTunerIconSet(0), 0);
  for (IconPane* pane : {fLogo.get(), fGlare.get()}) {
    AddSubView(*pane, 0, 0);
    pane->SetFrame(Orvanta::Rect{0, 0, 490, 150});
    pane->SetVisible(true);
  }
  AddSubView(*fReferenceField, 359, 118);
  AddSubView(*fReferenceSlider, 359, 139);
  fReferenceField->SetVisible(true);
  fReferenceSlider->SetVisible(true);

  const UString channelName = Localized("Channel Name");
  fLeftButton = std::make_unique<TextViewButton>();
  fRightButton = std::make_unique<TextViewButton>();
  float y = 120;
  for (TextViewButton* b : {fLeftButton.get(), fRightButton.get()}) {
    AddSubView(*b, 80, y);
    b->SetFrameSize(100, 13);
    b->SetVisible(true);
    b->SetClient(this);
    b->SetText(channelName);
    b->SetFont(1, 10, kChannelOn);
    b->SetTextColour(kChannelOn);
    b->SetOn(true);
    y += 13;
  }
  fLeftCheck = std::make_unique<BlueCheckBox>();
  fRightCheck = std::make_unique<BlueCheckBox>();
  AddSubView(*fLeftCheck, 66, 119);
  AddSubView(*fRightCheck, 66, 132);
  for (BlueCheckBox* c : {fLeftCheck.get(), fRightCheck.get()}) {
    c->SetVisible(true);
    c->SetClient(this);
    c->SetOn(true);
  }

  if (fDevice) {
    Orvanta::Preference prefs(fDevice->GetUID());
    float stored = 0;
    if (prefs.GetFloat(kRefFreqKey, stored)) {
      fReferenceField->SetValue(stored);
      if (InReference(stored) && fKernel) fKernel->referenceFrequency = stored;
      fReferenceSlider->SetValue(stored, 0);
    }
  }
  fConstructed = true;
  ClearDisplay();
  SetInterval(0.03);
  Start();
}

TunerView::~TunerView() {
  Stop();
  if (fDevice) {
    Orvanta::Preference prefs(fDevice->GetUID());
    prefs.SetFloat(kRefFreqKey, fReferenceField->GetValue());
  }
  fCentLabels.clear();
  if (fNotice) fNotice->DetachDevice();
  fDependencies.Detach(this);
  if (fLeftValue) fLeftValue->RemoveListener(this);
  if (fRightValue && fRightValue != fLeftValue) fRightValue->RemoveListener(this);
  fLeftValue = fRightValue = nullptr;
}

void TunerView::BindChannelValues() {
  if (!fDevice) return;
  BindStripValuePair(fDevice, fLeftValue, fRightValue, this);
  if (fLeftValue) fLeftButton->SetText(fDevice->GetValueLabel(fLeftValue));
  if (fRightValue) fRightButton->SetText(fDevice->GetValueLabel(fRightValue));
  UpdateChannelControls();
}

void TunerView::UpdateChannelControls() {
  if (!fDevice || !fLeftCheck || !fRightCheck || !fDevice->HasCapability(6)) return;
  Value* active = fDevice->GetDeviceValue(kActiveIOID);
  if (!active) return;
  const float v = active->GetValue();
  if (!(v >= 0) || v > 65535) return;
  const uint32_t n = static_cast<uint32_t>(v);
  if (((n >> 8) & 0xFF) == 0xFF) return;  // an output strip
  const uint32_t strip = n & 0xFF;
  UpdateChannelControls(fDevice->IsStereoInputStrip(strip), strip);
}

void TunerView::RebindChannelValues() {
  if (fLeftValue) fLeftValue->RemoveListener(this);
  if (fRightValue && fRightValue != fLeftValue) fRightValue->RemoveListener(this);
  fLeftValue = fRightValue = nullptr;
  BindChannelValues();
}

void TunerView::TextChanged(Value* value, const UString&) {
  if (!fDevice) return;
  if (value == fLeftValue && fLeftButton) fLeftButton->SetText(fDevice->GetValueLabel(value));
  if (value == fRightValue && fRightButton) fRightButton->SetText(fDevice->GetValueLabel(value));
}

void TunerView::PositionChanged(Value*, float) { RebindChannelValues(); }

void TunerView::UpdateChannelControls(bool stereo, uint32_t strip) {
  if (!fKernel || !fLeftCheck || !fRightCheck) return;
  if (stereo) {
    fKernel->useLeft = fKernel->useRight = true;
    for (ButtonView* b : {static_cast<ButtonView*>(fLeftCheck.get()), static_cast<ButtonView*>(fRightCheck.get()),
                          static_cast<ButtonView*>(fLeftButton.get()), static_cast<ButtonView*>(fRightButton.get())})
      b->SetOn(true);
    fLeftButton->SetTextColour(kChannelOn);
    fRightButton->SetTextColour(kChannelOn);
    return;
  }
  const bool odd = (strip & 1) != 0;
  fKernel->useLeft = !odd;
  fKernel->useRight = odd;
  fLeftCheck->SetOn(fKernel->useLeft);
  fLeftButton->SetOn(fKernel->useLeft);
  fRightCheck->SetOn(fKernel->useRight);
  fRightButton->SetOn(fKernel->useRight);
  fLeftButton->SetTextColour(fKernel->useLeft ? kChannelOn : kChannelOff);
  fRightButton->SetTextColour(fKernel->useRight ? kChannelOn : kChannelOff);
}

bool TunerView::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  return ChannelButtonPressed(button, newState);
}

bool TunerView::ChannelButtonPressed(ButtonView* control, int32_t newState) {
  if (!control || !fKernel) return true;
  const bool check = control == fLeftCheck.get() || control == fRightCheck.get();
  const bool button = control == fLeftButton.get() || control == fRightButton.get();
  if (!check && !button) return true;
  const bool leftSide = control == fLeftCheck.get() || control == fLeftButton.get();
  ButtonView* leftDecides = check ? static_cast<ButtonView*>(fLeftCheck.get()) : fLeftButton.get();
  ButtonView* rightDecides = check ? static_cast<ButtonView*>(fRightCheck.get()) : fRightButton.get();
  // The pressed control is about to take newState.
  const bool left = IsOnState(leftSide ? newState : leftDecides->GetState());
  const bool right = IsOnState(!leftSide ? newState : rightDecides->GetState());
  fKernel->useLeft = left;
  fKernel->useRight = right;
  fLeftButton->SetTextColour(left ? kChannelOn : kChannelOff);
  fRightButton->SetTextColour(right ? kChannelOn : kChannelOff);
  fLeftButton->Invalidate();
  fRightButton->Invalidate();
  ButtonView* partner = check ? (leftSide ? static_cast<ButtonView*>(fLeftButton.get()) : fRightButton.get())
                              : (leftSide ? static_cast<ButtonView*>(fLeftCheck.get()) : fRightCheck.get());
  partner->SetState(newState);
  return true;
}

bool TunerView::ValueWillChange(NumericField* field, float value, int) { return ReferenceTyped(field, value); }

bool TunerView::ReferenceTyped(NumericField* field, float x) {
  if (field != fReferenceField.get()) return true;
  fReferenceSlider->SetValue(x, 0);
  if (InReference(x) && fKernel) fKernel->referenceFrequency = x;
  return true;
}

void TunerView::ReferenceSliderMoved(SliderPane* slider, float x) {
  if (slider != fReferenceSlider.get()) return;
  fReferenceField->SetValue(x);
  if (InReference(x) && fKernel) fKernel->referenceFrequency = x;
}

void TunerView::OnTimer() {
  const double now = NowSeconds();
  if (now >= fNextRefresh || now < fLastRefresh) {
    if (IsShown()) {
      UpdateDisplay();
      ++fRefreshCount;
    }
    fLastRefresh = now;
    fNextRefresh = now + kRefreshSeconds;
  }
}

void TunerView::UpdateDisplay() {
  if (!fKernel) return;
  if (fKernel->IsSearching()) {
    if (fMeter->fValueState) {
      fMeter->Reset();
      fMeter->fValueState = 0;
    }
    SetFrequencyText(0, false);
    SetCentsText(0, false);
    fNote->ShowSearching();
    return;
  }
  if (!fKernel->HasPitch()) {
    ClearDisplay();
    return;
  }
  const double period = fKernel->GetPeriod();
  const double f = fKernel->sampleRate / period;
  const double spread = fKernel->GetSpread();
  const double cents = CentsAboveC0(f, fKernel->referenceFrequency);
  // A period or rate of 0 gives no finite pitch: keep what is shown.
  if (!std::isfinite(cents) || !std::isfinite(f)) return;
  const NotePitch pitch = SplitCents(cents);
  if (!std::isfinite(pitch.fDeviation)) return;
  fMeter->SetValue(pitch.fDeviation, spread);
  fNote->SetNote(pitch.fNote, pitch.fOctave);
  SetFrequencyText(f, true);
  SetCentsText(pitch.fDeviation, true);
}

void TunerView::ClearDisplay() {
  if (fMeter->fValueState) {
    fMeter->Reset();
    fMeter->fValueState = 0;
  }
  SetFrequencyText(0, false);
  SetCentsText(0, false);
  if (fNote->showing) fNote->HideLit();
}

void TunerView::SetFrequencyText(double frequency, bool valid) {
  static const UString hz = Localized("Hz");
  if (valid) {
    fFrequencyText->SetText(Formatted("%.2lf %s", frequency, hz));
  } else {
    UString blank = Localized("TunerFreqBlank");
    blank += u' ';
    blank += hz;
    fFrequencyText->SetText(blank);
  }
}

void TunerView::SetCentsText(double cents, bool valid) {
  static const UString unit = Localized("cents");
  if (valid) {
    fCentsText->SetText(Formatted("%+5.1lf %s", cents, unit));
  } else {
    UString blank = Localized("TunerCentsBlank");
    blank += u' ';
    blank += unit;
    fCentsText->SetText(blank);
  }
}
