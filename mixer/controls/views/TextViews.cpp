#include "mixer/controls/views/TextViews.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "framework/ui/TextLayout.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

// Where a text of the layout's width stands in a frame of the given width.
Point OriginFor(Orvanta::TextLayout* layout, int alignment, float frameWidth, bool baselineMode, float baseline) {
  float width = layout ? layout->MeasureWidth() : 0;
  Point origin;
  if (alignment == 2) origin.x = (frameWidth - width) / 2;
  else if (alignment == 3) origin.x = frameWidth - width;
  if (baselineMode && layout) origin.y = baseline - layout->GetAscent();
  return origin;
}

}  // namespace

// ------------------------------------------------------------ TextView

TextView::TextView() : fLayout(Orvanta::TextLayout::Create()) {}
TextView::~TextView() = default;

void TextView::SetText(const UString& text) {
  if (!fLayout) return;
  fLayout->SetText(text);
  ComputeTextOrigin();
  Invalidate();
}

void TextView::SetTextAndFit(const UString& text) {
  SetText(text);
  FitToText();
}

void TextView::FitToText() {
  if (fAlignment != 1 || !fLayout) return;
  // Whole pixels: a view's picture is as wide as its width's whole part, so
  // a text that measures 28.9 needs 29 of them.
  SetFrameSize(std::ceil(fLayout->MeasureWidth()), std::ceil(fLayout->MeasureHeight()));
}

void TextView::SetFontSize(int size) {
  if (!fLayout) return;
  fLayout->SetFont(fFontNumber, size);
  ComputeTextOrigin();
  Invalidate();
}

void TextView::SetTextColour(const Color& colour) {
  if (!fLayout) return;
  fLayout->SetColor(colour);
  Invalidate();
}

void TextView::SetAlignment(int alignment) {
  fAlignment = alignment;
  ComputeTextOrigin();
  Invalidate();
}

void TextView::ComputeTextOrigin() {
  fOrigin = OriginFor(fLayout.get(), fAlignment, GetFrameSize().width, fBaselineMode != 0, fBaseline);
}

void TextView::Draw(Orvanta::DrawingContext& context) {
  if (fLayout) context.DrawTextLayout(fLayout.get(), fOrigin);
}

void TextView::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (fClient && fClicksEnabled) fClient->TextViewMouseDown(this, local, modifiers, doubleClick);
}

void TextView::MouseUp(int modifiers) {
  if (fClient && fClicksEnabled) fClient->TextViewMouseUp(this, modifiers);
}

// ------------------------------------------------------------ TextViewButton

TextViewButton::TextViewButton() : fLayout(Orvanta::TextLayout::Create()) {}
TextViewButton::~TextViewButton() = default;

void TextViewButton::SetText(const UString& text) {
  if (!fLayout) return;
  fLayout->SetText(text);
  ComputeTextOrigin();
  Invalidate();
}

void TextViewButton::SetTextColour(const Color& colour) {
  if (!fLayout) return;
  fLayout->SetColor(colour);
  Invalidate();
}

void TextViewButton::ComputeTextOrigin() {
  fOrigin = OriginFor(fLayout.get(), fAlignment, GetFrameSize().width, fBaselineMode != 0, fBaseline);
}

void TextViewButton::Draw(Orvanta::DrawingContext& context) {
  if (fLayout) context.DrawTextLayout(fLayout.get(), fOrigin);
}

// ------------------------------------------------------------ TextButtonController

float TextButtonController::NominalWidth(int style) {
  switch (style) {
    case 1: return 76;
    case 2: return 82;
    default: return 57;
  }
}

TextButtonController::TextButtonController(int style)
    : fStyle(style), fLayout(Orvanta::TextLayout::Create()), fImage(GetUIImage(ui_image::kTextButtons)) {
  SetFrameSize(NominalWidth(style), 20);
  if (fLayout) {
    fLayout->SetFont(1, 10);
    fLayout->SetColor(Color{0, 0, 0, 1});
  }
}

TextButtonController::~TextButtonController() {
  if (fValue) fValue->RemoveListener(this);
}

void TextButtonController::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    fState = fValue->GetPositionFromHardware() != 0.0f ? ButtonStateOn : ButtonStateOff;
  }
  Invalidate();
}

void TextButtonController::Unbind() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void TextButtonController::SetText(const UString& text) {
  if (!fLayout) return;
  fLayout->SetText(text);
  const float textWidth = fLayout->MeasureWidth();
  int w = 4 * static_cast<int>(std::ceil((textWidth + 3 - 10) / 4)) + 16;
  if (w < 0) w = 0;
  else w = std::min(w, static_cast<int>(GetBounds().width - 10));
  fLabelWidth = w;
  Invalidate();
}

bool TextButtonController::NotifyClient(int32_t newState, int modifiers) {
  if (fClient && !fClient->ButtonStateWillChange(this, newState, modifiers)) return false;
  if (fValue && newState <= 3) {
    float target = (newState == 0 || newState == 2) ? 0.0f : 1.0f;
    if (fValue->GetPositionFromHardware() != target) {
      fValue->SetFromControl(target, ModifiersToGangFlags(modifiers), nullptr);
      fValue->CommitEdit();
    }
  }
  return true;
}

void TextButtonController::PositionChanged(Value*, float position) {
  if (position == 1.0f && (fState == ButtonStateOff || fState == ButtonStatePressingOff)) fState = ButtonStateOn;
  else if (position == 0.0f && (fState == ButtonStateOn || fState == ButtonStatePressingOn)) fState = ButtonStateOff;
  Invalidate();
}

void TextButtonController::Draw(Orvanta::DrawingContext& context) {
  const float s = static_cast<float>(std::clamp(fState, 0, 5));
  const float L = static_cast<float>(fLabelWidth);
  const float W = GetBounds().width;
  if (fImage) {
    {
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToRect(Rect{0, 0, L, 20});
      context.DrawImage(*fImage, Point{-82 * s, -20});
    }
    {
      Orvanta::DrawingContext::WithSavedState saved(context);
      context.ClipToRect(Rect{L, 0, W - L, 20});
      context.DrawImage(*fImage, Point{-82 * s - (82 - NominalWidth(fStyle)), 0});
    }
  }
  if (fLayout) {
    const bool pressed = fState == ButtonStatePressingOff || fState == ButtonStatePressingOn;
    context.DrawTextLayout(fLayout.get(), pressed ? Point{7, 5} : Point{6, 4});
  }
}

// ------------------------------------------------------------ numeric

TextButtonNumericController::TextButtonNumericController() : TextButtonController(2) {}

void TextButtonNumericController::SetValue(Value* value, int32_t number) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  fNumber = number;
  if (fValue) {
    fValue->AddListener(this);
    fEnabled = 1;
    fState = fValue->GetPositionFromHardware() == static_cast<float>(fNumber) ? ButtonStateOn : ButtonStateOff;
  } else {
    fEnabled = 0;
    fState = fNumber == -1 ? ButtonStateOn : ButtonStateOff;
  }
  Invalidate();
}

void TextButtonNumericController::Unbind() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
  fNumber = -1;
  fEnabled = 0;
  fState = ButtonStateOff;
  Invalidate();
}

bool TextButtonNumericController::NotifyClient(int32_t newState, int modifiers) {
  if (fClient && !fClient->ButtonStateWillChange(this, newState, modifiers)) return false;
  if (fValue && newState <= 3) {
    float target = (newState == 0 || newState == 2) ? kNone : static_cast<float>(fNumber);
    if (fValue->GetPositionFromHardware() != target) {
      fValue->SetFromControl(target, ModifiersToGangFlags(modifiers), nullptr);
      fValue->CommitEdit();
    }
  }
  return true;
}

void TextButtonNumericController::PositionChanged(Value*, float position) {
  const bool match = position == static_cast<float>(fNumber);
  if (!match && (fState == ButtonStateOn || fState == ButtonStatePressingOn)) fState = ButtonStateOff;
  else if (match && (fState == ButtonStateOff || fState == ButtonStatePressingOff)) fState = ButtonStateOn;
  Invalidate();
}
