// The framework's one-line editable text field: a view without a native
// window of its own that draws its text itself, takes keys through the
// view tree, puts Cut, Copy, Paste and Select All on the chain of command
// while editing, and asks its client before it accepts typed or pasted
// text. OSTextEdit::Create makes the implementation.
#pragma once

#include <memory>

#include "framework/app/RequestHandler.h"
#include "framework/core/UString.h"
#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"

namespace Orvanta {

class OSTextEditViewClient;

class OSTextEdit : public View, public RequestHandler {
 public:
  // A new field for the client (not owned); the caller adds it to a view
  // tree and owns it.
  static std::unique_ptr<OSTextEdit> Create(OSTextEditViewClient* client);

  bool SupportsFeature(int feature) override = 0;
  void Draw(DrawingContext& context) override = 0;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override = 0;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override = 0;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override = 0;
  void FocusChanged(bool focused) override = 0;

  // Sets the text and selects all of it; the client is not told.
  virtual void SetText(const UString& text) = 0;
  virtual UString GetText() = 0;
  virtual void ReplaceSelection(const UString& text) = 0;
  virtual void BeginEditing() = 0;
  virtual void EndEditing() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void DeleteBackward() = 0;
  // 2 centre, 3 right, anything else left.
  virtual void SetAlignment(int mode) = 0;
  virtual void SetFont(int fontNumber, int size) = 0;
  virtual void SetBackgroundColor(const Color& colour) = 0;
  virtual void SetTextColor(const Color& colour) = 0;
  virtual bool HasSelection() = 0;
  virtual void SelectAll() = 0;
  // Both are clamped to the text length.
  virtual void SetSelection(unsigned anchor, unsigned caret) = 0;
  virtual void GetSelection(int& start, int& end) = 0;
  virtual float MeasureWidth() = 0;
  virtual float MeasureHeight() = 0;
  virtual float GetLineHeight() = 0;

  using View::SetFont;
};

}  // namespace Orvanta
