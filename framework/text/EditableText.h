// The editing state of a one-line text field, apart from its drawing: the
// text, the selection (anchor and caret, in UTF-16 units), the editing
// flag, the caret's blink state, the scroll offset and the pending mouse
// action, with the keys, word moves, deletion, clipboard transfer and caret
// scrolling that act on them. The field that owns it draws and measures;
// the host hears what it must redraw and asks its client before input.
#pragma once

#include "framework/core/UString.h"

namespace Orvanta {

class EditableText {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    // The client's answer for a key or for pasted text (modifiers and key
    // code 0); false rejects it.
    virtual bool AcceptInput(const UString& text, int modifiers, char keyCode) = 0;
    // The text changed; the field's layout takes it.
    virtual void TextChanged(const UString& text) = 0;
    // Something visible changed.
    virtual void Invalidate() = 0;
    // Return or Escape ended the editing.
    virtual void EndEditing() = 0;
  };

  enum MouseAction { kNoMouseAction = 0, kClick = 1, kDrag = 2, kDoubleClick = 3 };

  // Key codes and modifier bits of view key events.
  static constexpr char kHomeKey = 1;
  static constexpr char kEndKey = 4;
  static constexpr char kBackspaceKey = 8;
  static constexpr char kReturnKey = 13;
  static constexpr char kEscapeKey = 27;
  static constexpr char kLeftKey = 28;
  static constexpr char kRightKey = 29;
  static constexpr char kUpKey = 30;
  static constexpr char kDownKey = 31;
  static constexpr char kDeleteKey = 127;
  static constexpr int kShift = 0x200;
  static constexpr int kAlt = 0x800;
  static constexpr int kCtrl = 0x1000;
  // Shortcut modifiers: keys with any of them pass on to the window.
  static constexpr int kShortcutModifiers = 0x100 | kAlt | kCtrl;

  explicit EditableText(Host& host) : fHost(host) {}
  EditableText(const EditableText&) = delete;
  EditableText& operator=(const EditableText&) = delete;

  // Sets the text, selects all and scrolls back to the start.
  void SetText(const UString& text);
  const UString& GetText() const { return fText; }

  void SetSelection(unsigned anchor, unsigned caret);
  void SelectAll() { SetSelection(0, static_cast<unsigned>(fText.Length())); }
  void GetSelection(int& start, int& end) const;
  bool HasSelection() const { return fAnchor != fCaret; }
  unsigned GetAnchor() const { return fAnchor; }
  unsigned GetCaret() const { return fCaret; }
  void ReplaceSelection(const UString& text);
  void DeleteBackward();
  void DeleteForward();

  // The key handling of an editing field; answers whether it was handled.
  bool KeyDown(const UString& text, int modifiers, char keyCode);
  void MoveLeft(int modifiers);
  void MoveRight(int modifiers);

  // Clipboard transfer as Unicode text.
  void Cut();
  void Copy();
  void Paste();

  void SetEditing(bool editing) { fEditing = editing; }
  bool IsEditing() const { return fEditing; }
  bool IsCaretVisible() const { return fCaretVisible; }
  // The blink tick: toggles the caret while editing with no selection.
  void Blink();

  // Mouse events wait for the next draw, where the laid-out text tells
  // which character lies under the point.
  void SetMouseAction(MouseAction action, float x, float y);
  MouseAction GetMouseAction() const { return fMouseAction; }
  float GetMouseX() const { return fMouseX; }
  float GetMouseY() const { return fMouseY; }
  // Resolves the pending action with the character position under the
  // point (0 to the text length) and clears it.
  void ResolveMouseAction(unsigned position);

  // Scrolling keeps the caret in view.
  void MarkScrollForUpdate() { fScrollNeedsUpdate = true; }
  bool ScrollNeedsUpdate() const { return fScrollNeedsUpdate; }
  int GetScrollOffset() const { return fScrollOffset; }
  void ResetScroll() { fScrollOffset = 0; }
  // The character whose edge the caret stands on: the smaller of the caret
  // and the last character, and whether that is its trailing edge.
  void CaretEdge(int& character, bool& trailing) const;
  // Moves the scroll offset so that the caret's x (in text coordinates,
  // drawn at alignment offset `offset`) lies within a field `width` wide.
  void ScrollToCaret(int offset, int caretX, float width);

  // The x where text of `extentWidth` starts in a field `boundsWidth` wide:
  // centred for alignment 2, right-aligned for 3, else at 0, and 0 when
  // the field is narrower than the text's measured width.
  static int AlignmentOffset(int alignment, float boundsWidth, float measuredWidth, int extentWidth);
  // The caret's x in an empty field.
  static int EmptyCaretX(int alignment, float boundsWidth);

 private:
  Host& fHost;
  UString fText;
  unsigned fAnchor = 0;
  unsigned fCaret = 0;
  int fScrollOffset = 0;
  MouseAction fMouseAction = kNoMouseAction;
  float fMouseX = 0;
  float fMouseY = 0;
  bool fCaretVisible = false;
  bool fEditing = false;
  bool fScrollNeedsUpdate = false;
};

}  // namespace Orvanta
