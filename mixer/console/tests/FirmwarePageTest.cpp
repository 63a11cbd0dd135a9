// The firmware page of the first USB interface: its texts in each state,
// its layout, one window however often it is opened, an update that greys
// the window's Close item and turns both buttons off while it runs, holds
// removal and quit until it returns, and a failed update that says so and
// offers the update again.
#include <memory>

#include "framework/app/CommandRecord.h"
#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/SubView.h"
#include "mixer/console/ConsoleUIPennaplexFirmwareUpdater.h"
#include "mixer/console/FirmwareUpdateHold.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/controls/views/RadioButtons.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using console_test::RecordingController;

// The first USB interface with an update the test drives: every progress
// report runs the test's probe.
class UpdatingDevice : public DevicePennaplex {
 public:
  using DevicePennaplex::DevicePennaplex;
  bool UpdateFirmware(FirmwareUpdateProgressListener* listener) override {
    ++fUpdates;
    for (float f : {0.0f, 0.5f, 1.0f}) {
      listener->Progress(fFailAt >= 0 && f >= fFailAt, f);
      if (fProbe) fProbe(f);
    }
    return fResult;
  }
  int fUpdates = 0;
  bool fResult = true;
  float fFailAt = -1;
  std::function<void(float)> fProbe;
};

class RecordingManager : public WindowManagerClient {
 public:
  void WindowClosedNotification(Orvanta::View* view) override { fClosed.push_back(view); }
  void ContentSizeChanged(Orvanta::View*, float, float) override {}
  void ConsoleWidthChanged(ConsoleUI*, int) override {}
  void EndExclusiveWindow() override { ++fEnded; }
  std::vector<Orvanta::View*> fClosed;
  int fEnded = 0;
};

class Events : public Orvanta::Window::WindowEventClient {
 public:
  void CloseRequested(Orvanta::Window*) override { ++fCloseRequests; }
  int fCloseRequests = 0;
};

class FirmwarePageTest : public console_test::ConsoleTest {
 protected:
  void SetUp() override {
    console_test::ConsoleTest::SetUp();
    DeviceInfo info;
    info.fDeviceType = 17;
    info.fName = UString(u"USB one");
    info.fUniqueID = UString(console_test::FreshUID());
    fDevice = std::make_unique<UpdatingDevice>(info);
    fController = std::make_unique<RecordingController>(fDevice.get());
    fPage = std::make_unique<ConsoleUIPennaplexFirmwareUpdater>(nullptr, fController.get(), &fManager, &fEvents);
  }
  void TearDown() override {
    fPage.reset();
    fController.reset();
    fDevice.reset();
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& line : fPage->Lines()) texts.push_back(line.text.ToUTF8());
    return texts;
  }
  static std::string Key(int n) { return Orvanta::GetLocalizedString(ConsoleUIPennaplexFirmwareUpdater::TextKey(n)).ToUTF8(); }
  bool CloseEnabled() { return platform::ui::IsSystemCloseEnabled(fPage->GetWindow()->GetNativeWindow()); }

  std::unique_ptr<UpdatingDevice> fDevice;
  std::unique_ptr<RecordingController> fController;
  RecordingManager fManager;
  Events fEvents;
  std::unique_ptr<ConsoleUIPennaplexFirmwareUpdater> fPage;
};

TEST_F(FirmwarePageTest, OpensOnceWithTheBarAndButtonsInPlace) {
  fPage->Open();
  Orvanta::Window* window = fPage->GetWindow();
  ASSERT_NE(window, nullptr);
  fPage->Open();
  EXPECT_EQ(fPage->GetWindow(), window) << "one window";
  EXPECT_EQ(window->GetWindowData()->GetContentSize().width, 500);
  EXPECT_EQ(window->GetWindowData()->GetContentSize().height, 300);
  EXPECT_EQ(fPage->Bar().GetFrame().x, 31);
  EXPECT_EQ(fPage->Bar().GetFrame().y, 230);
  EXPECT_EQ(fPage->Bar().GetFrame().width, 440);
  // OK's right edge 4 px right of the bar's; Cancel 20 px left of OK.
  EXPECT_EQ(fPage->OK().GetFrame().x + fPage->OK().GetFrame().width, 31 + 440 + 4);
  EXPECT_EQ(fPage->OK().GetFrame().y, 250);
  EXPECT_EQ(fPage->Cancel().GetFrame().x + fPage->Cancel().GetFrame().width + 20, fPage->OK().GetFrame().x);
  char16_t title[64] = {};
  GetWindowTextW(window->GetNativeWindow(), title, 64);
  EXPECT_EQ(UString(title).ToUTF8(), "USB one - " + Orvanta::GetLocalizedString("FirmwareUpdater").ToUTF8());
  EXPECT_TRUE(CloseEnabled());
  EXPECT_FALSE(fPage->IsModalActive());
  fPage->Close();
  EXPECT_EQ(fPage->GetWindow(), nullptr);
}

// The texts of states 0, 1 and 2, and an update that cannot be closed,
// clicked or interrupted while it runs.
TEST_F(FirmwarePageTest, AnUpdateRunsUninterruptedAndEndsWithTheAdvice) {
  platform::testing::ScopedManualClock clock;
  fPage->Open();
  std::vector<std::string> offered = Texts();
  ASSERT_EQ(offered.size(), 10u);
  EXPECT_EQ(offered[0], Key(0));
  EXPECT_EQ(offered[1].rfind(Key(1) + " ", 0), 0u);
  EXPECT_EQ(offered[9], Key(9));
  EXPECT_EQ(fPage->Lines()[1].y, 48) << "+28 below the heading at 20";
  EXPECT_EQ(fPage->Lines()[2].y, 62);
  EXPECT_EQ(fPage->Lines()[0].size, 12);
  EXPECT_EQ(fPage->Lines()[1].size, 11);

  int probes = 0;
  int deferredRan = 0;
  fDevice->fProbe = [&](float fraction) {
    ++probes;
    EXPECT_EQ(fPage->GetState(), ConsoleUIPennaplexFirmwareUpdater::kUpdating);
    EXPECT_FLOAT_EQ(fPage->Bar().fProgress, fraction);
    EXPECT_FALSE(CloseEnabled()) << "the Close item is greyed";
    EXPECT_TRUE(fPage->IsModalActive());
    EXPECT_TRUE(FirmwareUpdateHold::IsHeld());
    // A close through the system menu, a close command, clicks on both buttons.
    SendMessageW(fPage->GetWindow()->GetNativeWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(fEvents.fCloseRequests, 0);
    EXPECT_FALSE(fPage->CanHandle(Orvanta::CommandRecord{2, 2}));
    fPage->ButtonClicked(&fPage->OK(), 0);
    fPage->ButtonClicked(&fPage->Cancel(), 0);
    EXPECT_EQ(fManager.fEnded, 0);
    EXPECT_EQ(fPage->OK().fEnabled, 0);
    // A removal asked for now waits for the update.
    if (probes == 1) FirmwareUpdateHold::Defer([&] { ++deferredRan; });
    EXPECT_EQ(deferredRan, 0);
    std::vector<std::string> running = Texts();
    ASSERT_EQ(running.size(), 7u);
    EXPECT_EQ(running[0], Key(10));
  };
  fPage->ButtonClicked(&fPage->OK(), 0);
  EXPECT_EQ(fDevice->fUpdates, 1) << "once, though OK was clicked again during it";
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(fPage->GetState(), ConsoleUIPennaplexFirmwareUpdater::kDone);
  std::vector<std::string> done = Texts();
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done[0], Key(13));
  EXPECT_EQ(done[3], Key(16)) << "disconnect, after a successful update only";
  EXPECT_FALSE(CloseEnabled());
  EXPECT_EQ(fPage->OK().fEnabled, 0);
  EXPECT_TRUE(fPage->IsModalActive());
  EXPECT_FALSE(FirmwareUpdateHold::IsHeld());
  // The deferred removal runs from the message loop after the update.
  EXPECT_EQ(deferredRan, 0);
  for (int i = 0; i < 5 && deferredRan == 0; ++i) Orvanta::testing::AdvanceAndPump(20);
  EXPECT_EQ(deferredRan, 1);
}

// A failed update says so, keeps the interface connected and may be tried
// again; a progress report of failure counts as failure too.
TEST_F(FirmwarePageTest, AFailedUpdateSaysSoAndMayBeTriedAgain) {
  fPage->Open();
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    fDevice->fResult = mode == 1;
    fDevice->fFailAt = mode == 1 ? 0.5f : -1;
    fPage->ButtonClicked(&fPage->OK(), 0);
    EXPECT_EQ(fPage->GetState(), ConsoleUIPennaplexFirmwareUpdater::kFailed);
    std::vector<std::string> texts = Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], Orvanta::GetLocalizedString("TheFirmwareUpdateFailed").ToUTF8());
    for (const std::string& t : texts) EXPECT_NE(t, Key(16)) << "no advice to disconnect";
    EXPECT_TRUE(CloseEnabled());
    EXPECT_EQ(fPage->OK().fEnabled, 1);
    EXPECT_FALSE(fPage->IsModalActive());
  }
  fDevice->fResult = true;
  fDevice->fFailAt = -1;
  fPage->ButtonClicked(&fPage->OK(), 0);
  EXPECT_EQ(fPage->GetState(), ConsoleUIPennaplexFirmwareUpdater::kDone);
  EXPECT_EQ(fDevice->fUpdates, 3);
}

TEST_F(FirmwarePageTest, CancelReturnsToTheConsoleAndTheCloseCommandClosesThePage) {
  fPage->Open();
  fPage->ButtonClicked(&fPage->Cancel(), 0);
  EXPECT_EQ(fManager.fEnded, 1);
  EXPECT_TRUE(fPage->CanHandle(Orvanta::CommandRecord{2, 2}));
  EXPECT_TRUE(fPage->HandleCommand(Orvanta::CommandRecord{2, 2}));
  ASSERT_EQ(fManager.fClosed.size(), 1u);
  EXPECT_EQ(fManager.fClosed[0], fPage->GetContentView());
  // Without a device OK does nothing.
  ConsoleUIPennaplexFirmwareUpdater orphan(nullptr, nullptr, &fManager, &fEvents);
  orphan.ButtonClicked(&orphan.OK(), 0);
  EXPECT_EQ(orphan.GetState(), ConsoleUIPennaplexFirmwareUpdater::kOffered);
  orphan.ButtonClicked(&orphan.Cancel(), 0);
  EXPECT_EQ(fManager.fEnded, 1) << "without a controller Cancel does nothing";
}

}  // namespace
