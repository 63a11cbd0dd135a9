// Image-strip buttons: every push button, toggle, check box and radio pair
// of the console is drawn from a PNG strip (one picture per button state)
// and follows one press state machine.
//
//   ButtonView                 the press state machine and its client
//   GeneralButtonController    a ButtonView bound to one on/off Value
//   HalfButtonLeft/Right, GreenButton, RedButton, YellowButton
//                              the strip layouts of the half and colour buttons
//   ButtonRadioSet             two buttons that show one 0/1 Value
//   FourStatePhaseButton       one or two phase Values cycled through four looks
//
// States: 0 dark, 1 lit, 2 held on a lit button (release makes it dark),
// 3 held (release makes it lit), 4 disabled dark, 5 disabled lit. Writes to
// a Value carry the gang bits of the held modifiers (ModifiersToGangFlags)
// and end the gesture with Value::CommitEdit. A button writing with no
// sender hears its own change back through UIControl::PositionChanged.
//
// How to make a new image-strip button: derive from GeneralButtonController,
// pass the picture (GetUIImage(number)), the frame size and a
// ButtonImageRects whose R2..R7 are the origins of the state pictures in the
// strip; set fMomentary / fClickTurnsOff and a label key if it has one.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
}
class Value;

enum ButtonState : int32_t {
  ButtonStateOff = 0,
  ButtonStateOn = 1,
  ButtonStatePressingOff = 2,
  ButtonStatePressingOn = 3,
  ButtonStateDisabledOff = 4,
  ButtonStateDisabledOn = 5,
};

// The framework's modifier bits (Shift 0x200, Ctrl 0x1000, Alt 0x800) as the
// Value gang bits (1 all channels, 2 the partner, 4 across), ORed.
int ModifiersToGangFlags(int modifiers);

// The framework modifier bit of Alt, which latches a momentary button.
inline constexpr int kModifierShift = 0x200;
inline constexpr int kModifierAlt = 0x800;
inline constexpr int kModifierCtrl = 0x1000;

class ButtonView : public Orvanta::View {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    // Whether the button may take the new state.
    virtual bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) = 0;
  };

  ButtonView() = default;

  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;
  // Asks the client (true without one).
  virtual bool NotifyClient(int32_t newState, int modifiers);

  void SetState(int32_t state);
  // On gives 1 (5 while disabled), off 0 (4 while disabled); redraws.
  void SetOn(bool on);
  void SetClient(Client* client) { fClient = client; }
  Client* GetClient() const { return fClient; }
  // Stores the state when the client accepts it; redraws in both cases.
  void TryState(int32_t state, int modifiers);
  int32_t GetState() const { return fState; }

  uint8_t fEnabled = 1;
  uint8_t fDisabledShowsOff = 0;
  uint8_t fMomentary = 0;
  uint8_t fClickTurnsOff = 1;
  Client* fClient = nullptr;
  int32_t fState = ButtonStateOff;

 private:
  // ask(n): the state becomes n when the client accepts; a redraw follows.
  void Ask(int32_t state, int modifiers);
};

// Where each state's picture lies in an image strip.
struct ButtonImageRects {
  Orvanta::Rect r[10];
  // R0 the button's rectangle (clip and anchor), R2..R7 the picture origins
  // of states 0..5, R8 the label rectangle of states 0, 1, 4, 5, R9 that of
  // states 2 and 3.
  // A strip of six pictures of size w x h in one row at y.
  static ButtonImageRects Row(float w, float h, float y);
};

class GeneralButtonController : public ButtonView, public UIControl {
 public:
  GeneralButtonController(Orvanta::PngImage* image, float width, float height, const ButtonImageRects& rects);
  ~GeneralButtonController() override;

  void Draw(Orvanta::DrawingContext& context) override;
  bool NotifyClient(int32_t newState, int modifiers) override;
  virtual bool UserPress(int32_t newState, int modifiers);
  // Binds (null allowed): registers and shows the Value's position.
  virtual void SetValue(Value* value);
  virtual void ClearValue();
  void PositionChanged(Value* value, float position) override;

  // The picture a state shows (the disabled looks included).
  int32_t PictureOfState() const;
  Value* GetValue() const { return fValue; }
  void SetLabel(const UString& key) { fLabel = key; }

  UString fLabel;
  uint8_t fSuppressCommit = 0;
  Orvanta::PngImage* fImage;
  ButtonImageRects fRects;
  Value* fValue = nullptr;

 protected:
  // A position's look: 1.0 lights (unless lit or held lit), 0.0 darkens
  // (unless dark or held dark), anything else keeps the look.
  void ShowPosition(float position);
};

class HalfButtonLeft : public GeneralButtonController {
 public:
  HalfButtonLeft(float width = 40, float height = 20);
};
class HalfButtonRight : public GeneralButtonController {
 public:
  HalfButtonRight(float width = 40, float height = 20);
};
// The colour buttons: 24 x 17 pictures in rows 0 (green), 17 (red), 34 (yellow).
class GreenButton : public GeneralButtonController {
 public:
  GreenButton();
};
class RedButton : public GeneralButtonController {
 public:
  RedButton();
};
class YellowButton : public GeneralButtonController {
 public:
  YellowButton();
};

// A GeneralButtonController lit while either of two Values is on; a press
// writes both (the stereo strips' single button for a pair of channels).
class GeneralButtonControllerSingleToStereo : public GeneralButtonController {
 public:
  using GeneralButtonController::GeneralButtonController;
  ~GeneralButtonControllerSingleToStereo() override;
  bool UserPress(int32_t newState, int modifiers) override;
  void ClearValue() override;
  virtual void SetValues(Value* left, Value* right);
  void PositionChanged(Value* value, float position) override;

  Value* fLeft = nullptr;
  Value* fRight = nullptr;
};

// The channel area's split stereo buttons, 28 x 20 on "HalfButtons": the
// left 18 pixels of the state's 40-pixel picture followed by the 10 pixels
// that begin 30 pixels into it.
class OneThirdButtonSingleToStereoLeft : public GeneralButtonControllerSingleToStereo {
 public:
  OneThirdButtonSingleToStereoLeft();
  void Draw(Orvanta::DrawingContext& context) override;
};
class OneThirdButtonSingleToStereoRight : public GeneralButtonControllerSingleToStereo {
 public:
  OneThirdButtonSingleToStereoRight();
  void Draw(Orvanta::DrawingContext& context) override;
};
// The shared drawing of the two split buttons.
void OneThirdButtonDraw(Orvanta::DrawingContext& context, GeneralButtonController& button);

// Two buttons showing one 0/1 Value: the lit one stays lit when clicked.
class ButtonRadioSet : public UIControl, public ButtonView::Client {
 public:
  ButtonRadioSet(ButtonView* forZero, ButtonView* forOne);
  ~ButtonRadioSet() override;

  void SetValue(Value* value);
  // Lights the button for one (or for zero), darkens the other.
  void Select(bool one);
  void PositionChanged(Value* value, float position) override;
  bool ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) override;
  void WriteValue(float v, int modifiers);

  uint8_t fActive = 1;
  Value* fValue = nullptr;
  ButtonView* fZero;
  ButtonView* fOne;
};

// The phase button, 23 x 20 from "PhaseFourState": one Value (single mode)
// or two (pair mode: none, first, both, second by successive clicks).
// States: steady 0 none, 2 first, 4 both, 6 second; 1, 3, 5, 7 pressed on
// the way to 2, 4, 6 and 0.
class FourStatePhaseButton : public Orvanta::View, public UIControl {
 public:
  FourStatePhaseButton();
  ~FourStatePhaseButton() override;

  void SetValue(Value* value);
  void SetValues(Value* first, Value* second);
  void ClearValues();
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;

  static int32_t StateFromValues(bool first, bool second);
  static bool IsPressedFormOf(int32_t pressed, int32_t steady);
  int32_t GetState() const { return fState; }

  Value* fFirst = nullptr;
  Value* fSecond = nullptr;
  int32_t fState = 0;
  uint8_t fSingle = 1;
  Orvanta::PngImage* fImage;

 private:
  void Enter(int modifiers);
  void Leave(int modifiers);
  void Write(float first, float second, bool gang, int modifiers);
};

class OSButton;

class OSButtonClient {
 public:
  virtual ~OSButtonClient() = default;
  virtual void ButtonClicked(OSButton* button, int modifiers) = 0;
};

// Five rectangles: R0 the picture origin when not pressed, R1 when pressed,
// R2 carried, R3 the label rectangle when not pressed, R4 when pressed.
struct OSButtonImageRects {
  Orvanta::Rect r[5];
};

// A framework-styled push button (the popups' OK and Cancel): pressed while
// the mouse is held inside, clicked on release; drawn at opacity 0.6 while
// disabled, when it ignores the mouse.
class OSButton : public Orvanta::View {
 public:
  OSButton(Orvanta::PngImage* image, float width, float height, const OSButtonImageRects& rects);
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point& point, int modifiers) override;
  void MouseUp(int modifiers) override;
  // Also through a plain View: the framework's flag and the button's own
  // drawing and mouse state change together.
  void SetEnabled(bool enabled) override;
  void SetClient(OSButtonClient* client) { fClient = client; }
  void SetLabel(const UString& key) { fLabel = key; }

  OSButtonImageRects fRects;
  OSButtonClient* fClient = nullptr;
  UString fLabel;
  uint8_t fPressed = 0;
  uint8_t fEnabled = 1;
  Orvanta::PngImage* fImage;
};

// "PopupButtons": 66 x 29 cells, column 0 up and column 1 pressed; rows OK,
// Cancel and the grey form of the USB family's pages.
class OSButtonPopupOK : public OSButton {
 public:
  OSButtonPopupOK();
};
class OSButtonPopupCancel : public OSButton {
 public:
  OSButtonPopupCancel();
};
class OSButtonPopupOKGray : public OSButton {
 public:
  OSButtonPopupOKGray();
};
class OSButtonPopupCancelGray : public OSButton {
 public:
  OSButtonPopupCancelGray();
};

// The analysis windows' 10 x 10 pause toggle ("PauseButton", four 10-pixel
// pictures): while paused it blinks, visible and dark for a second each.
class PauseButton : public ButtonView, public Orvanta::Timer {
 public:
  PauseButton();
  void Draw(Orvanta::DrawingContext& context) override;
  bool NotifyClient(int32_t newState, int modifiers) override;
  void TimerFired() override;
  bool IsPaused() const { return fPaused != 0; }
  bool IsVisiblePhase() const { return fPhase != 0; }

  Orvanta::PngImage* fImage;
  uint8_t fPaused = 0;
  uint8_t fPhase = 1;
};
