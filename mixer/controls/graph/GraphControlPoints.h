// The draggable handles of the console's graphs, on a GraphPane:
//
//   FreqGainControlPoint   one EQ band's frequency (x, Hz) and gain (y, dB);
//                          Alt-click switches the band off and on
//   BandwidthControlPoint  one of an EQ band's two bandwidth handles
//   BandwidthControlPointController  ties both handles to the band's Q: a Q
//                          control q means a width of t = 3.01 - q + 0.2
//                          octaves, the edges at fc * 2^(-+t/2)
//   ThresholdControlPoint  the compressor threshold as a full-height strip
//   ReverbControlPoint     the point of the reverb graph
//
// Points attach to the control-point lists of the Values they show (not
// owned) and detach when destroyed or rebound. UI thread only.
#pragma once

#include <cstdint>

#include "mixer/controls/graph/GraphPane.h"
#include "mixer/model/values/UIControl.h"

class Value;
class ValuePreemptiveWithControlPoints;
namespace Orvanta {
class PngImage;
}

// The listener of a moved point.
class GraphControlPointListener {
 public:
  virtual ~GraphControlPointListener() = default;
  virtual void ControlPointMoved(GraphControlPoint* point) = 0;
  virtual void ControlPointPressed(GraphControlPoint*) {}
  virtual void ControlPointReleased(GraphControlPoint*) {}
  virtual void ControlPointSelected(GraphControlPoint*) {}
};

// The cell column of "VCEQTargets" for a band 0..6.
int TargetColumnForBand(int band);

class FreqGainControlPoint : public GraphControlPoint, public UIControl {
 public:
  FreqGainControlPoint(GraphPane& pane, int band);
  ~FreqGainControlPoint() override;

  void SetValues(Value* frequency, Value* gain, Value* enable);
  void Detach();

  void SetPosition(float x, float y) override;
  Orvanta::Rect GetHandleRect() override;
  void MouseDown(int modifiers, bool doubleClick) override;
  bool HitTest(const Orvanta::Point& point) override { return RectHit(point); }
  void Draw(Orvanta::DrawingContext& context) override;
  void PositionChanged(Value* value, float position) override;

  ValuePreemptiveWithControlPoints* fFrequency = nullptr;
  ValuePreemptiveWithControlPoints* fGain = nullptr;
  Value* fEnable = nullptr;
  int fBand;
  uint8_t fOff = 0;
  uint8_t fLarge = 0;
  Orvanta::PngImage* fTargets;
  Orvanta::PngImage* fTargetsBold;

 private:
  // Constrains, stores and redraws without writing the Values.
  void Move(float x, float y);
};

class BandwidthControlPoint : public GraphControlPoint {
 public:
  BandwidthControlPoint(GraphPane& pane, bool isLeft, GraphControlPointListener* listener);

  void SetPosition(float x, float y) override;
  Orvanta::Rect GetHandleRect() override;
  bool HitTest(const Orvanta::Point& point) override { return RectHit(point); }
  void Draw(Orvanta::DrawingContext& context) override;
  bool IsSelectable() override { return false; }
  // Constrains, stores and redraws without telling the listener.
  void Place(float x, float y);

  Orvanta::Color fColour{1, 1, 1, 1};
  float fBarWidth = 1.5f;
  float fHalfGap = 1.5f;
  uint8_t fIsLeft;
  GraphControlPointListener* fListener;
};

class BandwidthControlPointController : public GraphControlPointListener, public UIControl {
 public:
  BandwidthControlPointController(BandwidthControlPoint* left, BandwidthControlPoint* right);
  ~BandwidthControlPointController() override;

  void SetValues(Value* frequency, Value* q);
  void Detach();

  void ControlPointMoved(GraphControlPoint* handle) override;
  virtual void PlaceHandles(float q);
  virtual float QFromHandles();
  virtual void SetHandleLimits(float low, float high);
  virtual void Refresh();
  void PositionChanged(Value* value, float position) override;

  BandwidthControlPoint* fLeft;
  BandwidthControlPoint* fRight;
  float fLeftWidth = 0;
  float fRightWidth = 0;
  float fQOffset = 0.2f;
  uint8_t fRefresh = 0;
  ValuePreemptiveWithControlPoints* fFrequency = nullptr;
  ValuePreemptiveWithControlPoints* fQ = nullptr;
};

class ThresholdControlPoint : public GraphControlPoint, public UIControl {
 public:
  explicit ThresholdControlPoint(GraphPane& pane);
  ~ThresholdControlPoint() override;

  // Takes the Value (null detaches) without attaching.
  void SetValue(Value* threshold);
  // Attaches to the Value and takes its display value as x.
  void Attach();
  void Detach();

  void SetPosition(float x, float y) override;
  Orvanta::Rect GetHandleRect() override;
  bool HitTest(const Orvanta::Point& point) override { return RectHit(point); }
  void Draw(Orvanta::DrawingContext& context) override;
  bool IsSelectable() override { return false; }
  void PositionChanged(Value* value, float position) override;

  Orvanta::Color fColour{1.0f, 0.66f, 0.0f, 1.0f};
  float fBarWidth = 1.5f;
  float fHalfGap = 1.5f;
  ValuePreemptiveWithControlPoints* fThreshold = nullptr;
};

class ReverbControlPoint : public GraphControlPoint, public UIControl {
 public:
  explicit ReverbControlPoint(GraphPane& pane);
  ~ReverbControlPoint() override;

  void SetValues(Value* y, Value* x);
  void Detach();

  void SetPosition(float x, float y) override;
  Orvanta::Rect GetHandleRect() override;
  void MouseDown(int modifiers, bool doubleClick) override;
  bool HitTest(const Orvanta::Point& point) override { return RectHit(point); }
  void Draw(Orvanta::DrawingContext& context) override;
  void PositionChanged(Value* value, float position) override;

  ValuePreemptiveWithControlPoints* fYValue = nullptr;
  ValuePreemptiveWithControlPoints* fXValue = nullptr;
  int fStyle = 0;
  uint8_t fFlagA = 0;
  uint8_t fFlagB = 0;
  Orvanta::PngImage* fTargets;
};
