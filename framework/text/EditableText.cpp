#include "framework/text/EditableText.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/clipboard.h"

namespace Orvanta {

namespace {

// The clipboard's Unicode text, read once; empty when the clipboard cannot
// be opened or holds none. Never reads past the block.
UString ReadClipboardText() {
  UString text;
  if (!OpenClipboard(nullptr)) return text;
  if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    HANDLE block = GetClipboardData(CF_UNICODETEXT);
    SIZE_T units = block ? GlobalSize(block) / sizeof(char16_t) : 0;
    if (const auto* data = block ? static_cast<const char16_t*>(GlobalLock(block)) : nullptr) {
      size_t length = 0;
      while (length < units && data[length]) ++length;
      text = UString(data, length);
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace

void EditableText::SetText(const UString& text) {
  fHost.TextChanged(text);
  fText = text;
  SelectAll();
  fScrollOffset = 0;
  fHost.Invalidate();
}

void EditableText::SetSelection(unsigned anchor, unsigned caret) {
  unsigned length = static_cast<unsigned>(fText.Length());
  anchor = std::min(anchor, length);
  caret = std::min(caret, length);
  if (anchor == fAnchor && caret == fCaret) return;
  // A moved caret shows at once.
  fCaretVisible = fEditing;
  fAnchor = anchor;
  fCaret = caret;
  fHost.Invalidate();
}

void EditableText::GetSelection(int& start, int& end) const {
  start = static_cast<int>(std::min(fAnchor, fCaret));
  end = static_cast<int>(std::max(fAnchor, fCaret));
}

void EditableText::ReplaceSelection(const UString& text) {
  int start = 0, end = 0;
  GetSelection(start, end);
  fText.erase(start, end - start);
  fText.insert(start, text);
  fAnchor = fCaret = static_cast<unsigned>(start + text.Length());
  fHost.TextChanged(fText);
  fHost.Invalidate();
}

void EditableText::DeleteBackward() {
  if (!HasSelection() && fCaret > 0) SetSelection(fCaret - 1, fCaret);
  MarkScrollForUpdate();
  ReplaceSelection(UString());
}

void EditableText::DeleteForward() {
  if (!HasSelection()) SetSelection(fCaret, fCaret + 1);
  ReplaceSelection(UString());
}

bool EditableText::KeyDown(const UString& text, int modifiers, char keyCode) {
  if (!fEditing) return false;
  if (!fHost.AcceptInput(text, modifiers, keyCode)) return true;
  if (keyCode == kEscapeKey || keyCode == kReturnKey) {
    fHost.EndEditing();
    return true;
  }
  unsigned length = static_cast<unsigned>(fText.Length());
  bool shift = (modifiers & kShift) != 0;
  switch (keyCode) {
    case kHomeKey: SetSelection(0, 0); break;
    case kEndKey: SetSelection(length, length); break;
    case kBackspaceKey: DeleteBackward(); break;
    case kLeftKey: MoveLeft(modifiers); break;
    case kRightKey: MoveRight(modifiers); break;
    case kUpKey: SetSelection(shift ? fAnchor : 0, 0); break;
    case kDownKey: SetSelection(shift ? fAnchor : length, length); break;
    case kDeleteKey: DeleteForward(); break;
    default:
      if (modifiers & kShortcutModifiers) return false;
      MarkScrollForUpdate();
      ReplaceSelection(text);
      return true;
  }
  MarkScrollForUpdate();
  return true;
}

void EditableText::MoveLeft(int modifiers) {
  bool shift = (modifiers & kShift) != 0;
  bool alt = (modifiers & kAlt) != 0;
  if (modifiers & kCtrl) {
    SetSelection(shift ? fAnchor : 0, 0);
    return;
  }
  if (fCaret == 0 && !HasSelection()) {
    SetSelection(0, 0);
    return;
  }
  unsigned caret = fCaret == 0 ? 0 : fCaret - 1;
  if (alt)
    while (caret > 0 && fText[caret - 1] != u' ') --caret;
  unsigned anchor = fAnchor;
  if (!shift) {
    if (!alt && HasSelection()) caret = std::min(fAnchor, fCaret);
    anchor = caret;
  }
  SetSelection(anchor, caret);
}

void EditableText::MoveRight(int modifiers) {
  unsigned length = static_cast<unsigned>(fText.Length());
  bool shift = (modifiers & kShift) != 0;
  bool alt = (modifiers & kAlt) != 0;
  if (modifiers & kCtrl) {
    SetSelection(shift ? fAnchor : length, length);
    return;
  }
  if (fCaret == length && !HasSelection()) {
    SetSelection(length, length);
    return;
  }
  unsigned caret = std::min(fCaret + 1, length);
  if (alt)
    while (caret < length && fText[caret] != u' ') ++caret;
  unsigned anchor = fAnchor;
  if (!shift) {
    if (!alt && HasSelection()) {
      unsigned end = std::max(fAnchor, fCaret);
      SetSelection(end, end);
      return;
    }
    anchor = caret;
  }
  SetSelection(anchor, caret);
}

void EditableText::Cut() {
  if (!HasSelection()) return;
  Copy();
  MarkScrollForUpdate();
  ReplaceSelection(UString());
}

void EditableText::Copy() {
  if (!HasSelection()) return;
  int start = 0, end = 0;
  GetSelection(start, end);
  UString text = fText.Substring(start, end - start);
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  if (!text.IsEmpty()) {
    size_t bytes = (text.Length() + 1) * sizeof(char16_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* data = GlobalLock(block)) {
        std::memcpy(data, text.CStr(), bytes);
        bool taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        GlobalUnlock(block);
        // A block the clipboard did not take stays ours to free.
        if (!taken) GlobalFree(block);
      } else {
        GlobalFree(block);
      }
    }
  }
  CloseClipboard();
}

void EditableText::Paste() {
  MarkScrollForUpdate();
  // Read once: the text the client approves is the text inserted.
  UString text = ReadClipboardText();
  if (fHost.AcceptInput(text, 0, 0)) ReplaceSelection(text);
}

void EditableText::Blink() {
  if (!fEditing || HasSelection()) return;
  fCaretVisible = !fCaretVisible;
  fHost.Invalidate();
}

void EditableText::SetMouseAction(MouseAction action, float x, float y) {
  fMouseAction = action;
  fMouseX = x;
  fMouseY = y;
}

void EditableText::ResolveMouseAction(unsigned position) {
  switch (fMouseAction) {
    case kClick: SetSelection(position, position); break;
    case kDrag:
      if (position != fCaret) {
        MarkScrollForUpdate();
        SetSelection(fAnchor, position);
      }
      break;
    case kDoubleClick:
      MarkScrollForUpdate();
      SelectAll();
      break;
    case kNoMouseAction: break;
  }
  fMouseAction = kNoMouseAction;
}

void EditableText::CaretEdge(int& character, bool& trailing) const {
  int last = static_cast<int>(fText.Length()) - 1;
  character = std::min(static_cast<int>(fCaret), std::max(last, 0));
  trailing = static_cast<int>(fCaret) > character;
}

void EditableText::ScrollToCaret(int offset, int caretX, float width) {
  int visible = static_cast<int>(std::ceil(width));
  if (offset + caretX >= visible + fScrollOffset)
    fScrollOffset = offset + caretX - visible + 1;
  else if (caretX < fScrollOffset)
    fScrollOffset = caretX < 1 ? 0 : caretX;
  fScrollNeedsUpdate = false;
}

int EditableText::AlignmentOffset(int alignment, float boundsWidth, float measuredWidth, int extentWidth) {
  if (boundsWidth < measuredWidth) return 0;
  int room = static_cast<int>(std::floor(boundsWidth - extentWidth));
  if (alignment == 2) return room / 2;
  if (alignment == 3) return room;
  return 0;
}

int EditableText::EmptyCaretX(int alignment, float boundsWidth) {
  int width = static_cast<int>(std::floor(boundsWidth));
  if (alignment == 2) return width / 2;
  if (alignment == 3) return width;
  return 0;
}

}  // namespace Orvanta
