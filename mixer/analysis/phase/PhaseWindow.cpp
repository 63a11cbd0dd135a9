#include "mixer/analysis/phase/PhaseWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/AnalysisValueRules.h"
#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/AnalysisTicks.h"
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

constexpr double kPi = 3.14159265358979323846;
constexpr float kPlotX = 80, kPlotY = 40, kRightMargin = 193, kBottomMargin = 40;
constexpr float kMinimumSpan = 0.001f;
const char* const kViewNames[2] = {"Line", "Scatter"};
const char* const kColourNames[2] = {"Grayscale", "Color"};
const char* const kFrequencyNames[2] = {"Logarithmic", "Linear"};
const char* const kCoordinateNames[2] = {"Rectangular", "Polar"};
const Orvanta::Color kMeterBlue{0.54f, 0.86f, 0.96f, 1};

UString Text(const char* key) { return Orvanta::GetLocalizedString(key); }
UString Bytes(const std::string& s) { return UString(s.c_str(), UString::kUTF8); }

float Held(float v, float fallback, float low, float high) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, low, high);
}

int Choice(int32_t v, int fallback) { return v == 0 || v == 1 ? v : fallback; }

}  // namespace

PhaseWindow::PhaseWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                         WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width,
                         float height)
    : AnalysisWindow(chainParent, parentView, device, owner, controller, width, height, kMinWidth, kMinHeight) {
  // Without Shift the grow box keeps the plot square.
  fGrowRule = {GrowRule::kSquareUnlessShift, kPlotX + kRightMargin, kPlotY + kBottomMargin, false};
  if (device)
    if (Value* rate = device->GetDeviceValue(kSampleRate))
      fSampleRate = static_cast<float>(ScopeSampleRate(rate->GetValue()));

  fPhaseView = std::make_unique<PhaseView>(device, nullptr, controller);
  AddSubView(*fPhaseView, kPlotX, kPlotY);
  fPhaseView->SetSize(fWidth - kPlotX - kRightMargin, fHeight - kPlotY - kBottomMargin);
  fPhaseView->SetVisible(true);
  fCorrelation = Own(std::make_unique<CorrelationLevelMeter>(), *this, 0, 0);
  fCorrelation->fColor = kMeterBlue;
  fPhaseView->fCorrelationMeter = fCorrelation;
  fNotice = OwnNotice(*fPhaseView);

  ReadPreferences();

  fPanel = std::make_unique<PhaseWindowControlPanel>();
  AddSubView(*fPanel, fWidth - 134, 10);
  fPanel->SetFrameSize(119, 360);
  fPanel->SetVisible(true);
  Orvanta::View& p = *fPanel;
  fViewMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Line", "Scatter"});
  fColourMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Grayscale", "Color"});
  fFrequencyMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Logarithmic", "Linear"});
  fCoordinateMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Rectangular", "Polar"});
  fHorizontalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fVerticalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fViewMenu->MakeButton(p, 20, 48, static_cast<ButtonView::Client*>(this));
  fColourMenu->MakeButton(p, 20, 63, static_cast<ButtonView::Client*>(this));
  fFrequencyMenu->MakeButton(p, 20, 78, static_cast<ButtonView::Client*>(this));
  fCoordinateMenu->MakeButton(p, 20, 93, static_cast<ButtonView::Client*>(this));
  fHorizontalMenu->MakeButton(p, 90, 133, static_cast<ButtonView::Client*>(this));
  fVerticalMenu->MakeButton(p, 90, 183, static_cast<ButtonView::Client*>(this));
  fTitles[0] = Label(p, "View", 20, 0);
  fPauseButton = Own(std::make_unique<PauseButton>(), p, 90, 2);
  fPauseButton->SetClient(this);
  fTabButtons[0] = fPauseButton;
  Label(p, "A", 15, 15);
  fChannelA = Label(p, "Channel Name", 25, 15);
  Label(p, "B", 15, 30);
  fChannelB = Label(p, "Channel Name", 25, 30);
  fChannelNames[0] = fChannelA;
  fChannelNames[1] = fChannelB;
  fViewText = Label(p, nullptr, 30, 45);
  fColourText = Label(p, nullptr, 30, 60);
  SetColourMode(fColourMode);
  fFrequencyText = Label(p, nullptr, 30, 75);
  fFrequencyText->SetTextAndFit(Text(kFrequencyNames[fPhaseView->IsLinear() ? 1 : 0]));
  fCoordinateText = Label(p, nullptr, 30, 90);
  fCoordinateText->SetTextAndFit(Text(kCoordinateNames[fPhaseView->IsPolar() ? 1 : 0]));
  fFrequencyMenu->Fill(fPhaseView->IsLinear() ? 1 : 0);
  fCoordinateMenu->Fill(fPhaseView->IsPolar() ? 1 : 0);
  Label(p, "Axes", 15, 107);
  fBrightnessField = AsBrightnessField(Field(p, 52, 107));
  fBrightnessField->SetValue(fPhaseView->fBrightness);
  fLastControls[0] = fBrightnessField;

  fTitles[1] = Label(p, "Horizontal", 20, 130);
  fHCaption1 = Label(p, "Zoom", 15, 142);
  fHCaption2 = Label(p, "Pos", 15, 156);
  fHZoom = Field(p, 52, 142);
  fHMin = Field(p, 52, 142);
  fHPosition = Field(p, 52, 156);
  fHMax = Field(p, 52, 156);
  fLastControls[1] = fHPosition;
  fTabButtons[1] = fHCaption1;
  fTitles[2] = Label(p, "Vertical", 20, 180);
  fVCaption1 = Label(p, "Zoom", 15, 192);
  fVCaption2 = Label(p, "Pos", 15, 206);
  fVZoom = Field(p, 52, 192);
  fVMax = Field(p, 52, 192);
  fVPosition = Field(p, 52, 206);
  fVMin = Field(p, 52, 206);
  fLastControls[2] = fVMin;
  fTabButtons[2] = fVCaption1;
  for (NumericTextEditField* zoom : {fHZoom, fVZoom}) {
    zoom->SetIncrementor(new IncrementorZoom);
    zoom->SetMouseTrackWarper(new MouseTrackWarperZoom);
    zoom->SetStringDisplay(new StringDisplayZoom);
  }
  SetHorizontalMode(fHorizontalMode);
  SetVerticalMode(fVerticalMode);

  fTitles[3] = Label(p, "Filters", 20, 230);
  Label(p, "Floor", 15, 242);
  fFloorField = Field(p, 52, 242);
  fFloorField->SetRange(-144, 0);
  fFloorField->SetDefault(-80);
  fFloorField->SetIncrementor(new IncrementorSample);
  fFloorField->SetMouseTrackWarper(new GeneralMouseTrackWarper(0.5f));
  fFloorField->SetStringDisplay(new GeneralStringDisplay("%0.0f", UString(u" ") + Text("DB"), 1.0));
  fFloorField->SetValue(fPhaseView->fFilterFloor);
  Label(p, "MaxDeltaTheta", 15, 256);
  fMaxDeltaField = Field(p, 52, 256);
  fMaxDeltaField->SetRange(0, 1);
  fMaxDeltaField->SetDefault(0.2f);
  fMaxDeltaField->SetIncrementor(new IncrementorSignal);
  fMaxDeltaField->SetMouseTrackWarper(new MouseTrackWarperSignal(0.01f));
  fMaxDeltaField->SetStringDisplay(new GeneralStringDisplay("%1.3f", Text("pi"), 1.0));
  fMaxDeltaField->SetValue(fPhaseView->fFilterMaxDelta);
  fLastControls[3] = fMaxDeltaField;

  SetViewMode(fViewMode);
  ApplyAxisRanges();
  UpdateXAxisLabels();
  UpdateYAxisLabels();
  BuildGroupFrames();
  if (fController) {
    fController->SetPhaseView(fPhaseView.get());
    fController->SetRunning(true);
  }
}

PhaseWindow::~PhaseWindow() {
  if (fDevice) WritePreferences();
  for (auto* menu : {&fViewMenu, &fColourMenu, &fFrequencyMenu, &fCoordinateMenu, &fHorizontalMenu, &fVerticalMenu})
    menu->reset();
  if (fController) fController->SetPhaseView(nullptr);
  DetachDevice();
  fPhaseView->fCorrelationMeter = nullptr;
  ReleaseOwnedViews();
  fPanel->RemoveFromSuperView();
  fPanel.reset();
  fPhaseView->RemoveFromSuperView();
  fPhaseView.reset();
  RemoveFromSuperView();
}

// ------------------------------------------------------------ preferences

void PhaseWindow::ReadPreferences() {
  const float n = fSampleRate / 2;
  const float twoPi = static_cast<float>(2 * kPi);
  float brightness = 1, floor = -80, delta = 0.2f;
  int32_t horizontal = 0, vertical = 0, view = 1, colour = 1, frequency = 0, coordinates = 0;
  if (fDevice) {
    Orvanta::Preference prefs(fDevice->GetUID());
    prefs.GetFloat(UString(u"PhaseXMinRect"), fRect.xMin);
    prefs.GetFloat(UString(u"PhaseXMaxRect"), fRect.xMax);
    prefs.GetFloat(UString(u"PhaseYMinRect"), fRect.yMin);
    prefs.GetFloat(UString(u"PhaseYMaxRect"), fRect.yMax);
    prefs.GetFloat(UString(u"PhaseXMinPolar"), fPolar.xMin);
    prefs.GetFloat(UString(u"PhaseXMaxPolar"), fPolar.xMax);
    prefs.GetFloat(UString(u"PhaseYMinPolar"), fPolar.yMin);
    prefs.GetFloat(UString(u"PhaseYMaxPolar"), fPolar.yMax);
    prefs.GetFloat(UString(u"PhaseAxesBrightness"), brightness);
    prefs.GetSInt32(UString(u"PhaseHorizontalMode"), horizontal);
    prefs.GetSInt32(UString(u"PhaseVerticalMode"), vertical);
    prefs.GetSInt32(UString(u"PhaseViewMode"), view);
    prefs.GetSInt32(UString(u"PhaseColorMode"), colour);
    prefs.GetSInt32(UString(u"PhaseFreqMode"), frequency);
    prefs.GetSInt32(UString(u"PhaseCoordMode"), coordinates);
    prefs.GetFloat(UString(u"PhaseFilterFloor"), floor);
    prefs.GetFloat(UString(u"PhaseFilterMaxDelta"), delta);
  }
  // Stored values are held to the fields' ranges; a range without its
  // minimum gap takes the first-opening one.
  const Ranges rect{-twoPi, twoPi, 10.0f, std::max(n, 10.0f + 2 * kMinimumSpan)};
  const Ranges polar{-n, n, -n, n};
  fRect.xMin = Held(fRect.xMin, rect.xMin, -twoPi, twoPi);
  fRect.xMax = Held(fRect.xMax, rect.xMax, -twoPi, twoPi);
  fRect.yMin = Held(fRect.yMin, rect.yMin, 10.0f, rect.yMax);
  fRect.yMax = Held(fRect.yMax, rect.yMax, 10.0f, rect.yMax);
  if (!(fRect.xMin < fRect.xMax - kMinimumSpan)) fRect.xMin = rect.xMin, fRect.xMax = rect.xMax;
  if (!(fRect.yMin < fRect.yMax - kMinimumSpan)) fRect.yMin = rect.yMin, fRect.yMax = rect.yMax;
  for (float* v : {&fPolar.xMin, &fPolar.xMax, &fPolar.yMin, &fPolar.yMax}) *v = Held(*v, 0.0f, -n, n);
  if (!(fPolar.xMin < fPolar.xMax - kMinimumSpan)) fPolar.xMin = polar.xMin, fPolar.xMax = polar.xMax;
  if (!(fPolar.yMin < fPolar.yMax - kMinimumSpan)) fPolar.yMin = polar.yMin, fPolar.yMax = polar.yMax;
  PhaseView& v = *fPhaseView;
  v.fBrightness = Held(brightness, 1.0f, 0.0f, 1.0f);
  v.ApplyBrightness();
  fHorizontalMode = Choice(horizontal, 0);
  fVerticalMode = Choice(vertical, 0);
  fViewMode = Choice(view, 1);
  fColourMode = Choice(colour, 1);
  v.SetFrequencyMode(frequency == 1);
  v.SetPolarMode(coordinates == 1);
  v.fFilterFloor = Held(floor, -80.0f, -144.0f, 0.0f);
  v.fFilterMaxDelta = Held(delta, 0.2f, 0.0f, 1.0f);
  v.CreatePlots();
}

void PhaseWindow::WritePreferences() {
  Orvanta::Preference prefs(fDevice->GetUID());
  PhaseView& v = *fPhaseView;
  prefs.SetFloat(UString(u"PhaseXMinRect"), fRect.xMin);
  prefs.SetFloat(UString(u"PhaseXMaxRect"), fRect.xMax);
  prefs.SetFloat(UString(u"PhaseYMinRect"), fRect.yMin);
  prefs.SetFloat(UString(u"PhaseYMaxRect"), fRect.yMax);
  prefs.SetFloat(UString(u"PhaseXMinPolar"), fPolar.xMin);
  prefs.SetFloat(UString(u"PhaseXMaxPolar"), fPolar.xMax);
  prefs.SetFloat(UString(u"PhaseYMinPolar"), fPolar.yMin);
  prefs.SetFloat(UString(u"PhaseYMaxPolar"), fPolar.yMax);
  prefs.SetFloat(UString(u"PhaseAxesBrightness"), v.fBrightness);
  prefs.SetSInt32(UString(u"PhaseHorizontalMode"), fHorizontalMode);
  prefs.SetSInt32(UString(u"PhaseVerticalMode"), fVerticalMode);
  prefs.SetSInt32(UString(u"PhaseViewMode"), fViewMode);
  prefs.SetSInt32(UString(u"PhaseColorMode"), fColourMode);
  prefs.SetSInt32(UString(u"PhaseFreqMode"), v.IsLinear() ? 1 : 0);
  prefs.SetSInt32(UString(u"PhaseCoordMode"), v.IsPolar() ? 1 : 0);
  prefs.SetFloat(UString(u"PhaseFilterFloor"), v.fFilterFloor);
  prefs.SetFloat(UString(u"PhaseFilterMaxDelta"), v.fFilterMaxDelta);
  prefs.SetSInt32(UString(u"PhaseWindowWidth"), static_cast<int32_t>(fWidth));
  prefs.SetSInt32(UString(u"PhaseWindowHeight"), static_cast<int32_t>(fHeight));
}

// ------------------------------------------------------------ device

void PhaseWindow::AttachDevice() {
  if (!fDevice) return;
  fSampleRateValue = fDevice->GetDeviceValue(kSampleRate);
  if (fSampleRateValue) {
    fSampleRateValue->AddListener(this);
    fSampleRate = static_cast<float>(ScopeSampleRate(fSampleRateValue->GetValue()));
  }
  fNotice->fDevice = fDevice;
  fNotice->AttachDevice();
  fDependencies.Attach(this);
  UpdateChannelNames();
}

void PhaseWindow::DetachDevice() {
  if (fSampleRateValue) fSampleRateValue->RemoveListener(this);
  fSampleRateValue = nullptr;
  if (fNotice) fNotice->DetachDevice();
  fDependencies.Detach(this);
  DetachChannelValues();
}

void PhaseWindow::UpdateChannelNames() { BindChannelNames(); }

void PhaseWindow::DetachChannelValues() { ReleaseChannelNames(); }

// ------------------------------------------------------------ modes

void PhaseWindow::SetViewMode(int mode) {
  fViewMode = mode;
  fViewText->SetTextAndFit(Text(kViewNames[mode == 1 ? 1 : 0]));
  fViewMenu->Fill(mode);
  fPhaseView->SetPlotStyle(mode == 1 ? 1 : 0);
  if (mode == 0 || mode == 1) PlaceMeter();
  UpdateYAxisLabels();
}

void PhaseWindow::SetColourMode(int mode) {
  fColourMode = mode;
  fColourText->SetTextAndFit(Text(kColourNames[mode == 1 ? 1 : 0]));
  fColourMenu->Fill(mode);
  fPhaseView->fColorMode = mode == 1 ? 1 : 0;
  fPhaseView->CreatePlots();
  fPhaseView->fDataDirty = true;
}

void PhaseWindow::SetFrequencyMode(int mode) {
  fFrequencyText->SetTextAndFit(Text(kFrequencyNames[mode == 1 ? 1 : 0]));
  fFrequencyMenu->Fill(mode == 1 ? 1 : 0);
  fPhaseView->SetFrequencyMode(mode == 1);
  UpdateXAxisLabels();
  UpdateYAxisLabels();
}

void PhaseWindow::SetCoordinateMode(int mode) {
  fCoordinateText->SetTextAndFit(Text(kCoordinateNames[mode == 1 ? 1 : 0]));
  fCoordinateMenu->Fill(mode == 1 ? 1 : 0);
  fPhaseView->SetPolarMode(mode == 1);
  ApplyAxisRanges();
  UpdateXAxisLabels();
  UpdateYAxisLabels();
}

void PhaseWindow::SetHorizontalMode(int mode) {
  fHorizontalMode = mode;
  fHorizontalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, false, fHCaption1, fHCaption2, fHZoom, fHPosition, fHMin, fHMax);
}

void PhaseWindow::SetVerticalMode(int mode) {
  if (mode != 0 && mode != 1) return;
  fVerticalMode = mode;
  fVerticalMenu->Fill(mode);
  ShowRangeMode(mode, true, fVCaption1, fVCaption2, fVZoom, fVPosition, fVMax, fVMin);
}

void PhaseWindow::ShowHorizontalFields() {
  const GraphPane& pane = fPhaseView->Pane();
  fHZoom->SetValue(fPhaseView->AngleScale());
  fHPosition->SetValue((pane.fX.lo + pane.fX.hi) / 2);
  fHMin->SetValue(pane.fX.lo);
  fHMax->SetValue(pane.fX.hi);
}

void PhaseWindow::ShowVerticalFields() {
  const GraphPane& pane = fPhaseView->Pane();
  fVZoom->SetValue(fPhaseView->YZoom());
  fVPosition->SetValue((pane.fY.lo + pane.fY.hi) / 2);
  fVMin->SetValue(pane.fY.lo);
  fVMax->SetValue(pane.fY.hi);
}

void PhaseWindow::ApplyAxisRanges() {
  const float n = fSampleRate / 2;
  const bool polar = fPhaseView->IsPolar();
  const Ranges& r = polar ? fPolar : fRect;
  fPhaseView->SetHorizontalMin(r.xMin);
  fPhaseView->SetHorizontalMax(r.xMax);
  fPhaseView->SetYMin(r.yMin);
  fPhaseView->SetYMax(r.yMax);
  const float pi = static_cast<float>(kPi);
  auto configure = [](NumericTextEditField* f, float def, float low, float high) {
    f->SetDefault(def);
    f->SetRange(low, high);
  };
  configure(fHZoom, polar ? 1.0f : 0.5f, 0.5f, 100);
  configure(fVZoom, 1.0f, 0.5f, 100);
  if (polar) {
    configure(fHPosition, 0, -n, n);
    configure(fHMin, -n, -n, n);
    configure(fHMax, n, -n, n);
    configure(fVPosition, 0, -n, n);
    configure(fVMax, n, -n, n);
    configure(fVMin, -n, -n, n);
  } else {
    configure(fHPosition, 0, -pi, pi);
    configure(fHMin, -pi, -2 * pi, 2 * pi);
    configure(fHMax, pi, -2 * pi, 2 * pi);
    configure(fVPosition, n / 2 + 5, 10, n);
    configure(fVMax, n, 10, n);
    configure(fVMin, 10, 10, n);
  }
  for (NumericTextEditField* f : {fHPosition, fHMin, fHMax}) {
    f->SetIncrementor(new IncrementorSignal);
    if (polar) {
      f->SetMouseTrackWarper(new GeneralMouseTrackWarper(10.0f));
      f->SetStringDisplay(new GeneralStringDisplay("%+0.0f", UString(), 1.0));
    } else {
      f->SetMouseTrackWarper(new MouseTrackWarperSignal(0.001f));
      f->SetStringDisplay(new GeneralStringDisplay("%1.2f", Text("pi"), 1.0 / kPi));
    }
  }
  for (NumericTextEditField* f : {fVPosition, fVMin, fVMax}) {
    f->SetIncrementor(new IncrementorSignal);
    f->SetMouseTrackWarper(new GeneralMouseTrackWarper(10.0f));
    f->SetStringDisplay(new GeneralStringDisplay("%+0.0f", UString(), 1.0));
  }
  ShowHorizontalFields();
  ShowVerticalFields();
}

void PhaseWindow::StoreRanges() {
  const GraphPane& pane = fPhaseView->Pane();
  Ranges& r = fPhaseView->IsPolar() ? fPolar : fRect;
  r = Ranges{pane.fX.lo, pane.fX.hi, pane.fY.lo, pane.fY.hi};
}

void PhaseWindow::PlaceMeter() {
  const Orvanta::Size view = fPhaseView->GetFrameSize();
  fCorrelation->SetFrameOrigin(kPlotX + view.width + 3, kPlotY);
  fCorrelation->SetFrameSize(6, view.height);
  fCorrelation->fColor = kMeterBlue;
  fCorrelation->SetVisible(true);
  fCorrelation->Invalidate();
}

void PhaseWindow::SetWindowSize(float width, float height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  fWidth = std::max(width, kMinWidth);
  fHeight = std::max(height, kMinHeight);
  fPanel->SetFrameOrigin(fWidth - 134, 10);
  fPhaseView->SetSize(fWidth - kPlotX - kRightMargin, fHeight - kPlotY - kBottomMargin);
  SetFrameSize(fWidth, fHeight);
  if (fOwner) fOwner->ContentSizeChanged(this, fWidth, fHeight);
  fNotice->CentreOverView();
  fHZoom->SetValue(fPhaseView->AngleScale());
  fHPosition->SetValue((fPhaseView->Pane().fX.lo + fPhaseView->Pane().fX.hi) / 2);
  UpdateXAxisLabels();
  UpdateYAxisLabels();
  if (fViewMode == 0 || fViewMode == 1) PlaceMeter();
  Invalidate();
}

// ------------------------------------------------------------ axes

void PhaseWindow::ComputeLinearTicks(std::vector<Tick>& ticks, uint32_t maxCount, bool vertical, double unit) {
  GraphPane& pane = fPhaseView->Pane();
  const LogScale& axis = vertical ? pane.fY : pane.fX;
  if (!(unit > 0) || !std::isfinite(unit)) return;
  const double lo = axis.lo / unit, hi = axis.hi / unit, span = hi - lo;
  if (!(span > 0) || !std::isfinite(span)) return;
  const double p = std::pow(10.0, std::floor(std::log10(span)));
  double step = p;
  int digits = 1;
  const int divisors[4] = {10, 4, 2, 1}, digitCounts[4] = {1, 2, 1, 1};
  for (int i = 0; i < 4; ++i)
    if (maxCount > divisors[i] * span / p) {
      step = p / divisors[i];
      digits = digitCounts[i];
      break;
    }
  if (!(step > 0) || !std::isfinite(step)) return;
  const double first = std::ceil(lo / step) * step, last = std::floor(hi / step) * step;
  const double count = std::round((last - first) / step);
  if (count < 0 || count > 10000) return;
  const Orvanta::Size size = pane.GetFrameSize();
  for (int j = 0; j <= static_cast<int>(count); ++j) {
    const double v = first + j * step;
    const float value = static_cast<float>(v * unit);
    const double position = vertical ? (1.0 - axis.Map(value)) * size.height : axis.Map(value) * size.width;
    if (!std::isfinite(position)) continue;
    ticks.push_back(Tick{v * unit, position, analysis::FormatTick(digits, step, v)});
  }
}

void PhaseWindow::ComputeLogTicks(std::vector<Tick>& ticks, uint32_t maxCount, bool vertical) {
  GraphPane& pane = fPhaseView->Pane();
  const LogScale& axis = vertical ? pane.fY : pane.fX;
  const Orvanta::Size size = pane.GetFrameSize();
  const double all[9] = {-10000, -1000, -100, -10, 0, 10, 100, 1000, 10000};
  for (int i = 0; i < 9; i += maxCount > 9 ? 1 : 2) {
    const float value = static_cast<float>(all[i]);
    const double position = vertical ? (1.0 - axis.Map(value)) * size.height : axis.Map(value) * size.width;
    if (!std::isfinite(position)) continue;
    ticks.push_back(Tick{all[i], position, analysis::FormatTick(1, 1, all[i])});
  }
}

std::vector<float> PhaseWindow::DecadeList() const {
  std::vector<float> list;
  for (double d = 10; d < fSampleRate; d *= 10)
    for (int k = 1; k <= 9; ++k) {
      list.push_back(static_cast<float>(k * d));
      list.push_back(static_cast<float>(-k * d));
    }
  return list;
}

void PhaseWindow::UpdateXAxisLabels() {
  const Orvanta::Size view = fPhaseView->GetFrameSize();
  const uint32_t maxCount = view.width > 0 ? static_cast<uint32_t>(view.width / 40) : 0;
  fXTicks.clear();
  const bool polar = fPhaseView->IsPolar(), linear = fPhaseView->IsLinear();
  if (!polar)
    ComputeLinearTicks(fXTicks, maxCount, false, kPi);
  else if (linear)
    ComputeLinearTicks(fXTicks, maxCount, false, 1.0);
  else
    ComputeLogTicks(fXTicks, maxCount, false);
  std::vector<float> grid;
  for (size_t i = 0; i < fXTicks.size(); ++i) {
    TextView* label = AxisLabel(fXLabels, i, 50, 2);
    const float x = static_cast<float>(std::round(2 * (kPlotX + fXTicks[i].position - 25)) / 2);
    label->SetFrameOrigin(x, kPlotY + view.height);
    label->SetText(Bytes(fXTicks[i].label));
    bool shown = x >= kPlotX - 30 && x + 50 <= kPlotX + view.width + 30;
    if (!polar) {
      if (std::fabs(fXTicks[i].value) <= kPi + 1e-9)
        grid.push_back(static_cast<float>(fXTicks[i].value));
      else
        shown = false;
    } else if (linear) {
      grid.push_back(static_cast<float>(fXTicks[i].value));
    }
    label->SetVisible(shown);
  }
  for (size_t i = fXTicks.size(); i < fXLabels.size(); ++i) fXLabels[i]->SetVisible(false);
  if (polar && !linear) grid = DecadeList();
  fPhaseView->SetXGridPositions(grid);
}

void PhaseWindow::UpdateYAxisLabels() {
  const Orvanta::Size pane = fPhaseView->Pane().GetFrameSize();
  const uint32_t maxCount = pane.height > 0 ? static_cast<uint32_t>(pane.height / 40) : 0;
  fYTicks.clear();
  const bool linear = fPhaseView->IsLinear();
  if (linear)
    ComputeLinearTicks(fYTicks, maxCount, true, 1.0);
  else
    ComputeLogTicks(fYTicks, maxCount, true);
  std::vector<float> grid;
  for (size_t i = 0; i < fYTicks.size(); ++i) {
    TextView* label = AxisLabel(fYLabels, i, 40, 3);
    const float y = static_cast<float>(std::round(kPlotY + fYTicks[i].position - 7));
    label->SetFrameOrigin(kPlotX - 40 - 2, y);
    label->SetText(Bytes(fYTicks[i].label));
    label->SetVisible(y >= kPlotY && y + 14 <= kPlotY + pane.height);
    if (linear) grid.push_back(static_cast<float>(fYTicks[i].value));
  }
  for (size_t i = fYTicks.size(); i < fYLabels.size(); ++i) fYLabels[i]->SetVisible(false);
  if (!linear) grid = DecadeList();
  fPhaseView->SetYGridPositions(grid);
}


void PhaseWindow::BuildGroupFrames() { FrameGroups(*fPanel, fTabButtons[0]); }

// ------------------------------------------------------------ events

void PhaseWindow::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fSampleRateValue) {
    fSampleRate = static_cast<float>(ScopeSampleRate(position));
    ApplyAxisRanges();
    UpdateXAxisLabels();
    UpdateYAxisLabels();
    return;
  }
  if (IsChannelDependency(value)) {
    DetachChannelValues();
    UpdateChannelNames();
  }
}

void PhaseWindow::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR userData) {
  const int choice = static_cast<int>(userData);
  if (fViewMenu->Owns(menu)) SetViewMode(choice);
  else if (fColourMenu->Owns(menu)) SetColourMode(choice);
  else if (fFrequencyMenu->Owns(menu)) SetFrequencyMode(choice);
  else if (fCoordinateMenu->Owns(menu)) SetCoordinateMode(choice);
  else if (fHorizontalMenu->Owns(menu)) SetHorizontalMode(choice);
  else if (fVerticalMenu->Owns(menu)) SetVerticalMode(choice);
}

bool PhaseWindow::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  if (PopUpMenuOf(button, newState,
                  {fViewMenu.get(), fColourMenu.get(), fFrequencyMenu.get(), fCoordinateMenu.get(),
                   fHorizontalMenu.get(), fVerticalMenu.get()}))
    return true;
  if (button == fPauseButton) fPhaseView->fFrozen = newState == 1 || newState == 3 || newState == 5;
  return true;
}

bool PhaseWindow::ValueWillChange(NumericField* field, float value, int modifiers) {
  if (!std::isfinite(value)) return false;
  PhaseView& v = *fPhaseView;
  const GraphPane& pane = v.Pane();
  const bool shift = (modifiers & 0x200) != 0;
  bool x = false, y = false;
  if (field == fBrightnessField) {
    v.fBrightness = value;
    v.ApplyBrightness();
    v.fAxesDirty = true;
  } else if (field == fHZoom || field == fVZoom) {
    const bool horizontal = field == fHZoom;
    if (horizontal || shift) v.SetHorizontalZoom(value), x = true;
    if (!horizontal || shift) v.ZoomY(value), y = true;
    if (shift) (horizontal ? fVZoom : fHZoom)->SetValue(value);
  } else if (field == fHPosition) {
    v.SetHorizontalCentre(value);
    x = true;
  } else if (field == fHMin) {
    if (!(value < pane.fX.hi - kMinimumSpan)) return false;
    v.SetHorizontalMin(value);
    x = true;
  } else if (field == fHMax) {
    if (!(value > pane.fX.lo + kMinimumSpan)) return false;
    v.SetHorizontalMax(value);
    x = true;
  } else if (field == fVPosition) {
    v.SetYCentre(value);
    y = true;
  } else if (field == fVMin) {
    if (!(value < pane.fY.hi - kMinimumSpan)) return false;
    v.SetYMin(value);
    y = true;
  } else if (field == fVMax) {
    if (!(value > pane.fY.lo + kMinimumSpan)) return false;
    v.SetYMax(value);
    y = true;
  } else if (field == fFloorField) {
    v.fFilterFloor = value;
    v.CreatePlots();
    v.fDataDirty = true;
  } else if (field == fMaxDeltaField) {
    v.fFilterMaxDelta = value;
    v.CreatePlots();
    v.fDataDirty = true;
  } else {
    return false;
  }
  // The other range fields follow; the edited one takes its value after
  // this answer.
  if (x) {
    if (field != fHZoom) fHZoom->SetValue(v.AngleScale());
    if (field != fHPosition) fHPosition->SetValue((pane.fX.lo + pane.fX.hi) / 2);
    if (field != fHMin) fHMin->SetValue(pane.fX.lo);
    if (field != fHMax) fHMax->SetValue(pane.fX.hi);
    UpdateXAxisLabels();
  }
  if (y) {
    if (field != fVZoom) fVZoom->SetValue(v.YZoom());
    if (field != fVPosition) fVPosition->SetValue((pane.fY.lo + pane.fY.hi) / 2);
    if (field != fVMin) fVMin->SetValue(pane.fY.lo);
    if (field != fVMax) fVMax->SetValue(pane.fY.hi);
    UpdateYAxisLabels();
  }
  StoreRanges();
  return true;
}
