// The text field in a real window's view tree: a press starts editing and
// places the caret when the field is painted, typed keys reach it through
// the window, and a press elsewhere takes the focus and ends the editing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/text/OSTextEditImpl.h"
#include "framework/text/OSTextEditViewClient.h"
#include "framework/text/TextLayoutWin.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"

namespace Orvanta {
namespace {

class Client : public OSTextEditViewClient, public Window::WindowEventClient {
 public:
  bool AcceptInput(OSTextEdit*, const UString&, int, char) override { return true; }
  void EditingChanged(OSTextEdit*, bool editing) override { fEditing.push_back(editing); }
  void CloseRequested(Window*) override {}
  std::vector<bool> fEditing;
};

class Plain : public View {
 public:
  void Draw(DrawingContext& context) override { context.FillRect(GetBounds(), Color{0.5f, 0.5f, 0.5f, 1}); }
};

class OSTextEditWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    InstallTextLayouts();
    RECT monitor{0, 0, 1024, 768};
    platform::ui::SetMonitorsForTesting(&monitor, 1);
    fWindow = std::make_unique<Window>(&fClient, UString(u"Field"), 200, 60, 0, nullptr);
    fWindow->Show();
    fField = OSTextEdit::Create(&fClient);
    Add(*fField, Rect{10, 10, 120, 20});
    Add(fOther, Rect{10, 40, 50, 10});
    fField->SetText(UString(u"abc"));
    Pump();
  }
  void TearDown() override {
    fField.reset();
    fWindow.reset();
    SetTextLayoutFactory(nullptr);
    platform::ui::SetMonitorsForTesting(nullptr, 0);
  }
  void Add(View& child, Rect frame) {
    fWindow->GetRootView().AddSubView(child, frame.x, frame.y);
    child.SetFrameSize(frame.width, frame.height);
    child.SetVisible(true);
  }
  HWND Content() { return fWindow->GetRootView().GetNode().GetNativeWindow(); }
  void Click(int x, int y) {
    LPARAM point = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
    SendMessageW(Content(), WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(Content(), WM_LBUTTONUP, 0, point);
    Pump();
  }
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  OSTextEditImpl& Impl() { return static_cast<OSTextEditImpl&>(*fField); }

  UsesGdiPlus fGdiPlus;
  Client fClient;
  std::unique_ptr<Window> fWindow;
  std::unique_ptr<OSTextEdit> fField;
  Plain fOther;
};

TEST_F(OSTextEditWindowTest, PressTypeAndPressElsewhere) {
  Click(120, 20);  // right of the text, inside the field
  ASSERT_TRUE(Impl().IsEditing());
  EXPECT_EQ(fClient.fEditing, std::vector<bool>{true});
  EXPECT_EQ(Impl().GetCaret(), 3u) << "the painted field placed the caret after the text";
  EXPECT_FALSE(fField->HasSelection());

  SendMessageW(Content(), WM_CHAR, u'Z', 0);
  SendMessageW(Content(), WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(Content(), WM_CHAR, u'Y', 0);
  EXPECT_EQ(fField->GetText(), UString(u"abcYZ"));

  Click(20, 45);  // the other view takes the press and the focus
  EXPECT_FALSE(Impl().IsEditing());
  EXPECT_EQ(fClient.fEditing, (std::vector<bool>{true, false}));
  SendMessageW(Content(), WM_CHAR, u'Q', 0);
  EXPECT_EQ(fField->GetText(), UString(u"abcYZ")) << "an idle field takes no keys";
}

}  // namespace
}  // namespace Orvanta
