#include "mixer/analysis/spectral/SpectralWindow.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/analysis/AnalysisValueRules.h"
#include "mixer/analysis/live/FlyingEQReadout.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/analysis/scope/AnalysisChoiceMenu.h"
#include "mixer/analysis/views/AnalysisTicks.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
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

constexpr float kGraphX = 80, kGraphY = 40;
constexpr float kMinSpan = 0.001f;
constexpr float kOffset = 24.0f;
const char* const kViewNames[7] = {"Left", "Right", "SplitScreenH", "SplitScreenV", "Shared", "Max", "Subtract"};
const int kChannelModes[7] = {1, 2, 1, 1, 16, 4, 8};
const char* const kColourNames[2] = {"Grayscale", "Color"};
const char* const kScaleNames[2] = {"Logarithmic", "Linear"};

UString Text(const char* key) { return Orvanta::GetLocalizedString(key); }
UString Bytes(const std::string& s) { return UString(s.c_str(), UString::kUTF8); }

float Held(float v, float fallback, float low, float high) {
  if (!std::isfinite(v)) return fallback;
  return std::clamp(v, low, high);
}

}  // namespace

SpectralWindow::SpectralWindow(Orvanta::RequestHandler* chainParent, Orvanta::View* parentView, Device* device,
                               WindowManagerClient* owner, VCEQAnalysisControllerClient* controller, float width,
                               float height)
    : AnalysisWindow(chainParent, parentView, device, owner, controller, width, height, kMinWidth, kMinHeight) {
  // With Shift (the other way round from the plot windows) the grow box
  // keeps the graph area square.
  fGrowRule = {GrowRule::kSquareWithShift, 273, 80, false};
  fXMax = Nyquist();

  fGraph1 = std::make_unique<VCEQGraphView>(device, this, controller, 4);
  fGraph2 = std::make_unique<VCEQGraphView>(device, this, controller, 4);
  for (VCEQGraphView* g : {fGraph1.get(), fGraph2.get()}) {
    AddSubView(*g, kGraphX, kGraphY);
    g->SetVisible(true);
  }
  if (fController) {
    fController->SetSpectrumView3(&fGraph1->SpectrumDisplay());
    fController->SetSpectrumView4(&fGraph2->SpectrumDisplay());
  }
  fReadout1 = std::make_unique<FlyingEQReadout>(device, *fGraph1, fGraph1->Pane());
  fReadout2 = std::make_unique<FlyingEQReadout>(device, *fGraph2, fGraph2->Pane());
  AddSubView(*fReadout1, 0, 0);
  AddSubView(*fReadout2, 0, 0);
  fReadout1->Hide();
  fReadout2->Hide();
  fNotice = OwnNotice(*fGraph1);

  ReadPreferences();

  fPanel = std::make_unique<SpectralWindowControlPanel>();
  AddSubView(*fPanel, fWidth - 134, 10);
  fPanel->SetFrameSize(119, 360);
  fPanel->SetVisible(true);
  Orvanta::View& p = *fPanel;
  fViewMenu = std::make_unique<AnalysisChoiceMenu>(
      this, std::vector<const char*>{"Left", "Right", "SplitScreenH", "SplitScreenV", "Shared", "Max", "Subtract"});
  fColorMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Grayscale", "Color"});
  fScaleMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"Logarithmic", "Linear"});
  fHorizontalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fVerticalMenu = std::make_unique<AnalysisChoiceMenu>(this, std::vector<const char*>{"ZoomOffset", "MinMax"});
  fViewMenu->MakeButton(p, 20, 18, static_cast<ButtonView::Client*>(this));
  fColorMenu->MakeButton(p, 20, 108, static_cast<ButtonView::Client*>(this));
  fScaleMenu->MakeButton(p, 20, 123, static_cast<ButtonView::Client*>(this));
  fHorizontalMenu->MakeButton(p, 90, 163, static_cast<ButtonView::Client*>(this));
  fVerticalMenu->MakeButton(p, 90, 213, static_cast<ButtonView::Client*>(this));
  fTitles[0] = Label(p, "View", 20, 0);
  fPauseButton = Own(std::make_unique<PauseButton>(), p, 90, 2);
  fPauseButton->SetClient(this);
  fViewText = Label(p, nullptr, 30, 15);
  Label(p, "A", 15, 30);
  fChannelA = Label(p, "Channel Name", 25, 30);
  Label(p, "B", 15, 45);
  fChannelB = Label(p, "Channel Name", 25, 45);
  fChannelNames[0] = fChannelA;
  fChannelNames[1] = fChannelB;
  fShowEqBox = Box(p, 15, 62);
  fShowEqLabel = Label(p, "ShowEQControls", 28, 60);
  fShowFFTBox = Box(p, 15, 77);
  Label(p, "ShowFFT", 28, 75);
  fShowSpectrogramBox = Box(p, 15, 92);
  Label(p, "ShowSpectrogram", 28, 90);
  fShowFFTBox->SetOn((fGraph1->GetAnalysisMode() & 1) != 0);
  fShowSpectrogramBox->SetOn((fGraph1->GetAnalysisMode() & 2) != 0);
  fColourText = Label(p, nullptr, 30, 105);
  fScaleText = Label(p, nullptr, 30, 120);
  Label(p, "Axes", 15, 137);
  fBrightnessField = AsBrightnessField(Field(p, 52, 137));
  fBrightnessField->SetValue(fGraph1->GetGridBrightness());
  fLastControls[0] = fBrightnessField;
  fTitles[1] = Label(p, "Horizontal", 20, 160);
  fHCaption1 = Label(p, "Zoom", 15, 172);
  fHCaption2 = Label(p, "Pos", 15, 186);
  fHZoom = Field(p, 52, 172);
  fHMin = Field(p, 52, 172);
  fHPosition = Field(p, 52, 186);
  fHMax = Field(p, 52, 186);
  fLastControls[1] = fHPosition;
  fTitles[2] = Label(p, "Vertical", 20, 210);
  fVCaption1 = Label(p, "Zoom", 15, 222);
  fVCaption2 = Label(p, "Pos", 15, 236);
  fVZoom = Field(p, 52, 222);
  fVMax = Field(p, 52, 222);
  fVPosition = Field(p, 52, 236);
  fVMin = Field(p, 52, 236);
  fLastControls[2] = fVMin;
  fTitles[3] = Label(p, "Spectrogram", 20, 260);
  Label(p, "Floor", 15, 272);
  fFloorField = Field(p, 52, 272);
  Label(p, "Alpha", 15, 286);
  fAlphaField = Field(p, 52, 286);
  fLastControls[3] = fAlphaField;
  fAlphaField->SetRange(0, 1);
  fAlphaField->SetDefault(1);
  fAlphaField->SetIncrementor(new IncrementorPercentage);
  fAlphaField->SetMouseTrackWarper(new MouseTrackWarperPercentage);
  fAlphaField->SetStringDisplay(new StringDisplayPercentage);
  fAlphaField->SetValue(fGraph1->SpectrumDisplay().GetSpectrogramAlpha());

  SetColorMode(fColorMode);
  SetFrequencyScale(fGraph1->IsLinearFrequency() ? 1 : 0);
  SetHorizontalMode(fHorizontalMode);
  SetVerticalMode(fVerticalMode);
  SetViewMode(fViewMode);
  BuildGroupFrames();
  fGraph1->SetAnalysisRunning(true);
  fGraph2->SetAnalysisRunning(true);
}

SpectralWindow::~SpectralWindow() {
  if (fDevice) WritePreferences();
  for (auto* menu : {&fViewMenu, &fColorMenu, &fScaleMenu, &fHorizontalMenu, &fVerticalMenu}) menu->reset();
  if (fController) {
    fController->SetSpectrumView3(nullptr);
    fController->SetSpectrumView4(nullptr);
  }
  DetachDevice();
  ReleaseOwnedViews();
  fPanel->RemoveFromSuperView();
  fPanel.reset();
  for (auto* r : {fReadout1.get(), fReadout2.get()}) r->RemoveFromSuperView();
  fReadout1.reset();
  fReadout2.reset();
  for (auto* g : {fGraph1.get(), fGraph2.get()}) g->RemoveFromSuperView();
  fGraph1.reset();
  fGraph2.reset();
  RemoveFromSuperView();
}

float SpectralWindow::Nyquist() const {
  Value* rate = fDevice ? fDevice->GetDeviceValue(kSampleRate) : nullptr;
  return static_cast<float>(ScopeSampleRate(rate ? rate->GetValue() : 0.0f) / 2);
}

void SpectralWindow::ForBoth(const std::function<void(VCEQGraphView&)>& action) {
  action(*fGraph1);
  action(*fGraph2);
}

// ------------------------------------------------------------ preferences

void SpectralWindow::ReadPreferences() {
  const float n = Nyquist();
  int32_t showCurves = 1, showFFT = 1, showWaterfall = 0, horizontal = 1, vertical = 1, view = kMax, colour = 1,
          frequency = 0;
  float brightness = 1, alpha = 1;
  if (fDevice) {
    Orvanta::Preference prefs(fDevice->GetUID());
    prefs.GetSInt32(UString(u"SpectralWinShowCurves"), showCurves);
    prefs.GetSInt32(UString(u"SpectralWinShowFFT"), showFFT);
    prefs.GetSInt32(UString(u"SpectralWinShowWaterfall"), showWaterfall);
    prefs.GetFloat(UString(u"SpectralXMinRect"), fXMin);
    prefs.GetFloat(UString(u"SpectralXMaxRect"), fXMax);
    prefs.GetFloat(UString(u"SpectralYMinRect"), fYMin);
    prefs.GetFloat(UString(u"SpectralYMaxRect"), fYMax);
    prefs.GetFloat(UString(u"SpectralYMinSub"), fYMinSubtract);
    prefs.GetFloat(UString(u"SpectralYMaxSub"), fYMaxSubtract);
    prefs.GetFloat(UString(u"SpectralAxesBrightness"), brightness);
    prefs.GetSInt32(UString(u"SpectralHorizontalMode"), horizontal);
    prefs.GetSInt32(UString(u"SpectralVerticalMode"), vertical);
    prefs.GetSInt32(UString(u"SpectralViewMode"), view);
    prefs.GetSInt32(UString(u"SpectralColorMode"), colour);
    prefs.GetSInt32(UString(u"SpectralFreqMode"), frequency);
    prefs.GetFloat(UString(u"SpectralWindowFloor"), fFloor);
    prefs.GetFloat(UString(u"SpectralWindowFloorSub"), fFloorSubtract);
    prefs.GetFloat(UString(u"SpectralWindowAlpha"), alpha);
  }
  // Stored values are held to the fields' ranges; a range without its
  // minimum gap takes the first-opening one.
  fXMin = Held(fXMin, 10, 10, n);
  fXMax = Held(fXMax, n, 10, n);
  if (!(fXMin < fXMax - kMinSpan)) fXMin = 10, fXMax = n;
  fYMin = Held(fYMin, -64, -144, 0);
  fYMax = Held(fYMax, 0, -144, 0);
  if (!(fYMin < fYMax - kMinSpan)) fYMin = -64, fYMax = 0;
  fYMinSubtract = Held(fYMinSubtract, -64, -144, 144);
  fYMaxSubtract = Held(fYMaxSubtract, 64, -144, 144);
  if (!(fYMinSubtract < fYMaxSubtract - kMinSpan)) fYMinSubtract = -64, fYMaxSubtract = 64;
  fFloor = Held(fFloor, -80, -144, -1);
  fFloorSubtract = Held(fFloorSubtract, -24, -144, -1);
  fShowEqControls = showCurves != 0;
  fHorizontalMode = horizontal == 0 || horizontal == 1 ? horizontal : 1;
  fVerticalMode = vertical == 0 || vertical == 1 ? vertical : 1;
  fViewMode = view >= 0 && view <= 6 ? view : kMax;
  fColorMode = colour == 0 || colour == 1 ? colour : 1;
  brightness = Held(brightness, 1, 0, 1);
  alpha = Held(alpha, 1, 0, 1);
  ForBoth([&](VCEQGraphView& g) {
    g.SetAnalysisMode(1, showFFT != 0);
    g.SetAnalysisMode(2, showWaterfall != 0);
    g.SetGridBrightness(brightness);
    g.CreateGridStyle();
    g.SetLinearFrequency(frequency == 1);
    g.SpectrumDisplay().SetSpectrogramAlpha(alpha);
  });
}

void SpectralWindow::WritePreferences() {
  Orvanta::Preference prefs(fDevice->GetUID());
  const uint32_t bits = fGraph1->GetAnalysisMode();
  prefs.SetSInt32(UString(u"SpectralWindowWidth"), static_cast<int32_t>(fWidth));
  prefs.SetSInt32(UString(u"SpectralWindowHeight"), static_cast<int32_t>(fHeight));
  prefs.SetSInt32(UString(u"SpectralWinShowCurves"), fShowEqControls ? 1 : 0);
  prefs.SetSInt32(UString(u"SpectralWinShowFFT"), (bits & 1) ? 1 : 0);
  prefs.SetSInt32(UString(u"SpectralWinShowWaterfall"), (bits & 2) ? 1 : 0);
  prefs.SetFloat(UString(u"SpectralXMinRect"), fXMin);
  prefs.SetFloat(UString(u"SpectralXMaxRect"), fXMax);
  prefs.SetFloat(UString(u"SpectralYMinRect"), fYMin);
  prefs.SetFloat(UString(u"SpectralYMaxRect"), fYMax);
  prefs.SetFloat(UString(u"SpectralYMinSub"), fYMinSubtract);
  prefs.SetFloat(UString(u"SpectralYMaxSub"), fYMaxSubtract);
  prefs.SetFloat(UString(u"SpectralAxesBrightness"), fGraph1->GetGridBrightness());
  prefs.SetSInt32(UString(u"SpectralHorizontalMode"), fHorizontalMode);
  prefs.SetSInt32(UString(u"SpectralVerticalMode"), fVerticalMode);
  prefs.SetSInt32(UString(u"SpectralViewMode"), fViewMode);
  prefs.SetSInt32(UString(u"SpectralColorMode"), fColorMode);
  prefs.SetSInt32(UString(u"SpectralFreqMode"), fGraph1->IsLinearFrequency() ? 1 : 0);
  prefs.SetFloat(UString(u"SpectralWindowFloor"), fFloor);
  prefs.SetFloat(UString(u"SpectralWindowFloorSub"), fFloorSubtract);
  prefs.SetFloat(UString(u"SpectralWindowAlpha"), fGraph1->SpectrumDisplay().GetSpectrogramAlpha());
}

// ------------------------------------------------------------ device and channels

void SpectralWindow::AttachDevice() {
  if (!fDevice) return;
  fSampleRateValue = fDevice->GetDeviceValue(kSampleRate);
  if (fSampleRateValue) fSampleRateValue->AddListener(this);
  fNotice->fDevice = fDevice;
  fNotice->AttachDevice();
  fDependencies.Attach(this);
  UpdateChannelSetup();
}

void SpectralWindow::DetachDevice() {
  if (fSampleRateValue) fSampleRateValue->RemoveListener(this);
  fSampleRateValue = nullptr;
  if (fStereoLinkValue) fStereoLinkValue->RemoveListener(this);
  fStereoLinkValue = nullptr;
  ReleaseChannelNames();
  if (fNotice) fNotice->DetachDevice();
  fDependencies.Detach(this);
  if (fGraph1) fGraph1->DetachValues();
  if (fGraph2) fGraph2->DetachValues();
  if (fReadout1) fReadout1->Hide();
  if (fReadout2) fReadout2->Hide();
}

void SpectralWindow::UpdateChannelNames() { BindChannelNames(); }

void SpectralWindow::UpdateChannelSetup() {
  ReleaseChannelNames();
  UpdateChannelNames();
  fGraph1->DetachValues();
  fGraph2->DetachValues();
  fReadout1->Hide();
  fReadout2->Hide();
  if (fStereoLinkValue) fStereoLinkValue->RemoveListener(this);
  fStereoLinkValue = nullptr;

  int channel = 0;
  bool output = false;
  const bool active = fDevice && fDevice->GetActiveIO(&channel, &output);
  fStereo = false;
  if (active) {
    if (output) {
      fStereo = true;
    } else if (static_cast<uint32_t>(channel) < fDevice->InputChannelCount()) {
      fStereoLinkValue = fDevice->GetInputValue(static_cast<uint32_t>(channel), kInput, kInputIsStereoPair);
      if (fStereoLinkValue) {
        fStereoLinkValue->AddListener(this);
        fStereo = fStereoLinkValue->GetValue() == 1.0f;
      }
    }
  }
  uint32_t c1 = static_cast<uint32_t>(channel) & ~1u;
  const uint32_t c2 = fStereo ? c1 : (static_cast<uint32_t>(channel) | 1u);
  if (fViewMode == kRight && !fStereo) c1 = c2;
  const int mode = fViewMode >= 0 && fViewMode <= 6 ? fViewMode : 0;
  const int channelMode = kChannelModes[mode];
  fEqPossible = active && (mode <= kSplitV || ((mode == kShared || mode == kMax) && fStereo));
  const bool overlay = fEqPossible && fShowEqControls;
  if (overlay) {
    fGraph1->SetChannel(c1, output, channelMode);
    fGraph2->SetChannel(c2, output, 2);
    fReadout1->SetChannel(c1, output);
    fReadout2->SetChannel(c2, output);
  } else {
    fGraph1->SetAnalysisSource(channelMode);
    fGraph2->SetAnalysisSource(2);
  }
  fGraph1->SetEQShown(overlay);
  fGraph2->SetEQShown(overlay);
  fShowEqBox->fEnabled = fEqPossible ? 1 : 0;
  fShowEqBox->SetState(fEqPossible && fShowEqControls ? 1 : 0);
  const float alpha = fEqPossible ? 1.0f : 0.6f;
  if (fShowEqLabel->GetOpacity() != alpha) fShowEqLabel->SetOpacity(alpha);
  UpdateLevelLabels();
  UpdateGainLabels();
}

bool SpectralWindow::EqCheckBoxEnabled() const { return fShowEqBox && fShowEqBox->fEnabled != 0; }

void SpectralWindow::LayoutGraphs() {
  const float W = std::trunc(fWidth - 193), H = std::trunc(fHeight - 40);
  const float areaW = W - 80, areaH = H - 40;
  fGraph2->SetVisible(fViewMode == kSplitH || fViewMode == kSplitV);
  if (fViewMode == kSplitH) {
    const float w1 = std::floor(areaW / 2) - 5;
    const float x2 = std::ceil(areaW / 2) + 85;
    fGraph1->SetFrameOrigin(kGraphX, kGraphY);
    fGraph1->SetGraphSize(w1, areaH);
    fGraph2->SetFrameOrigin(x2, kGraphY);
    fGraph2->SetGraphSize(W - x2, areaH);
  } else if (fViewMode == kSplitV) {
    const float h1 = std::floor(areaH / 2) - 5;
    const float y2 = std::ceil(areaH / 2) + 45;
    fGraph1->SetFrameOrigin(kGraphX, kGraphY);
    fGraph1->SetGraphSize(areaW, h1);
    fGraph2->SetFrameOrigin(kGraphX, y2);
    fGraph2->SetGraphSize(areaW, H - y2);
  } else {
    fGraph1->SetFrameOrigin(kGraphX, kGraphY);
    fGraph1->SetGraphSize(areaW, areaH);
  }
  fNotice->CentreOverView();
}

void SpectralWindow::SetWindowSize(float width, float height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return;
  fWidth = std::max(width, kMinWidth);
  fHeight = std::max(height, kMinHeight);
  fPanel->SetFrameOrigin(fWidth - 134, 10);
  SetFrameSize(fWidth, fHeight);
  LayoutGraphs();
  if (fOwner) fOwner->ContentSizeChanged(this, fWidth, fHeight);
  fReadout1->Reposition();
  fReadout2->Reposition();
  ShowRangeFields();
  UpdateFrequencyLabels();
  UpdateLevelLabels();
  UpdateGainLabels();
  Invalidate();
}

// ------------------------------------------------------------ modes

void SpectralWindow::SetViewMode(int mode) {
  fViewMode = mode;
  LayoutGraphs();
  UpdateChannelSetup();
  fViewText->SetTextAndFit(Text(kViewNames[mode >= 0 && mode <= 6 ? mode : 0]));
  fViewMenu->Fill(mode);
  ApplyRanges();
  UpdateFrequencyLabels();
  UpdateLevelLabels();
  UpdateGainLabels();
}

void SpectralWindow::SetColorMode(int mode) {
  fColorMode = mode;
  fColourText->SetTextAndFit(Text(kColourNames[mode == 1 ? 1 : 0]));
  fColorMenu->Fill(mode);
  ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetColorMapKind(mode == 1 ? 0 : 1); });
}

void SpectralWindow::SetFrequencyScale(int scale) {
  fScaleText->SetTextAndFit(Text(kScaleNames[scale == 1 ? 1 : 0]));
  fScaleMenu->Fill(scale == 1 ? 1 : 0);
  ForBoth([&](VCEQGraphView& g) { g.SetLinearFrequency(scale == 1); });
  UpdateFrequencyLabels();
  UpdateLevelLabels();
  UpdateGainLabels();
}

void SpectralWindow::SetHorizontalMode(int mode) {
  fHorizontalMode = mode;
  fHorizontalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, false, fHCaption1, fHCaption2, fHZoom, fHPosition, fHMin, fHMax);
}

void SpectralWindow::SetVerticalMode(int mode) {
  fVerticalMode = mode;
  fVerticalMenu->Fill(mode);
  if (mode != 0 && mode != 1) return;
  ShowRangeMode(mode, true, fVCaption1, fVCaption2, fVZoom, fVPosition, fVMax, fVMin);
}

void SpectralWindow::ShowRangeFields() {
  const GraphPane& pane = fGraph1->Pane();
  const float n = Nyquist();
  fHZoom->SetValue((n - 10) / (pane.fX.hi - pane.fX.lo));
  fHPosition->SetValue((pane.fX.lo + pane.fX.hi) / 2);
  fHMin->SetValue(pane.fX.lo);
  fHMax->SetValue(pane.fX.hi);
  fVZoom->SetValue(64 / (pane.fY.hi - pane.fY.lo));
  fVPosition->SetValue((pane.fY.lo + pane.fY.hi) / 2 - kOffset);
  fVMin->SetValue(pane.fY.lo - kOffset);
  fVMax->SetValue(pane.fY.hi - kOffset);
}

void SpectralWindow::ApplyRanges() {
  const bool subtract = fViewMode == kSubtract;
  const float n = Nyquist();
  ForBoth([&](VCEQGraphView& g) {
    VCEQSpectrumDisplay& d = g.SpectrumDisplay();
    d.SetMinFrequency(fXMin);
    d.SetMaxFrequency(fXMax);
    d.SetYMinimum(subtract ? fYMinSubtract : fYMin);
    d.SetYMaximum(subtract ? fYMaxSubtract : fYMax);
    d.SetSpectrogramFloor(subtract ? fFloorSubtract : fFloor);
    d.RepaintSpectrogram();
    d.Invalidate();
  });
  auto configure = [](NumericTextEditField* f, float def, float low, float high) {
    f->SetDefault(def);
    f->SetRange(low, high);
  };
  configure(fHZoom, 1, 1, 100);
  configure(fHPosition, (n - 10) / 2 + 10, 10, n);
  configure(fHMin, 10, 10, n);
  configure(fHMax, n, 10, n);
  configure(fVZoom, 1, 1, 100);
  configure(fVPosition, subtract ? 0 : -32, -144, subtract ? 144 : 0);
  configure(fVMax, 0, -144, subtract ? 144 : 0);
  configure(fVMin, subtract ? 0 : -64, -144, subtract ? 144 : 0);
  configure(fFloorField, subtract ? -24 : -80, -144, -1);
  for (NumericTextEditField* z : {fHZoom, fVZoom}) {
    z->SetIncrementor(new IncrementorZoom);
    z->SetMouseTrackWarper(new MouseTrackWarperZoom);
    z->SetStringDisplay(new StringDisplayZoom);
  }
  for (NumericTextEditField* f : {fHPosition, fHMin, fHMax}) {
    f->SetIncrementor(new IncrementorSignal);
    // One per cent of the range (of the limit on a log axis) per pixel.
    f->SetMouseTrackWarper(new MouseTrackWarperSample(10.0f, [this, f] {
      const GraphPane& pane = fGraph1->Pane();
      if (f == fHPosition || fGraph1->IsLinearFrequency()) return 0.01f * (pane.fX.hi - pane.fX.lo);
      return 0.01f * (f == fHMin ? pane.fX.lo : pane.fX.hi);
    }));
    f->SetStringDisplay(new GeneralStringDisplay("%+0.0f", UString(), 1.0));
  }
  for (NumericTextEditField* f : {fVPosition, fVMin, fVMax}) {
    f->SetIncrementor(new IncrementorSignal);
    f->SetMouseTrackWarper(new GeneralMouseTrackWarper(1.0f));
    f->SetStringDisplay(new GeneralStringDisplay("%+0.0f", UString(), 1.0));
  }
  fFloorField->SetIncrementor(new IncrementorSample);
  fFloorField->SetMouseTrackWarper(new GeneralMouseTrackWarper(0.5f));
  fFloorField->SetStringDisplay(new GeneralStringDisplay("%0.0f", UString(u" ") + Text("DB"), 1.0));
  fFloorField->SetValue(fGraph1->SpectrumDisplay().GetSpectrogramFloor());
  ShowRangeFields();
}

void SpectralWindow::StoreRanges() {
  const GraphPane& pane = fGraph1->Pane();
  fXMin = pane.fX.lo;
  fXMax = pane.fX.hi;
  const float floor = fGraph1->SpectrumDisplay().GetSpectrogramFloor();
  if (fViewMode == kSubtract) {
    fYMinSubtract = pane.fY.lo - kOffset, fYMaxSubtract = pane.fY.hi - kOffset, fFloorSubtract = floor;
  } else {
    fYMin = pane.fY.lo - kOffset, fYMax = pane.fY.hi - kOffset, fFloor = floor;
  }
}

void SpectralWindow::SetShowEqControls(bool on) {
  fShowEqControls = on;
  UpdateChannelSetup();
}

void SpectralWindow::SetShowDisplay(uint32_t bit, bool on) {
  ForBoth([&](VCEQGraphView& g) {
    g.SetAnalysisMode(bit, on);
    g.SetAnalysisRunning(true);
  });
}

// ------------------------------------------------------------ labels

void SpectralWindow::SpectralLevelTicks(VCEQGraphView& graph, int index, std::vector<Tick>& ticks, uint32_t n) {
  GraphPane& pane = graph.Pane();
  const double lo = pane.fY.lo - kOffset, hi = pane.fY.hi - kOffset, span = hi - lo;
  if (!(span / 24 > 0) || !std::isfinite(span)) return;
  const double steps[9] = {24, 12, 6, 3, 1.5, 1, 0.5, 0.25, 0.1};
  const int digits[9] = {1, 1, 1, 1, 1, 1, 1, 2, 1};
  double step = 24;
  int d = 1;
  for (int i = 0; i < 9; ++i) {
    if (span / steps[i] > n) break;
    step = steps[i], d = digits[i];
  }
  const double first = std::ceil(lo / step) * step, last = std::floor(hi / step) * step;
  const double count = std::round((last - first) / step);
  if (count < 0 || count > 10000) return;
  const float height = pane.GetFrameSize().height;
  for (int i = 0; i <= static_cast<int>(count); ++i) {
    const double v = first + i * step;
    const float y = height * (1 - pane.fY.Map(static_cast<float>(v + kOffset)));
    if (!std::isfinite(y)) continue;
    ticks.push_back(Tick{v, y, analysis::FormatTick(d, step, v), index});
  }
}

void SpectralWindow::SpectralLinearTicks(VCEQGraphView& graph, int index, std::vector<Tick>& ticks, uint32_t n,
                                         int type) {
  GraphPane& pane = graph.Pane();
  double lo, hi, unit = 1;
  if (type == 0) {
    lo = pane.fX.lo, hi = pane.fX.hi;
  } else {
    lo = std::max<double>(pane.fY.lo, -24), hi = std::min<double>(pane.fY.hi, 24);
    if (pane.fY.hi - pane.fY.lo >= 12) unit = 12;
  }
  const double L = lo / unit, H = hi / unit, s = H - L;
  if (!(s > 0) || !std::isfinite(s)) return;
  const double exponent = std::floor(std::log10(s));
  const double decade = std::pow(10.0, exponent), r = s / decade;
  if (!(r > 0)) return;
  std::vector<std::pair<int, int>> divisors =
      unit == 1 ? std::vector<std::pair<int, int>>{{10, 1}, {4, 2}, {2, 1}, {1, 1}}
                : std::vector<std::pair<int, int>>{{4, 1}, {2, 1}, {1, 1}};
  double step = decade;
  int digits = 1;
  for (const auto& [divisor, dg] : divisors)
    if (divisor * r <= n) {
      step = decade / divisor, digits = dg;
      break;
    }
  if (type == 2 && unit == 12 && exponent < 0) step = 1;
  const double first = std::ceil(L / step) * step, last = std::floor(H / step) * step;
  const double count = std::round((last - first) / step);
  if (count < 0 || count > 10000) return;
  const Orvanta::Size size = pane.GetFrameSize();
  for (int i = 0; i <= static_cast<int>(count); ++i) {
    const double units = first + i * step, value = units * unit;
    const float position = type == 0 ? size.width * pane.fX.Map(static_cast<float>(value))
                                     : size.height * (1 - pane.fY.Map(static_cast<float>(value)));
    if (!std::isfinite(position)) continue;
    // The step in units: gain steps of half a unit (6 dB) print one decimal.
    ticks.push_back(Tick{value, position, analysis::FormatTick(digits, step, value), index});
  }
}

void SpectralWindow::SpectralLogFrequencyTicks(VCEQGraphView& graph, int index, std::vector<Tick>& ticks, uint32_t n) {
  GraphPane& pane = graph.Pane();
  const double all[5] = {0, 10, 100, 1000, 10000};
  const float width = pane.GetFrameSize().width;
  for (int i = 0; i < 5; i += n >= 6 ? 1 : 2) {
    const float x = width * pane.fX.Map(static_cast<float>(all[i]));
    if (!std::isfinite(x)) continue;
    ticks.push_back(Tick{all[i], x, analysis::FormatTick(1, 1, all[i]), index});
  }
}

void SpectralWindow::PlaceLabels(std::vector<Tick>& ticks, std::vector<TextView*>& labels, int kind) {
  for (size_t i = 0; i < ticks.size(); ++i) {
    AxisLabel(labels, i, kind == 0 ? 50 : 40, kind == 0 ? 2 : kind == 1 ? 3 : 1);
    VCEQGraphView& g = Graph(ticks[i].graph);
    const Rect frame = g.GetFrame();
    TextView* label = labels[i];
    bool shown = true;
    if (kind == 0) {
      const float x = std::round((frame.x + ticks[i].position - 25) * 2) / 2;
      label->SetFrameOrigin(x, fHeight - 40);
      shown = x >= frame.x - 30 && x + 50 <= frame.x + frame.width + 30;
    } else if (kind == 1) {
      label->SetFrameOrigin(frame.x - 2 - 40, std::round(frame.y + ticks[i].position - 7));
    } else {
      label->SetFrameOrigin(fWidth - 193 + 2, std::round(frame.y + ticks[i].position - 7));
    }
    label->SetText(Bytes(ticks[i].text));
    label->SetVisible(shown);
  }
  for (size_t i = ticks.size(); i < labels.size(); ++i) labels[i]->SetVisible(false);
}

void SpectralWindow::UpdateFrequencyLabels() {
  const float w = fGraph1->GetFrameSize().width;
  const uint32_t n = w > 0 ? static_cast<uint32_t>(w / 40) : 0;
  fFrequencyTicks.clear();
  const bool linear = fGraph1->IsLinearFrequency();
  if (linear) {
    SpectralLinearTicks(*fGraph1, 0, fFrequencyTicks, n, 0);
    if (fViewMode == kSplitH) SpectralLinearTicks(*fGraph2, 1, fFrequencyTicks, n, 0);
  } else {
    SpectralLogFrequencyTicks(*fGraph1, 0, fFrequencyTicks, n);
    if (fViewMode == kSplitH) SpectralLogFrequencyTicks(*fGraph2, 1, fFrequencyTicks, n);
  }
  PlaceLabels(fFrequencyTicks, fFrequencyLabels, 0);
  std::vector<float> grid;
  if (linear) {
    for (const Tick& t : fFrequencyTicks)
      if (t.graph == 0) grid.push_back(static_cast<float>(t.value));
  } else {
    for (double d = 10; d < 2 * Nyquist(); d *= 10)
      for (int k = 1; k <= 9; ++k) grid.push_back(static_cast<float>(k * d));
  }
  ForBoth([&](VCEQGraphView& g) { g.SetFrequencyTicks(grid); });
}

void SpectralWindow::UpdateLevelLabels() {
  const float h = fGraph1->GetFrameSize().height;
  const uint32_t n = h > 0 ? static_cast<uint32_t>(h / 20) : 0;
  fLevelTicks.clear();
  SpectralLevelTicks(*fGraph1, 0, fLevelTicks, n);
  if (fViewMode == kSplitV) SpectralLevelTicks(*fGraph2, 1, fLevelTicks, n);
  PlaceLabels(fLevelTicks, fLevelLabels, 1);
}

void SpectralWindow::UpdateGainLabels() {
  GraphPane& pane = fGraph1->Pane();
  const float h = fGraph1->GetFrameSize().height;
  const float top = std::clamp(pane.PixelY(24), 0.0f, h), bottom = std::clamp(pane.PixelY(-24), 0.0f, h);
  const float span = bottom - top;
  const uint32_t n = span > 0 && std::isfinite(span) ? static_cast<uint32_t>(span / 20) : 0;
  fGainTicks.clear();
  if (fGraph1->IsEQShown()) {
    SpectralLinearTicks(*fGraph1, 0, fGainTicks, n, 2);
    if (fViewMode == kSplitV) SpectralLinearTicks(*fGraph2, 1, fGainTicks, n, 2);
  }
  PlaceLabels(fGainTicks, fGainLabels, 2);
}

void SpectralWindow::BuildGroupFrames() { FrameGroups(*fPanel, fPauseButton); }

// ------------------------------------------------------------ events

void SpectralWindow::PositionChanged(Value* value, float) {
  if (!value) return;
  if (value == fSampleRateValue) {
    ForBoth([](VCEQGraphView& g) { g.SpectrumDisplay().ResetSpectrum(); });
    ApplyRanges();
    UpdateFrequencyLabels();
    UpdateLevelLabels();
    UpdateGainLabels();
    return;
  }
  if (value == fStereoLinkValue || IsChannelDependency(value)) UpdateChannelSetup();
}

void SpectralWindow::BandSelected(GraphControlPoint* point, int band, VCEQGraphView* graph) {
  FlyingEQReadout* readout = graph == fGraph1.get() ? fReadout1.get() : graph == fGraph2.get() ? fReadout2.get() : nullptr;
  if (!readout) return;
  if (!point) {
    readout->Show(nullptr, 0);
    return;
  }
  readout->SetChannel(graph->Channel(), graph->IsOutput());
  readout->Show(point, static_cast<uint32_t>(band));
}

void SpectralWindow::MenuItemSelected(Orvanta::DynamicMenu* menu, int, ULONG_PTR userData) {
  const int choice = static_cast<int>(userData);
  if (fViewMenu->Owns(menu)) SetViewMode(choice);
  else if (fColorMenu->Owns(menu)) SetColorMode(choice);
  else if (fScaleMenu->Owns(menu)) SetFrequencyScale(choice);
  else if (fHorizontalMenu->Owns(menu)) SetHorizontalMode(choice);
  else if (fVerticalMenu->Owns(menu)) SetVerticalMode(choice);
}

bool SpectralWindow::ButtonStateWillChange(ButtonView* button, int32_t newState, int) {
  if (PopUpMenuOf(button, newState,
                  {fViewMenu.get(), fColorMenu.get(), fScaleMenu.get(), fHorizontalMenu.get(), fVerticalMenu.get()}))
    return true;
  const bool on = newState == 1 || newState == 3 || newState == 5;
  const bool toggle = newState == 2 || newState == 3;
  if (button == fPauseButton) {
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetFrozen(on); });
  } else if (toggle && button == fShowEqBox) {
    if (!fEqPossible) return false;
    SetShowEqControls(on);
  } else if (toggle && button == fShowFFTBox) {
    SetShowDisplay(1, on);
  } else if (toggle && button == fShowSpectrogramBox) {
    SetShowDisplay(2, on);
  }
  return true;
}

bool SpectralWindow::ValueWillChange(NumericField* field, float x, int) {
  if (!std::isfinite(x)) return false;
  const GraphPane& pane = fGraph1->Pane();
  const float n = Nyquist();
  bool horizontal = false, vertical = false;
  if (field == fBrightnessField) {
    ForBoth([&](VCEQGraphView& g) {
      g.SetGridBrightness(x);
      g.CreateGridStyle();
    });
  } else if (field == fHZoom) {
    // (Nyq - 10) / x wide about the centre.
    const float centre = (pane.fX.lo + pane.fX.hi) / 2, half = (n - 10) / x / 2;
    ForBoth([&](VCEQGraphView& g) {
      g.SpectrumDisplay().SetMinFrequency(centre - half);
      g.SpectrumDisplay().SetMaxFrequency(centre + half);
    });
    horizontal = true;
  } else if (field == fHPosition) {
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetFrequencyCentre(x); });
    horizontal = true;
  } else if (field == fHMin) {
    if (!(x < pane.fX.hi - kMinSpan)) return false;
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetMinFrequency(x); });
    horizontal = true;
  } else if (field == fHMax) {
    if (!(x > pane.fX.lo + kMinSpan)) return false;
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetMaxFrequency(x); });
    horizontal = true;
  } else if (field == fVZoom) {
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetLevelZoom(x); });
    vertical = true;
  } else if (field == fVPosition) {
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetLevelCentre(x + kOffset); });
    vertical = true;
  } else if (field == fVMin) {
    if (!(x < (pane.fY.hi - kOffset) - kMinSpan)) return false;
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetYMinimum(x); });
    vertical = true;
  } else if (field == fVMax) {
    if (!(x > (pane.fY.lo - kOffset) + kMinSpan)) return false;
    ForBoth([&](VCEQGraphView& g) { g.SpectrumDisplay().SetYMaximum(x); });
    vertical = true;
  } else if (field == fFloorField) {
    ForBoth([&](VCEQGraphView& g) {
      g.SpectrumDisplay().SetSpectrogramFloor(x);
      g.SpectrumDisplay().RepaintSpectrogram();
      g.SpectrumDisplay().Invalidate();
    });
  } else if (field == fAlphaField) {
    ForBoth([&](VCEQGraphView& g) {
      g.SpectrumDisplay().SetSpectrogramAlpha(x);
      g.SpectrumDisplay().Invalidate();
    });
  } else {
    return false;
  }
  if (horizontal) {
    if (field != fHZoom) fHZoom->SetValue((n - 10) / (pane.fX.hi - pane.fX.lo));
    if (field != fHPosition) fHPosition->SetValue((pane.fX.lo + pane.fX.hi) / 2);
    if (field != fHMin) fHMin->SetValue(pane.fX.lo);
    if (field != fHMax) fHMax->SetValue(pane.fX.hi);
    UpdateFrequencyLabels();
  }
  if (vertical) {
    if (field != fVZoom) fVZoom->SetValue(64 / (pane.fY.hi - pane.fY.lo));
    if (field != fVPosition) fVPosition->SetValue((pane.fY.lo + pane.fY.hi) / 2 - kOffset);
    if (field != fVMin) fVMin->SetValue(pane.fY.lo - kOffset);
    if (field != fVMax) fVMax->SetValue(pane.fY.hi - kOffset);
    UpdateLevelLabels();
    UpdateGainLabels();
  }
  StoreRanges();
  return true;
}

void SpectralWindow::Draw(Orvanta::DrawingContext& context) {
  DrawBackground(context, fBackground, fWidth, fHeight);
  Rect area = fGraph1->GetFrame();
  if (fGraph2->IsShown()) {
    const Rect b = fGraph2->GetFrame();
    const float right = std::max(area.x + area.width, b.x + b.width), bottom = std::max(area.y + area.height, b.y + b.height);
    area = Rect{area.x, area.y, right - area.x, bottom - area.y};
  }
  context.FillRect(area, Orvanta::Color{0.76f, 0.76f, 0.76f, 1});
  if (fGrowBox) context.DrawImage(*fGrowBox, Point{fWidth - 15, fHeight - 15});
}

void SpectralWindow::MouseDown(const Point& local, int, bool) {
  const float gw = fGrowBox ? fGrowBox->GetWidth() : 0, gh = fGrowBox ? fGrowBox->GetHeight() : 0;
  if (!(gw > 0) || !(gh > 0)) return;
  GrabGrowBox(local, gw, gh);
}
