// The playback settings window over the editor's main window, driven by
// real input: its one menu of the 1080-line scanning, OK, Enter, Escape
// and the close box, and its place kept in the preferences.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <memory>

#include "framework/app/Application.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/ConfigurePlaybackWnd.h"
#include "plugins/premiere/OkCancelBtn.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"

using namespace Orvanta;
using platform::ui::testing::WindowInput;

namespace {

class ConfigurePlaybackWndTest : public ::testing::Test {
 public:
  void SetUp() override {
    premiere_test::PrepareSettingsWindows();
    if (HasFatalFailure()) return;
    fApp = std::make_unique<Application>(Application::StartRecord{});
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    SetPopUpOwnerWindow(nullptr);
    fInput.reset();
    fWnd.reset();
    Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty());
  }
  ConfigurePlaybackWnd& Open() {
    fInput.reset();
    fWnd.reset();
    fWnd = ConfigurePlaybackWnd::Create(UString(u"Configure ZARN Video Playback Settings"), fHost.GetMainWindow());
    SetPopUpOwnerWindow(fWnd->GetWindow()->GetNativeWindow());
    fInput = std::make_unique<WindowInput>(fWnd->GetWindow()->GetNativeWindow());
    WindowInput::Pump();
    return *fWnd;
  }
  HWND Native() { return fWnd->GetWindow()->GetNativeWindow(); }
  ConfigurePlaybackWnd::ConfigView& View() { return *fWnd->GetView(); }
  static POINT At(Orvanta::View& view, float x, float y) {
    const Point p = view.ConvertToWindow(Point{x, y});
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }
  bool RunModal() { return fWnd->RunModal(); }
  POINT ClientOrigin() {
    POINT origin{0, 0};
    ClientToScreen(Native(), &origin);
    return origin;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  UsesGdiPlus fGdiPlus;
  premiere_host::PremiereHost fHost;
  std::unique_ptr<Application> fApp;
  std::unique_ptr<ConfigurePlaybackWnd> fWnd;
  std::unique_ptr<WindowInput> fInput;
};

}  // namespace

TEST_F(ConfigurePlaybackWndTest, TheSmallPCIViewOverTheHostWindowHoldsTheMenuAndButtons) {
  Open();
  EXPECT_EQ(GetWindow(Native(), GW_OWNER), fHost.GetMainWindow());
  RECT client{};
  GetClientRect(Native(), &client);
  EXPECT_EQ(client.right - client.left, 250);
  EXPECT_EQ(client.bottom - client.top, 158);
  ASSERT_NE(View().fMenu, nullptr);
  EXPECT_EQ(View().fMenu->GetFrame().x, 20);
  EXPECT_EQ(View().fMenu->GetFrame().y, 28);
  EXPECT_EQ(View().fOK->GetFrame().x, 160);
  EXPECT_EQ(View().fOK->GetFrame().y, 90);
  EXPECT_EQ(View().fCancel->GetFrame().x, 85);
  EXPECT_EQ(View().fCancel->GetFrame().y, 90);
  EXPECT_EQ(View().fMenu->GetItemCount(), 2);
  EXPECT_EQ(View().fMenu->GetItemText(1).ToUTF8(), "1080p");
  EXPECT_EQ(View().fMenu->GetItemText(2).ToUTF8(), "1080PsF");
}

TEST_F(ConfigurePlaybackWndTest, OnlyAValueWithAnItemChangesTheCheckedItem) {
  ConfigurePlaybackWnd& wnd = Open();
  struct Step {
    int32_t set;
    int32_t checked;
  };
  const Step steps[] = {{0x300, 0x300}, {0x100, 0x300}, {0x200, 0x200}, {0, 0x200}, {0x400, 0x200}, {0x300, 0x300}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.set);
    wnd.SetScanningMode(s.set);
    EXPECT_EQ(wnd.GetScanningMode(), s.checked);
  }
}

TEST_F(ConfigurePlaybackWndTest, ChoosingAnItemChecksItAndOKConfirmsIt) {
  ConfigurePlaybackWnd& wnd = Open();
  wnd.SetScanningMode(0x300);
  int popUps = 0;
  platform::ui::SetPopupMenuHandler([&popUps](HMENU hmenu, UINT, int, int, HWND) -> UINT {
    ++popUps;
    return GetMenuItemID(hmenu, 0);
  });
  const POINT field = At(*View().fMenu, 10, 22);
  fInput->Click(field.x, field.y);
  platform::ui::SetPopupMenuHandler(nullptr);
  EXPECT_EQ(popUps, 1);
  EXPECT_EQ(wnd.GetScanningMode(), 0x200);
  EXPECT_EQ(View().GetResult(), 0) << "a choice alone does not end the window";
  const POINT ok = At(*View().fOK, 8, 8);
  fInput->Click(ok.x, ok.y);
  ASSERT_EQ(View().GetResult(), 1);
  EXPECT_TRUE(RunModal());
  EXPECT_EQ(wnd.GetScanningMode(), 0x200);
}

TEST_F(ConfigurePlaybackWndTest, OKAndEnterConfirmCancelEscapeAndTheCloseBoxDoNot) {
  struct Case {
    const char* name;
    void (*act)(ConfigurePlaybackWndTest&);
    bool confirmed;
  };
  const Case cases[] = {
      {"OK", [](ConfigurePlaybackWndTest& t) {
         const POINT p = At(*t.View().fOK, 8, 8);
         t.fInput->Click(p.x, p.y);
       }, true},
      {"Enter", [](ConfigurePlaybackWndTest& t) { t.fInput->Key(Qt::Key_Return, u"\r"); }, true},
      {"Cancel", [](ConfigurePlaybackWndTest& t) {
         const POINT p = At(*t.View().fCancel, 8, 8);
         t.fInput->Click(p.x, p.y);
       }, false},
      {"Escape", [](ConfigurePlaybackWndTest& t) { t.fInput->Key(Qt::Key_Escape); }, false},
      {"the close box", [](ConfigurePlaybackWndTest& t) { PostMessageW(t.Native(), WM_CLOSE, 0, 0); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    c.act(*this);
    // A confirmation that did not arrive would leave the loop waiting.
    if (c.confirmed) {
      ASSERT_EQ(View().GetResult(), 1);
    }
    EXPECT_EQ(RunModal(), c.confirmed);
    fWnd.reset();
  }
}

TEST_F(ConfigurePlaybackWndTest, TheWindowReopensWhereItWasClosedAlsoAfterARestart) {
  Open();
  fWnd->GetWindow()->SetPosition(Point{210, 170});
  const POINT moved = ClientOrigin();
  fWnd.reset();
  {
    Preference position(UString(u"PlaybackCfg"));
    int32_t left = 0, top = 0;
    ASSERT_TRUE(position.GetSInt32(UString(u"Left"), left));
    ASSERT_TRUE(position.GetSInt32(UString(u"Top"), top));
    EXPECT_EQ(left, moved.x);
    EXPECT_EQ(top, 170);
  }
  Preference::ForgetTree();  // read back from the preference file
  Open();
  EXPECT_EQ(ClientOrigin().x, moved.x);
  EXPECT_EQ(ClientOrigin().y, moved.y);
}
