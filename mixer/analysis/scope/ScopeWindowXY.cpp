#include "mixer/analysis/scope/ScopeWindowXY.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/views/AnalysisMeters.h"
#include "mixer/analysis/views/ScopeSettings.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr float kPlotX = 80, kPlotY = 40, kRightMargin = 193, kBottomMargin = 40;
constexpr float kMinimumSpan = 0.001f;
const char* const kViewNames[2] = {"Line", "Scatter"};
const char* const kColorNames[2] = {"Grayscale", "Color"};

UString Text(const char* key) { return Orvanta::GetLocalizedString(key); }
UString Bytes(const std::string& s) { return UString(s.c_str(), UString::kUTF8); }

}  // namespace

ScopeWindowXY::ScopeWindowXY(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                             WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width,
                             float height)
    : AnalysisWindow(chainParent, parentView, device, owner, controller, width, height, kMinWidth, kMinHeight) {
  // Without Shift the grow box keeps the plot square.
  fGrowRule = {GrowRule::kSquareUnlessShift, kPlotX + kRightMargin, kPlotY + kBottomMargin, true};
  if (device)
    if (Value* rate = device->GetDeviceValue(kSampleRate)) fSampleRate = ScopeSampleRate(rate->GetValue());

  fView = std::make_unique<ScopeViewXY>(device, controller);
  AddSubView(*fView, kPlotX, kPlotY);
  fView->SetSize(fWidth - kPlotX - kRightMargin, fHeight - kPlotY - kBottomMargin);
  fView->SetVisible(true);
  fMeterX = Own(std::make_unique<ScopeLevelMeterHorizontal>(), *this, 0, 0);
  fMeterY = Own(std::make_unique<ScopeLevelMeter>(), *this, 0, 0);
  fCorrelation = Own(std::make_unique<CorrelationLevelMeter>(), *this, 0, 0);
  fMeterX->fColor = fMeterY->fColor = Orvanta::Color{1, 1, 1, 1};
  fCorrelation->fColor = Orvanta::Color{0.54f, 0.86f, 0.96f, 1};
  fView->fMeterX = fMeterX;
  fView->fMeterY = fMeterY;
  fView->fCorrelationMeter = fCorrelation;
  fNotice = OwnNotice(*fView);

  ReadPreferences();

  fPanel = std::make_unique<ScopeControlPanelXY>();
  AddSubView(*fPanel, fWidth - 134, 10);
  fPanel->SetFrameSize(119, 360);
  fPanel->SetVisible(true);
  Orvanta::View& p = *fPanel;
  fViewMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Line", "Scatter"});
  fColorMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Grayscale", "Color"});
  fHorizontalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fVerticalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fViewMenu->MakeButton(p, 20, 48, static_cast<ButtonView::Client*>(this));
  fColorMenu->MakeButton(p, 20, 62, static_cast<ButtonView::Client*>(this));
  fHorizontalMenu->MakeButton(p, 90, 103, static_cast<ButtonView::Client*>(this));
  fVerticalMenu->MakeButton(p, 90, 153, static_cast<ButtonView::Client*>(this));
  fTitles[0] = Label(p, "View", 20, 0);
  fPauseButton = Own(std::make_unique<PauseButton>(), p, 90, 2);
  fPauseButton->SetClient(this);
  Label(p, "X", 15, 15);
  fXChannelName = Label(p, "Channel Name", 25, 15);
  Label(p, "Y", 15, 30);
  fYChannelName = Label(p, "Channel Name", 25, 30);
  fChannelNames[0] = fXChannelName;
  fChannelNames[1] = fYChannelName;
  fViewModeText = Label(p, nullptr, 30, 45);
  fColorModeText = Label(p, nullptr, 30, 60);
  SetColorMode(fColorMode);
  Label(p, "Axes", 15, 77);
  fAxesField = AsBrightnessField(Field(p, 52, 77));
  fAxesField->SetValue(fView->fGridBrightness);
  fLastControls[0] = fAxesField;

  auto axis = [&](float top, NumericTextEditField*& zoom, NumericTextEditField*& position, NumericTextEditField*& upper,
                  NumericTextEditField*& lower, TextView*& label1, TextView*& label2) {
    label1 = Label(p, "Zoom", 15, top + 12);
    label2 = Label(p, "Pos", 15, top + 26);
    zoom = Field(p, 52, top + 12);
    position = Field(p, 52, top + 26);
    upper = Field(p, 52, top + 12);
    lower = Field(p, 52, top + 26);
    zoom->SetRange(0.5f, 100);
    zoom->SetDefault(1);
    zoom->SetIncrementor(new IncrementorZoom);
    zoom->SetMouseTrackWarper(new MouseTrackWarperZoom);
    zoom->SetStringDisplay(new StringDisplayZoom);
    for (NumericTextEditField* f : {position, upper, lower}) {
      f->SetIncrementor(new IncrementorSignal);
      f->SetMouseTrackWarper(new MouseTrackWarperSignal(0.001f));
      f->SetStringDisplay(new StringDisplaySignal);
    }
    position->SetRange(-1, 1);
    upper->SetRange(-2, 2);
    lower->SetRange(-2, 2);
  };
  fTitles[1] = Label(p, "Horizontal", 20, 100);
  axis(100, fXZoomField, fXPositionField, fXMinField, fXMaxField, fXLabel1, fXLabel2);
  fXMinField->SetDefault(-1);
  fXMaxField->SetDefault(1);
  fLastControls[1] = fXPositionField;
  SetHorizontalMode(fHorizontalMode);
  fTitles[2] = Label(p, "Vertical", 20, 150);
  axis(150, fYZoomField, fYPositionField, fYMaxField, fYMinField, fYLabel1, fYLabel2);
  fYMaxField->SetDefault(1);
  fYMinField->SetDefault(-1);
  fLastControls[2] = fYMinField;
  SetVerticalMode(fVerticalMode);
  fTitles[3] = Label(p, "Persistence", 20, 200);
  Label(p, "Length", 15, 215);
  fLengthField = Field(p, 52, 215);
  fLengthField->SetRange(0, XYStoredSettings::kLengthMax);
  fLengthField->SetDefault(30000);
  fLengthField->SetIncrementor(new IncrementorSample);
  fLengthField->SetMouseTrackWarper(new MouseTrackWarperSample(10.0f, nullptr));
  fLengthField->SetStringDisplay(new StringDisplaySample);
  Label(p, "Decay", 15, 230);
  fDecayField = Field(p, 52, 230);
  fDecayField->SetRange(0, 1);
  Label(p, "Warp", 15, 245);
  fWarpField = Field(p, 52, 245);
  fWarpField->SetRange(-1, 1);
  for (NumericTextEditField* f : {fDecayField, fWarpField}) {
    f->SetIncrementor(new IncrementorSignal);
    f->SetMouseTrackWarper(new MouseTrackWarperSignal(0.01f));
    f->SetStringDisplay(new StringDisplaySignal);
  }
  fLengthField->SetValue(static_cast<float>(fView->fPersistenceLength));
  fDecayField->SetValue(fView->fPersistenceDecay);
  fWarpField->SetValue(fView->fPersistenceWarp);
  fLastControls[3] = fWarpField;
  ShowRanges();

  SetViewMode(fViewMode);
  UpdateXAxis();
  UpdateYAxis();
  UpdateGroupFrames();
  if (fController) {
    fController->SetScopeViewXY(fView.get());
    fController->SetRunning(true);
  }
}

ScopeWindowXY::~ScopeWindowXY() {
  if (fDevice) WritePreferences();
  for (auto* menu : {&fViewMenu, &fColorMenu, &fHorizontalMenu, &fVerticalMenu}) menu->reset();
  if (fController) fController->SetScopeViewXY(nullptr);
  DetachDevice();
  fView->fMeterX = nullptr;
  fView->fMeterY = nullptr;
  fView->fCorrelationMeter = nullptr;
  ReleaseOwnedViews();
  fPanel->RemoveFromSuperView();
  fPanel.reset();
  fView->RemoveFromSuperView();
  fView.reset();
  RemoveFromSuperView();
}

void ScopeWindowXY::ReadPreferences() {
  XYStoredSettings s;
  int32_t horizontal = 0, vertical = 0, view = 1, colour = 1, length = s.persistenceLength;
  if (fDevice) {
    Orvanta::Preference prefs(fDevice->GetUID());
    prefs.GetFloat(UString(u"XYXMin"), s.xMin);
    prefs.GetFloat(UString(u"XYXMax"), s.xMax);
    prefs.GetFloat(UString(u"XYYMin"), s.yMin);
    prefs.GetFloat(UString(u"XYYMax"), s.yMax);
    prefs.GetFloat(UString(u"XYAxesBrightness"), s.axesBrightness);
    prefs.GetSInt32(UString(u"XYHorizontalMode"), horizontal);
    prefs.GetSInt32(UString(u"XYVerticalMode"), vertical);
    prefs.GetSInt32(UString(u"XYViewMode"), view);
    prefs.GetSInt32(UString(u"XYColorMode"), colour);
    prefs.GetSInt32(UString(u"XYPersistenceLength"), length);
    prefs.GetFloat(UString(u"XYPersistenceDecay"), s.persistenceDecay);
    prefs.GetFloat(UString(u"XYPersistenceWarp"), s.persistenceWarp);
  }
  s.persistenceLength = length;
  // Stored values are held to the fields' ranges.
  s.Sanitize();
  ScopeViewXY& v = *fView;
  v.SetXMin(s.xMin);
  v.SetXMax(s.xMax);
  v.SetYMin(s.yMin);
  v.SetYMax(s.yMax);
  v.fGridBrightness = s.axesBrightness;
  v.ApplyGridBrightness();
  v.fOverlaysDirty = true;
  fHorizontalMode = horizontal;
  fVerticalMode = vertical;
  fViewMode = view;
  fColorMode = colour;
  v.fPersistenceLength = static_cast<uint32_t>(s.persistenceLength);
  v.fPersistenceDecay = s.persistenceDecay;
  v.fPersistenceWarp = s.persistenceWarp;
  v.RebuildPlotStyle();
  v.fTraceDirty = true;
}

void ScopeWindowXY::WritePreferences() {
  Orvanta::Preference prefs(fDevice->GetUID());
  const ScopeViewXY& v = *fView;
  prefs.SetSInt32(UString(u"XYWindowWidth"), static_cast<int32_t>(fWidth));
  prefs.SetSInt32(UString(u"XYWindowHeight"), static_cast<int32_t>(fHeight));
  prefs.SetFloat(UString(u"XYXMin"), v.GetXMin());
  prefs.SetFloat(UString(u"XYXMax"), v.GetXMax());
  prefs.SetFloat(UString(u"XYYMin"), v.GetYMin());
  prefs.SetFloat(UString(u"XYYMax"), v.GetYMax());
  prefs.SetFloat(UString(u"XYAxesBrightness"), v.fGridBrightness);
  prefs.SetSInt32(UString(u"XYHorizontalMode"), fHorizontalMode);
  prefs.SetSInt32(UString(u"XYVerticalMode"), fVerticalMode);
  prefs.SetSInt32(UString(u"XYViewMode"), fViewMode);
  prefs.SetSInt32(UString(u"XYColorMode"), fColorMode);
  prefs.SetSInt32(UString(u"XYPersistenceLength"), static_cast<int32_t>(v.fPersistenceLength));
  prefs.SetFloat(UString(u"XYPersistenceDecay"), v.fPersistenceDecay);
  prefs.SetFloat(UString(u"XYPersistenceWarp"), v.fPersistenceWarp);
}

void ScopeWindowXY::AttachDevice() {
  if (!fDevice) return;
  fSampleRateValue = fDevice->GetDeviceValue(kSampleRate);
  if (fSampleRateValue) {
    fSampleRateValue->AddListener(this);
    fSampleRate = ScopeSampleRate(fSampleRateValue->GetValue());
  }
  if (Value* hold = fDevice->GetDeviceValue(kPeakHoldTime)) {
    fMeterX->AttachPeakHold(hold);
    fMeterY->AttachPeakHold(hold);
  }
  fNotice->fDevice = fDevice;
  fNotice->AttachDevice();
  fDependencies.Attach(this);
  AttachChannelNames();
}

void ScopeWindowXY::DetachDevice() {
  if (fSampleRateValue) fSampleRateValue->RemoveListener(this);
  fSampleRateValue = nullptr;
  if (fMeterX) fMeterX->DetachPeakHold();
  if (fMeterY) fMeterY->DetachPeakHold();
  if (fNotice) fNotice->DetachDevice();
  fDependencies.Detach(this);
  DetachChannelNames();
}

void ScopeWindowXY::AttachChannelNames() { BindChannelNames(); }

void ScopeWindowXY::DetachChannelNames() { ReleaseChannelNames(); }

void ScopeWindowXY::ShowRanges() {
  const ScopeViewXY& v = *fView;
  fXZoomField->SetValue(v.GetHorizontalZoom());
  fXPositionField->SetValue(v.GetHorizontalPosition());
  fXMinField->SetValue(v.GetXMin());
  fXMaxField->SetValue(v.GetXMax());
  fYZoomField->SetValue(v.GetVerticalZoom());
  fYPositionField->SetValue(v.GetVerticalPosition());
  fYMinField->SetValue(v.GetYMin());
  fYMaxField->SetValue(v.GetYMax());
}

void ScopeWindowXY::SetViewMode(int mode) {
  fViewMode = mode;
  fViewModeText->SetTextAndFit(Text(kViewNames[mode == 0 ? 0 : 1]));
  fViewMenu->Fill(mode);
  fView->SetPlotMode(mode == 1 ? 1 : 0);
  PlaceMeters();
  UpdateYAxis();
}

void ScopeWindowXY::SetColorMode(int mode) {
  fColorMode = mode;
  fColorModeText->SetTextAndFit(Text(kColorNames[mode == 1 ? 1 : 0]));
  fColorMenu->Fill(mode);
  fView->fColorMode = mode == 1 ? 1 : 0;
  fView->RebuildPlotStyle();
  fView->fTraceDirty = true;
}

void ScopeWindowXY::SetHorizontalMode(int mode) {
  fHorizontalMode = mode;
  fHorizontalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, false, fXLabel1, fXLabel2, fXZoomField, fXPositionField, fXMinField, fXMaxField);
}

void ScopeWindowXY::SetVerticalMode(int mode) {
  fVerticalMode = mode;
  fVerticalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, true, fYLabel1, fYLabel2, fYZoomField, fYPositionField, fYMaxField, fYMinField);
}

void ScopeWindowXY::PlaceMeters() {
  if (fViewMode != 0 && fViewMode != 1) return;
  const Orvanta::Size plot = fView->GetFrameSize();
  fMeterX->SetFrameOrigin(kPlotX, kPlotY - 9);
  fMeterX->SetFrameSize(plot.width, 6);
  fMeterY->SetFrameOrigin(kPlotX + plot.width + 3, kPlotY);
  fMeterY->SetFrameSize(6, plot.height);
  fCorrelation->SetFrameOrigin(kPlotX + plot.width + 12, kPlotY);
  fCorrelation->SetFrameSize(6, plot.height);
  fMeterX->fColor = Orvanta::Color{0.4f, 1, 0, 1};
  fMeterY->fColor = Orvanta::Color{1, 0.1f, 0.1f, 1};
  fCorrelation->fColor = Orvanta::Color{0.54f, 0.86f, 0.96f, 1};
  for (Orvanta::View* m : {static_cast<Orvanta::View*>(fMeterX), static_cast<Orvanta::View*>(fMeterY),
                           static_cast<Orvanta::View*>(fCorrelation)})
    m->SetVisible(true);
}

void ScopeWindowXY::SetWindowSize(float width, float height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  fWidth = std::max(width, kMinWidth);
  fHeight = std::max(height, kMinHeight);
  fPanel->SetFrameOrigin(fWidth - 134, 10);
  fView->SetSize(fWidth - kPlotX - kRightMargin, fHeight - kPlotY - kBottomMargin);
  SetFrameSize(fWidth, fHeight);
  if (fOwner) fOwner->ContentSizeChanged(this, fWidth, fHeight);
  fNotice->CentreOverView();
  fXZoomField->SetValue(fView->GetHorizontalZoom());
  fXPositionField->SetValue(fView->GetHorizontalPosition());
  UpdateXAxis();
  UpdateYAxis();
  PlaceMeters();
  Invalidate();
}

void ScopeWindowXY::UpdateXAxis() {
  const Orvanta::Size plot = fView->GetFrameSize();
  BuildXYAxisTicks(fView->Pane(), plot.width > 0 ? static_cast<uint32_t>(plot.width / 40) : 0, false, fTicksX);
  std::vector<float> grid;
  for (size_t i = 0; i < fTicksX.size(); ++i) {
    TextView* label = AxisLabel(fTickLabelsX, i, 50, 2);
    label->SetFrameOrigin(std::round(2 * (fTicksX[i].pixel + kPlotX - 25)) / 2, kPlotY + plot.height);
    label->SetText(Bytes(fTicksX[i].label));
    label->SetVisible(true);
    if (fTicksX[i].position >= -44100 && fTicksX[i].position <= 44100) grid.push_back(fTicksX[i].position);
  }
  for (size_t i = fTicksX.size(); i < fTickLabelsX.size(); ++i) fTickLabelsX[i]->SetVisible(false);
  fView->SetXTicks(grid);
  fView->fOverlaysDirty = true;
}

void ScopeWindowXY::UpdateYAxis() {
  const Orvanta::Size pane = fView->Pane().GetFrameSize();
  BuildXYAxisTicks(fView->Pane(), pane.height > 0 ? static_cast<uint32_t>(pane.height / 40) : 0, true, fTicksY);
  std::vector<float> grid;
  for (size_t i = 0; i < fTicksY.size(); ++i) {
    TextView* label = AxisLabel(fTickLabelsY, i, 40, 3);
    const float y = std::round(fTicksY[i].pixel + kPlotY - 7);
    label->SetFrameOrigin(kPlotX - 40 - 2, y);
    label->SetText(Bytes(fTicksY[i].label));
    label->SetVisible(y >= kPlotY && y + 14 <= kPlotY + pane.height);
    grid.push_back(fTicksY[i].position);
  }
  for (size_t i = fTicksY.size(); i < fTickLabelsY.size(); ++i) fTickLabelsY[i]->SetVisible(false);
  fView->SetYTicks(grid);
  fView->fOverlaysDirty = true;
}

void ScopeWindowXY::UpdateGroupFrames() { FrameGroups(*fPanel, fPauseButton); }

void ScopeWindowXY::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fSampleRateValue) {
    fSampleRate = ScopeSampleRate(position);
    UpdateXAxis();
    UpdateYAxis();
    return;
  }
  if (IsChannelDependency(value)) {
    DetachChannelNames();
    AttachChannelNames();
  }
}

void ScopeWindowXY::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR userData) {
  const int choice = static_cast<int>(userData);
  if (fViewMenu->Owns(menu)) SetViewMode(choice);
  else if (fColorMenu->Owns(menu)) SetColorMode(choice);
  else if (fHorizontalMenu->Owns(menu)) SetHorizontalMode(choice);
  else if (fVerticalMenu->Owns(menu)) SetVerticalMode(choice);
}

bool ScopeWindowXY::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  if (PopUpMenuOf(button, newState, {fViewMenu.get(), fColorMenu.get(), fHorizontalMenu.get(), fVerticalMenu.get()}))
    return true;
  if (button == fPauseButton) fView->fPaused = newState == 1 || newState == 3 || newState == 5;
  return true;
}

bool ScopeWindowXY::ValueWillChange(NumericField* field, float value, int modifiers) {
  if (!std::isfinite(value)) return false;
  ScopeViewXY& v = *fView;
  const bool shift = (modifiers & 0x200) != 0;
  if (field == fAxesField) {
    v.fGridBrightness = value;
    v.ApplyGridBrightness();
    v.fOverlaysDirty = true;
    return true;
  }
  if (field == fXZoomField || field == fYZoomField) {
    const bool x = field == fXZoomField;
    if (x || shift) v.SetHorizontalZoom(value);
    if (!x || shift) v.SetVerticalZoom(value);
    if (shift) (x ? fYZoomField : fXZoomField)->SetValue(value);
  } else if (field == fXPositionField) {
    v.SetHorizontalPosition(value);
  } else if (field == fYPositionField) {
    v.SetVerticalPosition(value);
  } else if (field == fXMinField) {
    if (!(value < v.GetXMax() - kMinimumSpan)) return false;
    v.SetXMin(value);
  } else if (field == fXMaxField) {
    if (!(value > v.GetXMin() + kMinimumSpan)) return false;
    v.SetXMax(value);
  } else if (field == fYMinField) {
    if (!(value < v.GetYMax() - kMinimumSpan)) return false;
    v.SetYMin(value);
  } else if (field == fYMaxField) {
    if (!(value > v.GetYMin() + kMinimumSpan)) return false;
    v.SetYMax(value);
  } else if (field == fLengthField || field == fDecayField || field == fWarpField) {
    if (field == fLengthField) v.fPersistenceLength = static_cast<uint32_t>(std::max(value, 0.0f));
    if (field == fDecayField) v.fPersistenceDecay = value;
    if (field == fWarpField) v.fPersistenceWarp = value;
    v.RebuildPlotStyle();
    v.fTraceDirty = true;
    return true;
  } else {
    return false;
  }
  // The other fields of both axes follow; the edited one takes its value
  // after this answer.
  for (NumericTextEditField* f : {fXZoomField, fXPositionField, fXMinField, fXMaxField, fYZoomField, fYPositionField,
                                  fYMinField, fYMaxField}) {
    if (f == field) continue;
    const float shown = f == fXZoomField       ? v.GetHorizontalZoom()
                        : f == fXPositionField ? v.GetHorizontalPosition()
                        : f == fXMinField      ? v.GetXMin()
                        : f == fXMaxField      ? v.GetXMax()
                        : f == fYZoomField     ? v.GetVerticalZoom()
                        : f == fYPositionField ? v.GetVerticalPosition()
                        : f == fYMinField      ? v.GetYMin()
                                               : v.GetYMax();
    f->SetValue(shown);
  }
  UpdateXAxis();
  UpdateYAxis();
  return true;
}
