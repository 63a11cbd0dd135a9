// The rotary knobs of the console.
//
//   GeneralKnob           36 x 36: a 26-px film of 8 x 8 frames ("KnobRotation")
//                         under a lit arc cut from "KnobLit" (36-px colour columns)
//   GeneralKnobController a GeneralKnob bound to a Value
//   SmallKnob             31 x 31 coloured knob ("SmallKnobBlack".."SmallKnobYellow")
//   SmallKnobController   a SmallKnob bound to a Value
//   GeneralKnobWithStringController  knob + value text + label (82 or 105 x 43)
//   GeneralKnobWithStringControllerAndMultiplexor  the same showing A or B by a selector
//
// Positions run 0..1. The knob turns 270 degrees: theta(p) = p x 3pi/2 + 3pi/4
// (clockwise from +x, y down), p = 0.5 straight up. The film frame shown is
// d = (unsigned)(p x 56 + 4). Dragging hides the cursor; drags arrive as
// relative movement and change the position by (dx - dy) x step, step 0.01
// (precision 0), 0.001 (1) or 0.0001 (2); fine precision while a modifier of
// the fine-drag mask is held. A double click restores the default position.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class GeneralKnob;
class Value;

class GeneralKnobClient {
 public:
  virtual ~GeneralKnobClient() = default;
  virtual void KnobChanged(GeneralKnob* knob, float position, int modifiers) = 0;
  // The pointer moves inside (true) or left (false).
  virtual void KnobHover(GeneralKnob* knob, bool inside);
};

// The angle of a knob position in radians.
float KnobAngle(float position);
// The film frame a position shows: (unsigned)(p x 56 + 4).
int KnobFrame(float position);

class GeneralKnob : public Orvanta::View {
 public:
  GeneralKnob();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& delta, int modifiers) override;
  void MouseUp(int modifiers) override;
  virtual void UserChange(float position, int modifiers);

  // Shows a position in 0..1 unless a drag is in progress.
  void SetPosition(float position);
  float GetPosition() const { return fPosition; }
  // The lit arc's start and end (radians) for the arc style and position;
  // equal angles mean no arc.
  void ArcAngles(float* start, float* end) const;

  float fPosition = 0.5f;
  GeneralKnobClient* fClient = nullptr;
  float fDefault = 0.5f;
  int32_t fColour = 0;
  int32_t fArcStyle = 1;
  int32_t fCoarsePrecision = 0;
  int32_t fFinePrecision = 1;
  int fFineMask = 0;
  uint8_t fDragging = 0;
  uint8_t fEnabled = 1;
  Orvanta::PngImage* fRotation;
  Orvanta::PngImage* fLit;

 protected:
  void DrawLitArc(Orvanta::DrawingContext& context, float start, float end);
  // The square a press must hit.
  virtual float HitSize() const { return 36; }
};

class GeneralKnobController : public GeneralKnob, public UIControl {
 public:
  GeneralKnobController() = default;
  ~GeneralKnobController() override;
  void SetValue(Value* value);
  void ClearValue();
  void UserChange(float position, int modifiers) override;
  void PositionChanged(Value* value, float position) override;
  Value* fValue = nullptr;
};

class SmallKnob : public GeneralKnob {
 public:
  // Colour 0 black, 1 blue, 2 green, 3 grey, 4 orange, 5 red, 6 white,
  // 7 yellow; anything else black.
  explicit SmallKnob(uint32_t colour = 0);
  void SetColor(uint32_t colour);
  void Draw(Orvanta::DrawingContext& context) override;
  // Tells the client only while the pointer is within 6..25 in both axes.
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;
  uint32_t GetColorIndex() const { return fColourIndex; }
  Orvanta::PngImage* GetImage() const { return fImage; }

 protected:
  float HitSize() const override { return 31; }

 private:
  uint32_t fColourIndex = 0;
  Orvanta::PngImage* fImage = nullptr;
};

class SmallKnobController : public SmallKnob, public UIControl {
 public:
  explicit SmallKnobController(uint32_t colour = 0) : SmallKnob(colour) {}
  ~SmallKnobController() override;
  void SetValue(Value* value);
  void ClearValue();
  // Writes with no sender: the knob hears its own change back.
  void UserChange(float position, int modifiers) override;
  void PositionChanged(Value* value, float position) override;
  Value* fValue = nullptr;
};

class GeneralKnobWithStringController : public UIControl, public Orvanta::View, public GeneralKnobClient {
 public:
  explicit GeneralKnobWithStringController(bool large = false);
  ~GeneralKnobWithStringController() override;

  virtual void SetValue(Value* value);
  virtual void ClearValue();
  void PositionChanged(Value* value, float position) override;
  void KnobChanged(GeneralKnob* knob, float position, int modifiers) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void SetLabel(const UString& key) { fLabel = key; }
  GeneralKnob& Knob() { return fKnob; }
  // The Value whose text is shown and which a turn writes.
  virtual Value* ShownValue() { return fValue; }

  Orvanta::Rect fValueTextRect;
  Orvanta::Rect fLabelRect;
  GeneralKnob fKnob;
  Value* fValue = nullptr;
  float fLastPosition = 0.5f;
  UString fLabel;
  int fLabelSize = 11;
  uint8_t fDrawWell = 0;
  uint8_t fLarge;
  Orvanta::PngImage* fWell;
  Orvanta::PngImage* fGlare;
};

class GeneralKnobWithStringControllerAndMultiplexor : public GeneralKnobWithStringController {
 public:
  using GeneralKnobWithStringController::GeneralKnobWithStringController;
  ~GeneralKnobWithStringControllerAndMultiplexor() override;
  // Shows B while the selector's position is exactly 1.0, else A.
  void SetValues(Value* a, Value* b, Value* selector);
  void ClearValues();
  void ClearValue() override { ClearValues(); }
  void PositionChanged(Value* value, float position) override;
  Value* ShownValue() override;

  Value* fA = nullptr;
  Value* fB = nullptr;
  Value* fSelector = nullptr;

 private:
  void ShowSelected();
};

// Two small knobs side by side (82 x 43; "KnobWellDouble" with its glare):
// the stereo trims. Simple mode binds one Value per knob; multiplexed mode
// shows, per side, B while that side's selector is at exactly 1.0, else A.
class DualTrimController : public Orvanta::View, public UIControl, public GeneralKnobClient {
 public:
  DualTrimController();
  ~DualTrimController() override;

  void SetValues(Value* left, Value* right);
  void SetMultiplexedValues(Value* leftA, Value* leftB, Value* leftSelector, Value* rightA, Value* rightB,
                            Value* rightSelector);
  void ClearValues();
  void KnobChanged(GeneralKnob* knob, float position, int modifiers) override;
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void SetLabel(const UString& key) { fLabel = key; }

  // The Value a side shows and writes now.
  Value* LeftShown() const;
  Value* RightShown() const;
  SmallKnob& Left() { return *fLeft; }
  SmallKnob& Right() { return *fRight; }

  Orvanta::PngImage* fWell;
  Orvanta::PngImage* fGlare;
  std::unique_ptr<SmallKnob> fLeft;
  std::unique_ptr<SmallKnob> fRight;
  Value* fLeftA = nullptr;
  Value* fLeftB = nullptr;
  Value* fLeftSelector = nullptr;
  Value* fRightA = nullptr;
  Value* fRightB = nullptr;
  Value* fRightSelector = nullptr;
  UString fLabel;
  int fLabelSize = 11;
  uint8_t fDrawWell = 0;
  uint8_t fSimple = 1;
  float fLeftLast = 0.5f;
  float fRightLast = 0.5f;

 private:
  void Show(SmallKnob& knob, Value* value, float* last);
};
