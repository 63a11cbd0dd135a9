#include "mixer/analysis/tuner/TuningAssist.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/Geometry.h"
#include "framework/ui/Path.h"
#include "platform/ui/qt/gdiplus_flat.h"

namespace TuningAssist {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kHeight = 150;
const Orvanta::Color kBase{0.1254902f, 0.1254902f, 0.1254902f, 1};
constexpr double kGolden = 0.6180339887498949;
constexpr double kGoldenRest = 0.3819660112501052;

struct P {
  double x, y;
};

// The outline at distance r around a convex polygon given anticlockwise in
// a y-up space: its edges moved out by r, joined by arcs of radius r about
// the corners (r = 0 gives the polygon itself).
std::unique_ptr<Orvanta::Path> Grown(const std::vector<P>& corners, double r) {
  auto path = std::make_unique<Orvanta::Path>();
  const size_t n = corners.size();
  auto normal = [&](size_t i) {  // outward normal of edge i -> i+1
    P a = corners[i], b = corners[(i + 1) % n];
    double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return P{dy / len, -dx / len};
  };
  bool started = false;
  Orvanta::Point first{};
  for (size_t i = 0; i < n; ++i) {
    P c = corners[i];
    P in = normal((i + n - 1) % n), out = normal(i);
    if (r > 0) {
      double a0 = std::atan2(in.y, in.x), a1 = std::atan2(out.y, out.x);
      while (a1 < a0) a1 += 2 * kPi;
      Orvanta::Point start{static_cast<float>(c.x + r * in.x), static_cast<float>(c.y + r * in.y)};
      if (!started) {
        path->MoveTo(start);
        first = start;
        started = true;
      } else {
        path->LineTo(start);
      }
      path->ArcTo(Orvanta::Point{static_cast<float>(c.x), static_cast<float>(c.y)}, static_cast<float>(r),
                  static_cast<float>(a0), static_cast<float>(a1));
    } else {
      Orvanta::Point p{static_cast<float>(c.x), static_cast<float>(c.y)};
      if (!started) {
        path->MoveTo(p);
        first = p;
        started = true;
      } else {
        path->LineTo(p);
      }
    }
  }
  path->LineTo(first);
  return path;
}

// The rounded triangle through three circle centres: the arrow pointing +x.
const std::vector<P> kArrowCentres{{3, -13.204371}, {30.14232, 0}, {3, 13.204371}};
const std::vector<P> kTick{{263.0684, -1.5}, {284.0684, -1.5}, {284.0684, 1.5}, {263.0684, 1.5}};
const std::vector<P> kMarker{{-6, -23}, {0, -29}, {6, -23}, {6, 0}, {-6, 0}};

Orvanta::Color Rgba(float r, float g, float b, double a) { return Orvanta::Color{r, g, b, static_cast<float>(a)}; }

}  // namespace

Pane::Pane() {
  SetFrame(Orvanta::Rect{0, 0, 490, kHeight});
  fTickShape = Grown(kTick, 0);
  fMarkerShape = Grown(kMarker, 0);
  fArrowShape = Grown(kArrowCentres, 3);
  for (int j = 0; j < kGlowCount; ++j) {
    fTickGlow[j] = Grown(kTick, j + 1);
    fMarkerGlow[j] = Grown(kMarker, j + 1);
    fArrowGlow[j] = Grown(kArrowCentres, j + 4);
  }
  for (int k = 0; k < kTickCount; ++k) {
    fTicks[k].angle = (140.0 - k) * kPi / 180.0;
    fTicks[k].shown = 1;
  }
  fGlowAlpha[0] = static_cast<float>(0.707 * kGolden * kGoldenRest);
  for (int j = 1; j < kGlowCount; ++j) fGlowAlpha[j] = static_cast<float>(kGoldenRest * std::pow(kGolden, j));
  Reset();
  fValueState = 0;
}

Pane::~Pane() = default;

void Pane::Reset() {
  for (Tick& t : fTicks) t.intensity = 0;
  fCentreTick = fTrailStart = -1;
  fRed = fGreen = fBlue = fAlpha = 0;
  fDirection = kInTune;
  fLastCents = fLastSpread = 0;
  Invalidate();
}

void Pane::SetValue(double c, double s) {
  fValueState = 1;
  if (!std::isfinite(c) || !std::isfinite(s)) {
    Invalidate();
    return;
  }
  if (c != fLastCents || s != fLastSpread) {
    fLastCents = c;
    fLastSpread = s;
    const double g = c + 50;
    fCentreTick = static_cast<int32_t>(std::lround(std::clamp(g, -1000.0, 1000.0)));
    fTrailStart = std::clamp(fCentreTick - 20, 0, kTickCount - kTrailLength);
    const float t = 2.0f * static_cast<float>(3.0 * (std::fabs(c) - 4.0) / 46.0);
    fRed = std::clamp(t, 0.0f, 1.0f);
    fGreen = std::clamp(2.0f - t, 0.0f, 1.0f);
    fBlue = 0;
    fAlpha = 1;
    fDirection = std::fabs(c) < 3 ? kInTune : (c > 0 ? kSharp : kFlat);
    for (Tick& t : fTicks) t.intensity = 0;
    const double w = std::fabs(s);
    for (int k = fTrailStart; k < fTrailStart + kTrailLength; ++k) {
      double d;
      if (w > 0) {
        d = w * (std::atan((g - k + 0.5) / w) - std::atan((g - k - 0.5) / w));
      } else {
        // No spread: all the light in the tick that holds the pitch.
        d = (g >= k - 0.5 && g < k + 0.5) ? kPi : 0;
      }
      fTicks[k].intensity = std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.0;
    }
  }
  Invalidate();
}

void Pane::Move(Orvanta::DrawingContext& context, double dx, double dy) {
  if (Orvanta::GdiPlusGraphics* g = context.GetTarget())
    g->Record(GdipTranslateWorldTransform(g->handle, static_cast<float>(dx), static_cast<float>(dy),
                                          Gdiplus::MatrixOrderPrepend));
}

void Pane::Turn(Orvanta::DrawingContext& context, double degrees) {
  if (Orvanta::GdiPlusGraphics* g = context.GetTarget())
    g->Record(GdipRotateWorldTransform(g->handle, static_cast<float>(degrees), Gdiplus::MatrixOrderPrepend));
}

void Pane::Draw(Orvanta::DrawingContext& context) {
  ++fDrawCount;
  if (!context.GetTarget()) return;
  Orvanta::DrawingContext::WithInvertedContext flipped(context, 0, kHeight);
  Move(context, 245, 143);
  context.FillPath(*fMarkerShape, kBase);
  context.SaveState();
  Move(context, -83, -81);
  DrawArrow(context, fValueState == 1 && (fDirection == kFlat || fDirection == kInTune));
  Move(context, 173, 0);
  Turn(context, 180);
  DrawArrow(context, fValueState == 1 && (fDirection == kInTune || fDirection == kSharp));
  context.RestoreState();
  context.SaveState();
  Move(context, 0, -286);  // the dial centre (245, -143)
  DrawTicks(context);
  if (fValueState == 1) DrawTrail(context);
  context.RestoreState();
  if (fValueState == 1) DrawMarker(context, true);
}

void Pane::DrawTicks(Orvanta::DrawingContext& context) {
  for (const Tick& t : fTicks) {
    if (!t.shown) continue;
    context.SaveState();
    Turn(context, t.angle * 57.295776);
    context.FillPath(*fTickShape, kBase);
    context.RestoreState();
  }
}

void Pane::DrawTrail(Orvanta::DrawingContext& context) {
  if (fTrailStart < 0) return;
  for (int k = fTrailStart; k < fTrailStart + kTrailLength && k < kTickCount; ++k) {
    const double d = fTicks[k].intensity;
    if (d < kMinAlpha) continue;
    context.SaveState();
    Turn(context, fTicks[k].angle * 57.295776);
    context.FillPath(*fTickShape, Rgba(fRed, fGreen, fBlue, d));
    for (int j = 0; j < kGlowCount; ++j)
      if (d * fGlowAlpha[j] >= kMinAlpha) context.StrokePath(*fTickGlow[j], Rgba(fRed, fGreen, fBlue, d * fGlowAlpha[j]), 1);
    context.RestoreState();
  }
}

void Pane::DrawArrow(Orvanta::DrawingContext& context, bool lit) {
  if (!lit) {
    context.FillPath(*fArrowShape, kBase);
    return;
  }
  context.FillPath(*fArrowShape, Rgba(fRed, fGreen, fBlue, 1));
  for (int j = 0; j < kGlowCount; ++j)
    if (fGlowAlpha[j] >= kMinAlpha) context.StrokePath(*fArrowGlow[j], Rgba(fRed, fGreen, fBlue, fGlowAlpha[j]), 1);
}

void Pane::DrawMarker(Orvanta::DrawingContext& context, bool lit) {
  if (!lit || fValueState != 1) {
    context.FillPath(*fMarkerShape, kBase);
    return;
  }
  const double f = fDirection == kInTune
                       ? 1.0
                       : std::min(1.0, fTicks[49].intensity + fTicks[50].intensity + fTicks[51].intensity);
  if (f < kMinAlpha) return;
  context.FillPath(*fMarkerShape, Rgba(fRed, fGreen, fBlue, f));
  for (int j = 0; j < kGlowCount; ++j)
    if (f * fGlowAlpha[j] >= kMinAlpha) context.StrokePath(*fMarkerGlow[j], Rgba(fRed, fGreen, fBlue, f * fGlowAlpha[j]), 1);
}

}  // namespace TuningAssist
