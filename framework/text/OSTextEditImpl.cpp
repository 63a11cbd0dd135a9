#include "framework/text/OSTextEditImpl.h"

#include <algorithm>
#include <cmath>

#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "platform/ui/caret.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus_text.h"
#include "platform/ui/usp10.h"

namespace Orvanta {

namespace {

BYTE Channel(float value) { return static_cast<BYTE>(static_cast<int>(value * 255.0f)); }
COLORREF RefOf(const Color& c) { return RGB(Channel(c.r), Channel(c.g), Channel(c.b)); }

}  // namespace

void OSTextEditViewClient::EditingChanged(OSTextEdit*, bool) {}

std::unique_ptr<OSTextEdit> OSTextEdit::Create(OSTextEditViewClient* client) {
  return std::make_unique<OSTextEditImpl>(client);
}

OSTextEditImpl::OSTextEditImpl(OSTextEditViewClient* client) : fClient(client), fEditable(*this) {
  fLayout.SetFont(0, 12);
  fLayout.SetColor(fTextColor);
}

OSTextEditImpl::~OSTextEditImpl() { EndEditing(); }

bool OSTextEditImpl::SupportsFeature(int feature) {
  return feature == kFeatureMouseDown || feature == kFeatureFocus || feature == kFeatureNewBuffer;
}

bool OSTextEditImpl::AcceptInput(const UString& text, int modifiers, char keyCode) {
  return !fClient || fClient->AcceptInput(this, text, modifiers, keyCode);
}

void OSTextEditImpl::TextChanged(const UString& text) { fLayout.SetText(text); }

void OSTextEditImpl::Invalidate() { View::Invalidate(); }

void OSTextEditImpl::SetText(const UString& text) { fEditable.SetText(text); }
UString OSTextEditImpl::GetText() { return fEditable.GetText(); }
void OSTextEditImpl::ReplaceSelection(const UString& text) { fEditable.ReplaceSelection(text); }

void OSTextEditImpl::BeginEditing() {
  if (fEditable.IsEditing()) return;
  if (fTakesCommands) fCommandScope = std::make_unique<ChainOfCommand::TargetScope>(*this);
  fEditable.SetEditing(true);
  SetFocus(true);
  fEditable.SelectAll();
  SetInterval(GetCaretBlinkTime() / 1000.0);
  Start(false);
  if (fClient) fClient->EditingChanged(this, true);
}

void OSTextEditImpl::EndEditing() {
  if (!fEditable.IsEditing()) return;
  Stop();
  fCommandScope.reset();
  fEditable.SetEditing(false);
  SetFocus(false);
  Invalidate();
  if (fClient) fClient->EditingChanged(this, false);
}

void OSTextEditImpl::TimerFired() { fEditable.Blink(); }

void OSTextEditImpl::Cut() { fEditable.Cut(); }
void OSTextEditImpl::Copy() { fEditable.Copy(); }
void OSTextEditImpl::Paste() { fEditable.Paste(); }
void OSTextEditImpl::DeleteBackward() { fEditable.DeleteBackward(); }

void OSTextEditImpl::SetAlignment(int mode) {
  fLayout.SetAlignment(mode);
  fAlignment = mode == 0 ? 1 : mode;
  Invalidate();
}

void OSTextEditImpl::SetFont(int fontNumber, int size) { fLayout.SetFont(fontNumber, size); }
void OSTextEditImpl::SetBackgroundColor(const Color& colour) { fBackgroundColor = colour; }

void OSTextEditImpl::SetTextColor(const Color& colour) {
  fLayout.SetColor(colour);
  fTextColor = colour;
}

bool OSTextEditImpl::HasSelection() { return fEditable.HasSelection(); }
void OSTextEditImpl::SelectAll() { fEditable.SelectAll(); }
void OSTextEditImpl::SetSelection(unsigned anchor, unsigned caret) { fEditable.SetSelection(anchor, caret); }
void OSTextEditImpl::GetSelection(int& start, int& end) { fEditable.GetSelection(start, end); }
float OSTextEditImpl::MeasureWidth() { return fLayout.MeasureWidth(); }
float OSTextEditImpl::MeasureHeight() { return fLayout.MeasureHeight(); }
float OSTextEditImpl::GetLineHeight() { return fLayout.GetLineHeight(); }

bool OSTextEditImpl::KeyDown(const UString& text, int modifiers, char keyCode) {
  return fEditable.KeyDown(text, modifiers, keyCode);
}

void OSTextEditImpl::MouseDown(const Point& local, int, bool doubleClick) {
  fEditable.SetMouseAction(doubleClick ? EditableText::kDoubleClick : EditableText::kClick, local.x, local.y);
  BeginEditing();
  Invalidate();
}

void OSTextEditImpl::MouseDragged(const Point& point, int) {
  if (!fEditable.IsEditing()) return;
  if (point.x == fEditable.GetMouseX() && point.y == fEditable.GetMouseY()) return;
  fEditable.SetMouseAction(EditableText::kDrag, point.x, point.y);
  Invalidate();
}

void OSTextEditImpl::FocusChanged(bool focused) {
  if (!focused) EndEditing();
}

bool OSTextEditImpl::CanHandle(const CommandRecord& command) {
  if (!fEditable.IsEditing() || command.menuID != kEditMenuID) return false;
  return command.item == kEditCut || command.item == kEditCopy || command.item == kEditPaste ||
         command.item == kEditSelectAll;
}

bool OSTextEditImpl::HandleCommand(const CommandRecord& command) {
  if (command.menuID != kEditMenuID) return false;
  switch (command.item) {
    case kEditCut: Cut(); return true;
    case kEditCopy: Copy(); return true;
    case kEditPaste: Paste(); return true;
    case kEditSelectAll: SelectAll(); return true;
    default: return false;
  }
}

void OSTextEditImpl::Draw(DrawingContext& context) {
  Rect bounds = GetBounds();
  if (!fEditable.IsEditing()) {
    context.FillRect(bounds, fBackgroundColor);
    context.DrawTextLayoutInRect(&fLayout, bounds);
    return;
  }
  Color opaque = fBackgroundColor;
  opaque.a = 1;
  context.FillRect(bounds, opaque);
  GdiPlusGraphics* target = context.GetTarget();
  LOGFONTW description{};
  HDC hdc = nullptr;
  if (!target || !fLayout.GetLogFont(*target, description) ||
      !target->Record(GdipGetDC(target->handle, &hdc)) || !hdc)
    return;
  const UString& text = fEditable.GetText();
  bool showCaret = false;
  int caretX = 0;
  if (!text.IsEmpty()) {
    int length = static_cast<int>(text.Length());
    HFONT font = CreateFontIndirectW(&description);
    HGDIOBJ previous = SelectObject(hdc, font);
    ::SetTextColor(hdc, RefOf(fTextColor));
    SetBkColor(hdc, RefOf(fBackgroundColor));
    SIZE extent{0, 0};
    GetTextExtentPoint32W(hdc, text.CStr(), length, &extent);
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    if (SUCCEEDED(ScriptStringAnalyse(hdc, text.CStr(), length, length * 3 / 2 + 1, -1, SSA_GLYPHS | SSA_BREAK,
                                      10000, nullptr, nullptr, nullptr, nullptr, nullptr, &analysis))) {
      int offset = EditableText::AlignmentOffset(fAlignment, bounds.width, fLayout.MeasureWidth(), extent.cx);
      auto caretEdgeX = [&] {
        int character = 0, x = 0;
        bool trailing = false;
        fEditable.CaretEdge(character, trailing);
        ScriptStringCPtoX(analysis, character, trailing ? TRUE : FALSE, &x);
        return x;
      };
      if (fEditable.ScrollNeedsUpdate()) fEditable.ScrollToCaret(offset, caretEdgeX(), bounds.width);
      int textX = offset - fEditable.GetScrollOffset();
      if (fEditable.GetMouseAction() != EditableText::kNoMouseAction) {
        int cp = 0, trailing = 0;
        ScriptStringXtoCP(analysis, static_cast<int>(fEditable.GetMouseX()) - textX, &cp, &trailing);
        fEditable.ResolveMouseAction(static_cast<unsigned>(std::clamp(cp + trailing, 0, length)));
      }
      int start = 0, end = 0;
      fEditable.GetSelection(start, end);
      RECT clip{0, 0, static_cast<LONG>(std::ceil(bounds.width)), static_cast<LONG>(std::ceil(bounds.height))};
      ScriptStringOut(analysis, textX, 0, ETO_CLIPPED, &clip, start, end, FALSE);
      if (fEditable.IsCaretVisible() && !fEditable.HasSelection()) {
        showCaret = true;
        caretX = caretEdgeX() + textX;
      }
      ScriptStringFree(&analysis);
    }
    SelectObject(hdc, previous);
    DeleteObject(font);
  } else {
    // Nothing to hit: a pending click lands at the only position there is.
    if (fEditable.GetMouseAction() != EditableText::kNoMouseAction) fEditable.ResolveMouseAction(0);
    if (fEditable.IsCaretVisible()) {
      fEditable.ResetScroll();
      showCaret = true;
      caretX = EditableText::EmptyCaretX(fAlignment, bounds.width);
    }
  }
  target->Record(GdipReleaseDC(target->handle, hdc));
  if (showCaret) context.FillRect(Rect{static_cast<float>(caretX - 1), 0, 1, fLayout.GetLineHeight()}, fTextColor);
}

}  // namespace Orvanta
