#include "mixer/controls/views/PanView.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg = kPi / 180.0f;
constexpr int kChannelGlareImage = 25;
constexpr int kKnobLitBalanceImage = 63;
constexpr int kLCDGlareImage = 71;
constexpr int kMeterGlareImage = 83;
const Color kValueBlue{0.54f, 0.86f, 0.96f, 1.0f};
const Color kInactiveRed{1.0f, 0.42f, 0.42f, 1.0f};
const Color kBlack{0, 0, 0, 1};
const Rect kKnobRect{5, 6, 36, 36};
const Rect kBalanceButton{3, 44, 34, 11};
const Rect kWidthButton{39, 44, 34, 11};

}  // namespace

PanView::PanView(bool symmetricWidth)
    : fSymmetricWidth(symmetricWidth ? 1 : 0),
      fRotation(GetUIImage(ui_image::kKnobRotation)),
      fLit(GetUIImage(ui_image::kKnobLit)),
      fLitBalance(GetUIImage(kKnobLitBalanceImage)),
      fGlare(GetUIImage(ui_image::kKnobGlare)),
      fRadioDot(GetUIImage(ui_image::kRadioDot)) {
  SetFrameSize(82, 55);
}

PanView::~PanView() {
  if (fPan) fPan->RemoveListener(this);
}

void PanView::SetValues(Value* pan, Value* mode, Value* enable) {
  if (fPan) fPan->RemoveListener(this);
  fPan = pan;
  fMode = mode;
  fEnable = enable;
  if (fPan) {
    fPan->AddListener(this);
    float p = 0.5f;
    int extra = 0;
    fPan->GetPosition(&p, &extra);
    fModeWord = extra;
    fPosition = IsControlPosition(p) ? p : 0.5f;
  }
  Invalidate();
}

bool PanView::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureNewBuffer;
}

int PanView::ValueChanged(Value* value, float position, int flags) {
  if (value && value == fPan) {
    fModeWord = flags;
    if (IsControlPosition(position)) fPosition = position;
    Invalidate();
  }
  return 0;
}

void PanView::PositionChanged(Value* value, float position) { ValueChanged(value, position, 0); }

void PanView::ArcAngles(float* start, float* end) const {
  const float p = fPosition;
  if (fModeWord == kModeWidth) {
    const float a = fSymmetricWidth ? std::fabs(0.5f - p) * 3 * kPi / 2 : p * 3 * kPi / 4;
    *start = 270 * kDeg - a;
    *end = 270 * kDeg + a;
  } else {
    const float theta = KnobAngle(p);
    *start = theta - 15 * kDeg;
    *end = theta + 15 * kDeg;
  }
}

void PanView::BalanceOpacities(float* left, float* right) const {
  const float p = fPosition;
  *left = p > 0.5f ? (1 - p) * 2 : 1.0f;
  *right = p < 0.5f ? p * 2 : 1.0f;
}

void PanView::Draw(Orvanta::DrawingContext& context) {
  const unsigned d = static_cast<unsigned>(fPosition * 56 + 4);
  if (fRotation) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{10, 11, 26, 26});
    context.SetAlpha(fActive ? 1.0f : 0.6f);
    context.DrawImage(*fRotation, Point{10.0f - (d % 8) * 26.0f, 11.0f - (d / 8) * 26.0f});
  }
  if (fPan) {
    context.SetFont(1, 11, fActive ? kValueBlue : kInactiveRed);
    context.DrawText(ValueText(*fPan), 2, Rect{50, 24, 24, 12});
  }
  if (fGlare) context.DrawImage(*fGlare, Point{48, 22});
  context.SetFont(1, 9, kBlack);
  context.DrawText(Orvanta::GetLocalizedString("BALANCE"), 1, Rect{16, 43, 20, 10});
  context.DrawText(Orvanta::GetLocalizedString("WIDTH"), 1, Rect{51, 43, 30, 10});
  const char* title = "PAN";
  if (fModeWord == kModeBalance) {
    if (fRadioDot) context.DrawImage(*fRadioDot, Point{7, 46});
    title = "BALANCE";
    DrawBalanceLights(context);
  } else {
    if (fModeWord == kModeWidth) {
      if (fRadioDot) context.DrawImage(*fRadioDot, Point{43, 46});
      title = "WIDTH";
    }
    float start = 0, end = 0;
    ArcAngles(&start, &end);
    DrawLitArc(context, start, end);
  }
  context.SetFont(1, 11, kBlack);
  context.DrawText(Orvanta::GetLocalizedString(title), 3, Rect{40, 6, 36, 11});
}

void PanView::DrawBalanceLights(Orvanta::DrawingContext& context) {
  if (!fLitBalance) return;
  float left = 1, right = 1;
  BalanceOpacities(&left, &right);
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(kKnobRect);
  const float base = context.GetAlpha();
  context.SetAlpha(base * left);
  context.DrawImage(*fLitBalance, Point{5, 6});
  context.SetAlpha(base * right);
  context.DrawImage(*fLitBalance, Point{5 - 36, 6});
  context.SetAlpha(base);
}

void PanView::DrawLitArc(Orvanta::DrawingContext& context, float start, float end) {
  if (!(end > start) || !fLit) return;
  const Point centre{23, 24};
  Orvanta::Path pie;
  pie.MoveTo(Point{centre.x + 18 * std::cos(start), centre.y + 18 * std::sin(start)});
  pie.ArcTo(centre, 18, start, end);
  pie.LineTo(centre);
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(kKnobRect);
  context.ClipToPath(pie);
  context.DrawImage(*fLit, Point{5, 6});
}

void PanView::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (kKnobRect.Contains(local)) {
    if (doubleClick) {
      if (fPan) {
        fPosition = fPan->DefaultPosition();
        WriteValue(modifiers);
      }
      Invalidate();
      fDragging = 0;
    } else {
      fDragging = 1;
    }
  }
  if (fEnable && CurrentPosition(*fEnable) != 0.0f && fMode) {
    const int gang = ModifiersToGangFlags(modifiers);
    if (kBalanceButton.Contains(local)) {
      fModeWord = kModeBalance;
      fMode->SetFromControl(0.0f, gang, AsSender(this));
      fMode->CommitEdit();
      Invalidate();
    } else if (kWidthButton.Contains(local)) {
      fModeWord = kModeWidth;
      fMode->SetFromControl(1.0f, gang, AsSender(this));
      fMode->CommitEdit();
      Invalidate();
    }
  }
  if (fDragging) SetMouseHidden(false);
}

void PanView::MouseDragged(const Point& delta, int modifiers) {
  if (!fDragging) return;
  fPosition = std::clamp(fPosition + (delta.x - delta.y) * 0.01f, 0.0f, 1.0f);
  WriteValue(modifiers);
  Invalidate();
}

void PanView::MouseUp(int) {
  if (!fDragging) return;
  fDragging = 0;
  SetMouseHidden(true);
}

void PanView::WriteValue(int modifiers) {
  if (!fPan) return;
  fPan->SetFromControl(fPosition, ModifiersToGangFlags(modifiers), AsSender(this));
  fPan->CommitEdit();
}

// ------------------------------------------------------------ overlays

GlareOverlay::GlareOverlay(int imageNumber, float width, float height) : fImage(GetUIImage(imageNumber)) {
  SetFrameSize(width, height);
}

bool GlareOverlay::SupportsFeature(int feature) { return feature == Orvanta::kFeatureNewBuffer; }

void GlareOverlay::Draw(Orvanta::DrawingContext& context) {
  if (fImage) context.DrawImage(*fImage, Point{0, 0});
}

ChannelGlareOverlay::ChannelGlareOverlay() : GlareOverlay(kChannelGlareImage, 74, 35) {}
MeterGlareOverlay::MeterGlareOverlay() : GlareOverlay(kMeterGlareImage, 239, 53) {}
LCDGlareOverlay::LCDGlareOverlay() : GlareOverlay(kLCDGlareImage, 250, 97) {}

void LCDGlareOverlay::Draw(Orvanta::DrawingContext& context) {
  struct Line {
    const char* key;
    bool orange;
  };
  static const Line kLines[5][5] = {
      {{"NotEnoughDSPResources", true}, {"ToEnableThisEffect", true}, {"PleaseDisableOtherChannel", false},
       {"EffectsOrDisableOptical", false}, {"BanksToFreeUpResources", false}},
      {{"NotEnoughDSPResources", true}, {"ToEnableThisEffect", true}, {"PleaseDisableOtherChannel", false},
       {"EffectsToFreeUpResources", false}, {nullptr, false}},
      {{"EffectsNotAvailable", true}, {"At2xSampleRates", true}, {nullptr, false}, {nullptr, false}, {nullptr, false}},
      {{"EffectsNotAvailable", true}, {"At4xSampleRates", true}, {nullptr, false}, {nullptr, false}, {nullptr, false}},
      {{"ReverbOnlyAvailable", true}, {"At1xSampleRates", true}, {nullptr, false}, {nullptr, false}, {nullptr, false}},
  };
  static const float kY[5] = {17, 31, 46, 60, 74};
  if (fMessageMode >= 1 && fMessageMode <= 5) {
    context.FillRect(Rect{8, 10, 232, 83}, kBlack);
    for (int i = 0; i < 5; ++i) {
      const Line& line = kLines[fMessageMode - 1][i];
      if (!line.key) continue;
      context.SetFont(1, 11, line.orange ? Color{1.0f, 0.66f, 0.0f, 1.0f} : Color{1.0f, 1.0f, 1.0f, 0.85f});
      context.DrawText(Orvanta::GetLocalizedString(line.key), 2, Rect{49, kY[i], 151, 11});
    }
  }
  GlareOverlay::Draw(context);
}
