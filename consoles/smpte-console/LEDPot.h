// A knob drawn from a strip of frames: the value picks one of frames 2 to
// 30 on a straight line from the minimum to the maximum (slope 28 / range,
// frame 2 at the minimum).
#pragma once

#include "consoles/smpte-console/Control.h"

namespace smpte_console {

class KnobClient;

class LEDPot : public Control {
 public:
  LEDPot(Control* parent, KnobClient* client, WORD bitmapId, WORD maskId, int minimum, int maximum);

  // Clamps into [minimum, maximum]; frame = int(2 + (value - minimum) x 28
  // / (maximum - minimum)), in [2, 30].
  void SetValue(int value);
  int Value() const { return fValue; }
  int Frame() const { return fFrame; }
  int Minimum() const { return fMinimum; }
  int Maximum() const { return fMaximum; }

  void Draw(GraphicContext& context) override;
  // The press point is remembered and the cursor hidden until the release.
  void MouseDown(Point local) override;
  void MouseUp() override;

 protected:
  KnobClient* Client() const { return fClient; }
  Point PressPoint() const { return fPress; }

 private:
  static constexpr int kFirstFrame = 2;
  static constexpr int kLastFrame = 30;

  KnobClient* fClient;
  int fValue = 0;
  int fMinimum;
  int fMaximum;
  int fFrame = kFirstFrame;
  WORD fBitmapId;
  WORD fMaskId;
  Point fPress = 0;
  bool fCursorHidden = false;
};

}  // namespace smpte_console
