// A linear slider assembled from a grip (SliderThumb), the bar it moves
// along which also draws the slider (SliderTrack) and a ControlScale that
// maps the position 0..1 to the value. The pane owns all three and tells
// one client of the user's changes. The tuner's reference-pitch control is
// a horizontal ThermometerTrack over 400..480 Hz with an invisible thumb:
// clicks and drags anywhere on the bar set the value, a double click
// returns to the default. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "framework/ui/View.h"

class CGIconSet;
class ControlScale;
class SliderPane;

class SliderThumb {
 public:
  virtual ~SliderThumb() = default;
  virtual void SetPosition(double position) = 0;
  virtual void SetState(int) {}
  virtual void SetTrackRect(const Orvanta::Rect& rect) = 0;
  virtual void Draw(Orvanta::DrawingContext& context) = 0;
  virtual bool Contains(const Orvanta::Point& point) { return GetRect().Contains(point); }
  virtual Orvanta::Rect GetHitRect() = 0;
  virtual Orvanta::Rect GetRect() = 0;
  virtual void SetCentre(const Orvanta::Point& centre) = 0;
  virtual Orvanta::Point GetCentre() = 0;
  virtual double PointToPosition(const Orvanta::Point& point) = 0;
  // Grabs when the hit rectangle is not empty and holds the point.
  virtual bool MouseDown(const Orvanta::Point& point, int modifiers);
  virtual void BeginDrag(float, float, int) {}

  SliderPane* fOwner = nullptr;
  std::u16string fName;
};

// A zero-wide thumb: never hit, so every click reaches the track.
class InvisibleSliderThumb : public SliderThumb {
 public:
  void SetPosition(double position) override;
  void SetTrackRect(const Orvanta::Rect& rect) override { fTravel = rect.Normalized(); }
  void Draw(Orvanta::DrawingContext&) override {}
  Orvanta::Rect GetHitRect() override;
  Orvanta::Rect GetRect() override;
  void SetCentre(const Orvanta::Point& centre) override { fCentre = centre; }
  Orvanta::Point GetCentre() override { return fCentre; }
  double PointToPosition(const Orvanta::Point& point) override;

  Orvanta::Rect fDrawnSize{0, 0, 0, 5};
  Orvanta::Rect fHitSize{0, 0, 0, 5};
  Orvanta::Rect fTravel;
  Orvanta::Point fCentre;
};

class SliderTrack {
 public:
  SliderTrack(int thickness, int crossOffset, int startInset, int endInset)
      : fThickness(thickness), fCrossOffset(crossOffset), fStartInset(startInset), fEndInset(endInset) {}
  virtual ~SliderTrack() = default;
  virtual void SetRect(const Orvanta::Rect& rect);
  virtual Orvanta::Rect GetTravelRect() { return fTravel; }
  virtual void SetState(int) {}
  virtual void Draw(Orvanta::DrawingContext& context) = 0;
  virtual bool Query(int) { return true; }
  virtual void SetPosition(double position) { fPosition = position; }
  virtual void RectChanged() {}

  int fThickness, fCrossOffset, fStartInset, fEndInset;
  Orvanta::Rect fBar;
  Orvanta::Rect fTravel;
  SliderPane* fOwner = nullptr;
  double fPosition = 0.0;
};

// A bar of two icons: the fill up to the position, the background beyond
// (or under all of it when unclipped). Disabled, the fill draws at half
// opacity.
class ThermometerTrack : public SliderTrack {
 public:
  ThermometerTrack(int backgroundIndex, int fillIndex, int thickness, int crossOffset, int startInset, int endInset,
                   bool backgroundUnclipped, std::shared_ptr<CGIconSet> icons);
  void SetPosition(double position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  std::shared_ptr<CGIconSet> fIcons;
  int fFillIndex;
  int fBackgroundIndex;
  Orvanta::Rect fFillClip;
  Orvanta::Rect fBackgroundClip;
  bool fBackgroundUnclipped;
};

class SliderPane : public Orvanta::View {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void SliderChanged(SliderPane* pane, float value) = 0;
  };

  // Takes the three parts; without a scale the pane maps 0..1.
  SliderPane(SliderThumb* thumb, SliderTrack* track, ControlScale* scale);
  ~SliderPane() override;
  SliderPane(const SliderPane&) = delete;
  SliderPane& operator=(const SliderPane&) = delete;

  virtual void SetSliderSize(const Orvanta::Rect& rect);
  virtual void SetPartState(int state);
  // One small or large step toward the sign of direction, rounded to the
  // step and held by the scale; false when disabled.
  virtual bool Nudge(int, int direction, bool large, int flags);

  // Held by the scale; the client is not told.
  void SetValue(double value, int flags);
  void SyncParts();
  double PointToPosition(const Orvanta::Point& point);
  // The value of the position rounded to the large step (when it is
  // positive), held by the scale; the client is told.
  void SetFromPosition(double position);

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& local, int modifiers) override;
  void MouseUp(int modifiers) override;
  void SetEnabled(bool enabled) override;
  bool IsSliderEnabled() const { return fEnabled; }

  double GetValue() const { return fValue; }
  ControlScale& Scale() { return *fScale; }
  SliderTrack& Track() { return *fTrack; }
  SliderThumb& Thumb() { return *fThumb; }
  static bool IsDragging();

  double fValue;
  double fDefault;
  double fLargeStep = 0.0;
  double fSmallStep = 0.0;
  bool fTrackClicks = false;
  bool fHorizontal = true;
  bool fDoubleClickReset = true;
  Client* fClient = nullptr;
  // Invalidations asked of the view (what a redraw would follow).
  int fInvalidations = 0;

 private:
  void Changed();
  static double RoundToStep(double value, double step);

  std::unique_ptr<SliderThumb> fThumb;
  std::unique_ptr<SliderTrack> fTrack;
  std::unique_ptr<ControlScale> fScale;
  bool fEnabled = true;
};
