// Radio rows, radio sets and the progress bar.
//
//   RadioButtons            one view drawing a row (or any arrangement) of
//                           image-strip buttons of which one is lit
//   RadioButtonsController  the same bound to a Value whose position is the
//                           lit button's index
//   RadioSet                keeps one of several separate ButtonViews on
//   ProgressBar             a bar showing a fraction 0..1
//
// A subclass of RadioButtons gives only the picture, the size and the button
// table (AddButton in order). UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/ui/View.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class RadioButtons;
class Value;

class RadioButtonsClient {
 public:
  virtual ~RadioButtonsClient() = default;
  virtual void RadioButtonChosen(RadioButtons* buttons, int32_t index, int modifiers) = 0;
};

class RadioButtons : public Orvanta::View {
 public:
  // Five rectangles: where the button shows in the view, where a click hits
  // it, and the origins in the strip of its off, on and pressed pictures.
  struct Button {
    Orvanta::Rect draw;
    Orvanta::Rect hit;
    Orvanta::Rect off;
    Orvanta::Rect on;
    Orvanta::Rect pressed;
  };

  RadioButtons(Orvanta::PngImage* image, float width, float height);
  ~RadioButtons() override;

  void AddButton(const Button& button) { fButtons.push_back(button); }
  size_t ButtonCount() const { return fButtons.size(); }
  virtual void ButtonChosen(int32_t index, int modifiers);

  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;

  std::vector<Button> fButtons;
  float fWidth;
  float fHeight;
  int32_t fSelected = 0;
  RadioButtonsClient* fClient = nullptr;
  uint8_t fPressed = 0;
  uint8_t fEnabled = 1;
  Orvanta::PngImage* fImage;
};

class RadioButtonsController : public RadioButtons, public UIControl {
 public:
  using RadioButtons::RadioButtons;
  ~RadioButtonsController() override;
  void SetValue(Value* value);
  void PositionChanged(Value* value, float position) override;
  // Writes the index (no sender), then commits; the client is not told.
  void ButtonChosen(int32_t index, int modifiers) override;
  Value* fValue = nullptr;
};

class RadioSet : public ButtonView::Client {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    // The button turning on, or null when the lit one turns off (allow-none
    // sets only); the answer goes back to the button.
    virtual bool SelectionChanged(RadioSet* set, ButtonView* button, int32_t event, int modifiers) = 0;
  };

  RadioSet() = default;
  ~RadioSet() override;
  RadioSet(const RadioSet&) = delete;
  RadioSet& operator=(const RadioSet&) = delete;

  // False for none and for a new member (which the set becomes the client
  // of); true when the button is already a member.
  bool Add(ButtonView* button);
  void Select(ButtonView* button);
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;

  std::vector<ButtonView*> fMembers;
  Client* fClient = nullptr;
  uint8_t fAllowNone = 0;
};

class ProgressBar : public Orvanta::View {
 public:
  ProgressBar() = default;
  void Draw(Orvanta::DrawingContext& context) override;
  // The bar's rectangle for the bounds and progress; width 0 at progress 0.
  static Orvanta::Rect BarRect(const Orvanta::Rect& bounds, float progress);
  float fProgress = 0;
};
