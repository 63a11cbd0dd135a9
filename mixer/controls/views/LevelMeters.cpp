#include "mixer/controls/views/LevelMeters.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Path;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

// Picture numbers of the meters.
constexpr int kDynamicsLevelImage = 42;
constexpr int kDynamicsSmallLevelImage = 44;
constexpr int kLevelImage = 73;
constexpr int kLevelerLevelImage = 74;
constexpr int kMeterBigImage = 81;
constexpr int kMeterBusImage = 82;
constexpr int kMeterSmallImage = 84;
constexpr int kOutputLevelStereoImage = 91;
constexpr int kTrimClipImage = 134;

const Color kBlack{0, 0, 0, 1};

const std::vector<MeterChannelSpan> kBusMono{{0, 11}};
const std::vector<MeterChannelSpan> kBusStereo{{0, 5}, {6, 11}};
const std::vector<MeterChannelSpan> kBigMono{{0, 13}};
const std::vector<MeterChannelSpan> kBigStereo{{0, 6}, {7, 13}};
const std::vector<MeterChannelSpan> kDynThree{{0, 16}, {18, 34}, {42, 49}};
const std::vector<MeterChannelSpan> kDynFive{{0, 7}, {9, 16}, {18, 25}, {27, 34}, {42, 49}};
const std::vector<MeterChannelSpan> kDynSmallTwo{{0, 11}, {13, 18}};
const std::vector<MeterChannelSpan> kDynSmallThree{{0, 5}, {5, 11}, {13, 18}};

bool gBusDotBrightness = false;

bool TableMatches(uint32_t count, const std::vector<MeterChannelSpan>* table) {
  return table && count == table->size();
}

// A bar of a vertical meter growing from the bottom, and its peak mark.
void AddUpBar(Path& path, bool& points, const MeterChannelSpan& span, float f, float h) {
  if (f <= 0) return;
  float top = (1 - f) * h;
  if (h - top <= 0) return;
  path.MoveTo(Point{float(span.start), top});
  path.LineTo(Point{float(span.end), top});
  path.LineTo(Point{float(span.end), h});
  path.LineTo(Point{float(span.start), h});
  path.LineTo(Point{float(span.start), top});
  points = true;
}

void AddBand(Path& path, bool& points, float x, float y, float w, float h) {
  if (w <= 0 || h <= 0) return;
  path.MoveTo(Point{x, y});
  path.LineTo(Point{x + w, y});
  path.LineTo(Point{x + w, y + h});
  path.LineTo(Point{x, y + h});
  path.LineTo(Point{x, y});
  points = true;
}

void Layer(Orvanta::DrawingContext& context, const Path& path, bool points, Orvanta::PngImage* image, float x,
           float y) {
  if (!points || !image) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToPath(path);
  context.DrawImage(*image, Point{x, y});
}

void DrawAt(Orvanta::DrawingContext& context, Orvanta::PngImage* image, float x, float y) {
  if (image) context.DrawImage(*image, Point{x, y});
}

bool PeakShown(float fraction) { return LevelMeterView::SharedHoldTime() != 0.0 && fraction > 0.015f; }

}  // namespace

// ------------------------------------------------------------ BusInputLevel

BusInputLevel::BusInputLevel() : fImage(GetUIImage(kLevelImage)) { SetFrameSize(11, 183); }

void BusInputLevel::BindStereo(Value* left, Value* right) {
  fTable = &kBusStereo;
  LevelMeterView::BindStereo(left, right);
}

void BusInputLevel::BindMono(Value* value) {
  fTable = &kBusMono;
  LevelMeterView::BindMono(value);
}

void BusInputLevel::ShowOverRange(bool on) {
  if (on == fTall) return;
  fTall = on;
  Point origin = GetFrameOrigin();
  if (on) {
    SetFrameSize(11, 183);
    SetFrameOrigin(origin.x, origin.y - 12);
  } else {
    SetFrameSize(11, 171);
    SetFrameOrigin(origin.x, origin.y + 12);
  }
  Invalidate();
}

void BusInputLevel::Draw(Orvanta::DrawingContext& context) {
  const float dy = fTall ? 0.0f : -12.0f;
  const float h = fTall ? 183.0f : 171.0f;
  DrawAt(context, fImage, -22, dy);
  if (!TableMatches(fCount, fTable)) return;
  auto fraction = [&](float p) { return fTall ? MeterFractionOverRange(p, 183, 12) : MeterFractionPlain(p, h); };
  Path lit, secondary;
  bool litPoints = false, secondaryPoints = false;
  for (uint32_t i = 0; i < fCount; ++i) {
    const MeterChannelSpan& span = (*fTable)[i];
    AddUpBar(lit, litPoints, span, fraction(fLevel[i]), h);
    float pf = fraction(fPeak[i]);
    if (PeakShown(pf)) AddBand(lit, litPoints, span.start, MeterPixel((1 - pf) * h), span.end - span.start, 2);
    AddUpBar(secondary, secondaryPoints, span, fraction(fSecondary[i]), h);
  }
  Layer(context, lit, litPoints, fImage, -11, dy);
  Layer(context, secondary, secondaryPoints, fImage, 0, dy);
}

// ------------------------------------------------------------ BusInputLevelLegacy

BusInputLevelLegacy::BusInputLevelLegacy() : fImage(GetUIImage(kLevelImage)) { SetFrameSize(11, 171); }

void BusInputLevelLegacy::BindStereo(Value* left, Value* right) {
  fTable = &kBusStereo;
  LevelMeterView::BindStereo(left, right);
}

void BusInputLevelLegacy::BindMono(Value* value) {
  fTable = &kBusMono;
  LevelMeterView::BindMono(value);
}

void BusInputLevelLegacy::Draw(Orvanta::DrawingContext& context) {
  const float h = 171.0f;
  DrawAt(context, fImage, -22, -12);
  if (!TableMatches(fCount, fTable)) return;
  Path lit;
  bool points = false;
  for (uint32_t i = 0; i < fCount; ++i) {
    const MeterChannelSpan& span = (*fTable)[i];
    AddUpBar(lit, points, span, std::min(fLevel[i], 1.0f), h);
    float pf = std::min(fPeak[i], 1.0f);
    if (PeakShown(pf)) AddBand(lit, points, span.start, MeterPixel((1 - pf) * h), span.end - span.start, 2);
  }
  Layer(context, lit, points, fImage, 0, -12);
}

// ------------------------------------------------------------ OutputLevelStereo

OutputLevelStereo::OutputLevelStereo() : fImage(GetUIImage(kOutputLevelStereoImage)) { SetFrameSize(11, 80); }

void OutputLevelStereo::BindStereo(Value* left, Value* right) {
  fTable = &kBusStereo;
  LevelMeterView::BindStereo(left, right);
}

void OutputLevelStereo::Draw(Orvanta::DrawingContext& context) {
  const float h = 80.0f;
  context.FillRect(GetBounds(), kBlack);
  if (fCount == 2 && fTable == &kBusStereo) {
    Path lit, secondary;
    bool litPoints = false, secondaryPoints = false;
    for (uint32_t i = 0; i < 2; ++i) {
      const MeterChannelSpan& span = kBusStereo[i];
      AddUpBar(lit, litPoints, span, MeterFractionPlain(fLevel[i], h), h);
      float pf = MeterFractionPlain(fPeak[i], h);
      if (PeakShown(pf)) AddBand(lit, litPoints, span.start, MeterPixel((1 - pf) * h), span.end - span.start, 2);
      AddUpBar(secondary, secondaryPoints, span, MeterFractionPlain(fSecondary[i], h), h);
    }
    if (litPoints) context.FillPath(lit, Color{0.357f, 0.404f, 0.82f, 1});
    if (secondaryPoints) context.FillPath(secondary, Color{0.459f, 0.514f, 0.925f, 1});
  }
  DrawAt(context, fImage, -15, 0);
}

// ------------------------------------------------------------ MeterBridgeLevel

MeterBridgeLevel::MeterBridgeLevel() : fImage(GetUIImage(kMeterSmallImage)) { SetFrameSize(5, 67); }

void MeterBridgeLevel::Draw(Orvanta::DrawingContext& context) {
  const bool second = fMeterStyle == 1;
  const float litX = second ? -20.0f : 0.0f;
  const float secondaryX = second ? -60.0f : -40.0f;
  const float unlitX = second ? -100.0f : -80.0f;
  DrawAt(context, fImage, unlitX, 0);
  if (fCount != 1) return;
  const float h = static_cast<float>(fHeight);
  const float w = static_cast<float>(fWidth);
  auto fraction = [&](float p) {
    if (fMeterStyle == 0) return MeterFractionSmallOverRange(p);
    if (fMeterStyle == 1) return MeterFractionSmall(p);
    return 0.0f;
  };
  Path lit, secondary;
  bool litPoints = false, secondaryPoints = false;
  float f = fraction(fLevel[0]);
  if (f > 0) {
    float top = MeterPixel((1 - f) * h);
    AddBand(lit, litPoints, 0, top, w, h - top);
  }
  float pf = fraction(fPeak[0]);
  if (PeakShown(pf)) AddBand(lit, litPoints, 0, MeterPixel(h * (1 - pf)), w, 2);
  float sf = fraction(fSecondary[0]);
  if (sf > 0) {
    float top = MeterPixel((1 - sf) * h);
    AddBand(secondary, secondaryPoints, 0, top, w, h - top);
  }
  if (fClip[0] == 1.0f) AddBand(secondary, secondaryPoints, 0, 0, w, 2);
  Layer(context, lit, litPoints, fImage, litX, 0);
  Layer(context, secondary, secondaryPoints, fImage, secondaryX, 0);
}

// ------------------------------------------------------------ MeterBridgeBigLevel

MeterBridgeBigLevel::MeterBridgeBigLevel() : fImage(GetUIImage(kMeterBigImage)) { SetFrameSize(203, 13); }

void MeterBridgeBigLevel::BindStereo(Value* left, Value* right) {
  fTable = &kBigStereo;
  LevelMeterView::BindStereo(left, right);
}

void MeterBridgeBigLevel::BindMono(Value* value) {
  fTable = &kBigMono;
  LevelMeterView::BindMono(value);
}

void MeterBridgeBigLevel::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kBlack);
  const bool overRange = fMode == 0;
  DrawAt(context, fImage, 0, overRange ? -65.0f : -26.0f);
  if ((fMode != 0 && fMode != 1) || !TableMatches(fCount, fTable)) return;
  auto fraction = [&](float p) { return overRange ? MeterFractionOverRange(p, 203, 11) : MeterFractionPlain(p, 203); };
  Path lit, secondary;
  bool litPoints = false, secondaryPoints = false;
  for (uint32_t i = 0; i < fCount; ++i) {
    const MeterChannelSpan& span = (*fTable)[i];
    const float y = span.start;
    const float rows = span.end - span.start;
    AddBand(lit, litPoints, 0, y, MeterPixel(203 * fraction(fLevel[i])), rows);
    float pf = fraction(fPeak[i]);
    if (PeakShown(pf)) {
      float end = MeterPixel(203 * pf);
      AddBand(lit, litPoints, end - 2, y, 2, rows);
    }
    AddBand(secondary, secondaryPoints, 0, y, MeterPixel(203 * fraction(fSecondary[i])), rows);
    if (fClip[i] == 1.0f) AddBand(secondary, secondaryPoints, 201, y, 2, rows);
  }
  Layer(context, lit, litPoints, fImage, 0, overRange ? -39.0f : 0.0f);
  Layer(context, secondary, secondaryPoints, fImage, 0, overRange ? -52.0f : -13.0f);
}

// ------------------------------------------------------------ bus dots

namespace {
const Point kDots8[8] = {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 16}, {16, 16}, {32, 16}, {48, 16}};
const Point kDots5[5] = {{16, 0}, {32, 0}, {48, 0}, {24, 16}, {40, 16}};

Rect DotRect(const Point& p) { return Rect{p.x, p.y, 14, 14}; }

// A dot drawn on its own, with the picture cell of the 8-dot grid under it.
void DrawDotAlone(Orvanta::DrawingContext& context, Orvanta::PngImage* image, const Point& at, uint32_t cell,
                  float strength) {
  if (!image) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(DotRect(at));
  const Point& source = kDots8[cell % 8];
  if (MeterBridgeBusDots::BrightnessMode()) {
    if (strength <= 0) return;
    context.SetAlpha(context.GetAlpha() * strength);
    context.DrawImage(*image, Point{at.x - source.x, at.y - source.y});
  } else {
    const float row = strength >= 0.01f ? 0.0f : -30.0f;
    context.DrawImage(*image, Point{at.x - source.x, at.y - source.y + row});
  }
}
}  // namespace

MeterBridgeBusDots::MeterBridgeBusDots() : fImage(GetUIImage(kMeterBusImage)) { SetFrameSize(62, 30); }

bool MeterBridgeBusDots::BrightnessMode() { return gBusDotBrightness; }
void MeterBridgeBusDots::SetBrightnessMode(bool on) { gBusDotBrightness = on; }

void MeterBridgeBusDots::BindMonoBuses(Value* const values[8]) {
  fCount = 8;
  for (uint32_t i = 0; i < 8; ++i) BindSlot(&fLevelValues[i], &fLevel[i], values[i]);
}

void MeterBridgeBusDots::BindStereoBuses(Value* const values[16]) {
  fCount = 16;
  for (uint32_t i = 0; i < 16; ++i) BindSlot(&fLevelValues[i], &fLevel[i], values[i]);
}

bool MeterBridgeBusDots::SupportsFeature(int feature) { return feature == Orvanta::kFeatureMouseDown; }

void MeterBridgeBusDots::MouseDown(const Point&, int, bool) {
  gBusDotBrightness = !gBusDotBrightness;
  Invalidate();
}

float MeterBridgeBusDots::DotStrength(uint32_t dot) const {
  float v;
  if (fCount == 8 && dot < 8) v = fLevel[dot];
  else if (fCount == 16 && dot < 8) v = (fLevel[2 * dot] + fLevel[2 * dot + 1]) * 0.5f;
  else return 0.0f;
  if (v < 0) v = 0;
  if (v > 1) return 1.0f;
  return v > 0.01f ? v : 0.0f;
}

void MeterBridgeBusDots::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kBlack);
  DrawAt(context, fImage, 0, -30);
  if (!fImage) return;
  if (!gBusDotBrightness) {
    Path lit;
    bool points = false;
    for (uint32_t i = 0; i < 8; ++i)
      if (DotStrength(i) > 0) AddBand(lit, points, kDots8[i].x, kDots8[i].y, 14, 14);
    Layer(context, lit, points, fImage, 0, 0);
    return;
  }
  for (uint32_t i = 0; i < 8; ++i) {
    float s = DotStrength(i);
    if (s <= 0) continue;
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(DotRect(kDots8[i]));
    context.SetAlpha(context.GetAlpha() * s);
    context.DrawImage(*fImage, Point{0, 0});
  }
}

void MeterBridgeBusDots4::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kBlack);
  for (uint32_t i = 0; i < 4; ++i) DrawDotAlone(context, fImage, kDots8[i], i, DotStrength(i));
}

void MeterBridgeBusDots5::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kBlack);
  for (uint32_t i = 0; i < 5; ++i) DrawDotAlone(context, fImage, kDots5[i], i, DotStrength(i));
}

// ------------------------------------------------------------ DynamicsLevels

DynamicsLevels::DynamicsLevels() : fImage(GetUIImage(kDynamicsLevelImage)) { SetFrameSize(115, 49); }

void DynamicsLevels::BindThree(Value* input, Value* output, Value* reduction) {
  fCount = 3;
  fTable = &kDynThree;
  BindSlot(&fLevelValues[0], &fLevel[0], input);
  BindSlot(&fLevelValues[1], &fLevel[1], output);
  BindSlot(&fLevelValues[2], &fLevel[2], reduction);
}

void DynamicsLevels::BindFive(Value* inL, Value* inR, Value* outL, Value* outR, Value* reduction) {
  fCount = 5;
  fTable = &kDynFive;
  Value* values[5] = {inL, inR, outL, outR, reduction};
  for (uint32_t i = 0; i < 5; ++i) BindSlot(&fLevelValues[i], &fLevel[i], values[i]);
}

void DynamicsLevels::BindSecondaryFour(Value* const values[4]) {
  for (uint32_t i = 0; i < 4; ++i) BindSlot(&fSecondaryValues[i], &fSecondary[i], values[i]);
}

void DynamicsLevels::Draw(Orvanta::DrawingContext& context) {
  DrawAt(context, fImage, 0, -98);
  if (!((fCount == 3 && fTable == &kDynThree) || (fCount == 5 && fTable == &kDynFive))) return;
  Path lit, secondary;
  bool litPoints = false, secondaryPoints = false;
  for (uint32_t i = 0; i + 1 < fCount; ++i) {
    const MeterChannelSpan& span = (*fTable)[i];
    const float rows = span.end - span.start;
    AddBand(lit, litPoints, 0, span.start, MeterPixel(115 * MeterFractionOverRange(fLevel[i], 115, 9)), rows);
    float pf = MeterFractionOverRange(fPeak[i], 115, 9);
    if (PeakShown(pf)) AddBand(lit, litPoints, MeterPixel(115 * pf) - 2, span.start, 2, rows);
    AddBand(secondary, secondaryPoints, 0, span.start,
            MeterPixel(115 * MeterFractionOverRange(fSecondary[i], 115, 9)), rows);
  }
  const uint32_t last = fCount - 1;
  const MeterChannelSpan& span = (*fTable)[last];
  const float rows = span.end - span.start;
  const float v = std::clamp(fLevel[last], 0.0f, 1.0f);
  const float x = MeterPixel((1 - v) * 115);
  AddBand(lit, litPoints, x, span.start, 115 - x, rows);
  if (PeakShown(fPeak[last])) AddBand(lit, litPoints, MeterPixel((1 - std::min(fPeak[last], 1.0f)) * 115), span.start, 2, rows);
  Layer(context, lit, litPoints, fImage, 0, 0);
  Layer(context, secondary, secondaryPoints, fImage, 0, -49);
}

// ------------------------------------------------------------ DynamicsLevelsSmall

DynamicsLevelsSmall::DynamicsLevelsSmall() : fImage(GetUIImage(kDynamicsSmallLevelImage)) { SetFrameSize(18, 47); }

void DynamicsLevelsSmall::BindStereo(Value* left, Value* right) {
  fTable = &kDynSmallTwo;
  LevelMeterView::BindStereo(left, right);
}

void DynamicsLevelsSmall::BindThree(Value* a, Value* b, Value* c) {
  fCount = 3;
  fTable = &kDynSmallThree;
  BindSlot(&fLevelValues[0], &fLevel[0], a);
  BindSlot(&fLevelValues[1], &fLevel[1], b);
  BindSlot(&fLevelValues[2], &fLevel[2], c);
}

void DynamicsLevelsSmall::Draw(Orvanta::DrawingContext& context) {
  const float h = 47.0f;
  DrawAt(context, fImage, -36, 0);
  if (!((fCount == 2 && fTable == &kDynSmallTwo) || (fCount == 3 && fTable == &kDynSmallThree))) return;
  Path lit, secondary;
  bool litPoints = false, secondaryPoints = false;
  for (uint32_t i = 0; i + 1 < fCount; ++i) {
    const MeterChannelSpan& span = (*fTable)[i];
    AddUpBar(lit, litPoints, span, MeterFractionOverRange(fLevel[i], 47, 6), h);
    float pf = MeterFractionOverRange(fPeak[i], 47, 6);
    if (PeakShown(pf)) AddBand(lit, litPoints, span.start, MeterPixel((1 - pf) * h), span.end - span.start, 2);
    AddUpBar(secondary, secondaryPoints, span, MeterFractionOverRange(fSecondary[i], 47, 6), h);
  }
  const MeterChannelSpan& span = (*fTable)[fCount - 1];
  const float v = std::clamp(fLevel[fCount - 1], 0.0f, 1.0f);
  AddBand(lit, litPoints, span.start, 0, span.end - span.start, MeterPixel(47 * v));
  const float peak = std::min(fPeak[fCount - 1], 1.0f);
  if (PeakShown(peak)) AddBand(lit, litPoints, span.start, MeterPixel(47 * peak), span.end - span.start, 2);
  Layer(context, lit, litPoints, fImage, 0, 0);
  Layer(context, secondary, secondaryPoints, fImage, -18, 0);
}

// ------------------------------------------------------------ LevelerLevel

LevelerLevel::LevelerLevel() : fImage(GetUIImage(kLevelerLevelImage)) { SetFrameSize(129, 6); }

void LevelerLevel::Draw(Orvanta::DrawingContext& context) {
  context.FillRect(GetBounds(), kBlack);
  if (fCount < 1) return;
  Path lit;
  bool points = false;
  const float v = std::clamp(fLevel[0], 0.0f, 1.0f);
  const float x = (1 - v) * 129;
  AddBand(lit, points, x, 0, 129 - x, 6);
  const float peak = std::min(fPeak[0], 1.0f);
  if (PeakShown(peak)) AddBand(lit, points, MeterPixel((1 - peak) * 129), 0, 2, 6);
  Layer(context, lit, points, fImage, 0, 0);
}

// ------------------------------------------------------------ PCIClipIndicator

PCIClipIndicator::PCIClipIndicator() : fImage(GetUIImage(kTrimClipImage)) { SetFrameSize(6, 6); }

int PCIClipIndicator::Frame() const {
  float v;
  if (fCount == 1) v = fLevel[0];
  else if (fCount == 2) v = std::max(fLevel[0], fLevel[1]);
  else return 0;
  if (v == 0.0f) return 0;
  return v == 1.0f ? 2 : 1;
}

void PCIClipIndicator::Draw(Orvanta::DrawingContext& context) { DrawAt(context, fImage, -6.0f * Frame(), 0); }
