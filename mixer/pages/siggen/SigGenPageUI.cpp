#include "mixer/pages/siggen/SigGenPageUI.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/SubView.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/RoundedOutlines.h"
#include "mixer/pages/UIImageNames.h"

namespace {
using Orvanta::Color;
using Orvanta::Rect;

constexpr int kBackgroundTextureImage = 20;
constexpr float kWindow = 0.0125f;
const Color kFrameColour{0.55f, 0.545f, 0.545f, 1};

const char* const kCaptions[4] = {"Frequency", "Amplitude", "White Amp", "Pink Amp"};
const uint32_t kParameters[4] = {kSineFreq, kSineAmp, kWhiteAmp, kPinkAmp};
const float kKnobX[4] = {18, 129, 18, 129};
const float kKnobY[4] = {32, 32, 116, 116};
}  // namespace

SigGenPageUI::SigGenPageUI(Device* device, Orvanta::View* parent) : fDevice(device) {
  SetFrameSize(257, 342);
  fSineCaption = std::make_unique<TextView>();
  fSineCaption->SetFontSize(10);
  fSineCaption->SetTextColour(Color{0, 0, 0, 1});
  fSineCaption->SetTextAndFit(UString(u"SINE"));
  AddSubView(*fSineCaption, 22, 12);
  fSineCaption->SetVisible(true);
  fNoiseCaption = std::make_unique<TextView>();
  fNoiseCaption->SetFontSize(10);
  fNoiseCaption->SetTextColour(Color{0, 0, 0, 1});
  fNoiseCaption->SetTextAndFit(UString(u"NOISE"));
  AddSubView(*fNoiseCaption, 22, 96);
  fNoiseCaption->SetVisible(true);
  for (int i = 0; i < 4; ++i) {
    fKnobs[i] = std::make_unique<GeneralKnobWithStringController>(true);
    fKnobs[i]->SetLabel(UString(kCaptions[i], UString::kASCII));
    AddSubView(*fKnobs[i], kKnobX[i], kKnobY[i]);
    fKnobs[i]->SetVisible(true);
  }
  // The frequency knob: Alt drags in steps of 0.0001 of the range.
  fKnobs[0]->Knob().fFineMask = 0x800;
  fKnobs[0]->Knob().fFinePrecision = 2;

  // Each knob pair's outline, open where its caption lies.
  TextView* captions[2] = {fSineCaption.get(), fNoiseCaption.get()};
  for (int pair = 0; pair < 2; ++pair) {
    const Rect left = fKnobs[2 * pair]->GetFrame();
    const Rect right = fKnobs[2 * pair + 1]->GetFrame();
    const Rect caption = captions[pair]->GetFrame();
    const float x0 = left.x - 7, x1 = right.x + right.width + 8;
    const float y0 = caption.y + 6, y1 = left.y + left.height + 14;
    fOutlines[pair] = RoundedRectPath(Rect{x0, y0, x1 - x0, y1 - y0}, 8, caption);
  }

  fDisplay = std::make_unique<SigGenDisplay>();
  fDisplay->SetFrameSize(232, 83);
  fGraph = std::make_unique<GraphPane>(this);
  fGraph->SetFrameSize(232, 71);
  fGraph->SetCanvasSize(Rect{0, 0, 232, 71});
  fGraph->fBackground = std::make_unique<TransparentGraphBkgd>();
  fGraph->fX.Set(0, kWindow, false);
  fGraph->fY.Set(-1, 1, false);
  for (float t = 0; t < 0.05f; t += 0.001f) fGraph->fXTicks.push_back(t);
  for (float t = -0.8f; t < 1.0f; t += 0.2f) fGraph->fYTicks.push_back(t);
  fGraph->fXTickStyle = std::make_unique<FullLineTickStyle>(Color{1, 1, 1, 0.2f}, 1);
  fGraph->fYTickStyle = std::make_unique<FullLineTickStyle>(Color{1, 1, 1, 0.2f}, 1);
  ConstantGraphDataFunc zero(0);
  auto zeroLine = std::make_unique<GraphData>();
  zeroLine->Fill(2, 0, kWindow, zero);
  auto axis = std::make_unique<GraphData>();
  axis->Resize(2);
  axis->x[0] = axis->x[1] = 0;
  axis->y[0] = -4;
  axis->y[1] = 4;
  auto sine = std::make_unique<GraphData>();
  sine->Fill(kSinePoints, 0, kWindow, zero);
  fZero = zeroLine.get();
  fAxis = axis.get();
  fSine = sine.get();
  fGraph->AddPlot(zeroLine.release(), new StraightLinePlotStyle(Color{1, 1, 1, 0.5f}, 1, false));
  fGraph->AddPlot(axis.release(), new StraightLinePlotStyle(Color{1, 1, 1, 0.5f}, 1, false));
  fGraph->AddPlot(sine.release(), new LinePlotStyle(Color{1, 1, 1, 1}, 1, false));
  fDisplay->AddSubView(*fGraph, 0, 0);
  fGraph->SetVisible(true);

  if (parent) {
    parent->AddSubView(*this, 0, 0);
    Invalidate();
    parent->AddSubView(*fDisplay, 0, 0);
  }
  Orvanta::View::SetVisible(true);
  fDisplay->SetVisible(true);
}

SigGenPageUI::~SigGenPageUI() { Unbind(); }

void SigGenPageUI::Bind() {
  Unbind();
  if (!fDevice) return;
  fFrequency = fDevice->GetDeviceValue(kSineFreq);
  fAmplitude = fDevice->GetDeviceValue(kSineAmp);
  if (fFrequency) fFrequency->AddListener(this);
  if (fAmplitude) fAmplitude->AddListener(this);
  for (int i = 0; i < 4; ++i)
    if (Value* value = fDevice->GetDeviceValue(kParameters[i])) fKnobs[i]->SetValue(value);
  UpdateCurve();
}

void SigGenPageUI::Unbind() {
  if (fFrequency) fFrequency->RemoveListener(this);
  if (fAmplitude) fAmplitude->RemoveListener(this);
  fFrequency = fAmplitude = nullptr;
  for (auto& knob : fKnobs)
    if (knob) knob->ClearValue();
}

void SigGenPageUI::PositionChanged(Value* value, float) {
  if (value && (value == fFrequency || value == fAmplitude)) UpdateCurve();
}

void SigGenPageUI::UpdateCurve() {
  float f = 20;
  float a = 1;
  if (fFrequency) f = fFrequency->GetValue();
  if (fAmplitude) a = fAmplitude->GetPositionFromHardware();
  const float w = f * 6.2831854820251465f;
  for (uint32_t i = 0; i < fSine->count; ++i)
    fSine->y[i] = static_cast<float>(std::sin(static_cast<double>(fSine->x[i] * w)) * a);
  fGraph->RebuildPlot(fSine);
  if (fGraph->GetNode().IsShown()) fGraph->Invalidate();
}

void SigGenPageUI::SetFrameOrigin(float x, float y) {
  fDisplay->SetFrameOrigin(x + 29, y + 20);
  Orvanta::View::SetFrameOrigin(x + 16, y + 136);
}

void SigGenPageUI::SetVisible(bool shown) {
  fDisplay->SetVisible(shown);
  Orvanta::View::SetVisible(shown);
}

void SigGenPageUI::Draw(Orvanta::DrawingContext& context) {
  {
    Orvanta::DrawingContext::WithSavedState saved(context);
    const Rect bounds = GetBounds();
    context.ClipToRect(Rect{bounds.x, 180, bounds.width, bounds.y + bounds.height - 180});
    if (Orvanta::PngImage* texture = GetUIImage(kBackgroundTextureImage))
      context.DrawImage(*texture, Orvanta::Point{5, 11});
  }
  for (auto& outline : fOutlines)
    if (outline) context.StrokePath(*outline, kFrameColour, 1);
}
