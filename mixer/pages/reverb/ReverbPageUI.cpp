#include "mixer/pages/reverb/ReverbPageUI.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphTickStyles.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"
#include "mixer/pages/dynamics/DynamicsPageUI.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kBackgroundReverbImage = 12;
constexpr int kReverbGradientsImage = 107;
const Color kBlack{0, 0, 0, 1};
const Color kLabelGround{0.85f, 0.85f, 0.85f, 1};
constexpr float kGraphWidth = 232, kGraphHeight = 71;

struct KnobPlace {
  uint32_t parameter;
  float x, y;
};
const KnobPlace kKnobPlaces[7] = {{kReverbTime, 20, 32},     {kReverbPredelay, 80, 32}, {kReverbCutFreq, 140, 32},
                                  {kReverbCutLevel, 200, 32}, {kReverbRefsSize, 20, 129}, {kReverbRefsLevel, 200, 130},
                                  {kReverbWidth, 200, 216}};
const KnobPlace kSmallKnobPlaces[5] = {{kReverbLoMult, 12, 220},
                                       {kReverbMidMult, 39, 220},
                                       {kReverbHiMult, 65, 220},
                                       {kReverbLoFreq, 113, 220},
                                       {kReverbHiFreq, 139, 220}};

UString Joined(const char* a, const char* b) {
  UString text = Orvanta::GetLocalizedString(a);
  if (b) text += UString(u" ") + Orvanta::GetLocalizedString(b);
  return text;
}

void DrawIn(Orvanta::DrawingContext& context, const UString& text, int alignment, const Rect& r) {
  if (r.width <= 0 || r.height <= 0) return;
  context.DrawText(text, alignment, r);
}

}  // namespace

// ------------------------------------------------------------ ReverbDisplay

ReverbDisplay::ReverbDisplay() : fGradients(GetUIImage(kReverbGradientsImage)) {}

ReverbDisplay::~ReverbDisplay() { Clear(); }

void ReverbDisplay::Clear() {
  for (int i = 0; i < 3; ++i) {
    if (fValues[i]) fValues[i]->RemoveListener(this);
    fValues[i] = nullptr;
    fNames[i] = fTexts[i] = UString();
  }
  fShown = -1;
}

void ReverbDisplay::SetValues(Value* const* values, const UString* names, int count) {
  Clear();
  int n = 0;
  for (int i = 0; i < count && i < 3; ++i) {
    if (!values[i]) break;
    fValues[n] = values[i];
    fNames[n] = names[i];
    fTexts[n] = ValueText(*values[i]);
    values[i]->AddListener(this);
    ++n;
  }
  fShown = n - 1;
  Invalidate();
}

void ReverbDisplay::SetRegions(const Rect regions[3]) {
  for (int i = 0; i < 3; ++i) fRegions[i] = regions[i];
  Invalidate();
}

void ReverbDisplay::PositionChanged(Value* value, float) {
  if (!value) return;
  for (int i = 0; i <= fShown; ++i)
    if (fValues[i] == value) {
      fTexts[i] = ValueText(*value);
      Invalidate();
    }
}

void ReverbDisplay::Draw(Orvanta::DrawingContext& context) {
  if (fGradients)
    for (int i = 0; i < 3; ++i) {
      const Rect& r = fRegions[i];
      if (r.width <= 0 || r.height <= 0) continue;
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToRect(r);
      context.DrawImage(*fGradients, Point{0, -71.0f * i});
    }
  context.SetFont(1, 10, fTextColour);
  const UString colon(u": ");
  switch (fShown) {
    case 0:
      DrawIn(context, fNames[0] + colon, 3, Rect{14, 71, 97, 12});
      DrawIn(context, fTexts[0], 1, Rect{112, 71, 97, 12});
      break;
    case 1:
      DrawIn(context, fNames[0] + colon, 3, Rect{10, 71, 52, 12});
      DrawIn(context, fNames[1] + colon, 3, Rect{108, 71, 52, 12});
      DrawIn(context, fTexts[0], 1, Rect{63, 71, 44, 12});
      DrawIn(context, fTexts[1], 1, Rect{161, 71, 48, 12});
      break;
    case 2:
      DrawIn(context, fNames[0] + colon + fTexts[0], 1, Rect{0, 71, 76, 12});
      DrawIn(context, fNames[1] + colon + fTexts[1], 2, Rect{77, 71, 77, 12});
      DrawIn(context, fNames[2] + colon + fTexts[2], 3, Rect{155, 71, 77, 12});
      break;
    default: break;
  }
}

// ------------------------------------------------------------ ReverbPageUI

UString ReverbPageUI::ReadoutName(uint32_t parameter) {
  switch (parameter) {
    case kReverbTime: return Joined("REVERB", "TIME");
    case kReverbPredelay: return Joined("PRE-DELAY", nullptr);
    case kReverbCutFreq: return Joined("SHELF", "FREQ");
    case kReverbCutLevel: return Joined("SHELF", "CUT");
    case kReverbRefsSize: return Joined("REFLECTIONS", "SIZE");
    case kReverbRefsLevel: return Joined("REFLECTIONS", "LEVEL");
    case kReverbLoMult: return Joined("LOW", "TIME");
    case kReverbMidMult: return Joined("MID", "TIME");
    case kReverbHiMult: return Joined("HIGH", "TIME");
    case kReverbLoFreq: return Joined("LOW", "FREQ");
    case kReverbHiFreq: return Joined("HIGH", "FREQ");
    case kReverbWidth: return Joined("WIDTH", nullptr);
    default: return UString();
  }
}

ReverbPageUI::ReverbPageUI(Device* device, Orvanta::View* parent)
    : fDevice(device), fBackground(GetUIImage(kBackgroundReverbImage)) {
  if (parent) parent->AddSubView(*this, 0, 0);
  SetFrameSize(257, 342);
  Orvanta::View::SetVisible(true);
  SetFont(1, 10, kBlack);

  fDisplay = std::make_unique<ReverbDisplay>();
  if (parent) parent->AddSubView(*fDisplay, 0, 0);
  fDisplay->SetFrameSize(232, 83);
  fDisplay->SetVisible(true);

  fPane = std::make_unique<GraphPane>(this);
  fDisplay->AddSubView(*fPane, 0, 0);
  fPane->SetCanvasSize(Rect{0, 0, kGraphWidth, kGraphHeight});
  fPane->SetFrameSize(kGraphWidth, kGraphHeight);
  fPane->SetVisible(true);
  fPane->fBackground = std::make_unique<SolidGraphBkgd>(Color{0, 0, 0, 0});
  fPane->fX.Set(10, 22050, true);
  fPane->fY.Set(0, 100, false);
  for (float decade : {10.0f, 100.0f, 1000.0f, 10000.0f})
    for (int k = 1; k <= 9; ++k) fPane->fXTicks.push_back(k * decade);
  for (int y = 0; y <= 100; y += 10) fPane->fYTicks.push_back(float(y));
  fPane->fXTickStyle = std::make_unique<FullLineTickStyle>(Color{1, 1, 1, 0.2f}, 1.0f);
  fPane->fYTickStyle = std::make_unique<FullLineTickStyle>(Color{1, 1, 1, 0.2f}, 1.0f);
  const float minX[3] = {100, 20, 1000};
  for (int i = 0; i < 3; ++i) {
    fPoints[i] = new ReverbControlPoint(*fPane);
    fPoints[i]->fMinX = minX[i];
    fPoints[i]->fMaxX = 20000;
    fPoints[i]->fMinY = 0;
    fPoints[i]->fMaxY = 100;
    fPoints[i]->fStyle = i == 0 ? 1 : i == 1 ? 3 : 5;
    fPoints[i]->SetPosition(std::max(minX[i], fPoints[i]->fX), fPoints[i]->fY);
    fPane->AddControlPoint(fPoints[i]);
  }

  auto place = [&](Orvanta::View& view, float x, float y) {
    AddSubView(view, x, y);
    view.SetVisible(true);
  };
  fEnable = std::make_unique<DynamicsEnableButton>();
  place(*fEnable, 218, 2);
  for (int i = 0; i < 7; ++i) {
    fKnobs[i] = std::make_unique<GeneralKnobController>();
    fKnobs[i]->fClient = this;
    place(*fKnobs[i], kKnobPlaces[i].x, kKnobPlaces[i].y);
  }
  for (int i = 0; i < 5; ++i) {
    fSmallKnobs[i] = std::make_unique<SmallKnobController>(i < 3 ? 6 : 3);
    fSmallKnobs[i]->SetFrameSize(31, 31);
    fSmallKnobs[i]->fClient = this;
    place(*fSmallKnobs[i], kSmallKnobPlaces[i].x, kSmallKnobPlaces[i].y);
  }
  fReflections = std::make_unique<EarlyReflectionsMenu>();
  place(*fReflections, 85, 133);
  fOutputs = std::make_unique<TextButtonController>(0);
  fOutputs->SetText(Orvanta::GetLocalizedString("OUTPUTS"));
  fMixes = std::make_unique<TextButtonController>(0);
  fMixes->SetText(Orvanta::GetLocalizedString("MIXES"));
  place(*fOutputs, 17, 297);
  place(*fMixes, 101, 297);
  fSplitSet = std::make_unique<ButtonRadioSet>(fOutputs.get(), fMixes.get());
  LayoutGraph();
}

ReverbPageUI::~ReverbPageUI() {
  UnbindValues();
  // Reverse order of creation; the pane owns the points.
  fSplitSet.reset();
  fMixes.reset();
  fOutputs.reset();
  fReflections.reset();
  for (auto& knob : fSmallKnobs) knob.reset();
  for (auto& knob : fKnobs) knob.reset();
  fEnable.reset();
  fPane.reset();
  fDisplay.reset();
}

GeneralKnob* ReverbPageUI::KnobOf(uint32_t parameter) {
  for (int i = 0; i < 7; ++i)
    if (kKnobPlaces[i].parameter == parameter) return fKnobs[i].get();
  for (int i = 0; i < 5; ++i)
    if (kSmallKnobPlaces[i].parameter == parameter) return fSmallKnobs[i].get();
  return nullptr;
}

void ReverbPageUI::BindValues() {
  UnbindValues();
  if (!fDevice) return;
  for (uint32_t p = 1; p <= kParameters; ++p) fValues[p] = fDevice->GetReverbValue(0, p);
  if (fValues[kReverbEnable]) fEnable->SetValue(fValues[kReverbEnable]);
  if (fValues[kReverbSplitPoint]) fSplitSet->SetValue(fValues[kReverbSplitPoint]);
  for (int i = 0; i < 7; ++i)
    if (Value* v = fValues[kKnobPlaces[i].parameter]) {
      fKnobs[i]->SetValue(v);
      v->AddListener(fDisplay.get());
    }
  for (int i = 0; i < 5; ++i)
    if (Value* v = fValues[kSmallKnobPlaces[i].parameter]) fSmallKnobs[i]->SetValue(v);
  if (fValues[kReverbRefsSet]) fReflections->SetValue(fValues[kReverbRefsSet]);
  fPoints[0]->SetValues(fValues[kReverbLoMult], fValues[kReverbLoFreq]);
  fPoints[1]->SetValues(fValues[kReverbMidMult], nullptr);
  fPoints[2]->SetValues(fValues[kReverbHiMult], fValues[kReverbHiFreq]);
  for (uint32_t p = kReverbLoMult; p <= kReverbHiFreq; ++p)
    if (fValues[p]) fValues[p]->AddListener(this);
  LayoutGraph();
}

void ReverbPageUI::UnbindValues() {
  for (uint32_t p = kReverbLoMult; p <= kReverbHiFreq; ++p)
    if (fValues[p]) fValues[p]->RemoveListener(this);
  for (int i = 0; i < 7; ++i)
    if (Value* v = fValues[kKnobPlaces[i].parameter]) v->RemoveListener(fDisplay.get());
  if (fDisplay) fDisplay->Clear();
  if (fEnable) fEnable->ClearValue();
  if (fSplitSet) fSplitSet->SetValue(nullptr);
  for (auto& knob : fKnobs)
    if (knob) knob->ClearValue();
  for (auto& knob : fSmallKnobs)
    if (knob) knob->ClearValue();
  if (fReflections) fReflections->SetValue(nullptr);
  for (auto* point : fPoints)
    if (point) point->Detach();
  for (auto& v : fValues) v = nullptr;
}

void ReverbPageUI::LayoutGraph() {
  GraphPane& pane = *fPane;
  const float xl = pane.PixelX(fPoints[0]->fX), yl = pane.PixelY(fPoints[0]->fY);
  const float xh = pane.PixelX(fPoints[2]->fX), yh = pane.PixelY(fPoints[2]->fY);
  // The mid point stands at the pixel middle of the two others.
  const float middle = std::abs(xh - xl) / 2 + std::min(xl, xh);
  bool changed[2];
  float mx = pane.ValueX(middle), my = fPoints[1]->fY;
  fPoints[1]->Constrain(changed, mx, my, 0, 0);
  fPoints[1]->fX = mx;
  fPoints[1]->fY = my;
  const float ym = pane.PixelY(fPoints[1]->fY);
  const float L = 0, R = kGraphWidth, B = kGraphHeight;
  Rect regions[3];
  regions[0] = Rect{L, yl - 1, xl + 1 - L, B - (yl - 1)};
  const float midWidth = (xh - 1.25f) - (xl + 1.25f);
  regions[1] = midWidth < 0 ? Rect{0, 0, 0, 0} : Rect{xl + 1.25f, ym - 1, midWidth, B - (ym - 1)};
  regions[2] = Rect{xh - 1, yh - 1, R - (xh - 1), B - (yh - 1)};
  fDisplay->SetRegions(regions);
  pane.Changed();
}

void ReverbPageUI::ShowPointReadout(int point) {
  Value* values[3] = {};
  UString names[3];
  switch (point) {
    case 0:
      values[0] = fValues[kReverbLoFreq], names[0] = ReadoutName(kReverbLoFreq);
      values[1] = fValues[kReverbLoMult], names[1] = ReadoutName(kReverbLoMult);
      fDisplay->SetValues(values, names, 2);
      break;
    case 1:
      values[0] = fValues[kReverbLoFreq], names[0] = Joined("LOW", nullptr);
      values[1] = fValues[kReverbMidMult], names[1] = ReadoutName(kReverbMidMult);
      values[2] = fValues[kReverbHiFreq], names[2] = Joined("HIGH", nullptr);
      fDisplay->SetValues(values, names, 3);
      break;
    case 2:
      values[0] = fValues[kReverbHiFreq], names[0] = ReadoutName(kReverbHiFreq);
      values[1] = fValues[kReverbHiMult], names[1] = ReadoutName(kReverbHiMult);
      fDisplay->SetValues(values, names, 2);
      break;
    default: break;
  }
}

void ReverbPageUI::KnobHover(GeneralKnob* knob, bool) {
  for (int i = 0; i < 5; ++i)
    if (knob == fSmallKnobs[i].get()) {
      const uint32_t p = kSmallKnobPlaces[i].parameter;
      ShowPointReadout(p == kReverbLoMult || p == kReverbLoFreq ? 0 : p == kReverbMidMult ? 1 : 2);
      return;
    }
  for (int i = 0; i < 7; ++i)
    if (knob == fKnobs[i].get()) {
      const uint32_t p = kKnobPlaces[i].parameter;
      Value* value = fValues[p];
      const UString name = ReadoutName(p);
      if (value) fDisplay->SetValues(&value, &name, 1);
      return;
    }
}

void ReverbPageUI::SelectionChanged(uint32_t, GraphControlPoint* current) {
  for (int i = 0; i < 3; ++i)
    if (current == fPoints[i]) ShowPointReadout(i);
}

void ReverbPageUI::PositionChanged(Value* value, float) {
  if (!value) return;
  for (uint32_t p = kReverbLoMult; p <= kReverbHiFreq; ++p)
    if (value == fValues[p]) {
      LayoutGraph();
      return;
    }
}

void ReverbPageUI::SetFrameOrigin(float x, float y) {
  fDisplay->SetFrameOrigin(x + 29, y + 20);
  Orvanta::View::SetFrameOrigin(x + 16, y + 136);
}

void ReverbPageUI::SetVisible(bool shown) {
  fDisplay->SetVisible(shown);
  Orvanta::View::SetVisible(shown);
}

void ReverbPageUI::Draw(Orvanta::DrawingContext& context) {
  if (fBackground) context.DrawImage(*fBackground, Point{5, 11});
  context.SetFont(1, 10, kBlack);
  for (auto [key, x, y] : {std::tuple{"PRIMARY CONTROLS", 17.0f, 6.0f}, std::tuple{"EARLY REFLECTIONS", 17.0f, 106.0f},
                           std::tuple{"REVERB DESIGN", 17.0f, 192.0f}, std::tuple{"SPLIT POINT", 17.0f, 277.0f}}) {
    const UString text = Orvanta::GetLocalizedString(key);
    const float width = MeasureString(text);
    if (width <= 0) continue;
    context.FillRect(Rect{x, y, width, 10}, kLabelGround);
    context.DrawText(text, 1, Rect{x, y, width + 1, 12});
  }
  static const struct {
    const char* key;
    Rect r;
  } kLabels[] = {{"REVERB", {10, 70, 56, 10}},
                 {"TIME", {10, 80, 56, 10}},
                 {"PRE-DELAY", {70, 70, 56, 10}},
                 {"SHELF FILTER", {140, 81, 96, 9}},
                 {"FREQ", {130, 70, 56, 10}},
                 {"CUT", {190, 70, 56, 10}},
                 {"SIZE", {28, 165, 21, 9}},
                 {"EARLY REFLECTIONS", {84, 165, 87, 9}},
                 {"LEVEL", {204, 165, 30, 9}},
                 {"REVERB TIME", {27, 212, 57, 9}},
                 {"CROSSOVER", {116, 212, 52, 9}},
                 {"LOW", {18, 249, 21, 9}},
                 {"MID", {45, 249, 20, 9}},
                 {"HIGH", {70, 249, 23, 9}},
                 {"LOW", {118, 249, 22, 9}},
                 {"HIGH", {144, 249, 23, 9}},
                 {"WIDTH", {197, 252, 42, 9}}};
  for (const auto& label : kLabels) DrawIn(context, Orvanta::GetLocalizedString(label.key), 2, label.r);
}
