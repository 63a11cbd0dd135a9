// The tuner's arc meter: 101 ticks from -50 to +50 cents along an arc
// (tick k at 140 - k degrees about a dial centre 293 pixels below the top),
// a trail of up to 41 lit ticks shaped like a Cauchy bell of the pitch's
// spread around the deviation, two arrows that say which way to tune and a
// marker at the top that lights in tune. Lit shapes go from green through
// yellow to red as the deviation grows, and carry a glow of eleven faint
// outlines. Nothing is drawn whose alpha lies below 1/255. UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/ui/View.h"

namespace Orvanta {
class Path;
}

namespace TuningAssist {

inline constexpr int kTickCount = 101;
inline constexpr int kTrailLength = 41;
inline constexpr int kGlowCount = 11;
inline constexpr double kMinAlpha = 1.0 / 255.0;

// 0 flat, 1 in tune, 2 sharp.
inline constexpr int32_t kFlat = 0, kInTune = 1, kSharp = 2;

struct Tick {
  double angle = 0;      // radians
  double intensity = 0;  // 0..1
  int32_t shown = 1;
};

class Pane : public Orvanta::View {
 public:
  Pane();
  ~Pane() override;
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  // c cents off the nearest note, s the spread of the pitch in cents.
  void SetValue(double cents, double spread);
  // Clears the trail, the colour and the direction; the value state is the
  // caller's.
  void Reset();
  void Draw(Orvanta::DrawingContext& context) override;

  double fLastCents = 0, fLastSpread = 0;
  std::array<Tick, kTickCount> fTicks;
  int32_t fValueState = 0;
  int32_t fCentreTick = -1;
  int32_t fTrailStart = -1;
  float fRed = 0, fGreen = 0, fBlue = 0, fAlpha = 0;
  int32_t fDirection = kInTune;
  std::array<float, kGlowCount> fGlowAlpha{};
  // How many Draw calls ran (for callers that check a redraw happened).
  uint32_t fDrawCount = 0;

 private:
  void DrawTicks(Orvanta::DrawingContext& context);
  void DrawTrail(Orvanta::DrawingContext& context);
  void DrawArrow(Orvanta::DrawingContext& context, bool lit);
  void DrawMarker(Orvanta::DrawingContext& context, bool lit);
  void Turn(Orvanta::DrawingContext& context, double degrees);
  void Move(Orvanta::DrawingContext& context, double dx, double dy);

  std::unique_ptr<Orvanta::Path> fTickShape;
  std::array<std::unique_ptr<Orvanta::Path>, kGlowCount> fTickGlow;
  std::unique_ptr<Orvanta::Path> fMarkerShape;
  std::array<std::unique_ptr<Orvanta::Path>, kGlowCount> fMarkerGlow;
  std::unique_ptr<Orvanta::Path> fArrowShape;
  std::array<std::unique_ptr<Orvanta::Path>, kGlowCount> fArrowGlow;
};

}  // namespace TuningAssist
