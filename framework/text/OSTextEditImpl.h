// The text field: idle, its layout draws the text; while editing, the
// script layer draws it on the back buffer's device context with the
// selection highlighted and a caret that blinks on the framework's timer.
// The editing logic itself is EditableText's.
#pragma once

#include <memory>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/Timer.h"
#include "framework/text/EditableText.h"
#include "framework/text/OSTextEdit.h"
#include "framework/text/TextLayoutWin.h"

namespace Orvanta {

class OSTextEditImpl : public OSTextEdit, public Timer, private EditableText::Host {
 public:
  explicit OSTextEditImpl(OSTextEditViewClient* client);
  ~OSTextEditImpl() override;

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& pointOrDelta, int modifiers) override;
  void FocusChanged(bool focused) override;

  bool CanHandle(const CommandRecord& command) override;
  bool HandleCommand(const CommandRecord& command) override;

  void SetText(const UString& text) override;
  UString GetText() override;
  void ReplaceSelection(const UString& text) override;
  void BeginEditing() override;
  void EndEditing() override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void DeleteBackward() override;
  void SetAlignment(int mode) override;
  void SetFont(int fontNumber, int size) override;
  void SetBackgroundColor(const Color& colour) override;
  void SetTextColor(const Color& colour) override;
  bool HasSelection() override;
  void SelectAll() override;
  void SetSelection(unsigned anchor, unsigned caret) override;
  void GetSelection(int& start, int& end) override;
  float MeasureWidth() override;
  float MeasureHeight() override;
  float GetLineHeight() override;

  void TimerFired() override;
  // The view's invalidation, also what the editing logic asks for.
  void Invalidate() override;

  // For checks: the editing state and the caret as last drawn.
  bool IsEditing() const { return fEditable.IsEditing(); }
  bool IsCaretVisible() const { return fEditable.IsCaretVisible(); }
  int GetScrollOffset() const { return fEditable.GetScrollOffset(); }
  unsigned GetCaret() const { return fEditable.GetCaret(); }
  unsigned GetAnchor() const { return fEditable.GetAnchor(); }

  using OSTextEdit::SetFont;

 private:
  bool AcceptInput(const UString& text, int modifiers, char keyCode) override;
  void TextChanged(const UString& text) override;

  OSTextEditViewClient* fClient;
  bool fTakesCommands = true;
  TextLayoutWin fLayout;
  Color fBackgroundColor{1, 1, 1, 1};
  Color fTextColor{0, 0, 0, 1};
  int fAlignment = 0;
  std::unique_ptr<ChainOfCommand::TargetScope> fCommandScope;
  EditableText fEditable;
};

}  // namespace Orvanta
