// The channel fader: a 22 x 218 view whose cap (22 x 47, "FaderCap": active
// and inactive pictures side by side) runs over a travel of 171 pixels, and
// its value readout (46 x 21, light blue text, red while inactive). Points
// are absolute (the fader does not hide the cursor). The cap's top is
// trunc((1 - p) x 171). A press on the track but off the cap jumps the cap
// so its top is 21 above the pointer; a press on the cap grabs it where it
// was hit. Writes carry the gang bits plus 0x200 on the press, 0x400 while
// dragging and 0x100 for the double-click reset to default. The fader
// draws only its cap: the page draws the slot ("FaderBody") behind it.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class Value;

inline constexpr float kFaderTravel = 171;
inline constexpr float kFaderCapHeight = 47;
inline constexpr float kFaderTrackHeight = 214;
inline constexpr int kFaderGestureDefault = 0x100;
inline constexpr int kFaderGesturePress = 0x200;
inline constexpr int kFaderGestureDrag = 0x400;

// The top of the cap for a position.
int FaderCapTop(float position);

class FaderReadoutView : public Orvanta::View {
 public:
  FaderReadoutView();
  void Draw(Orvanta::DrawingContext& context) override;
  void SetText(const UString& text);
  void SetActive(bool active);
  const UString& GetText() const { return fText; }

  Orvanta::PngImage* fGlare;
  UString fText;
  uint8_t fActive = 1;
};

class FaderView : public Orvanta::View, public UIControl {
 public:
  // Places the fader and its readout into the parent (both at 0, 0; the
  // page moves them).
  explicit FaderView(Orvanta::View* parent);
  ~FaderView() override;

  void SetValue(Value* value);
  void ClearValue();
  void SetReadoutVisible(bool active);
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;
  void WriteValue(float position, int flags);

  FaderReadoutView& Readout() { return fReadout; }
  float GetPosition() const { return fPosition; }

  Value* fValue = nullptr;
  float fPosition = 0;
  float fDefault = 0;
  FaderReadoutView fReadout;
  uint8_t fDragging = 0;
  int32_t fGrabOffset = 0;
  uint8_t fActive = 1;
  Orvanta::PngImage* fCap;
};
