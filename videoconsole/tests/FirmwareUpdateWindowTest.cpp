// The firmware update window of a card in its updater, over an updater of
// the test's own whose Update runs on the window's worker until the test
// lets it end.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ui/menus.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"
#include "video/lib/VideoDeviceObjects.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/app/FirmwareUpdateWindow.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using Orvanta::FirmwareUpdateWindow;

// What the card's updater does, shared between the test and the updaters
// the window makes.
struct Flash {
  bool responding = true;
  bool hasFile = true;
  uint32_t fileVersion = 0x123602;
  uint32_t year = 2010, month = 5, day = 6;
  uint32_t current = 0x102200;
  std::mutex lock;
  std::condition_variable changed;
  uint32_t state = 0;
  double progress = 0;
  double seconds = 0;
  uint32_t finalState = 0;  // set by the test: Update returns with it
  int updates = 0;     // Update calls begun
  bool inUpdate = false;
  std::atomic<int> updatersAlive{0};
  std::atomic<bool> deletedWhileUpdating{false};

  void Set(uint32_t newState, double newProgress, double newSeconds) {
    std::lock_guard<std::mutex> hold(lock);
    state = newState;
    progress = newProgress;
    seconds = newSeconds;
  }
  void Finish(uint32_t result) {
    std::lock_guard<std::mutex> hold(lock);
    finalState = result;
    changed.notify_all();
  }
  // Update returns with the result; the ticks after this see it.
  void FinishAndWait(uint32_t result) {
    std::unique_lock<std::mutex> hold(lock);
    finalState = result;
    changed.notify_all();
    changed.wait(hold, [&] { return !inUpdate; });
  }
  void WaitForUpdate(int count) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return updates >= count; });
  }
};

class FakeUpdater : public FirmwareUpdater {
 public:
  explicit FakeUpdater(std::shared_ptr<Flash> flash) : fFlash(std::move(flash)) { ++fFlash->updatersAlive; }
  ~FakeUpdater() override {
    std::lock_guard<std::mutex> hold(fFlash->lock);
    if (fFlash->inUpdate) fFlash->deletedWhileUpdating = true;
    --fFlash->updatersAlive;
  }
  uint32_t GetBootloaderVersion() override { return fFlash->current; }
  bool GetImageVersion(int& version, int& year, int& month, int& day) override {
    if (!fFlash->hasFile) return false;
    version = static_cast<int>(fFlash->fileVersion);
    year = static_cast<int>(fFlash->year), month = static_cast<int>(fFlash->month), day = static_cast<int>(fFlash->day);
    return true;
  }
  bool IsDevicePresent() override { return fFlash->responding; }
  void Update() override {
    std::unique_lock<std::mutex> hold(fFlash->lock);
    fFlash->inUpdate = true;
    ++fFlash->updates;
    fFlash->finalState = 0;
    fFlash->state = FirmwareUpdateWindow::kComparing;
    fFlash->changed.notify_all();
    fFlash->changed.wait(hold, [&] { return fFlash->finalState != 0; });
    fFlash->state = fFlash->finalState;
    fFlash->progress = fFlash->state == FirmwareUpdateWindow::kFinished ? 1 : 0;
    fFlash->seconds = 0;
    fFlash->inUpdate = false;
    fFlash->changed.notify_all();
  }
  uint32_t GetState() override {
    std::lock_guard<std::mutex> hold(fFlash->lock);
    return fFlash->state;
  }
  double GetProgress() override {
    std::lock_guard<std::mutex> hold(fFlash->lock);
    return fFlash->progress;
  }
  double GetTimeEstimate() override {
    std::lock_guard<std::mutex> hold(fFlash->lock);
    return fFlash->seconds;
  }

 private:
  std::shared_ptr<Flash> fFlash;
};

class FirmwareUpdateWindowTest : public AppTest {
 protected:
  ~FirmwareUpdateWindowTest() override {
    // An update left running ends so that its window can go.
    fFlash->Finish(FirmwareUpdateWindow::kError);
  }
  // A Gantrel-SDI in its updater, and its window.
  FirmwareUpdateWindow& Open(bool hotSwappable = false) {
    fCard = Plug(Orvanta::kSoftwareIDGantrelSDI, u"Gantrel-SDI");
    fCard->firmwareMode = true;
    fCard->hotSwappable = hotSwappable;
    std::shared_ptr<Flash> flash = fFlash;
    fCard->updater = [flash] { return std::make_unique<FakeUpdater>(flash); };
    Start();
    return Panel();
  }
  Orvanta::ConsoleWindow& Window() { return *WindowTitled(u"ZARN Video - Gantrel-SDI"); }
  FirmwareUpdateWindow& Panel() { return *dynamic_cast<FirmwareUpdateWindow*>(Window().GetPanel()); }
  HWND Native() { return Window().GetWindow()->GetNativeWindow(); }
  bool CloseGreyed() { return (GetMenuState(GetSystemMenu(Native(), FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0; }
  void ClickUpdate(int answer) {
    fBoxes.Answer(answer);
    platform::ui::testing::WindowInput input(Native());
    const Orvanta::Point at = Panel().GetButton().ConvertToWindow(Orvanta::Point{10, 10});
    input.Click(static_cast<int>(at.x), static_cast<int>(at.y));
  }
  // Ticks of the window's timer on the manual clock.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) Run(100);
  }

  std::shared_ptr<Flash> fFlash = std::make_shared<Flash>();
  std::shared_ptr<FakeDevice> fCard;
};

TEST_F(FirmwareUpdateWindowTest, TheMessageNamesTheFileVersionWithItsDateAndTheBootloader) {
  FirmwareUpdateWindow& panel = Open();
  EXPECT_EQ(Narrow(panel.GetMessage()),
            "The Gantrel-SDI holds older firmware. Firmware 1.23b2 (2010/05/06) is ready to be installed.");
  EXPECT_EQ(Narrow(panel.GetNewVersionText()), "1.23b2");
  EXPECT_EQ(Narrow(panel.GetBootloaderLine()), "Bootloader: 1.02d");
  EXPECT_TRUE(panel.GetButton().IsShown());
  EXPECT_FALSE(panel.GetProgressBar().IsShown());
  EXPECT_FALSE(panel.GetTimeEstimate().IsShown());
  EXPECT_TRUE(panel.CanClose());
  EXPECT_FALSE(CloseGreyed());
  RECT client{};
  GetClientRect(Native(), &client);
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 200);
}

TEST_F(FirmwareUpdateWindowTest, WithoutAFileOrAnAnswerThereIsNoButton) {
  struct Case {
    bool responding, hasFile, hotSwappable;
    uint32_t fileVersion;
    const char* message;
  } cases[] = {
      {true, false, false, 0x123602, "No firmware for the Gantrel-SDI was found in the driver package."},
      {false, true, false, 0x123602, "The Gantrel-SDI does not answer. Restart the computer."},
      {false, true, true, 0x123602, "The Gantrel-SDI does not answer. Reconnect the Gantrel-SDI."},
      // A build of 0 shows no date.
      {true, true, false, 0x123600, "The Gantrel-SDI holds older firmware. Firmware 1.23b is ready to be installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fFlash->responding = c.responding;
    fFlash->hasFile = c.hasFile;
    fFlash->fileVersion = c.fileVersion;
    fApp.reset();
    fShared->devices.clear();
    FirmwareUpdateWindow& again = Open(c.hotSwappable);
    EXPECT_EQ(Narrow(again.GetMessage()), c.message);
    EXPECT_EQ(again.GetButton().IsShown(), c.responding && c.hasFile);
    EXPECT_EQ(again.GetBootloaderLine().IsEmpty(), !c.responding);
  }
}

TEST(FirmwareUpdateTextTest, PointSizesAndTheRoundedEstimate) {
  struct Size {
    const char16_t* text;
    int points;
  } sizes[] = {{u"9", 16}, {u"abc", 16}, {u"20", 20}, {u"10", 10}, {u"21", 16}, {u"", 16}, {u"14pt", 14}};
  for (const Size& s : sizes) EXPECT_EQ(FirmwareUpdateWindow::PointSizeOf(UString(s.text)), s.points) << s.points;

  FirmwareUpdateWindow::TimeEstimate estimate;
  struct Estimate {
    double seconds, shown;
    const char* text;
  } estimates[] = {
      {121, 125, "Time remaining: less than two minutes"}, {124, 125, "Time remaining: less than two minutes"},
      {71, 75, "Time remaining: less than two minutes"},   {70, 70, "Time remaining: about one minute"},
      {46, 50, "Time remaining: about one minute"},        {45, 45, "Time remaining: 45 seconds"},
      {31, 35, "Time remaining: 35 seconds"},              {0.5, 5, "Time remaining: 5 seconds"},
  };
  for (const Estimate& e : estimates) {
    estimate.SetSecondsRemaining(e.seconds);
    EXPECT_EQ(estimate.GetShownSeconds(), e.shown) << e.seconds;
    EXPECT_EQ(Narrow(estimate.GetText()), e.text) << e.seconds;
  }
}

TEST_F(FirmwareUpdateWindowTest, AnUpdateGreysCloseAndAFailedVerificationOffersItAgainWithANewWorker) {
  FirmwareUpdateWindow& panel = Open();
  // Cancel, the default, starts nothing.
  ClickUpdate(IDCANCEL);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].style & 0xFFFFu, static_cast<unsigned>(MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption)), "Update Firmware");
  EXPECT_FALSE(panel.IsUpdating());
  ClickUpdate(IDOK);
  fFlash->WaitForUpdate(1);
  EXPECT_TRUE(panel.IsUpdating());
  EXPECT_FALSE(panel.CanClose());
  EXPECT_TRUE(CloseGreyed());
  EXPECT_FALSE(panel.GetButton().IsShown());
  EXPECT_TRUE(panel.GetProgressBar().IsShown());
  EXPECT_EQ(Narrow(panel.GetTimeEstimate().GetText()), "Time remaining: less than two minutes");
  // The close box does nothing now.
  SendMessageW(Native(), WM_CLOSE, 0, 0);
  Step(0);
  EXPECT_TRUE(Window().IsVisible());
  fFlash->Set(FirmwareUpdateWindow::kWriting, 0.25, 33);
  Tick();
  EXPECT_EQ(Narrow(panel.GetMessage()),
            "Installing firmware 1.23b2. Do not switch off the computer.\n\nWriting...");
  EXPECT_DOUBLE_EQ(panel.GetProgressBar().fFraction, 0.25);
  EXPECT_EQ(Narrow(panel.GetTimeEstimate().GetText()), "Time remaining: 35 seconds");
  // Verification fails: the button is back, Close too.
  fFlash->FinishAndWait(FirmwareUpdateWindow::kVerifyFailed);
  Tick(2);
  EXPECT_FALSE(panel.IsUpdating()) << "the worker was joined";
  EXPECT_TRUE(panel.CanClose());
  EXPECT_FALSE(CloseGreyed());
  EXPECT_TRUE(panel.GetButton().IsShown());
  EXPECT_FALSE(panel.GetProgressBar().IsShown());
  EXPECT_EQ(Narrow(panel.GetMessage()), "The firmware written does not verify. Try again.");
  // Again, on a new worker, to the end.
  ClickUpdate(IDOK);
  fFlash->WaitForUpdate(2);
  EXPECT_TRUE(panel.IsUpdating());
  EXPECT_DOUBLE_EQ(panel.GetProgressBar().fFraction, 0) << "the bar starts again";
  fFlash->FinishAndWait(FirmwareUpdateWindow::kFinished);
  Tick(2);
  EXPECT_EQ(fFlash->updates, 2);
  EXPECT_FALSE(panel.IsUpdating());
  EXPECT_EQ(Narrow(panel.GetMessage()),
            "The Gantrel-SDI now holds firmware 1.23b2.\n\nRestart the computer to use it.");
  EXPECT_FALSE(panel.GetButton().IsShown());
  EXPECT_TRUE(panel.CanClose());
}

TEST_F(FirmwareUpdateWindowTest, TheBarDrawsDoneAtTheEnd) {
  FirmwareUpdateWindow& panel = Open();
  FirmwareUpdateWindow::ProgressBar& bar = panel.GetProgressBar();
  bar.SetVisible(true);
  // The fill colour (0.33, 0.68, 0.84) at a quarter, none of it at the end.
  auto filled = [&] {
    const auto pixels = platform::ui::testing::WindowPixels::Capture(Native(), "firmware-bar");
    const uint32_t p = pixels.At(55, 110);
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return std::abs(r - 84) < 12 && std::abs(g - 173) < 12 && std::abs(b - 214) < 12;
  };
  bar.fFraction = 0.25;
  bar.Invalidate();
  EXPECT_TRUE(filled());
  bar.fFraction = 1;
  bar.Invalidate();
  EXPECT_FALSE(filled());
  bool text = false;
  int x = 0, y = 0;
  text = platform::ui::testing::WindowPixels::Capture(Native(), "firmware-done").FirstBrighter(50, 100, 300, 20, 200, &x, &y);
  EXPECT_TRUE(text) << "the white Done";
}

// The card re-enumerates during its own update (its service comes and goes):
// the application rebuilds its windows, but not the one whose update runs
// until the update has ended.
TEST_F(FirmwareUpdateWindowTest, ARenumerationDuringTheUpdateKeepsTheWindowUntilItsWorkerEnds) {
  FirmwareUpdateWindow& panel = Open();
  ClickUpdate(IDOK);
  fFlash->WaitForUpdate(1);
  Orvanta::ConsoleWindow* updating = &Window();
  Plug(Orvanta::kSoftwareIDSarvex, u"Sarvex");
  Run(2000);
  EXPECT_EQ(WindowTitled(u"ZARN Video - Gantrel-SDI"), updating);
  EXPECT_EQ(Window().GetPanel(), &panel);
  EXPECT_EQ(fFlash->updatersAlive, 1);
  fFlash->FinishAndWait(FirmwareUpdateWindow::kFinished);
  Run(2000);
  // The update over, the windows are built anew for the new list.
  EXPECT_FALSE(fFlash->deletedWhileUpdating);
  EXPECT_EQ(fFlash->updatersAlive, 1) << "the old window's updater went with it, the new window has one";
  EXPECT_NE(WindowTitled(u"ZARN Video - Sarvex"), nullptr);
}

// The panel deleted while its update runs (the application ending) waits
// for its worker: the updater goes only after Update has returned.
TEST_F(FirmwareUpdateWindowTest, APanelDeletedDuringTheUpdateWaitsForItsWorker) {
  Open();
  ClickUpdate(IDOK);
  fFlash->WaitForUpdate(1);
  std::atomic<bool> deleting{false};
  std::thread finisher([&] {
    while (!deleting) std::this_thread::yield();
    fFlash->Finish(FirmwareUpdateWindow::kFinished);
  });
  deleting = true;
  fApp.reset();
  finisher.join();
  EXPECT_FALSE(fFlash->deletedWhileUpdating);
  EXPECT_EQ(fFlash->updatersAlive, 0);
}

}  // namespace
}  // namespace videoconsole_test
