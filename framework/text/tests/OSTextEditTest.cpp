// The text field as a view: editing on the chain of command, the blinking
// caret on the framework's timer, drawing with the script layer, clicks
// through the scroll, and the client's part.
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <cmath>
#include <vector>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/text/OSTextEditImpl.h"
#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/SubView.h"
#include "platform/ui/caret.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/qt_application.h"

namespace Orvanta {
namespace {

class RecordingClient : public OSTextEditViewClient {
 public:
  bool AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) override {
    fFields.push_back(field);
    fTexts.push_back(text);
    (void)modifiers;
    (void)keyCode;
    return fAccept;
  }
  void EditingChanged(OSTextEdit*, bool editing) override { fEditing.push_back(editing); }
  bool fAccept = true;
  std::vector<OSTextEdit*> fFields;
  std::vector<UString> fTexts;
  std::vector<bool> fEditing;
};

class OSTextEditTest : public testing::ManualClockTest {
 protected:
  OSTextEditTest() {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&fToken, &input, nullptr);
    platform::ui::qt::EnsureGuiApplication();
    fField = OSTextEdit::Create(&fClient);
    fImpl = static_cast<OSTextEditImpl*>(fField.get());
    fField->SetFrameSize(kWidth, kHeight);
  }
  ~OSTextEditTest() override {
    fField.reset();
    Gdiplus::GdiplusShutdown(fToken);
  }
  void Draw() { fField->Draw(fField->GetNode()); }
  Gdiplus::ARGB Pixel(int x, int y) {
    Gdiplus::ARGB c = 0;
    GdipBitmapGetPixel(fField->GetNode().GetBackBuffer(), x, y, &c);
    return c;
  }
  int CountPixels(bool (*test)(Gdiplus::ARGB), int x0 = 0, int x1 = kWidth) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = x0; x < x1; ++x) n += test(Pixel(x, y)) ? 1 : 0;
    return n;
  }
  static bool IsHighlight(Gdiplus::ARGB c) { return (c & 0xFF) > 150 && ((c >> 16) & 0xFF) < 100; }
  static bool IsDark(Gdiplus::ARGB c) { return ((c >> 16) & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && (c & 0xFF) < 80; }

  static constexpr int kWidth = 80;
  static constexpr int kHeight = 20;
  ULONG_PTR fToken = 0;
  RecordingClient fClient;
  std::unique_ptr<OSTextEdit> fField;
  OSTextEditImpl* fImpl = nullptr;
};

TEST_F(OSTextEditTest, EditingPutsTheEditCommandsOnTheChain) {
  RequestHandler* before = ChainOfCommand::Instance().GetTarget();
  fField->SetText(UString(u"Vocals"));
  CommandRecord copy{kEditMenuID, kEditCopy};
  EXPECT_FALSE(fField->CanHandle(copy)) << "idle: not on the chain";
  fField->BeginEditing();
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), fField.get());
  for (uint16_t item : {kEditCut, kEditCopy, kEditPaste, kEditSelectAll})
    EXPECT_TRUE(fField->CanHandle(CommandRecord{kEditMenuID, item})) << item;
  EXPECT_FALSE(fField->CanHandle(CommandRecord{kEditMenuID, kEditUndo}));
  EXPECT_FALSE(fField->CanHandle(CommandRecord{2, kEditCopy}));

  // Ctrl+C passes through the field's keys to the window, whose shortcut
  // becomes the Edit menu's Copy on the chain.
  EXPECT_FALSE(fField->KeyDown(UString(u"c"), kCtrlModifier, 0));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_TRUE(ChainOfCommand::Instance().HandleCommand(copy));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Vocals"));

  fField->EndEditing();
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), before) << "the previous target returns";
  EXPECT_FALSE(fField->CanHandle(copy));
  EXPECT_EQ(fClient.fEditing, (std::vector<bool>{true, false}));
}

TEST_F(OSTextEditTest, PastingThroughTheChainAsksTheClientOnce) {
  fField->SetText(UString(u"old"));
  fField->BeginEditing();
  QGuiApplication::clipboard()->setText(QStringLiteral("new"));
  fClient.fTexts.clear();
  EXPECT_TRUE(ChainOfCommand::Instance().HandleCommand(CommandRecord{kEditMenuID, kEditPaste}));
  EXPECT_EQ(fField->GetText(), UString(u"new"));
  ASSERT_EQ(fClient.fTexts.size(), 1u);
  EXPECT_EQ(fClient.fFields[0], fField.get());
  fClient.fAccept = false;
  EXPECT_TRUE(fField->KeyDown(UString(u"x"), 0, 0)) << "a rejected key is swallowed";
  EXPECT_EQ(fField->GetText(), UString(u"new"));
}

TEST_F(OSTextEditTest, TheCaretBlinksOnTheFrameworkTimer) {
  SetCaretBlinkTime(500);
  fField->SetText(UString(u"abc"));
  fField->BeginEditing();
  fField->SetSelection(1, 1);
  EXPECT_TRUE(fImpl->IsCaretVisible()) << "shown at once after a move";
  testing::AdvanceAndPump(499);
  EXPECT_TRUE(fImpl->IsCaretVisible());
  testing::AdvanceAndPump(1);
  EXPECT_FALSE(fImpl->IsCaretVisible());
  testing::AdvanceAndPump(500);
  EXPECT_TRUE(fImpl->IsCaretVisible());
  fField->EndEditing();
  bool visible = fImpl->IsCaretVisible();
  testing::AdvanceAndPump(2000);
  EXPECT_EQ(fImpl->IsCaretVisible(), visible) << "the timer stops with the editing";
  SetCaretBlinkTime(530);
}

TEST_F(OSTextEditTest, DrawingHighlightsTheSelectionOnlyWhileEditing) {
  fField->SetText(UString(u"HHHH"));
  Draw();
  EXPECT_EQ(CountPixels(&IsHighlight), 0) << "idle: drawn by the layout";
  EXPECT_GT(CountPixels(&IsDark), 10) << "idle text is drawn";
  fField->BeginEditing();
  Draw();
  EXPECT_GT(CountPixels(&IsHighlight), 50) << "editing: all selected";
  fField->SetSelection(4, 4);
  Draw();
  EXPECT_EQ(CountPixels(&IsHighlight), 0);
  EXPECT_GT(CountPixels(&IsDark), 10);
}

TEST_F(OSTextEditTest, AnEmptyCentredFieldShowsItsCaretInTheMiddle) {
  fField->SetAlignment(2);
  fField->SetText(UString());
  fField->BeginEditing();
  EXPECT_FALSE(fImpl->IsCaretVisible()) << "nothing moved yet";
  testing::AdvanceAndPump(GetCaretBlinkTime());
  ASSERT_TRUE(fImpl->IsCaretVisible()) << "the first blink shows it";
  Draw();
  int column = kWidth / 2 - 1;
  int dark = 0;
  for (int y = 0; y < static_cast<int>(fField->GetLineHeight()) && y < kHeight; ++y) dark += IsDark(Pixel(column, y));
  EXPECT_GE(dark, 10) << "a one-pixel caret of the line's height";
  EXPECT_EQ(CountPixels(&IsDark, 0, column), 0) << "nothing else";
  EXPECT_EQ(CountPixels(&IsDark, column + 1, kWidth), 0);
}

TEST_F(OSTextEditTest, AClickThroughTheScrollSelectsTheCharacterUnderTheMouse) {
  // Digits share one width, so the character under a point is easy to tell.
  std::u16string digits;
  for (int i = 0; i < 30; ++i) digits += static_cast<char16_t>(u'0' + i % 10);
  fField->SetText(UString(digits));
  float width = fField->MeasureWidth() / 30.0f;
  fField->BeginEditing();
  EXPECT_TRUE(fField->KeyDown(UString(), 0, 4)) << "End";
  Draw();
  int scroll = fImpl->GetScrollOffset();
  EXPECT_GT(scroll, 0) << "the caret at the end scrolled into view";
  int k = 24;
  float left = k * width - scroll;
  fField->MouseDown(Point{left + width * 0.25f, 5}, 0, false);
  Draw();
  EXPECT_EQ(fImpl->GetCaret(), static_cast<unsigned>(k)) << "leading half: before the character";
  EXPECT_FALSE(fField->HasSelection());
  fField->MouseDown(Point{left + width * 0.75f, 5}, 0, false);
  Draw();
  EXPECT_EQ(fImpl->GetCaret(), static_cast<unsigned>(k + 1)) << "trailing half: after it";
  EXPECT_EQ(fImpl->GetScrollOffset(), scroll) << "a click does not scroll";
  fField->MouseDragged(Point{left - width * 3 + width * 0.25f, 5}, 0);
  Draw();
  EXPECT_EQ(fImpl->GetAnchor(), static_cast<unsigned>(k + 1));
  EXPECT_EQ(fImpl->GetCaret(), static_cast<unsigned>(k - 3)) << "a drag extends from the anchor";
  fField->MouseDown(Point{5, 5}, 0, true);
  Draw();
  int start = -1, end = -1;
  fField->GetSelection(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 30) << "a double click selects all";
}

TEST_F(OSTextEditTest, DrawingOutsidePaintingThrows) {
  auto detached = OSTextEdit::Create(&fClient);
  EXPECT_THROW(detached->Draw(detached->GetNode()), int);
}

TEST_F(OSTextEditTest, DestroyingAnEditingFieldEndsTheEditing) {
  RequestHandler* before = ChainOfCommand::Instance().GetTarget();
  fField->BeginEditing();
  fField.reset();
  EXPECT_EQ(ChainOfCommand::Instance().GetTarget(), before);
  EXPECT_EQ(fClient.fEditing, (std::vector<bool>{true, false}));
}

TEST_F(OSTextEditTest, AlignmentAndFeatures) {
  EXPECT_TRUE(fField->SupportsFeature(0));
  EXPECT_TRUE(fField->SupportsFeature(1));
  EXPECT_FALSE(fField->SupportsFeature(2));
  EXPECT_FALSE(fField->SupportsFeature(3));
  EXPECT_TRUE(fField->SupportsFeature(4));
  fField->SetText(UString(u"I"));
  fField->SetAlignment(3);
  fField->BeginEditing();
  fField->SetSelection(1, 1);
  Draw();
  EXPECT_EQ(CountPixels(&IsDark, 0, kWidth / 2), 0) << "right-aligned text stays right";
  EXPECT_GT(CountPixels(&IsDark, kWidth / 2, kWidth), 5);
}

}  // namespace
}  // namespace Orvanta
