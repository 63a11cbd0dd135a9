// The editing logic of the text field: selection, keys, word moves,
// deletion, the client's veto, clipboard transfer, blinking, mouse actions
// and caret scrolling.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <functional>
#include <vector>

#include "framework/text/EditableText.h"
#include "platform/ui/qt/qt_application.h"

namespace Orvanta {
namespace {

struct Input {
  UString text;
  int modifiers;
  char keyCode;
};

class RecordingHost : public EditableText::Host {
 public:
  bool AcceptInput(const UString& text, int modifiers, char keyCode) override {
    fInputs.push_back(Input{text, modifiers, keyCode});
    if (fOnAccept) fOnAccept();
    return fAccept;
  }
  void TextChanged(const UString& text) override { fLayoutText = text; }
  void Invalidate() override { ++fInvalidations; }
  void EndEditing() override { ++fEnded; }

  bool fAccept = true;
  std::function<void()> fOnAccept;
  std::vector<Input> fInputs;
  UString fLayoutText;
  int fInvalidations = 0;
  int fEnded = 0;
};

constexpr int kShift = EditableText::kShift;
constexpr int kAlt = EditableText::kAlt;
constexpr int kCtrl = EditableText::kCtrl;

class EditableTextTest : public ::testing::Test {
 protected:
  EditableTextTest() : fEdit(fHost) {
    fEdit.SetText(UString(u"ab cd ef"));
    fEdit.SetEditing(true);
  }
  bool Key(char keyCode, int modifiers = 0) { return fEdit.KeyDown(UString(), modifiers, keyCode); }
  bool Type(const char16_t* text, int modifiers = 0) { return fEdit.KeyDown(UString(text), modifiers, 0); }
  void Select(unsigned anchor, unsigned caret) { fEdit.SetSelection(anchor, caret); }
  void ExpectSelection(unsigned anchor, unsigned caret, const char* why) {
    EXPECT_EQ(fEdit.GetAnchor(), anchor) << why;
    EXPECT_EQ(fEdit.GetCaret(), caret) << why;
  }

  RecordingHost fHost;
  EditableText fEdit;
};

TEST_F(EditableTextTest, SetTextSelectsAllAndTheFirstKeyReplacesIt) {
  ExpectSelection(0, 8, "all selected");
  EXPECT_EQ(fHost.fLayoutText, UString(u"ab cd ef"));
  EXPECT_TRUE(Type(u"X"));
  EXPECT_EQ(fEdit.GetText(), UString(u"X"));
  EXPECT_EQ(fHost.fLayoutText, UString(u"X")) << "the layout gets the new text";
  ExpectSelection(1, 1, "caret after the typed text");
  EXPECT_TRUE(fEdit.ScrollNeedsUpdate());
}

TEST_F(EditableTextTest, MovesTable) {
  struct Case {
    unsigned anchor, caret;
    char key;
    int modifiers;
    unsigned wantAnchor, wantCaret;
    const char* why;
  };
  const Case cases[] = {
      {0, 8, 28, 0, 0, 0, "Left collapses a selection to its start"},
      {2, 6, 28, 0, 2, 2, "Left collapses without moving further"},
      {2, 6, 29, 0, 6, 6, "Right collapses to the selection's end"},
      {6, 2, 29, 0, 6, 6, "Right collapses to the end whatever the direction"},
      {4, 4, 28, 0, 3, 3, "Left moves one character"},
      {4, 4, 29, 0, 5, 5, "Right moves one character"},
      {0, 0, 28, 0, 0, 0, "Left at the start stays"},
      {8, 8, 29, 0, 8, 8, "Right at the end stays"},
      {4, 4, 28, kAlt, 3, 3, "Alt+Left inside the second word stops after the space"},
      {3, 3, 28, kAlt, 0, 0, "Alt+Left from a word start goes to the previous word"},
      {7, 7, 28, kAlt, 6, 6, "Alt+Left inside the last word"},
      {3, 3, 29, kAlt, 5, 5, "Alt+Right stops on the next space"},
      {5, 5, 29, kAlt, 8, 8, "Alt+Right from a space goes over the next word"},
      {2, 6, 28, kAlt, 3, 3, "Alt+Left with a selection moves from the caret"},
      {4, 4, 28, kShift, 4, 3, "Shift+Left extends"},
      {4, 4, 29, kShift, 4, 5, "Shift+Right extends"},
      {4, 6, 28, kShift | kAlt, 4, 3, "Shift+Alt+Left extends to the word start"},
      {4, 4, 28, kCtrl, 0, 0, "Ctrl+Left goes to the start"},
      {4, 4, 28, kCtrl | kShift, 4, 0, "Ctrl+Shift+Left selects to the start"},
      {4, 4, 29, kCtrl, 8, 8, "Ctrl+Right goes to the end"},
      {4, 4, 29, kCtrl | kShift, 4, 8, "Ctrl+Shift+Right selects to the end"},
      {4, 4, 30, 0, 0, 0, "Up goes to the start"},
      {4, 6, 30, kShift, 4, 0, "Shift+Up selects to the start"},
      {4, 4, 31, 0, 8, 8, "Down goes to the end"},
      {4, 2, 31, kShift, 4, 8, "Shift+Down selects to the end"},
      {4, 4, 1, 0, 0, 0, "Home"},
      {4, 4, 4, 0, 8, 8, "End"},
  };
  for (const Case& c : cases) {
    Select(c.anchor, c.caret);
    EXPECT_TRUE(Key(c.key, c.modifiers)) << c.why;
    ExpectSelection(c.wantAnchor, c.wantCaret, c.why);
    EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef")) << c.why;
  }
}

TEST_F(EditableTextTest, DeletingKeys) {
  Select(8, 8);
  EXPECT_TRUE(Key(127));
  EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef")) << "Delete at the end deletes nothing";
  Select(0, 0);
  EXPECT_TRUE(Key(8));
  EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef")) << "Backspace at the start deletes nothing";
  Select(3, 3);
  EXPECT_TRUE(Key(8));
  EXPECT_EQ(fEdit.GetText(), UString(u"abcd ef"));
  ExpectSelection(2, 2, "after Backspace");
  EXPECT_TRUE(Key(127));
  EXPECT_EQ(fEdit.GetText(), UString(u"abd ef"));
  Select(1, 4);
  EXPECT_TRUE(Key(8));
  EXPECT_EQ(fEdit.GetText(), UString(u"aef")) << "Backspace deletes the selection";
  Select(0, 1);
  EXPECT_TRUE(Key(9)) << "a key code without text";
  EXPECT_EQ(fEdit.GetText(), UString(u"ef")) << "deletes the selection";
}

TEST_F(EditableTextTest, ShortcutKeysPassOnToTheWindow) {
  Select(0, 2);
  EXPECT_FALSE(Type(u"c", kCtrl));
  EXPECT_FALSE(Type(u"x", kAlt));
  EXPECT_FALSE(Type(u"v", 0x100));
  EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef"));
  ExpectSelection(0, 2, "untouched");
  EXPECT_TRUE(Type(u"Z", kShift)) << "Shift alone types";
  EXPECT_EQ(fEdit.GetText(), UString(u"Z cd ef"));
}

TEST_F(EditableTextTest, TheClientVetoesEveryKey) {
  fHost.fAccept = false;
  Select(4, 4);
  for (char key : {1, 4, 8, 13, 27, 28, 29, 30, 31, 127}) {
    EXPECT_TRUE(Key(key)) << "swallowed: " << int(key);
  }
  EXPECT_TRUE(Type(u"q"));
  EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef"));
  ExpectSelection(4, 4, "no key moved the caret");
  EXPECT_EQ(fHost.fEnded, 0);
  ASSERT_EQ(fHost.fInputs.size(), 11u) << "asked before every key";
  EXPECT_EQ(fHost.fInputs.back().text, UString(u"q"));
  fEdit.SetMouseAction(EditableText::kClick, 10, 2);
  fEdit.ResolveMouseAction(1);
  ExpectSelection(1, 1, "the mouse still moves the caret");
}

TEST_F(EditableTextTest, ReturnAndEscapeEndEditingAndIdleFieldsTakeNoKeys) {
  EXPECT_TRUE(Key(13));
  EXPECT_TRUE(Key(27));
  EXPECT_EQ(fHost.fEnded, 2);
  fEdit.SetEditing(false);
  fHost.fInputs.clear();
  EXPECT_FALSE(Type(u"a"));
  EXPECT_FALSE(Key(28));
  EXPECT_TRUE(fHost.fInputs.empty()) << "the client is not asked while idle";
}

TEST_F(EditableTextTest, BlinkingAndTheCaretAfterAMove) {
  Select(3, 3);
  EXPECT_TRUE(fEdit.IsCaretVisible()) << "a moved caret shows at once";
  int before = fHost.fInvalidations;
  fEdit.Blink();
  EXPECT_FALSE(fEdit.IsCaretVisible());
  fEdit.Blink();
  EXPECT_TRUE(fEdit.IsCaretVisible());
  EXPECT_EQ(fHost.fInvalidations, before + 2);
  Select(1, 3);
  bool visible = fEdit.IsCaretVisible();
  fEdit.Blink();
  EXPECT_EQ(fEdit.IsCaretVisible(), visible) << "no blinking over a selection";
  fEdit.SetEditing(false);
  Select(2, 2);
  EXPECT_FALSE(fEdit.IsCaretVisible()) << "an idle field shows no caret";
}

TEST_F(EditableTextTest, MouseActionsResolveAtThePosition) {
  fEdit.SetMouseAction(EditableText::kClick, 12.7f, 3);
  EXPECT_EQ(fEdit.GetMouseAction(), EditableText::kClick);
  fEdit.ResolveMouseAction(4);
  ExpectSelection(4, 4, "click");
  EXPECT_EQ(fEdit.GetMouseAction(), EditableText::kNoMouseAction);
  fEdit.SetMouseAction(EditableText::kDrag, 30, 3);
  fEdit.ResolveMouseAction(7);
  ExpectSelection(4, 7, "drag extends from the anchor");
  EXPECT_TRUE(fEdit.ScrollNeedsUpdate());
  fEdit.SetMouseAction(EditableText::kDoubleClick, 30, 3);
  fEdit.ResolveMouseAction(2);
  ExpectSelection(0, 8, "double click selects all");
}

TEST(EditableTextScrollTest, CaretStaysInView) {
  RecordingHost host;
  EditableText edit(host);
  // Field 100 wide: a caret at 100 or more scrolls so it lands at 99.
  edit.ScrollToCaret(0, 150, 100.0f);
  EXPECT_EQ(edit.GetScrollOffset(), 51);
  EXPECT_FALSE(edit.ScrollNeedsUpdate());
  edit.ScrollToCaret(0, 120, 100.0f);
  EXPECT_EQ(edit.GetScrollOffset(), 51) << "in view: no change";
  edit.ScrollToCaret(0, 30, 100.0f);
  EXPECT_EQ(edit.GetScrollOffset(), 30) << "left of the view: scroll to it";
  edit.ScrollToCaret(0, 0, 100.0f);
  EXPECT_EQ(edit.GetScrollOffset(), 0);
  edit.ScrollToCaret(0, 150, 99.5f);
  EXPECT_EQ(edit.GetScrollOffset(), 51) << "the width's ceiling";
  edit.ResetScroll();
  edit.ScrollToCaret(10, 95, 100.0f);
  EXPECT_EQ(edit.GetScrollOffset(), 6) << "with the alignment offset";
}

TEST(EditableTextScrollTest, AlignmentOffsetsAndCaretEdges) {
  EXPECT_EQ(EditableText::AlignmentOffset(2, 101.0f, 40.0f, 40), 30);
  EXPECT_EQ(EditableText::AlignmentOffset(3, 101.0f, 40.0f, 40), 61);
  EXPECT_EQ(EditableText::AlignmentOffset(1, 101.0f, 40.0f, 40), 0);
  EXPECT_EQ(EditableText::AlignmentOffset(3, 30.0f, 40.0f, 40), 0) << "narrower than the text";
  EXPECT_EQ(EditableText::EmptyCaretX(2, 101.5f), 50);
  EXPECT_EQ(EditableText::EmptyCaretX(3, 101.5f), 101);
  EXPECT_EQ(EditableText::EmptyCaretX(0, 101.5f), 0);
  RecordingHost host;
  EditableText edit(host);
  edit.SetText(UString(u"abc"));
  int character = -1;
  bool trailing = true;
  edit.SetSelection(1, 1);
  edit.CaretEdge(character, trailing);
  EXPECT_EQ(character, 1);
  EXPECT_FALSE(trailing);
  edit.SetSelection(3, 3);
  edit.CaretEdge(character, trailing);
  EXPECT_EQ(character, 2) << "past the end: the last character's trailing edge";
  EXPECT_TRUE(trailing);
}

class EditableClipboardTest : public EditableTextTest {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::ui::qt::EnsureGuiApplication()); }
  QClipboard* System() { return QGuiApplication::clipboard(); }
};

TEST_F(EditableClipboardTest, CopyCutAndPasteAsUnicodeText) {
  fEdit.SetText(UString(u"caf\u00E9 ab"));
  fEdit.SetEditing(true);
  Select(0, 4);
  fEdit.Copy();
  EXPECT_EQ(System()->text(), QString::fromUtf16(u"caf\u00E9"));
  Select(5, 7);
  fEdit.Cut();
  EXPECT_EQ(System()->text(), QStringLiteral("ab"));
  EXPECT_EQ(fEdit.GetText(), UString(u"caf\u00E9 "));
  Select(0, 0);
  fHost.fInputs.clear();
  fEdit.Paste();
  EXPECT_EQ(fEdit.GetText(), UString(u"abcaf\u00E9 "));
  ASSERT_EQ(fHost.fInputs.size(), 1u);
  EXPECT_EQ(fHost.fInputs[0].text, UString(u"ab"));
  EXPECT_EQ(fHost.fInputs[0].modifiers, 0);
  EXPECT_EQ(fHost.fInputs[0].keyCode, 0);
}

TEST_F(EditableClipboardTest, CopyWithoutSelectionLeavesTheClipboard) {
  System()->setText(QStringLiteral("kept"));
  Select(2, 2);
  fEdit.Copy();
  fEdit.Cut();
  EXPECT_EQ(System()->text(), QStringLiteral("kept"));
  EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef"));
}

TEST_F(EditableClipboardTest, PasteInsertsExactlyTheTextTheClientApproved) {
  System()->setText(QStringLiteral("42"));
  // Another program replaces the clipboard while the client is asked.
  fHost.fOnAccept = [this] { System()->setText(QStringLiteral("not a number")); };
  Select(0, 8);
  fEdit.Paste();
  EXPECT_EQ(fEdit.GetText(), UString(u"42"));
  ASSERT_EQ(fHost.fInputs.size(), 1u);
  EXPECT_EQ(fHost.fInputs[0].text, UString(u"42"));
}

TEST_F(EditableClipboardTest, RejectedOrEmptyPastes) {
  System()->setText(QStringLiteral("abc"));
  fHost.fAccept = false;
  Select(0, 2);
  fEdit.Paste();
  EXPECT_EQ(fEdit.GetText(), UString(u"ab cd ef")) << "rejected";
  fHost.fAccept = true;
  System()->clear();
  fEdit.Paste();
  EXPECT_EQ(fEdit.GetText(), UString(u" cd ef")) << "no text on the clipboard pastes an empty text";
}

}  // namespace
}  // namespace Orvanta
