#include "mixer/analysis/scope/ScopeWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/analysis/live/FlyingEQReadout.h"
#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/NumericFieldBlue.h"
#include "mixer/analysis/views/ScopeMeasurement.h"
#include "mixer/analysis/views/ScopeSettings.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr float kPlotX = 80, kPlotY = 40, kRightMargin = 193, kBottomMargin = 40;
constexpr float kPanelWidth = 119, kPanelHeight = 360;
constexpr int kImageTriggerIndicator = 133;
const char* const kViewNames[6] = {"Left", "Right", "SplitScreen", "Shared", "Add", "Subtract"};
const char* const kStabilizeNames[3] = {"None", "Type1", "Type2"};
const char* const kTriggerNames[4] = {"None", "Auto", "Normal", "SingleSweep"};
const Orvanta::Color kWhite{1, 1, 1, 1};
const Orvanta::Color kGreen{0.4f, 1.0f, 0.0f, 1};
const Orvanta::Color kRed{1.0f, 0.1f, 0.1f, 1};

UString Text(const char* key) { return Orvanta::GetLocalizedString(key); }
UString Bytes(const std::string& s) { return UString(s.c_str(), UString::kUTF8); }

}  // namespace

// ------------------------------------------------------------ small parts

ScopeWindow::TriggerIndicatorLight::TriggerIndicatorLight() : fImage(GetUIImage(kImageTriggerIndicator)) {
  SetFrameSize(9, 9);
}

void ScopeWindow::TriggerIndicatorLight::SetState(int state) {
  if (state == fState) return;
  fState = state;
  Invalidate();
}

void ScopeWindow::TriggerIndicatorLight::Draw(Orvanta::DrawingContext& context) {
  if (!fImage) return;
  const float x = fState == 1 ? -9.0f : fState == 2 ? -18.0f : 0.0f;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{0, 0, 9, 9});
  context.DrawImage(*fImage, Point{x, 0});
}

// ------------------------------------------------------------ construction

NumericTextEditField* ScopeWindow::Field(Orvanta::View& parent, float x, float y) {
  auto field = std::make_unique<NumericTextEditField>();
  field->SetSize(55, 13);
  field->SetTextRect(0, 0, 55, 13);
  field->SetBackgroundColour(0.1f, 0.16f, 0.3f, 1.0f);
  field->SetClient(this);
  return Own(std::move(field), parent, x, y);
}

ScopeWindow::CheckBox* ScopeWindow::Box(Orvanta::View& parent, float x, float y, const char* key, float labelX) {
  CheckBox* raw = AnalysisWindow::Box(parent, x, y);
  Label(parent, key, labelX, y - 2);
  return raw;
}

ScopeWindow::ScopeWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                         WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width,
                         float height)
    : AnalysisWindow(chainParent, parentView, device, owner, controller, width, height, kMinWidth, kMinHeight) {
  // The grow box sizes the window freely.
  if (device)
    if (Value* rate = device->GetDeviceValue(kSampleRate)) fSampleRate = ScopeSampleRate(rate->GetValue());

  fScopeView = std::make_unique<ScopeView>(device, controller);
  AddSubView(*fScopeView, kPlotX, kPlotY);
  fScopeView->SetSize(fWidth - kPlotX - kRightMargin, fHeight - kPlotY - kBottomMargin);
  fScopeView->SetVisible(true);
  fScopeView->fRulerReadout = this;
  for (int i = 0; i < 2; ++i) {
    fLevelMeters[i] = Own(std::make_unique<ScopeLevelMeter>(), *this, 0, 0);
    fLevelMeters[i]->fColor = kWhite;
    fScopeView->fLevelMeters[i] = fLevelMeters[i];
  }
  fNotice = OwnNotice(*fScopeView);

  // The ruler readouts are borderless blue text above the plot; their
  // text is this window's (FormatValue), their drag the sample rule's.
  for (NumericFieldBlue** slot : {&fRulerLow, &fRulerHigh}) {
    auto field = std::make_unique<NumericFieldBlue>();
    field->SetFrameSize(75, 13);
    field->SetClient(this);
    field->SetRange(ScopeStoredSettings::kXLimitMin, ScopeStoredSettings::kXLimitMax);
    field->SetIncrementor(new IncrementorSample);
    field->SetMouseTrackWarper(new MouseTrackWarperSample(2.0f, nullptr));
    field->BorrowStringDisplay(this);
    *slot = Own(std::move(field), *this, 0, 0);
  }
  fRulerLow->SetAlignment(1);
  fRulerHigh->SetAlignment(3);
  auto measurement = std::make_unique<TextView>();
  measurement->SetFrameSize(250, 13);
  measurement->SetAlignment(2);
  measurement->SetFontSize(11);
  measurement->SetTextColour(Orvanta::Color{26 / 255.0f, 60 / 255.0f, 134 / 255.0f, 1});
  fMeasurement = Own(std::move(measurement), *this, 0, 0);

  // The control panel.
  fPanel = std::make_unique<Orvanta::View>();
  AddSubView(*fPanel, fWidth - kPanelWidth - 15, 10);
  fPanel->SetFrameSize(kPanelWidth, kPanelHeight);
  fPanel->SetVisible(true);
  Orvanta::View& p = *fPanel;
  fViewMenu = std::make_unique<AnalysisChoiceMenu>(
      this, std::vector<const char*>{"Left", "Right", "SplitScreen", "Shared", "Add", "Subtract"});
  fTimeUnitMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Seconds", "Samples"});
  fHorizontalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fHorizontalMenu->fSubMenu = fTimeUnitMenu.get();
  fHorizontalMenu->fSubMenuKey = "TimeUnits";
  fVerticalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fStabilizeMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"None", "Type1", "Type2"});
  fTriggerMenu =
      std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"None", "Auto", "Normal", "SingleSweep"});
  fViewMenu->MakeButton(p, 20, 18, static_cast<ButtonView::Client*>(this));
  fHorizontalMenu->MakeButton(p, 90, 103, static_cast<ButtonView::Client*>(this));
  fVerticalMenu->MakeButton(p, 90, 153, static_cast<ButtonView::Client*>(this));
  fStabilizeMenu->MakeButton(p, 20, 218, static_cast<ButtonView::Client*>(this));
  fTriggerMenu->MakeButton(p, 20, 248, static_cast<ButtonView::Client*>(this));
  Label(p, "View", 20, 0);
  fViewModeText = Label(p, nullptr, 30, 15);
  fPauseButton = Own(std::make_unique<PauseButton>(), p, 90, 2);
  fPauseButton->SetClient(this);
  Label(p, "Left", 15, 30);
  fLeftChannelName = Label(p, "Channel Name", 45, 30);
  Label(p, "Right", 15, 45);
  fRightChannelName = Label(p, "Channel Name", 45, 45);
  fChannelNames[0] = fLeftChannelName;
  fChannelNames[1] = fRightChannelName;
  fShowRulerBox = Box(p, 20, 62, "ShowRuler", 33);
  Label(p, "Axes", 15, 77);
  fAxesField = AsBrightnessField(Field(p, 52, 77));
  Label(p, "Horizontal", 20, 100);
  fXLabel1 = Label(p, "Zoom", 15, 112);
  fXLabel2 = Label(p, "Pos", 15, 126);
  fXZoomField = Field(p, 52, 112);
  fXPositionField = Field(p, 52, 126);
  fXMinField = Field(p, 52, 112);
  fXMaxField = Field(p, 52, 126);
  fXZoomField->SetRange(0.001f, 10.0f);
  fXZoomField->SetDefault(0.1f);
  fXZoomField->SetIncrementor(new IncrementorZoom);
  fXZoomField->SetMouseTrackWarper(new MouseTrackWarperZoom);
  fXZoomField->SetStringDisplay(new StringDisplayZoom);
  Label(p, "Vertical", 20, 150);
  fYLabel1 = Label(p, "Zoom", 15, 162);
  fYLabel2 = Label(p, "Pos", 15, 176);
  fYZoomField = Field(p, 52, 162);
  fYPositionField = Field(p, 52, 176);
  fYMaxField = Field(p, 52, 162);
  fYMinField = Field(p, 52, 176);
  fYZoomField->SetRange(0.5f, 200.0f);
  fYZoomField->SetDefault(1.0f);
  fYZoomField->SetIncrementor(new IncrementorZoom);
  fYZoomField->SetMouseTrackWarper(new MouseTrackWarperZoom);
  fYZoomField->SetStringDisplay(new StringDisplayZoom);
  for (NumericTextEditField* f : {fYPositionField, fYMaxField, fYMinField}) {
    f->SetRange(-2, 2);
    f->SetIncrementor(new IncrementorSignal);
    f->SetMouseTrackWarper(new MouseTrackWarperSignal(0.001f));
    f->SetStringDisplay(new StringDisplaySignal);
    f->SetStringToFloat(new GeneralStringToFloat);
  }
  fYMaxField->SetDefault(1.0f);
  fYMinField->SetDefault(-1.0f);
  Label(p, "WaveformRecognition", 10, 200);
  fStabilizeText = Label(p, nullptr, 30, 215);
  Label(p, "Trigger", 20, 230);
  fTriggerText = Label(p, nullptr, 30, 245);
  fTriggerLight = Own(std::make_unique<TriggerIndicatorLight>(), p, 90, 232);
  fScopeView->SetTriggerIndicator(fTriggerLight);
  fTriggerLeftBox = Box(p, 20, 262, "Left", 33);
  fTriggerRightBox = Box(p, 60, 262, "Right", 73);
  fRisingBox = Box(p, 20, 281, "Pos", 33);
  fFallingBox = Box(p, 60, 281, "Neg", 73);
  fMagnitudeBox = Box(p, 20, 300, "Magnitude", 33);
  Label(p, "Level", 15, 319);
  fLevelField = Field(p, 52, 319);
  fLevelField->SetRange(-1, 1);
  fLevelField->SetIncrementor(new IncrementorSignal);
  fLevelField->SetMouseTrackWarper(new MouseTrackWarperSignal(0.001f));
  fLevelField->SetStringDisplay(new StringDisplaySignal);
  Label(p, "Holdoff", 15, 333);
  fHoldoffField = Field(p, 52, 333);
  fHoldoffField->SetRange(0, 60);
  fHoldoffField->SetIncrementor(new IncrementorSignal);
  fHoldoffField->SetMouseTrackWarper(new MouseTrackWarperLogTime);
  fHoldoffField->SetStringDisplay(new StringDisplaySignal);
  for (NumericTextEditField* f : {fXZoomField, fYZoomField, fAxesField, fLevelField, fHoldoffField})
    f->SetStringToFloat(new GeneralStringToFloat);

  ReadPreferences();
  const float low = fRulerLow->GetValue(), high = fRulerHigh->GetValue();
  fScopeView->SetRulerPositions(low, high);
  UpdateMeasurement(low, high);
  ShowRulers(fScopeView->fRulersVisible);
  SetHorizontalMode(fHorizontalMode);
  SetTimeUnit(fTimeUnit);
  SetVerticalMode(fVerticalMode);
  SetStabilizeMethod(fStabilizeMethod);
  SetTriggerMethod(fTriggerMethod);
  const analysis::TriggerSettings& t = fScopeView->GetTriggerSettings();
  fTriggerLeftBox->SetOn(t.onLeft);
  fTriggerRightBox->SetOn(t.onRight);
  fRisingBox->SetOn(t.rising);
  fFallingBox->SetOn(t.falling);
  fMagnitudeBox->SetOn(t.type == 2);
  fLevelField->SetValue(t.level);
  fHoldoffField->SetValue(static_cast<float>(fScopeView->GetHoldoff()));
  fAxesField->SetValue(fScopeView->fGridBrightness);
  SetViewMode(fViewMode);
  if (fController) {
    fController->SetScopeView(fScopeView.get());
    fController->SetRunning(true);
  }
}

ScopeWindow::~ScopeWindow() {
  if (fDevice) WritePreferences();
  for (auto* menu : {&fViewMenu, &fHorizontalMenu, &fTimeUnitMenu, &fVerticalMenu, &fStabilizeMenu, &fTriggerMenu})
    menu->reset();
  if (fController) fController->SetScopeView(nullptr);
  DetachDevice();
  fScopeView->fRulerReadout = nullptr;
  fScopeView->SetTriggerIndicator(nullptr);
  for (ScopeLevelMeter*& m : fScopeView->fLevelMeters) m = nullptr;
  // Fields end their editing as they go: no client work is left.
  ReleaseOwnedViews();
  fPanel->RemoveFromSuperView();
  fPanel.reset();
  fScopeView->RemoveFromSuperView();
  fScopeView.reset();
  RemoveFromSuperView();
}

// ------------------------------------------------------------ preferences

void ScopeWindow::ReadPreferences() {
  ScopeStoredSettings s;
  int32_t showMeasure = 1, horizontal = 0, vertical = 0, unit = 0, view = 2, stabilize = 2, trigger = 0;
  int32_t onL = 1, onR = 0, onPos = 1, onNeg = 0, onMag = 0;
  if (fDevice) {
    Orvanta::Preference prefs(fDevice->GetUID());
    prefs.GetFloat(UString(u"ScopeXMin"), s.xMin);
    prefs.GetFloat(UString(u"ScopeXMax"), s.xMax);
    prefs.GetFloat(UString(u"ScopeYMin"), s.yMin);
    prefs.GetFloat(UString(u"ScopeYMax"), s.yMax);
    prefs.GetSInt32(UString(u"ScopeShowMeasureTool"), showMeasure);
    prefs.GetFloat(UString(u"ScopeAxesBrightness"), s.axesBrightness);
    prefs.GetSInt32(UString(u"ScopeHorizontalMode"), horizontal);
    prefs.GetSInt32(UString(u"ScopeVerticalMode"), vertical);
    prefs.GetSInt32(UString(u"ScopeTimeUnit"), unit);
    prefs.GetFloat(UString(u"ScopeMeasureLow"), s.measureLow);
    prefs.GetFloat(UString(u"ScopeMeasureHigh"), s.measureHigh);
    prefs.GetSInt32(UString(u"ScopeViewMode"), view);
    prefs.GetSInt32(UString(u"ScopeStabilizeMethod"), stabilize);
    prefs.GetSInt32(UString(u"ScopeTriggerMethod"), trigger);
    prefs.GetFloat(UString(u"ScopeTriggerValue"), s.triggerValue);
    prefs.GetFloat(UString(u"ScopeTriggerHoldoff"), s.triggerHoldoff);
    prefs.GetSInt32(UString(u"ScopeTriggerOnL"), onL);
    prefs.GetSInt32(UString(u"ScopeTriggerOnR"), onR);
    prefs.GetSInt32(UString(u"ScopeTriggerOnPos"), onPos);
    prefs.GetSInt32(UString(u"ScopeTriggerOnNeg"), onNeg);
    prefs.GetSInt32(UString(u"ScopeTriggerOnMag"), onMag);
  }
  // Stored values are held to the fields' ranges.
  s.Sanitize();
  ScopeView& v = *fScopeView;
  v.SetXMin(s.xMin);
  v.SetXMax(s.xMax);
  v.SetYMin(s.yMin);
  v.SetYMax(s.yMax);
  v.fRulersVisible = showMeasure != 0;
  v.fGridBrightness = s.axesBrightness;
  v.ApplyGridBrightness();
  v.fOverlaysDirty = true;
  fHorizontalMode = horizontal;
  fVerticalMode = vertical;
  fTimeUnit = unit;
  fRulerLow->SetDefault(s.measureLow);
  fRulerHigh->SetDefault(s.measureHigh);
  fRulerLow->SetValue(s.measureLow);
  fRulerHigh->SetValue(s.measureHigh);
  fViewMode = view >= 0 && view <= 5 ? view : 2;
  fStabilizeMethod = stabilize;
  fTriggerMethod = trigger;
  v.SetTriggerLevel(s.triggerValue);
  v.SetHoldoff(s.triggerHoldoff);
  analysis::TriggerSettings& t = v.GetTriggerSettings();
  t.onLeft = onL != 0;
  t.onRight = onR != 0;
  t.rising = onPos != 0;
  t.falling = onNeg != 0;
  v.SetMagnitudeTrigger(onMag != 0);
}

void ScopeWindow::WritePreferences() {
  Orvanta::Preference prefs(fDevice->GetUID());
  const ScopeView& v = *fScopeView;
  ScopeView& mv = *fScopeView;
  prefs.SetSInt32(UString(u"ScopeWindowWidth"), static_cast<int32_t>(fWidth));
  prefs.SetSInt32(UString(u"ScopeWindowHeight"), static_cast<int32_t>(fHeight));
  prefs.SetFloat(UString(u"ScopeXMin"), v.GetXMin());
  prefs.SetFloat(UString(u"ScopeXMax"), v.GetXMax());
  prefs.SetFloat(UString(u"ScopeYMin"), v.GetYMin());
  prefs.SetFloat(UString(u"ScopeYMax"), v.GetYMax());
  prefs.SetSInt32(UString(u"ScopeShowMeasureTool"), v.fRulersVisible ? 1 : 0);
  prefs.SetFloat(UString(u"ScopeAxesBrightness"), v.fGridBrightness);
  prefs.SetSInt32(UString(u"ScopeHorizontalMode"), fHorizontalMode);
  prefs.SetSInt32(UString(u"ScopeVerticalMode"), fVerticalMode);
  prefs.SetSInt32(UString(u"ScopeTimeUnit"), fTimeUnit);
  prefs.SetFloat(UString(u"ScopeMeasureLow"), fRulerLow->GetValue());
  prefs.SetFloat(UString(u"ScopeMeasureHigh"), fRulerHigh->GetValue());
  prefs.SetSInt32(UString(u"ScopeViewMode"), fViewMode);
  prefs.SetSInt32(UString(u"ScopeStabilizeMethod"), fStabilizeMethod);
  prefs.SetSInt32(UString(u"ScopeTriggerMethod"), fTriggerMethod);
  const analysis::TriggerSettings& t = mv.GetTriggerSettings();
  prefs.SetFloat(UString(u"ScopeTriggerValue"), t.level);
  prefs.SetFloat(UString(u"ScopeTriggerHoldoff"), static_cast<float>(v.GetHoldoff()));
  prefs.SetSInt32(UString(u"ScopeTriggerOnL"), t.onLeft);
  prefs.SetSInt32(UString(u"ScopeTriggerOnR"), t.onRight);
  prefs.SetSInt32(UString(u"ScopeTriggerOnPos"), t.rising);
  prefs.SetSInt32(UString(u"ScopeTriggerOnNeg"), t.falling);
  prefs.SetSInt32(UString(u"ScopeTriggerOnMag"), t.type == 2);
}

// ------------------------------------------------------------ device

void ScopeWindow::AttachDevice() {
  if (!fDevice) return;
  fSampleRateValue = fDevice->GetDeviceValue(kSampleRate);
  if (fSampleRateValue) {
    fSampleRateValue->AddListener(this);
    fSampleRate = ScopeSampleRate(fSampleRateValue->GetValue());
  }
  if (Value* hold = fDevice->GetDeviceValue(kPeakHoldTime))
    for (ScopeLevelMeter* m : fLevelMeters) m->AttachPeakHold(hold);
  fNotice->fDevice = fDevice;
  fNotice->AttachDevice();
  fDependencies.Attach(this);
  AttachChannelNames();
  SetTimeUnit(fTimeUnit);
}

void ScopeWindow::DetachDevice() {
  if (fSampleRateValue) fSampleRateValue->RemoveListener(this);
  fSampleRateValue = nullptr;
  for (ScopeLevelMeter* m : fLevelMeters)
    if (m) m->DetachPeakHold();
  if (fNotice) fNotice->DetachDevice();
  fDependencies.Detach(this);
  DetachChannelNames();
}

void ScopeWindow::AttachChannelNames() { BindChannelNames(); }

void ScopeWindow::DetachChannelNames() { ReleaseChannelNames(); }

// ------------------------------------------------------------ units and fields

float ScopeWindow::ToUnit(float samples) const {
  return fTimeUnit == 1 ? samples : static_cast<float>(samples / fSampleRate);
}

float ScopeWindow::FromUnit(float value) const {
  return fTimeUnit == 1 ? value : static_cast<float>(value * fSampleRate);
}

void ScopeWindow::ShowXFields() {
  const ScopeView& v = *fScopeView;
  fXZoomField->SetValue(v.GetHorizontalZoom());
  fXPositionField->SetValue(ToUnit(v.GetHorizontalPosition()));
  fXMinField->SetValue(ToUnit(v.GetXMin()));
  fXMaxField->SetValue(ToUnit(v.GetXMax()));
}

void ScopeWindow::ShowYFields() {
  const ScopeView& v = *fScopeView;
  fYZoomField->SetValue(v.GetVerticalZoom());
  fYPositionField->SetValue(v.GetVerticalPosition());
  fYMinField->SetValue(v.GetYMin());
  fYMaxField->SetValue(v.GetYMax());
}

UString ScopeWindow::Format(NumericField*, float value) {
  const float shown = ToUnit(value);
  std::string text;
  if (fTimeUnit == 1) {
    text = FormatScopeSampleCount(shown);
  } else {
    text = FormatScopeSeconds(shown);
  }
  // An arrow when the ruler lies outside the visible range.
  if (value < fScopeView->GetXMin()) text = "<- " + text;
  else if (value > fScopeView->GetXMax()) text += " ->";
  return Bytes(text);
}

// ------------------------------------------------------------ modes

void ScopeWindow::SetViewMode(int mode) {
  fViewMode = mode;
  const int shown = mode >= 0 && mode <= 5 ? mode : 0;
  fViewModeText->SetTextAndFit(Text(kViewNames[shown]));
  fViewMenu->Fill(mode);
  fScopeView->SetDisplayMode(shown);
  fLevelMeters[0]->fColor = shown == ScopeView::kShared ? kGreen : kWhite;
  fLevelMeters[1]->fColor = shown == ScopeView::kShared ? kRed : kWhite;
  PlaceMeters();
  const float level = shown == ScopeView::kAdd || shown == ScopeView::kSubtract ? 2.0f : 1.0f;
  fLevelField->SetRange(-level, level);
  UpdateAmplitudeAxis();
}

void ScopeWindow::SetHorizontalMode(int mode) {
  fHorizontalMode = mode;
  fTimeUnitMenu->Fill(fTimeUnit);
  fHorizontalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, false, fXLabel1, fXLabel2, fXZoomField, fXPositionField, fXMinField, fXMaxField);
}

void ScopeWindow::SetVerticalMode(int mode) {
  fVerticalMode = mode;
  fVerticalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, true, fYLabel1, fYLabel2, fYZoomField, fYPositionField, fYMaxField, fYMinField);
}

void ScopeWindow::SetTimeUnit(int unit) {
  fTimeUnit = unit;
  fTimeUnitMenu->Fill(unit);
  fHorizontalMenu->Fill(fHorizontalMode);
  const bool samples = unit == 1;
  const float limitLow = ToUnit(ScopeStoredSettings::kXLimitMin), limitHigh = ToUnit(ScopeStoredSettings::kXLimitMax);
  for (NumericTextEditField* f : {fXMinField, fXMaxField, fXPositionField}) {
    f->SetRange(limitLow, limitHigh);
    if (samples) {
      f->SetIncrementor(new IncrementorSample);
      f->SetMouseTrackWarper(new MouseTrackWarperSample(2.0f, [this] {
        return (fScopeView->GetXMax() - fScopeView->GetXMin()) / fScopeView->TopPane().GetFrameSize().width;
      }));
      f->SetStringDisplay(new StringDisplaySample);
    } else {
      f->SetIncrementor(new IncrementorTime);
      f->SetMouseTrackWarper(new MouseTrackWarperTime([this] {
        return (fScopeView->GetXMax() - fScopeView->GetXMin()) / fScopeView->TopPane().GetFrameSize().width;
      }));
      f->SetStringDisplay(new StringDisplayTimeNumericField);
    }
    f->SetStringToFloat(new GeneralStringToFloat);
  }
  fXMinField->SetDefault(ToUnit(-3000));
  fXMaxField->SetDefault(ToUnit(3000));
  fScopeView->fTimeInSamples = samples;
  ShowXFields();
  ShowYFields();
  UpdateTimeAxis();
  UpdateAmplitudeAxis();
  fRulerLow->SetValue(fRulerLow->GetValue());
  fRulerHigh->SetValue(fRulerHigh->GetValue());
}

void ScopeWindow::SetStabilizeMethod(int method) {
  fStabilizeMethod = method;
  fStabilizeText->SetTextAndFit(Text(kStabilizeNames[method >= 0 && method <= 2 ? method : 0]));
  fStabilizeMenu->Fill(method);
  fScopeView->fStabilize = method == 1 || method == 2 ? method : 0;
}

void ScopeWindow::SetTriggerMethod(int method) {
  fTriggerMethod = method;
  fTriggerText->SetTextAndFit(Text(kTriggerNames[method >= 0 && method <= 3 ? method : 0]));
  fTriggerMenu->Fill(method);
  fScopeView->GetTriggerSettings().mode = method >= 1 && method <= 3 ? method : 0;
}

void ScopeWindow::ShowRulers(bool on) {
  fScopeView->SetRulersVisible(on);
  fShowRulerBox->SetOn(on);
  PlaceRulerFields();
}

void ScopeWindow::PlaceRulerFields() {
  const Orvanta::Size plot = fScopeView->GetFrameSize();
  const bool on = fScopeView->fRulersVisible;
  fRulerLow->SetFrameOrigin(kPlotX, kPlotY - 14);
  fRulerHigh->SetFrameOrigin(kPlotX + plot.width - 75, kPlotY - 14);
  fMeasurement->SetFrameOrigin((plot.width - 250) / 2 + kPlotX, kPlotY - 14);
  fMeasurement->SetVisible(on);
  const bool room = plot.width > 250 + 2 * 75;
  fRulerLow->SetVisible(on && room);
  fRulerHigh->SetVisible(on && room);
}

void ScopeWindow::PlaceMeters() {
  const GraphPane& top = fScopeView->TopPane();
  const GraphPane& bottom = fScopeView->BottomPane();
  const float x = kPlotX + fScopeView->GetFrameSize().width + 3;
  const Orvanta::Size t = const_cast<GraphPane&>(top).GetFrameSize();
  fLevelMeters[0]->SetFrameOrigin(x, kPlotY);
  fLevelMeters[0]->SetFrameSize(6, t.height);
  const int mode = fScopeView->GetDisplayMode();
  if (mode == ScopeView::kSplitScreen) {
    const Orvanta::Point o = const_cast<GraphPane&>(bottom).GetFrameOrigin();
    fLevelMeters[1]->SetFrameOrigin(x, kPlotY + o.y);
    fLevelMeters[1]->SetFrameSize(6, const_cast<GraphPane&>(bottom).GetFrameSize().height);
    fLevelMeters[1]->SetVisible(true);
  } else if (mode == ScopeView::kShared) {
    fLevelMeters[1]->SetFrameOrigin(x + 9, kPlotY);
    fLevelMeters[1]->SetFrameSize(6, t.height);
    fLevelMeters[1]->SetVisible(true);
  } else {
    fLevelMeters[1]->SetVisible(false);
  }
}

void ScopeWindow::SetWindowSize(float width, float height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  fWidth = std::max(width, kMinWidth);
  fHeight = std::max(height, kMinHeight);
  fPanel->SetFrameOrigin(fWidth - kPanelWidth - 15, 10);
  fScopeView->SetSize(fWidth - kPlotX - kRightMargin, fHeight - kPlotY - kBottomMargin);
  SetFrameSize(fWidth, fHeight);
  if (fOwner) fOwner->ContentSizeChanged(this, fWidth, fHeight);
  fNotice->CentreOverView();
  ShowXFields();
  UpdateTimeAxis();
  UpdateAmplitudeAxis();
  PlaceMeters();
  PlaceRulerFields();
  Invalidate();
}

// ------------------------------------------------------------ axes and readout

void ScopeWindow::UpdateTimeAxis() {
  const GraphPane& pane = fScopeView->TopPane();
  const float plotWidth = fScopeView->GetFrameSize().width;
  const uint32_t maxCount = plotWidth > 0 ? static_cast<uint32_t>(plotWidth / 50) : 0;
  double step = 0;
  if (fScopeView->fTimeInSamples)
    BuildSampleTicks(pane, maxCount, fTimeTicks);
  else
    BuildSecondsTicks(pane, maxCount, fSampleRate, fTimeTicks, step);
  std::vector<float> grid;
  const float bottom = kPlotY + fScopeView->GetFrameSize().height;
  for (size_t i = 0; i < fTimeTicks.size(); ++i) {
    const AxisTick& tick = fTimeTicks[i];
    TextView* label = AxisLabel(fTimeLabels, i, 50, 2);
    label->SetFrameOrigin(std::round((tick.pixel + kPlotX - 25) * 2) / 2, bottom);
    label->SetText(Bytes(tick.label));
    label->SetVisible(true);
    if (tick.position >= ScopeStoredSettings::kXLimitMin && tick.position <= ScopeStoredSettings::kXLimitMax)
      grid.push_back(tick.position);
  }
  for (size_t i = fTimeTicks.size(); i < fTimeLabels.size(); ++i) fTimeLabels[i]->SetVisible(false);
  fScopeView->SetTimeTicks(grid);
  fScopeView->fOverlaysDirty = true;
}

void ScopeWindow::UpdateAmplitudeAxis() {
  GraphPane& top = fScopeView->TopPane();
  GraphPane& bottom = fScopeView->BottomPane();
  const bool split = fScopeView->GetDisplayMode() == ScopeView::kSplitScreen;
  auto count = [](GraphPane& p) {
    const float h = p.GetFrameSize().height;
    return h > 0 ? static_cast<uint32_t>(h / 14) : 0u;
  };
  BuildAmplitudeTicks(top, count(top), 0, fAmplitudeTicksTop);
  fAmplitudeTicksBottom.clear();
  if (split) BuildAmplitudeTicks(bottom, count(bottom), bottom.GetFrameOrigin().y, fAmplitudeTicksBottom);
  std::vector<const AxisTick*> all;
  for (const AxisTick& t : fAmplitudeTicksTop) all.push_back(&t);
  for (const AxisTick& t : fAmplitudeTicksBottom) all.push_back(&t);
  for (size_t i = 0; i < all.size(); ++i) {
    TextView* label = AxisLabel(fAmplitudeLabels, i, 40, 3);
    const float y = std::round(all[i]->pixel + kPlotY - 7);
    label->SetFrameOrigin(kPlotX - 40 - 2, y);
    label->SetText(Bytes(all[i]->label));
    const bool inTop = i < fAmplitudeTicksTop.size();
    const float paneTop = kPlotY + (inTop ? 0 : bottom.GetFrameOrigin().y);
    const float paneBottom = paneTop + (inTop ? top : bottom).GetFrameSize().height;
    label->SetVisible(y >= paneTop && y + 14 <= paneBottom);
  }
  for (size_t i = all.size(); i < fAmplitudeLabels.size(); ++i) fAmplitudeLabels[i]->SetVisible(false);
  std::vector<float> positions;
  for (const AxisTick& t : fAmplitudeTicksTop) positions.push_back(t.position);
  top.fYTicks = positions;
  if (split) {
    positions.clear();
    for (const AxisTick& t : fAmplitudeTicksBottom) positions.push_back(t.position);
    bottom.fYTicks = positions;
  }
  fScopeView->fOverlaysDirty = true;
}

void ScopeWindow::UpdateMeasurement(float a, float b) {
  const std::string text = ScopeMeasurementText(a, b, fSampleRate, [](double pitch) {
    return FlyingEQReadout::NoteName(pitch).ToUTF8();
  });
  fMeasurementString = Bytes(text);
  fMeasurement->SetText(fMeasurementString);
}

// ------------------------------------------------------------ events

void ScopeWindow::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fSampleRateValue) {
    fSampleRate = ScopeSampleRate(position);
    SetTimeUnit(fTimeUnit);
    UpdateMeasurement(fRulerLow->GetValue(), fRulerHigh->GetValue());
    return;
  }
  if (IsChannelDependency(value)) {
    DetachChannelNames();
    AttachChannelNames();
  }
}

bool ScopeWindow::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  const bool on = newState == 1 || newState == 3 || newState == 5;
  if (PopUpMenuOf(button, newState,
                  {fViewMenu.get(), fHorizontalMenu.get(), fVerticalMenu.get(), fStabilizeMenu.get(), fTriggerMenu.get()}))
    return true;
  analysis::TriggerSettings& t = fScopeView->GetTriggerSettings();
  if (button == fPauseButton) {
    fScopeView->fPaused = on;
  } else if (button == fShowRulerBox) {
    if (newState == 1 || newState == 0) ShowRulers(on);
  } else if (newState == 3 || newState == 2) {
    const bool set = newState == 3;
    if (button == fTriggerLeftBox) t.onLeft = set;
    else if (button == fTriggerRightBox) t.onRight = set;
    else if (button == fRisingBox) t.rising = set;
    else if (button == fFallingBox) t.falling = set;
    else if (button == fMagnitudeBox) fScopeView->SetMagnitudeTrigger(set);
  }
  return true;
}

bool ScopeWindow::ValueWillChange(NumericField* field, float value, int) {
  if (!std::isfinite(value)) return false;
  ScopeView& v = *fScopeView;
  bool x = false, y = false;
  if (field == fAxesField) {
    v.fGridBrightness = value;
    v.ApplyGridBrightness();
    v.fOverlaysDirty = true;
  } else if (field == fXZoomField) {
    v.SetHorizontalZoom(value);
    x = true;
  } else if (field == fXPositionField) {
    v.SetHorizontalPosition(FromUnit(value));
    x = true;
  } else if (field == fXMinField) {
    const float s = FromUnit(value);
    if (!(s < v.GetXMax() - ScopeStoredSettings::kMinXGap)) return false;
    v.SetXMin(s);
    x = true;
  } else if (field == fXMaxField) {
    const float s = FromUnit(value);
    if (!(s > v.GetXMin() + ScopeStoredSettings::kMinXGap)) return false;
    v.SetXMax(s);
    x = true;
  } else if (field == fYZoomField) {
    v.SetVerticalZoom(value);
    y = true;
  } else if (field == fYPositionField) {
    v.SetVerticalPosition(value);
    y = true;
  } else if (field == fYMinField) {
    if (!(value < v.GetYMax() - ScopeStoredSettings::kMinYGap)) return false;
    v.SetYMin(value);
    y = true;
  } else if (field == fYMaxField) {
    if (!(value > v.GetYMin() + ScopeStoredSettings::kMinYGap)) return false;
    v.SetYMax(value);
    y = true;
  } else if (field == fLevelField) {
    v.SetTriggerLevel(value);
  } else if (field == fHoldoffField) {
    v.SetHoldoff(value);
  } else if (field == fRulerLow) {
    v.SetRulerPositions(value, fRulerHigh->GetValue());
    UpdateMeasurement(value, fRulerHigh->GetValue());
  } else if (field == fRulerHigh) {
    v.SetRulerPositions(fRulerLow->GetValue(), value);
    UpdateMeasurement(fRulerLow->GetValue(), value);
  } else {
    return false;
  }
  if (x) {
    // The field itself takes the value after this answer; the others follow now.
    if (field != fXZoomField) fXZoomField->SetValue(v.GetHorizontalZoom());
    if (field != fXPositionField) fXPositionField->SetValue(ToUnit(v.GetHorizontalPosition()));
    if (field != fXMinField) fXMinField->SetValue(ToUnit(v.GetXMin()));
    if (field != fXMaxField) fXMaxField->SetValue(ToUnit(v.GetXMax()));
    UpdateTimeAxis();
    fRulerLow->SetValue(fRulerLow->GetValue());
    fRulerHigh->SetValue(fRulerHigh->GetValue());
  }
  if (y) {
    if (field != fYZoomField) fYZoomField->SetValue(v.GetVerticalZoom());
    if (field != fYPositionField) fYPositionField->SetValue(v.GetVerticalPosition());
    if (field != fYMinField) fYMinField->SetValue(v.GetYMin());
    if (field != fYMaxField) fYMaxField->SetValue(v.GetYMax());
    UpdateAmplitudeAxis();
  }
  return true;
}

void ScopeWindow::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR userData) {
  const int choice = static_cast<int>(userData);
  if (fViewMenu->Owns(menu)) SetViewMode(choice);
  else if (fTimeUnitMenu->Owns(menu)) SetTimeUnit(choice);
  else if (fHorizontalMenu->Owns(menu)) SetHorizontalMode(choice);
  else if (fVerticalMenu->Owns(menu)) SetVerticalMode(choice);
  else if (fStabilizeMenu->Owns(menu)) SetStabilizeMethod(choice);
  else if (fTriggerMenu->Owns(menu)) SetTriggerMethod(choice);
}

void ScopeWindow::RulersMoved(float lower, float upper) {
  fRulerLow->SetValue(lower);
  fRulerHigh->SetValue(upper);
  UpdateMeasurement(lower, upper);
}

bool ScopeWindow::KeyDown(const UString& text, int, char) {
  if (text.Units() == u" ") {
    fScopeView->fArmed = true;
    fScopeView->fPressed = false;
    return true;
  }
  return false;
}

void ScopeWindow::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  AnalysisWindow::MouseDown(local, modifiers, doubleClick);
  const Rect plot{kPlotX, kPlotY, fScopeView->GetFrameSize().width, fScopeView->GetFrameSize().height};
  if (plot.Contains(local)) {
    fScopeView->fPressed = true;
    fScopeView->fArmed = true;
  }
}

void ScopeWindow::MouseUp(int modifiers) {
  AnalysisWindow::MouseUp(modifiers);
  fScopeView->fPressed = false;
}
