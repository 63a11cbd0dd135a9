// Views that show text.
//
//   TextView                     a one-line label placed by alignment
//                                (1 left, 2 centred, 3 right); may pass clicks
//                                to a client
//   TextViewButton               the same label on the button state machine
//   TextButtonController         a "TextButtons" picture button with a label,
//                                switching a Value between 0 and 1
//   TextButtonNumericController  lit while its Value equals a number; writes
//                                the number when pressed on, 255 when off
//                                (the channel strips' FOCUS buttons, which
//                                clear fClickTurnsOff so a click keeps them lit)
//
// "TextButtons" holds 82 x 20 cells, one column per state, row 0 the
// right-hand part of the button and row 1 the left-hand part; a button of
// width W shows the left part up to its label width L and the right end of
// the cell from L to W, so the face stretches with the label.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/UString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/model/values/UIControl.h"

namespace Orvanta {
class PngImage;
class TextLayout;
}  // namespace Orvanta
class Value;

class TextView : public Orvanta::View {
 public:
  class Client {
   public:
    virtual ~Client() = default;
    virtual void TextViewMouseDown(TextView* view, const Orvanta::Point& point, int modifiers, bool doubleClick) = 0;
    virtual void TextViewMouseUp(TextView* view, int modifiers) = 0;
  };

  TextView();
  ~TextView() override;

  void SetText(const UString& text);
  void SetTextAndFit(const UString& text);
  // Left-aligned views only: the frame becomes the measured text size.
  void FitToText();
  void SetFontSize(int size);
  void SetTextColour(const Orvanta::Color& colour);
  void SetAlignment(int alignment);
  void ComputeTextOrigin();
  Orvanta::Point GetTextOrigin() const { return fOrigin; }
  Orvanta::TextLayout* GetLayout() const { return fLayout.get(); }

  void Draw(Orvanta::DrawingContext& context) override;
  void MouseDown(const Orvanta::Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Orvanta::Point&, int) override {}
  void MouseUp(int modifiers) override;

  std::unique_ptr<Orvanta::TextLayout> fLayout;
  int32_t fAlignment = 1;
  Orvanta::Point fOrigin;
  uint8_t fClicksEnabled = 1;
  uint8_t fBaselineMode = 0;
  float fBaseline = 0;
  Client* fClient = nullptr;
  int fFontNumber = 1;
};

class TextViewButton : public ButtonView {
 public:
  TextViewButton();
  ~TextViewButton() override;
  void SetText(const UString& text);
  void SetTextColour(const Orvanta::Color& colour);
  void ComputeTextOrigin();
  void Draw(Orvanta::DrawingContext& context) override;

  std::unique_ptr<Orvanta::TextLayout> fLayout;
  int32_t fAlignment = 1;
  Orvanta::Point fOrigin;
  uint8_t fFlag = 1;
  uint8_t fBaselineMode = 0;
  float fBaseline = 0;
};

class TextButtonController : public ButtonView, public UIControl {
 public:
  // Style 0: 57 x 20, 1: 76 x 20, 2: 82 x 20.
  explicit TextButtonController(int style = 0);
  ~TextButtonController() override;

  virtual void SetValue(Value* value);
  virtual void Unbind();
  void SetText(const UString& text);
  bool NotifyClient(int32_t newState, int modifiers) override;
  void PositionChanged(Value* value, float position) override;
  void Draw(Orvanta::DrawingContext& context) override;

  static float NominalWidth(int style);
  int32_t GetLabelWidth() const { return fLabelWidth; }
  Value* GetValue() const { return fValue; }

  int32_t fLabelWidth = 6;
  int fStyle;
  Value* fValue = nullptr;
  std::unique_ptr<Orvanta::TextLayout> fLayout;
  Orvanta::PngImage* fImage;
};

class TextButtonNumericController : public TextButtonController {
 public:
  TextButtonNumericController();
  // Binds the Value and the number it lights at; without a Value the button
  // is disabled (and lit only for the number -1).
  void SetValue(Value* value, int32_t number);
  void SetValue(Value* value) override { SetValue(value, fNumber); }
  void Unbind() override;
  bool NotifyClient(int32_t newState, int modifiers) override;
  void PositionChanged(Value* value, float position) override;

  // What a press that turns the button off writes: none of the numbers.
  static constexpr float kNone = 255.0f;
  int32_t fNumber = -1;
};
