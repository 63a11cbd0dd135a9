#include "mixer/controls/fields/NumericField.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/app/TimeBase.h"
#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {
constexpr char kReturn = 13;
}

// ------------------------------------------------------------ NumericField

NumericField::NumericField() { View::SetFont(fFontIndex, fFontSize, fTextColour); }

NumericField::~NumericField() = default;

bool NumericField::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureWheel || feature == Orvanta::kFeatureNewBuffer;
}

UString NumericField::Text() {
  StringDisplay* display = CurrentDisplay();
  return display ? display->Format(this, fValue) : UString();
}

void NumericField::Draw(Orvanta::DrawingContext& context) {
  const Rect bounds = GetBounds();
  context.FillRect(bounds, fBackground);
  context.FrameRect(bounds, Color{1, 1, 1, 0.5f}, 1.0f);
  if (fTextRect.width > 0 && fTextRect.height > 0) {
    context.SetFont(fFontIndex, fFontSize, fTextColour);
    context.DrawText(Text(), fAlignment, fTextRect);
  }
  context.FillRect(Rect{bounds.x, bounds.y, bounds.width, (bounds.y + bounds.height) * 0.5f - bounds.y},
                   Color{1, 1, 1, 0.11f});
}

float NumericField::Clamped(float value) const {
  if (std::isnan(value)) return fValue;
  return std::clamp(value, std::min(fMinimum, fMaximum), std::max(fMinimum, fMaximum));
}

void NumericField::ScrollWheel(const Point&, int modifiers, int deltaX, int deltaY) {
  if (!fEnabled) return;
  Incrementor* rule = CurrentIncrementor();
  if (!rule) return;
  const int sum = deltaX + deltaY;
  if (sum == 0) return;
  const float next = sum > 0 ? rule->Increment(fValue) : rule->Decrement(fValue);
  if (SetValueFromUser(Clamped(next), modifiers)) Invalidate();
}

void NumericField::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (!fEnabled) return;
  const Rect bounds = GetBounds();
  if (!bounds.Contains(local)) return;
  if (doubleClick) {
    if (SetValueFromUser(fDefault, modifiers)) Invalidate();
    fDragging = false;
    return;
  }
  fDragging = true;
  SetMouseHidden(false);
}

void NumericField::MouseDragged(const Point& delta, int modifiers) {
  if (!fEnabled || !fDragging) return;
  MouseTrackWarper* rule = CurrentWarper();
  if (!rule) return;
  const float next = rule->Warp(this, fValue, delta.x, delta.y, fMinimum, fMaximum);
  if (SetValueFromUser(Clamped(next), modifiers)) Invalidate();
}

void NumericField::MouseUp(int) {
  if (!fEnabled) return;
  if (fDragging) SetMouseHidden(true);
  fDragging = false;
}

void NumericField::SetValue(float value) {
  fValue = value;
  Invalidate();
}

void NumericField::SetTextRect(float x, float y, float width, float height) { fTextRect = Rect{x, y, width, height}; }

void NumericField::SetFont(int fontIndex, int size) {
  fFontIndex = fontIndex;
  fFontSize = size;
  View::SetFont(fFontIndex, fFontSize, fTextColour);
}

void NumericField::SetAlignment(int alignment) { fAlignment = alignment; }

void NumericField::SetBackgroundColour(float r, float g, float b, float a) { fBackground = Color{r, g, b, a}; }

void NumericField::SetTextColour(float r, float g, float b, float a) {
  fTextColour = Color{r, g, b, a};
  View::SetFont(fFontIndex, fFontSize, fTextColour);
}

bool NumericField::SetValueFromUser(float value, int modifiers) {
  if (!fClient) return false;
  if (!fClient->ValueWillChange(this, value, modifiers)) return false;
  fValue = value;
  return true;
}

void NumericField::SetRange(float minimum, float maximum) {
  fMinimum = minimum;
  fMaximum = maximum;
}

void NumericField::SetEnabled(bool enabled) {
  fEnabled = enabled;
  View::SetEnabled(enabled);
}

void NumericField::SetIncrementor(Incrementor* rule) {
  fIncrementor.reset(rule);
  fBorrowedIncrementor = nullptr;
}
void NumericField::SetMouseTrackWarper(MouseTrackWarper* rule) {
  fWarper.reset(rule);
  fBorrowedWarper = nullptr;
}
void NumericField::SetStringDisplay(StringDisplay* rule) {
  fDisplay.reset(rule);
  fBorrowedDisplay = nullptr;
}
void NumericField::SetStringToFloat(StringToFloat* rule) {
  fParser.reset(rule);
  fBorrowedParser = nullptr;
}
void NumericField::SetStringFilter(StringFilter* rule) {
  fFilter.reset(rule);
  fBorrowedFilter = nullptr;
}

// ------------------------------------------------------------ MouseControlView

bool MouseControlView::SupportsFeature(int feature) { return feature >= 0 && feature < 5 && fFeatures[feature]; }

void MouseControlView::MouseHover(bool left, const Point& local, int modifiers) {
  if (fClient) fClient->MouseHover(this, left, local, modifiers);
}

void MouseControlView::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  fPressed = true;
  SetMouseHidden(false);
  if (fClient) fClient->MouseDown(this, local, modifiers, doubleClick);
}

void MouseControlView::MouseDragged(const Point& delta, int modifiers) {
  if (fClient) fClient->MouseDragged(this, delta, modifiers);
}

void MouseControlView::MouseUp(int modifiers) {
  fPressed = false;
  SetMouseHidden(true);
  if (fClient) fClient->MouseUp(this, modifiers);
}

// ------------------------------------------------------------ NumericTextEditField

NumericTextEditField::NumericTextEditField()
    : fText(Orvanta::OSTextEdit::Create(this)), fLayer(std::make_unique<MouseControlView>(this)) {
  fText->SetFrameSize(50, 14);
  AddSubView(*fText, 0, 0);
  fText->SetVisible(true);
  fText->SetFont(0, 11);
  fText->SetAlignment(2);
  fText->SetBackgroundColor(Color{0, 0, 0, 0});
  fText->SetTextColor(Color{0.54f, 0.86f, 0.96f, 1.0f});
  fLayer->SetFrameSize(50, 14);
  AddSubView(*fLayer, 0, 1);
  fLayer->SetVisible(true);
}

NumericTextEditField::~NumericTextEditField() {
  // The text field may end its editing as it goes: it must find no layer
  // and no client work left.
  fLayer->fClient = nullptr;
  fEditing = false;
  fDirty = false;
  std::unique_ptr<Orvanta::OSTextEdit> text = std::move(fText);
  fClient = nullptr;
  text.reset();
}

void NumericTextEditField::ShowValueText() {
  if (fText) fText->SetText(Text());
}

void NumericTextEditField::SetValue(float value) {
  NumericField::SetValue(value);
  ShowValueText();
}

void NumericTextEditField::SetTextRect(float x, float y, float width, float height) {
  NumericField::SetTextRect(x, y, width, height);
  fText->SetFrameOrigin(x, y);
  fText->SetFrameSize(width, height);
}

void NumericTextEditField::SetFont(int fontIndex, int size) {
  NumericField::SetFont(fontIndex, size);
  fText->SetFont(fontIndex, size);
}

void NumericTextEditField::SetAlignment(int alignment) {
  NumericField::SetAlignment(alignment);
  fText->SetAlignment(alignment);
}

void NumericTextEditField::SetBackgroundColour(float r, float g, float b, float a) {
  NumericField::SetBackgroundColour(r, g, b, a);
  fText->SetBackgroundColor(Color{r, g, b, a});
}

void NumericTextEditField::SetTextColour(float r, float g, float b, float a) {
  NumericField::SetTextColour(r, g, b, a);
  fText->SetTextColor(Color{r, g, b, a});
}

bool NumericTextEditField::SetValueFromUser(float value, int modifiers) {
  if (!NumericField::SetValueFromUser(value, modifiers)) return false;
  ShowValueText();
  return true;
}

void NumericTextEditField::SetSize(float width, float height) {
  fLayer->SetFrameSize(width, height);
  SetFrameSize(width, height);
}

bool NumericTextEditField::AcceptInput(Orvanta::OSTextEdit* field, const UString& text, int modifiers, char keyCode) {
  fDirty = true;
  bool accept = true;
  if (StringFilter* filter = CurrentFilter()) {
    UString kept = text;
    accept = filter->FilterKey(this, kept, modifiers, keyCode);
    // Pasted text (key code 0) goes in with its allowed characters only.
    if (keyCode == 0 && kept.Units() != text.Units()) {
      if (!kept.Units().empty() && field) field->ReplaceSelection(kept);
      accept = false;
    }
  }
  if (keyCode == kReturn) {
    CommitText();
    if (fSelectAllAfterCommit) {
      fText->SelectAll();
      return false;
    }
  }
  return accept;
}

void NumericTextEditField::EditingChanged(Orvanta::OSTextEdit*, bool editing) {
  if (editing) return;
  fLayer->SetVisible(true);
  fEditing = false;
  if (fDirty) CommitText();
}

void NumericTextEditField::MouseDown(MouseControlView*, const Point& local, int modifiers, bool doubleClick) {
  fPressTime = Orvanta::GetCurrentTime();
  fMovedX = fMovedY = 0.0f;
  NumericField::MouseDown(local, modifiers, doubleClick);
}

void NumericTextEditField::MouseDragged(MouseControlView*, const Point& delta, int modifiers) {
  if (fEditing) return;
  fMovedX += std::fabs(delta.x);
  fMovedY += std::fabs(delta.y);
  NumericField::MouseDragged(delta, modifiers);
}

void NumericTextEditField::MouseUp(MouseControlView*, int) {
  if (Orvanta::GetCurrentTime() - fPressTime < kClickSeconds && fMovedX + fMovedY < 1.0f && fEnabled)
    BeginTextEditing();
  fDragging = false;
  SetMouseHidden(true);
}

void NumericTextEditField::BeginTextEditing() {
  fLayer->SetVisible(false);
  fText->BeginEditing();
  fText->SelectAll();
  fEditing = true;
}

void NumericTextEditField::CommitText() {
  if (!fClient) return;
  const UString text = fText->GetText();
  float value = fDefault;
  if (!text.Units().empty()) {
    StringToFloat* parser = CurrentParser();
    float parsed = 0.0f;
    if (parser && !parser->Parse(this, text, fMinimum, fMaximum, parsed)) {
      // Nothing converts: the text is refused and the value kept.
      fDirty = false;
      ShowValueText();
      return;
    }
    value = Clamped(parser ? parsed : 0.0f);
  }
  SetValueFromUser(value, 0);
  fDirty = false;
  ShowValueText();
}
