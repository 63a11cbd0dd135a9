// The export-to-tape window over the editor's main window: its two looks,
// the host window it disables while it stands, the states its buttons and
// keys move to, the edit modes, the status line and its place in the
// preferences.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <cstdio>
#include <memory>
#include <string>

#include "framework/app/Application.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/ExportToTapeWnd.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"

using namespace Orvanta;
using platform::ui::testing::WindowInput;
using premiere_test::Family;

namespace {

class ExportToTapeWndTest : public ::testing::Test {
 public:
  void SetUp() override {
    premiere_test::PrepareSettingsWindows();
    if (HasFatalFailure()) return;
    fApp = std::make_unique<Application>(Application::StartRecord{});
  }
  void TearDown() override {
    SetPopUpOwnerWindow(nullptr);
    fInput.reset();
    fWnd.reset();
    Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty());
  }
  ExportToTapeWnd& Open(Family family = Family::kPCI, double rate = 25, bool dropFrame = false) {
    fInput.reset();
    fWnd.reset();
    fWnd = ExportToTapeWnd::Create(UString(u"Export to Tape"), rate, dropFrame, premiere_test::MakeDevice({family}),
                                   fHost.GetMainWindow());
    fInput = std::make_unique<WindowInput>(Native());
    WindowInput::Pump();
    return *fWnd;
  }
  HWND Native() { return fWnd->GetWindow()->GetNativeWindow(); }
  ExportToTapeWnd::ExportView& View() { return *fWnd->GetView(); }
  static POINT At(Orvanta::View& view, float x, float y) {
    const Point p = view.ConvertToWindow(Point{x, y});
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  UsesGdiPlus fGdiPlus;
  premiere_host::PremiereHost fHost;
  std::unique_ptr<Application> fApp;
  std::unique_ptr<ExportToTapeWnd> fWnd;
  std::unique_ptr<WindowInput> fInput;
};

}  // namespace

TEST_F(ExportToTapeWndTest, EachLookStandsOverTheDisabledHostWindowUntilItCloses) {
  struct Case {
    Family family;
    float timecodeY, menuY, statusY, exportX, cancelX;
  };
  for (const Case& c : {Case{Family::kFireWire, 100, 48, 165, 156, 56}, Case{Family::kPCI, 80, 28, 145, 181, 106}}) {
    SCOPED_TRACE(c.family == Family::kPCI ? "PCI" : "FireWire");
    ASSERT_TRUE(IsWindowEnabled(fHost.GetMainWindow()));
    Open(c.family);
    EXPECT_FALSE(IsWindowEnabled(fHost.GetMainWindow()));
    EXPECT_EQ(GetWindow(Native(), GW_OWNER), fHost.GetMainWindow());
    RECT client{};
    GetClientRect(Native(), &client);
    EXPECT_EQ(client.right - client.left, 271);
    EXPECT_EQ(client.bottom - client.top, 269);
    EXPECT_EQ(View().GetFrame().height, 251);
    EXPECT_EQ(View().fTimecode->GetFrame().x, 20);
    EXPECT_EQ(View().fTimecode->GetFrame().y, c.timecodeY);
    EXPECT_EQ(View().fModeMenu->GetFrame().y, c.menuY);
    EXPECT_EQ(View().fStatus->GetFrame().y, c.statusY);
    EXPECT_EQ(View().fStatus->GetFrame().width, 271);
    EXPECT_EQ(View().fExportButton->GetFrame().x, c.exportX);
    EXPECT_EQ(View().fExportButton->GetFrame().y, 201);
    EXPECT_EQ(View().fCancelButton->GetFrame().x, c.cancelX);
    fWnd.reset();
    EXPECT_TRUE(IsWindowEnabled(fHost.GetMainWindow())) << "enabled again at the close";
  }
  // The close box ends the modal state too.
  Open();
  PostMessageW(Native(), WM_CLOSE, 0, 0);
  WindowInput::Pump();
  EXPECT_TRUE(IsWindowEnabled(fHost.GetMainWindow()));
  EXPECT_EQ(fWnd->GetState(), ExportToTapeWnd::kCancelled);
}

TEST_F(ExportToTapeWndTest, TheStatesButtonsAndKeys) {
  ExportToTapeWnd& wnd = Open();
  struct Text {
    int state;
    const char* cancel;
  };
  for (const Text& t : {Text{0, "Close"}, Text{1, "Close"}, Text{2, "Cancel"}, Text{3, "Cancel"}, Text{1, "Close"}}) {
    SCOPED_TRACE(t.state);
    wnd.SetState(t.state);
    EXPECT_EQ(View().fCancelButton->GetText().ToUTF8(), t.cancel);
    EXPECT_EQ(View().fExportButton->IsEnabled(), t.state == 1);
    EXPECT_EQ(View().fModeMenu->IsEnabled(), t.state == 1);
  }
  // Return exports and Escape cancels only while waiting.
  wnd.SetState(1);
  fInput->Key(Qt::Key_Return, u"\r");
  EXPECT_EQ(wnd.GetState(), 2);
  fInput->Key(Qt::Key_Escape);
  EXPECT_EQ(wnd.GetState(), 2) << "no key while the export runs";
  wnd.SetState(1);
  fInput->Key(Qt::Key_Escape);
  EXPECT_EQ(wnd.GetState(), 3);
  // The buttons.
  wnd.SetState(1);
  const POINT exportAt = At(*View().fExportButton, 8, 8);
  fInput->Click(exportAt.x, exportAt.y);
  EXPECT_EQ(wnd.GetState(), 2);
  const POINT cancelAt = At(*View().fCancelButton, 8, 8);
  fInput->Click(cancelAt.x, cancelAt.y);
  EXPECT_EQ(wnd.GetState(), 3);
}

TEST_F(ExportToTapeWndTest, ModesStatusAndTheTimecodeLabel) {
  ExportToTapeWnd& wnd = Open();
  EXPECT_EQ(premiere_test::Narrow({View().fModeMenu->GetItemText(1), View().fModeMenu->GetItemText(2),
                                   View().fModeMenu->GetItemText(3)}),
            (std::vector<std::string>{"Insert", "Assemble", "Preview"}));
  EXPECT_EQ(wnd.GetExportMode(), 1) << "Insert first";
  for (int32_t mode : {0, 2, 1}) {
    wnd.SetExportMode(mode);
    EXPECT_EQ(wnd.GetExportMode(), mode);
  }
  wnd.SetExportMode(9);
  EXPECT_EQ(wnd.GetExportMode(), 1) << "a value without an item changes nothing";

  wnd.SetState(1);
  wnd.SetStatusText(UString(u"No Tape"));
  EXPECT_EQ(View().fStatus->GetText().ToUTF8(), "No Tape");
  EXPECT_FALSE(View().fExportButton->IsEnabled());
  wnd.SetStatusText(UString());
  EXPECT_TRUE(View().fStatus->GetText().empty());
  EXPECT_TRUE(View().fExportButton->IsEnabled());

  wnd.SetInPoint(1234);
  wnd.SetCurrentFrame(25 * 61 + 3);
  EXPECT_EQ(wnd.GetInPoint(), 1234u);
  EXPECT_EQ(View().fTimecode->GetLabel().ToUTF8(), "Tape Start In Point (Current: 00:01:01:03)");
  Open(Family::kPCI, 29.97, true);
  fWnd->SetCurrentFrame(1800 + 2);  // past the first minute's dropped numbers
  EXPECT_EQ(View().fTimecode->GetLabel().ToUTF8(), "Tape Start In Point (Current: 00:01:00;04)");

  struct Rate {
    double rate;
    bool dropFrame;
    int code;
  };
  for (const Rate& r : {Rate{23.976, false, 0}, Rate{24, false, 1}, Rate{25, false, 2}, Rate{30, false, 5},
                        Rate{29.97, true, 4}, Rate{29.97, false, 3}}) {
    SCOPED_TRACE(r.rate);
    EXPECT_EQ(EditTimecodeView::RateCode(r.rate, r.dropFrame), r.code);
  }
}

TEST_F(ExportToTapeWndTest, TheWindowReopensWhereItWasClosed) {
  Open();
  fWnd->GetWindow()->SetPosition(Point{230, 150});
  POINT moved{0, 0};
  ClientToScreen(Native(), &moved);
  fWnd.reset();
  {
    Preference position(UString(u"ExportCfg"));
    int32_t left = 0, top = 0;
    ASSERT_TRUE(position.GetSInt32(UString(u"Left"), left));
    ASSERT_TRUE(position.GetSInt32(UString(u"Top"), top));
    EXPECT_EQ(left, moved.x);
    EXPECT_EQ(top, 150);
  }
  Preference::ForgetTree();
  Open();
  POINT again{0, 0};
  ClientToScreen(Native(), &again);
  EXPECT_EQ(again.x, moved.x);
  EXPECT_EQ(again.y, moved.y);
}

// The in point is typed into the console's digits of the device's kind;
// the label above them keeps showing the deck's position.
TEST_F(ExportToTapeWndTest, TypedDigitsSetTheInPointAndTheLabelKeepsTheDecksPosition) {
  for (Family family : {Family::kFireWire, Family::kPCI}) {
    SCOPED_TRACE(family == Family::kPCI ? "PCI" : "FireWire");
    ExportToTapeWnd& wnd = Open(family, 25);
    EditTimecodeView& edit = *View().fTimecode;
    ASSERT_NE(edit.GetDigits(), nullptr);
    TimecodeView& digits = *edit.GetDigits();
    EXPECT_EQ(dynamic_cast<PCITimecodeView*>(&digits) != nullptr, family == Family::kPCI);
    EXPECT_EQ(digits.GetFrame().x, 0);
    EXPECT_EQ(digits.GetFrame().y, 20);
    EXPECT_EQ(edit.GetFrame().height, digits.GetFrame().height + 20);
    EXPECT_EQ(edit.GetFrame().width, 300);
    wnd.SetState(1);
    wnd.SetInPoint(90000);  // 01:00:00:00
    wnd.SetCurrentFrame(25 * 49 + 9);
    auto shown = [&] {
      char text[16];
      std::snprintf(text, sizeof(text), "%02d:%02d:%02d:%02d", digits.GetField(0).GetValue(),
                    digits.GetField(1).GetValue(), digits.GetField(2).GetValue(), digits.GetField(3).GetValue());
      return std::string(text);
    };
    EXPECT_EQ(shown(), "01:00:00:00") << "the digits show the point set";
    EXPECT_EQ(digits.GetRateCode(), 2u) << "25";
    // The user types ten seconds and Return.
    const POINT seconds = At(digits.GetField(2), 7, 10);
    fInput->Click(seconds.x, seconds.y);
    fInput->Key(Qt::Key_1, u"1");
    fInput->Key(Qt::Key_0, u"0");
    fInput->Key(Qt::Key_Return);
    EXPECT_EQ(wnd.GetInPoint(), 90000u + 250u);
    EXPECT_EQ(shown(), "01:00:10:00");
    EXPECT_EQ(edit.GetLabel().ToUTF8(), "Tape Start In Point (Current: 00:00:49:09)");
    // The keyboard is the export view's again: Escape closes.
    fInput->Key(Qt::Key_Escape);
    EXPECT_EQ(wnd.GetState(), 3);
  }
  // At 29.97 drop-frame the digits count as the deck does.
  ExportToTapeWnd& wnd = Open(Family::kPCI, 29.97, true);
  TimecodeView& digits = *View().fTimecode->GetDigits();
  wnd.SetInPoint(1800);
  EXPECT_EQ(digits.GetRateCode(), 4u);
  EXPECT_EQ(digits.GetField(1).GetValue(), 1);
  EXPECT_EQ(digits.GetField(2).GetValue(), 0);
  EXPECT_EQ(digits.GetField(3).GetValue(), 2) << "00:01:00;02, the first number of the minute";
  wnd.SetState(1);
  const POINT frames = At(digits.GetField(3), 7, 10);
  fInput->Click(frames.x, frames.y);
  fInput->Key(Qt::Key_9, u"9");
  fInput->Key(Qt::Key_Return);
  EXPECT_EQ(wnd.GetInPoint(), 1807u) << "00:01:00;09";
}
