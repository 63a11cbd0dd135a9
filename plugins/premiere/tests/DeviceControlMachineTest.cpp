// The device-control entry on a booted machine: a simulated 9-pin deck
// behind the RS-422 connector of a PCI video card, driven through the
// editor's selectors and commands; the deck's log shows what reached it.
// The export to tape runs through the host's road, and the card's played
// pictures land on the deck's tape.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "hardware/decks/NinePinDeck.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/ke.h"
#include "platform/hosts/premiere/DeviceRecords.h"
#include "platform/hosts/premiere/ExportRoad.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/clock.h"
#include "framework/app/Application.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "plugins/premiere/DeviceControl.h"
#include "plugins/premiere/ExportToTapeWnd.h"
#include "plugins/premiere/PlayEntry.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/Sony9PinMaster.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/pci/PCIVideoIsoc.h"
#include "video/lib/pci/tests/PCIVideoFixture.h"

using namespace premiere_host;
using zarn::DeviceControl;

namespace {

using Bytes = std::vector<uint8_t>;

// What the host's abort function answers, and how often it was asked.
std::atomic<int> gAbortAfter{-1};
std::atomic<int> gAbortCalls{0};
int32_t HostAbort() {
  const int calls = ++gAbortCalls;
  return gAbortAfter >= 0 && calls > gAbortAfter ? 1 : 0;
}
std::vector<int32_t> gPositions;
void HostPosition(int32_t frame, void*) { gPositions.push_back(frame); }

class DeviceControlMachineTest : public PCIVideoFixture {
 protected:
  void SetUp() override {
    PCIVideoFixture::SetUp();
    PreferredDevice::SetFactoryMaker([] { return std::make_unique<PCIVideoServiceFactory>(); });
    std::memset(&fRecord, 0, sizeof(fRecord));
    fRecord.fSuites = &fHost.GetSuites();
    fRecord.fNameBuffer = fName;
    fRecord.fDisplayNameBuffer = fName;
    fRecord.fAbortProc = &HostAbort;
    fRecord.fPositionProc = &HostPosition;
    gAbortAfter = -1;
    gAbortCalls = 0;
    gPositions.clear();
  }
  void TearDown() override {
    RunStepping([&] {
      if (fRecord.fPrivateHandle) Call(DeviceControl::kClose);
      fIsoc.reset();
    });
    PreferredDevice::SetFactoryMaker(nullptr);
    fHost.CheckNoBlocksLeft("the end of the test");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
    PCIVideoFixture::TearDown();
  }
  // The card's video runs, so that its field ticks carry the deck's
  // replies; the deck is opened through the entry.
  // With `playback` the card plays out instead (fPlayback), so that its
  // played frames reach the deck.
  void OpenDeck(const char* word, bool playback = false) {
    PlugCard("2", std::string("deck=") + word);
    // A card whose service was not found ends the test here, not in a
    // null service further on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fService);
    fDeck = fCard->Deck();
    ASSERT_TRUE(fDeck);
    bool video = false;
    std::string why;
    RunStepping([&] {
      OpenConfig();
      fIsoc = fService->CreateVideoIsoc(fConfig, 10);
      auto* isoc = dynamic_cast<PCIVideoIsoc*>(fIsoc.get());
      if (!isoc || !isoc->Claim()) {
        why = isoc ? "the claim was refused" : "no PCI isoc";
        return;
      }
      VideoMode* mode = playback ? isoc->GetPlaybackMode() : isoc->GetCaptureMode();
      mode->SetFormat(VideoFormat(fConfig, FourCC("2vuy"), VideoFormat::k525Lines), 29.97);
      video = mode->Start(0);
      if (playback) fPlayback = mode;
      if (!video) why = "the video did not start: error " + std::to_string(isoc->GetStartError());
    });
    ASSERT_TRUE(video) << why;
    int32_t opened = -9;
    RunStepping([&] {
      opened = Call(DeviceControl::kOpen);
      zarn::Sony9PinMaster* master = Control().GetDeck();
      if (!master) return;
      // The controller counts at the deck's rate.
      zarn::Sony9PinMaster::SetRateInfo(master->GetConfig(), fDeck->FramesPerSecond(),
                                        fDeck->CountingRate() == hardware::NinePinDeck::Rate::k2997DropFrame);
      for (int i = 0; i < 100 && !master->HasRecentReply(); ++i) Sleep(50);
    });
    ASSERT_EQ(opened, 0);
    ASSERT_NE(Control().GetDeck(), nullptr);
  }
  DeviceControl& Control() { return *DeviceControl::ForKind(2); }
  int32_t Call(int16_t selector) { return zarn::DeviceControlEntry(selector, &fRecordPtr, 2); }
  int32_t Execute(int16_t command) {
    fRecord.fCommand = command;
    return Call(DeviceControl::kExecute);
  }
  // The deck's commands since `from`, without the controller's polls.
  std::vector<Bytes> Sent(size_t from = 0) {
    std::vector<Bytes> out;
    const auto all = fDeck->Commands();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i][0] != 0x61) out.push_back(all[i]);
    return out;
  }
  size_t Logged() { return fDeck->Commands().size(); }
  // As RunStepping, with this thread also taking its messages: a window
  // of the work's thread sends to the application's windows here. With
  // `settled` each step waits until the machine's threads sleep again, so
  // that their own computing takes no machine time (as a playing module's
  // I/O thread takes next to none of a frame period).
  void RunSteppingPumping(const std::function<void()>& work, bool settled = false) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    for (int i = 0; i < 100000 && !done; ++i) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      fBuses->SettlePci();
      platform::wdm::SettleKernel();
      platform::wdm::SettleInterrupts();
      if (!done) Step(2);
      if (settled) platform::Clock::WaitForMachineThreadsAsleep(1000);
    }
    worker.join();
  }
  // The deck's queue drains within a few polls.
  static void Settle() { Sleep(300); }

  PremiereHost fHost;
  DeviceRecord fRecord{};
  char* fRecordPtr = reinterpret_cast<char*>(&fRecord);
  char fName[kDeviceNameBufferBytes] = {};
  std::shared_ptr<hardware::NinePinDeck> fDeck;
  VideoIsocPtr fIsoc;
  VideoMode* fPlayback = nullptr;
};

}  // namespace

TEST_F(DeviceControlMachineTest, AnAnsweringDeckReportsItsFeaturesPositionAndRate) {
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  int32_t features = -1, status = -1;
  RunStepping([&] {
    features = Execute(DeviceControl::kGetFeatures);
    status = Execute(DeviceControl::kStatus);
  });
  EXPECT_EQ(features, 0);
  EXPECT_EQ(+fRecord.fFeatures, 0x11FFD68u);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(+fRecord.fRateClass, 25);
  EXPECT_EQ(+fRecord.fTimeBaseRate, 25000);
  EXPECT_EQ(+fRecord.fTimeBaseScale, 1000);
  EXPECT_EQ(+fRecord.fTimecode, 90000) << "01:00:00:00 at 25";
  EXPECT_EQ(+fRecord.fDropFrame, 0);
  EXPECT_EQ(+fRecord.fMode, 0);
  // The time base follows the rate the device's video runs at.
  struct Rate {
    double rate;
    int16_t rateClass;
    int32_t timeBaseRate, timeBaseScale;
  };
  for (const Rate& r : {Rate{23.976, 24, 24000, 1001}, Rate{30, 30, 30000, 1000}, Rate{29.97, 30, 30000, 1001},
                        Rate{25, 25, 25000, 1000}}) {
    SCOPED_TRACE(r.rate);
    RunStepping([&] {
      zarn::Sony9PinMaster::SetRateInfo(Control().GetDeck()->GetConfig(), r.rate, false);
      status = Execute(DeviceControl::kStatus);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(+fRecord.fRateClass, r.rateClass);
    EXPECT_EQ(+fRecord.fTimeBaseRate, r.timeBaseRate);
    EXPECT_EQ(+fRecord.fTimeBaseScale, r.timeBaseScale);
  }
  std::memset(fName, 'x', sizeof(fName));
  RunStepping([&] { Execute(DeviceControl::kGetDeviceName); });
  EXPECT_NE(std::strlen(fName), 0u);
  EXPECT_LT(std::strlen(fName), sizeof(fName));
  EXPECT_NE(std::string(fName), "ZARN Device") << "the card's configuration names it";
}

TEST_F(DeviceControlMachineTest, ModesAndShuttleReachTheDeckAsTheirCommands) {
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  struct Step {
    int16_t command;
    int16_t mode;
    std::vector<Bytes> sent;
  };
  const Step steps[] = {
      {DeviceControl::kNewMode, 7, {}},
      {DeviceControl::kNewMode, 1, {{0x20, 0x01}}},
      {DeviceControl::kNewMode, 4, {{0x21, 0x13, 0x00}}},
      {DeviceControl::kShuttle, -100, {{0x21, 0x23, 0x4A}}},
      {DeviceControl::kShuttle, 1, {{0x21, 0x13, 0x00}}},
      {DeviceControl::kShuttle, 0, {{0x21, 0x13, 0x00}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.command) + " " + std::to_string(s.mode));
    const size_t from = Logged();
    int32_t result = -9;
    fRecord.fMode = s.mode;
    RunStepping([&] {
      result = Execute(s.command);
      Settle();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Sent(from), s.sent);
  }
  EXPECT_EQ(Control().GetLastMode(), 4) << "a zero shuttle";
}

TEST_F(DeviceControlMachineTest, APauseWaitsForTheCueToEnd) {
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  uint32_t stateDuringCue = 99, stateAfterPause = 99;
  int32_t modeDuringCue = -1, modeAfterCue = -1;
  uint32_t reached = 0;
  size_t from = 0;
  RunStepping([&] {
    fRecord.fTimecode = 90000 + 250;
    Execute(DeviceControl::kGoto);
    Sleep(20);
    stateDuringCue = Control().GetDeck()->GetTransportState();
    // A pause asked for while the Goto cues does not stop the cue.
    fRecord.fMode = 0;
    Execute(DeviceControl::kNewMode);
    stateAfterPause = Control().GetDeck()->GetTransportState();
    fRecord.fMode = 8;
    Execute(DeviceControl::kNewMode);
    Execute(DeviceControl::kGetFeatures);
    modeDuringCue = Control().GetLastMode();
    for (int i = 0; i < 600 && Control().GetDeck()->GetTransportState() == zarn::Sony9PinMaster::kCueing; ++i)
      Sleep(50);
    reached = fDeck->Frame(platform::Clock::Now());
    Settle();
    from = Logged();
    // The cue ended: the next command ends the fast polling first (mode
    // 4), and NewMode 0 then pauses.
    fRecord.fMode = 0;
    Execute(DeviceControl::kGetFeatures);
    modeAfterCue = Control().GetLastMode();
    Execute(DeviceControl::kNewMode);
    Settle();
  });
  ASSERT_EQ(stateDuringCue, zarn::Sony9PinMaster::kCueing);
  EXPECT_EQ(stateAfterPause, zarn::Sony9PinMaster::kCueing);
  EXPECT_EQ(modeDuringCue, 8);
  EXPECT_NEAR(static_cast<double>(reached), 90250.0, 2.0) << "the cue reached its frame";
  EXPECT_EQ(modeAfterCue, 4);
  EXPECT_EQ(Sent(from), (std::vector<Bytes>{{0x21, 0x13, 0x00}}));
}

TEST_F(DeviceControlMachineTest, LocateCuesBeforeTheTargetPlaysUpToItAndStopsForTheHost) {
  OpenDeck("9pin:00:00:02:00");
  if (HasFatalFailure()) return;
  int32_t result = -9;
  RunStepping([&] {
    fRecord.fTimecode = 40;
    fRecord.fPreroll = 100;  // more than the target: cue to frame 0
    result = Execute(DeviceControl::kLocate);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(+fRecord.fMode, 1);
  EXPECT_EQ(Control().GetLastMode(), 1);
  ASSERT_FALSE(gPositions.empty());
  EXPECT_LE(*std::min_element(gPositions.begin(), gPositions.end()), 10) << "cued back to the start";
  EXPECT_GE(fDeck->Frame(platform::Clock::Now()), 40u);
  const auto sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0x20, 0x01}), sent.end()) << "played up to the target";

  // The host aborts while the deck cues: the deck stops.
  gAbortAfter = 3;
  gAbortCalls = 0;
  const size_t from = Logged();
  RunStepping([&] {
    fRecord.fTimecode = 2000;
    fRecord.fPreroll = 125;
    result = Execute(DeviceControl::kLocate);
    Settle();
  });
  EXPECT_EQ(result, 5);
  EXPECT_EQ(+fRecord.fErrorCode, 5);
  EXPECT_EQ(+fRecord.fMode, 0);
  const auto stopped = Sent(from);
  ASSERT_GE(stopped.size(), 2u);
  EXPECT_EQ(stopped[stopped.size() - 2], (Bytes{0x20, 0x00})) << "STOP";
  EXPECT_EQ(gAbortCalls.load(), 4) << "asked until it said abort";
}

// A host without an abort check cannot end a locate the deck never
// completes: a deck in local mode acknowledges the cue and the play but
// never moves, so the locate gives up once the position has stood still
// for five seconds of the machine's clock, stops the deck and reports it
// unavailable; the poll is slow again.
TEST_F(DeviceControlMachineTest, ALocateTheDeckCannotCompleteEndsWithoutTheHostsAbortCheck) {
  OpenDeck("9pin:00:00:02:00:local");
  if (HasFatalFailure()) return;
  fRecord.fAbortProc = nullptr;
  int32_t result = -9;
  const platform::Ticks start = platform::Clock::Now();
  const size_t from = Logged();
  RunStepping([&] {
    fRecord.fTimecode = 400;
    fRecord.fPreroll = 50;
    result = Execute(DeviceControl::kLocate);
    Settle();
  });
  EXPECT_EQ(result, -100);
  EXPECT_EQ(+fRecord.fErrorCode, -100);
  EXPECT_EQ(+fRecord.fMode, 0);
  const double seconds = double(platform::Clock::Now() - start) / double(platform::kTicksPerMillisecond) / 1000;
  EXPECT_GE(seconds, 5.0);
  EXPECT_LT(seconds, 20.0);
  const auto sent = Sent(from);
  EXPECT_NE(std::find(sent.begin(), sent.end(), Bytes{0x20, 0x00}), sent.end()) << "STOP";
  EXPECT_EQ(fDeck->Frame(platform::Clock::Now()), 50u) << "the deck never moved";
}

namespace {

// What the user does in the export window, run by a thread timer of the
// thread whose modal loop shows it: once the window stands, the act runs
// and the timer ends.
std::function<bool(Orvanta::ExportToTapeWnd&)> gUser;
void CALLBACK UserAct(HWND, UINT, UINT_PTR id, DWORD) {
  Orvanta::ExportToTapeWnd* wnd = DeviceControl::ForKind(2)->GetExportWindow();
  if (!wnd || !gUser) return;
  if (gUser(*wnd)) {
    gUser = nullptr;
    KillTimer(nullptr, id);
  }
}

// Runs the export request while the user acts in its window.
int32_t WithUser(std::function<bool(Orvanta::ExportToTapeWnd&)> user, const std::function<int32_t()>& request) {
  gUser = std::move(user);
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &UserAct);
  const int32_t result = request();
  KillTimer(nullptr, timer);
  return result;
}

// The user closes the waiting window.
bool CloseWindow(Orvanta::ExportToTapeWnd& wnd) {
  if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
  wnd.SetState(Orvanta::ExportToTapeWnd::kCancelled);
  return true;
}

}  // namespace

TEST_F(DeviceControlMachineTest, AnExportOfTheTimelineRecordsItsRangeOnTheDeck) {
  // The window's texts and pictures where the plug-in finds them.
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  const uint32_t in = 90000 + 10 * 25;  // 01:00:10:00
  ExportRoad::Result transfer;
  bool hostDisabled = false;
  int32_t storedMode = -1, storedIn = -1, modeShown = -1, modeDuringTransfer = -1;
  uint32_t inShown = 0;
  std::vector<uint64_t> frameTimes;  // ms
  UString statusAfterEnd = u"unset";
  RunSteppingPumping([&] {
    fRecord.fPreroll = 125;
    fRecord.fExportDuration = 150;
    // The user finds the saved mode (none yet: Assemble), types the in
    // point, chooses Insert and presses Export; the host then plays the
    // timeline's 150 frames out, one a frame period.
    ExportRoad road(fHost, &zarn::DeviceControlEntry, 2);
    WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      hostDisabled = !IsWindowEnabled(fHost.GetMainWindow());
      modeShown = wnd.GetExportMode();
      inShown = wnd.GetInPoint();
      wnd.SetInPoint(in);
      wnd.SetExportMode(1);
      wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
      return true;
    }, [&] {
      transfer = road.Run(fRecord, [&](int32_t) {
        frameTimes.push_back(GetTickCount64());
        modeDuringTransfer = Control().GetLastMode();
        Sleep(40);
        return true;
      });
      return transfer.print2Tape;
    });
    if (transfer.print2Tape != 0) return;
    {
      Orvanta::Preference settings{UString(u"ExportToTapeSettings")};
      settings.GetSInt32(UString(u"ExportMode"), storedMode);
      settings.GetSInt32(UString(u"ExportStartTC"), storedIn);
    }
    statusAfterEnd = Control().GetExportWindow()->GetView()->fStatus->GetText();
    // The user closes the window at the next export request.
    const int32_t closed = WithUser(&CloseWindow, [&] { return Execute(DeviceControl::kPrint2Tape); });
    EXPECT_EQ(closed, 5);
  });
  ASSERT_EQ(transfer.print2Tape, 0);
  EXPECT_TRUE(hostDisabled) << "the window disabled the host's window";
  EXPECT_EQ(modeShown, 0);
  EXPECT_NEAR(static_cast<double>(inShown), 90000.0, 2.0) << "the in point starts at the deck's position";
  EXPECT_EQ(storedMode, 1) << "Insert";
  EXPECT_EQ(storedIn, static_cast<int32_t>(in));
  EXPECT_EQ(transfer.phase1, 0);
  EXPECT_EQ(transfer.framesPlayed, 150);
  EXPECT_EQ(transfer.phase2Stop, 0);
  EXPECT_EQ(transfer.phase3, 0);
  EXPECT_EQ(modeDuringTransfer, 7) << "the edit runs";
  ASSERT_EQ(frameTimes.size(), 150u);
  EXPECT_GE(frameTimes.back() - frameTimes.front(), 149u * 40u) << "a frame period each";
  EXPECT_TRUE(statusAfterEnd.empty()) << "a normal end clears the status line: " << statusAfterEnd.ToUTF8();
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  EXPECT_EQ(Control().GetExportWindow(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(fHost.GetMainWindow()));
  const auto ranges = fDeck->Recorded(platform::Clock::Now());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].in, in);
  EXPECT_EQ(ranges[0].out, in + 150);
  EXPECT_EQ(fDeck->PrerollSeconds(), 5u);
  EXPECT_TRUE(fHost.Faults().empty());
  Orvanta::Preference::ForgetTree();
}

TEST_F(DeviceControlMachineTest, ACancelWhileTheDeckCuesShowsCanceledAndTheWindowStaysUntilClosed) {
  // The window's texts and pictures where the plug-in finds them.
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  int32_t result = -9;
  int step = 0;
  UString statusAfterCancel = u"unset", statusHeld = u"unset";
  double cancelledAt = 0;
  RunSteppingPumping([&] {
    fRecord.fPreroll = 125;
    fRecord.fExportDuration = 150;
    result = WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      switch (step) {
        case 0:  // Export to a point a minute on: the deck cues a while.
          if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
          wnd.SetInPoint(90000 + 60 * 25);
          wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
          ++step;
          return false;
        case 1:  // Cancel while the deck controller waits for the cue.
          if (wnd.GetState() != Orvanta::ExportToTapeWnd::kExport) return false;
          wnd.SetState(Orvanta::ExportToTapeWnd::kCancelled);
          ++step;
          return false;
        case 2:  // The loop runs again with the window open.
          if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
          statusAfterCancel = wnd.GetView()->fStatus->GetText();
          cancelledAt = static_cast<double>(GetTickCount64()) / 1000.0;
          ++step;
          return false;
        case 3:  // Still shown a second later; then the user closes.
          if (static_cast<double>(GetTickCount64()) / 1000.0 < cancelledAt + 1.0) return false;
          statusHeld = wnd.GetView()->fStatus->GetText();
          wnd.SetState(Orvanta::ExportToTapeWnd::kCancelled);
          return true;
      }
      return true;
    }, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  EXPECT_EQ(step, 3);
  EXPECT_EQ(statusAfterCancel.ToUTF8(), "Canceled");
  EXPECT_EQ(statusHeld.ToUTF8(), "Canceled") << "held for two seconds";
  EXPECT_EQ(result, 5) << "Close";
  EXPECT_EQ(Control().GetExportWindow(), nullptr);
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  EXPECT_TRUE(fDeck->Recorded(platform::Clock::Now()).empty()) << "nothing recorded";
  Orvanta::Preference::ForgetTree();
}

TEST_F(DeviceControlMachineTest, ACancelAfterTheDecksEditEndedLetsTheTransferFinish) {
  // The window's texts and pictures where the plug-in finds them.
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  int32_t prepared = -9, phase2 = -9, phase3 = -9;
  RunSteppingPumping([&] {
    fRecord.fPreroll = 50;
    fRecord.fExportDuration = 25;
    prepared = WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      wnd.SetInPoint(90000 + 5 * 25);
      wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
      return true;
    }, [&] { return Execute(DeviceControl::kPrint2Tape); });
    if (prepared != 0) return;
    // The deck's export is over (state 0) when the user cancels.
    Control().GetDeck()->EndExport();
    Control().GetExportWindow()->SetState(Orvanta::ExportToTapeWnd::kCancelled);
    phase2 = fRecord.fSetupWaitProc(nullptr, 2);
    phase3 = fRecord.fSetupWaitProc(nullptr, 3);
    // The user closes the window at the next export request.
    WithUser(&CloseWindow, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  ASSERT_EQ(prepared, 0);
  EXPECT_EQ(phase2, 0);
  EXPECT_EQ(phase3, 0);
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  Orvanta::Preference::ForgetTree();
}

TEST_F(DeviceControlMachineTest, ATapelessOrLocalDeckSaysSoInItsStatus) {
  OpenDeck("9pin:01:00:00:00:notape");
  if (HasFatalFailure()) return;
  zarn::Sony9PinMaster* master = Control().GetDeck();
  // The status once the controller's poll has seen what `ready` waits for.
  auto status = [&](const std::function<bool()>& ready) {
    int32_t result = -9;
    RunStepping([&] {
      for (int i = 0; i < 100 && !ready(); ++i) Sleep(50);
      result = Execute(DeviceControl::kStatus);
    });
    return result;
  };
  struct Seen {
    int32_t result;
    int16_t mode, errorCode;
  };
  auto seen = [&](int32_t result) { return Seen{result, fRecord.fMode, fRecord.fErrorCode}; };
  const Seen noTape = seen(status([&] { return master->IsTapeOut(); }));
  EXPECT_EQ(noTape.result, 9);
  EXPECT_EQ(noTape.mode, 14);
  EXPECT_EQ(noTape.errorCode, 9);
  EXPECT_EQ(master->GetStatusText().ToUTF8(), "No Tape");
  EXPECT_EQ(+fRecord.fTimecode, 90000) << "the position is still reported";

  // A tape goes in, and the deck is switched to local.
  fDeck->InsertTape();
  fDeck->SetLocal(true);
  const Seen local = seen(status([&] { return !master->IsTapeOut() && master->IsLocal(); }));
  EXPECT_EQ(local.result, 0);
  EXPECT_EQ(local.mode, 15);
  EXPECT_EQ(local.errorCode, 0);
  EXPECT_EQ(master->GetStatusText().ToUTF8(), "Local");
  // The deck's front panel is in charge: a play does not move it.
  fRecord.fMode = 1;
  RunStepping([&] {
    Execute(DeviceControl::kNewMode);
    Settle();
  });
  EXPECT_EQ(fDeck->Speed(), 0);

  // Back to remote: the mode last set is reported, and the deck obeys.
  fDeck->SetLocal(false);
  const Seen remote = seen(status([&] { return !master->IsLocal(); }));
  EXPECT_EQ(remote.result, 0);
  EXPECT_EQ(remote.mode, 1);
  RunStepping([&] {
    Execute(DeviceControl::kNewMode);
    Settle();
  });
  EXPECT_EQ(fDeck->Speed(), 1);
}

TEST_F(DeviceControlMachineTest, ADeckWhoseTimecodeComesFromElsewhereIsNotAvailable) {
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  struct Look {
    uint32_t features;
    int32_t gotoResult, locateResult, exportResult;
  };
  auto look = [&] {
    Look l{};
    RunStepping([&] {
      Execute(DeviceControl::kGetFeatures);
      l.features = fRecord.fFeatures;
      fRecord.fTimecode = 90000 + 50;
      fRecord.fPreroll = 25;
      l.gotoResult = Execute(DeviceControl::kGoto);
      Settle();
      l.locateResult = Execute(DeviceControl::kLocate);
      l.exportResult = Execute(DeviceControl::kPrint2Tape);
    });
    return l;
  };
  // The card reads its timecode from its video, not from the deck.
  Control().GetDeck()->GetConfig()->SetTimecodeSource(1, VideoConfig::kWriteAlways);
  const size_t from = Logged();
  const Look away = look();
  EXPECT_EQ(away.features, 0x1548u);
  EXPECT_EQ(away.gotoResult, -100);
  EXPECT_EQ(away.locateResult, -100);
  EXPECT_EQ(away.exportResult, -100);
  EXPECT_EQ(+fRecord.fErrorCode, -100);
  EXPECT_TRUE(Sent(from).empty()) << "nothing was sent to the deck";
  EXPECT_EQ(Control().GetExportWindow(), nullptr) << "no window";
  // The deck's timecode again.
  Control().GetDeck()->GetConfig()->SetTimecodeSource(0, VideoConfig::kWriteAlways);
  RunStepping([&] { Execute(DeviceControl::kGetFeatures); });
  EXPECT_EQ(+fRecord.fFeatures, 0x11FFD68u);
}

TEST_F(DeviceControlMachineTest, AtADoubleRateLocateHalvesThePreroll) {
  OpenDeck("9pin:00:00:20:00");  // frame 500
  if (HasFatalFailure()) return;
  struct Case {
    double videoRate;
    int16_t preroll, prerollAfter;
    int32_t target;
  };
  // The deck cues back past the target and plays up to it: the lowest
  // position is where the pre-roll began.
  for (const Case& c : {Case{50, 151, 75, 400}, Case{25, 151, 151, 420}}) {
    SCOPED_TRACE(c.videoRate);
    gPositions.clear();
    int32_t result = -9;
    bool doubled = false;
    RunStepping([&] {
      zarn::Sony9PinMaster::SetRateInfo(Control().GetDeck()->GetConfig(), c.videoRate, false);
      doubled = Control().GetDeck()->IsDoubleRate();
      fRecord.fTimecode = c.target;
      fRecord.fPreroll = c.preroll;
      result = Execute(DeviceControl::kLocate);
    });
    EXPECT_EQ(doubled, c.videoRate == 50);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(+fRecord.fPreroll, c.prerollAfter) << "written back";
    ASSERT_FALSE(gPositions.empty());
    EXPECT_NEAR(*std::min_element(gPositions.begin(), gPositions.end()), c.target - c.prerollAfter, 10);
    EXPECT_GE(static_cast<int32_t>(fDeck->Frame(platform::Clock::Now())), c.target);
  }
}

TEST_F(DeviceControlMachineTest, WithoutATapeTheWindowSaysSoAndExportWaitsForOne) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00:notape");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  int step = 0, looks = 0;
  std::string statusWithout = "unset", statusWith = "unset";
  bool exportWithout = true, exportWith = false;
  int32_t result = -9;
  RunSteppingPumping([&] {
    result = WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      Orvanta::ExportToTapeWnd::ExportView& view = *wnd.GetView();
      const bool timeUp = ++looks > 500;
      switch (step) {
        case 0:  // The deck's status reaches the window.
          if (view.fStatus->GetText().empty() && !timeUp) return false;
          statusWithout = view.fStatus->GetText().ToUTF8();
          exportWithout = view.fExportButton->IsEnabled();
          fDeck->InsertTape();
          ++step;
          looks = 0;
          return false;
        case 1:  // A tape is in: the line clears and Export works.
          if (!view.fStatus->GetText().empty() && !timeUp) return false;
          statusWith = view.fStatus->GetText().ToUTF8();
          exportWith = view.fExportButton->IsEnabled();
          wnd.SetState(Orvanta::ExportToTapeWnd::kCancelled);
          return true;
      }
      return true;
    }, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  EXPECT_EQ(statusWithout, "No Tape");
  EXPECT_FALSE(exportWithout);
  EXPECT_EQ(statusWith, "");
  EXPECT_TRUE(exportWith);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(Control().GetExportWindow(), nullptr);
  Orvanta::Preference::ForgetTree();
}

TEST_F(DeviceControlMachineTest, ADeckInLocalModeAbortsTheExportWithOneBoxAndTheWindowStays) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00:local");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  platform::ui::testing::ScriptedMessageBoxes boxes;
  int step = 0, looks = 0;
  std::string statusShown = "unset";
  size_t boxesWhileOpen = 0;
  bool windowStayed = false;
  int32_t result = -9;
  RunSteppingPumping([&] {
    fRecord.fPreroll = 125;
    fRecord.fExportDuration = 150;
    result = WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      Orvanta::ExportToTapeWnd::ExportView& view = *wnd.GetView();
      const bool timeUp = ++looks > 500;
      switch (step) {
        case 0:  // "Local" shows; the user presses Return all the same.
          if (view.fStatus->GetText().empty() && !timeUp) return false;
          statusShown = view.fStatus->GetText().ToUTF8();
          view.KeyDown(UString(u"\r"), 0, 13);
          ++step;
          return false;
        case 1:  // Back in the loop after the box, the window still open.
          windowStayed = Control().GetExportWindow() == &wnd;
          boxesWhileOpen = boxes.Boxes().size();
          wnd.SetState(Orvanta::ExportToTapeWnd::kCancelled);
          return true;
      }
      return true;
    }, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  EXPECT_EQ(statusShown, "Local");
  EXPECT_EQ(step, 1);
  EXPECT_TRUE(windowStayed);
  EXPECT_EQ(boxesWhileOpen, 1u);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  const auto& box = boxes.Boxes()[0];
  EXPECT_EQ(UString(box.text).ToUTF8(), "Export aborted due to error: Local");
  EXPECT_EQ(UString(box.caption).ToUTF8(), "Device Control Error");
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.style & (MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND),
            static_cast<UINT>(MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND));
  EXPECT_EQ(result, 5) << "closed";
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  EXPECT_TRUE(fDeck->Recorded(platform::Clock::Now()).empty());
  Orvanta::Preference::ForgetTree();
}

// While the error box shows, its message loop may run the host's next
// export request: that one fails at the deck too, and no second box
// opens; once the window is closed there, the first request ends with it
// when its box goes, and opens no window again. A later failure gets its
// box again.
TEST_F(DeviceControlMachineTest, ADeckErrorWhileTheErrorBoxShowsOpensNoSecondBox) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00:local");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  std::vector<std::u16string> boxes;
  std::vector<size_t> boxesAtClose;  // the boxes shown when the user closed a window
  int32_t inner = -9, first = -9, later = -9;
  int presses = 0, windows = 0;
  const Orvanta::ExportToTapeWnd* seen = nullptr;
  // The user: once "Local" shows, presses Export in the waiting window
  // until it has pressed `wanted` times, then closes the window.
  int wanted = 2;
  const auto user = [&](Orvanta::ExportToTapeWnd& wnd) {
    if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
    Orvanta::ExportToTapeWnd::ExportView& view = *wnd.GetView();
    if (view.fStatus->GetText().empty()) return false;
    if (&wnd != seen) ++windows, seen = &wnd;
    if (presses < wanted) {
      ++presses;
      view.KeyDown(UString(u"\r"), 0, 13);
    } else {
      boxesAtClose.push_back(boxes.size());
      wnd.SetState(Orvanta::ExportToTapeWnd::kCancelled);
    }
    return false;
  };
  platform::ui::SetMessageBoxHandler([&](HWND, const char16_t* text, const char16_t*, UINT) {
    boxes.push_back(text);
    // The host's next request, run by the box's message loop.
    if (boxes.size() == 1) inner = Execute(DeviceControl::kPrint2Tape);
    return IDOK;
  });
  int windowsOfTheFirst = 0;
  RunSteppingPumping([&] {
    fRecord.fPreroll = 125;
    fRecord.fExportDuration = 150;
    first = WithUser(user, [&] { return Execute(DeviceControl::kPrint2Tape); });
    windowsOfTheFirst = windows;
    // A later request whose export fails again.
    presses = 0;
    wanted = 1;
    seen = nullptr;
    later = WithUser(user, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  platform::ui::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(inner, 5) << "closed";
  EXPECT_EQ(first, 5) << "ended with its window";
  EXPECT_EQ(later, 5);
  EXPECT_EQ(windowsOfTheFirst, 1) << "no window opened again after the first box";
  // The inner request's second failure, while the first box showed,
  // opened no box; the later request's failure opened one.
  EXPECT_EQ(boxesAtClose, (std::vector<size_t>{1, 2}));
  ASSERT_EQ(boxes.size(), 2u);
  for (const auto& text : boxes) EXPECT_EQ(UString(text).ToUTF8(), "Export aborted due to error: Local");
  EXPECT_EQ(Control().GetExportWindow(), nullptr);
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  EXPECT_TRUE(fDeck->Recorded(platform::Clock::Now()).empty());
  Orvanta::Preference::ForgetTree();
}

TEST_F(DeviceControlMachineTest, ADeckThatDoesNotStartTheEditTimesOutAndTheWindowSaysSo) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  int32_t prepared = -9, phase1 = -9, phase3 = -9;
  uint32_t exportState = 99;
  double waited = 0;
  UString statusAfterEnd = u"unset";
  RunSteppingPumping([&] {
    fRecord.fPreroll = 50;
    fRecord.fExportDuration = 50;
    prepared = WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      wnd.SetInPoint(90000 + 5 * 25);
      wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
      return true;
    }, [&] { return Execute(DeviceControl::kPrint2Tape); });
    if (prepared != 0) return;
    // Someone switches the deck to local before the transfer: it takes no
    // edit command.
    fDeck->SetLocal(true);
    const ULONGLONG start = GetTickCount64();
    phase1 = fRecord.fSetupWaitProc(nullptr, 1);
    waited = static_cast<double>(GetTickCount64() - start) / 1000.0;
    exportState = Control().GetDeck()->GetExportStatus();
    phase3 = fRecord.fSetupWaitProc(nullptr, 3);
    statusAfterEnd = Control().GetExportWindow()->GetView()->fStatus->GetText();
    WithUser(&CloseWindow, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  ASSERT_EQ(prepared, 0);
  EXPECT_EQ(phase1, 0);
  EXPECT_EQ(exportState, static_cast<uint32_t>(zarn::Sony9PinMaster::kExportTimedOut));
  EXPECT_GE(waited, 10.0) << "the controller waited its ten seconds";
  EXPECT_LT(waited, 11.0);
  EXPECT_EQ(phase3, 0);
  EXPECT_EQ(statusAfterEnd.ToUTF8(), "Device Timed Out");
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  EXPECT_EQ(Control().GetLastMode(), 0);
  EXPECT_TRUE(fDeck->Recorded(platform::Clock::Now()).empty());
  Orvanta::Preference::ForgetTree();
}

TEST_F(DeviceControlMachineTest, ACancelDuringTheTransferStopsTheHostAndTheDeck) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00:00");
  if (HasFatalFailure()) return;
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  const uint32_t in = 90000 + 5 * 25;
  ExportRoad::Result transfer;
  UString statusAfterEnd = u"unset";
  RunSteppingPumping([&] {
    fRecord.fPreroll = 50;
    fRecord.fExportDuration = 150;
    ExportRoad road(fHost, &zarn::DeviceControlEntry, 2);
    WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      wnd.SetInPoint(in);
      wnd.SetExportMode(1);
      wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
      return true;
    }, [&] {
      transfer = road.Run(fRecord, [&](int32_t frame) {
        // The user presses Cancel two seconds into the transfer.
        if (frame == 50) Control().GetExportWindow()->SetState(Orvanta::ExportToTapeWnd::kCancelled);
        Sleep(40);
        return true;
      });
      return transfer.print2Tape;
    });
    if (transfer.print2Tape != 0) return;
    statusAfterEnd = Control().GetExportWindow()->GetView()->fStatus->GetText();
    Settle();
    WithUser(&CloseWindow, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  ASSERT_EQ(transfer.print2Tape, 0);
  EXPECT_EQ(transfer.phase1, 0);
  EXPECT_EQ(transfer.phase2Stop, 5);
  EXPECT_EQ(transfer.framesPlayed, 51) << "the frame played when the user cancelled is the last";
  EXPECT_EQ(transfer.phase3, 0);
  EXPECT_EQ(statusAfterEnd.ToUTF8(), "Canceled") << "phase 3 leaves the cancel shown";
  EXPECT_EQ(DeviceControl::CurrentExport(), nullptr);
  EXPECT_EQ(fDeck->Speed(), 0) << "the deck stopped";
  const auto ranges = fDeck->Recorded(platform::Clock::Now());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].in, in);
  EXPECT_GT(ranges[0].out, in + 25);
  EXPECT_LT(ranges[0].out, in + 100) << "the recording ended at the cancel";
  Orvanta::Preference::ForgetTree();
}

// The timeline's pictures played out by the card while the deck records:
// the tape holds them in order from the in point, and nothing outside the
// edit. (The card keeps to its rate's grid however late its field ticks
// are handled, and the deck takes each picture at the tape frame of its
// time, so no tape frame is left without a picture.)
TEST_F(DeviceControlMachineTest, AnExportPutsTheCardsPlayedPicturesOnTapeInOrder) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  OpenDeck("9pin:01:00:00;00", true);  // 29.97 drop-frame, as the card plays
  if (HasFatalFailure()) return;
  ASSERT_NE(fPlayback, nullptr);
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  const uint32_t in = fDeck->ToFrames(1, 0, 10, 0);
  constexpr int32_t kFrames = 150;
  // Picture n of the timeline: every byte n + 1 (0 is the card's black).
  std::vector<uint8_t> picture(720 * 2 * 525);  // at least the card's frame
  ExportRoad::Result transfer;
  RunSteppingPumping([&] {
    fRecord.fPreroll = 150;
    fRecord.fExportDuration = kFrames;
    ExportRoad road(fHost, &zarn::DeviceControlEntry, 2);
    WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      wnd.SetInPoint(in);
      wnd.SetExportMode(1);
      wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
      return true;
    }, [&] {
      // The host hands each frame to the card as soon as it takes one.
      transfer = road.Run(fRecord, [&](int32_t frame) {
        for (int i = 0; i < 2000 && !fPlayback->CanGetFrame(); ++i) Sleep(1);
        std::unique_ptr<VideoMode::AutoFrame> slot = fPlayback->GetFrame();
        if (!slot) return false;
        std::fill(picture.begin(), picture.end(), static_cast<uint8_t>(frame + 1));
        slot->Get()->ReadFromBuffer(picture.data(), static_cast<unsigned long>(picture.size()), 720);
        return slot->Submit();
      }, [&] {
        // The transfer ends once the card has shown the frames it holds.
        Sleep(500);
      });
      return transfer.print2Tape;
    });
    if (transfer.print2Tape != 0) return;
    Sleep(500);
    WithUser(&CloseWindow, [&] { return Execute(DeviceControl::kPrint2Tape); });
  });
  ASSERT_EQ(transfer.print2Tape, 0);
  EXPECT_EQ(transfer.phase1, 0);
  EXPECT_EQ(transfer.framesPlayed, kFrames);
  EXPECT_EQ(transfer.phase3, 0);
  const auto ranges = fDeck->Recorded(platform::Clock::Now());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].in, in);
  EXPECT_EQ(ranges[0].out, in + kFrames);
  EXPECT_TRUE(fDeck->TapePicture(in - 1).empty());
  EXPECT_TRUE(fDeck->TapePicture(in + kFrames).empty());
  // Each tape frame of the edit holds the card's black (before the
  // timeline's first picture reached the output) or one picture of the
  // timeline, whole, each the one after the frame before's, from the first.
  // The host here hands frames over as the card takes them, from the
  // moment the deck records, without the deck's position: the first comes
  // four to six frames after the in point (two to four frames ahead in the
  // card's ring, two in its output; lining them up is the playback
  // module's work during an export).
  std::vector<uint8_t> black(hardware::NinePinDeck::kPictureBytes);
  for (size_t i = 0; i < black.size(); ++i) black[i] = i % 2 ? 0x10 : 0x80;
  int previous = -1, timelineFrames = 0, first = -1;
  std::string tape;
  for (uint32_t f = in; f < in + kFrames; ++f) {
    SCOPED_TRACE(f - in);
    const std::vector<uint8_t> held = fDeck->TapePicture(f);
    ASSERT_EQ(held.size(), hardware::NinePinDeck::kPictureBytes);
    if (held == black) {
      EXPECT_LT(previous, 0) << "black only before the timeline";
      tape += " -";
      continue;
    }
    EXPECT_EQ(std::count(held.begin(), held.end(), held[0]), static_cast<long>(held.size()));
    const int n = held[0] - 1;
    EXPECT_EQ(n, previous + 1) << "frame after frame";
    ++timelineFrames;
    if (first < 0) first = static_cast<int>(f - in);
    previous = n;
    tape += " " + std::to_string(n);
  }
  EXPECT_GT(timelineFrames, kFrames / 2) << "the timeline reached the tape:" << tape;
  RecordProperty("firstTimelineFrameOnTape", first);
  RecordProperty("tape", tape);
  EXPECT_TRUE(fHost.Faults().empty());
  Orvanta::Preference::ForgetTree();
}

// The timeline exported through the playback module, as the editor does
// it: once the deck rolls towards the in point, the module prepares and
// plays the timeline with the export pending, and its pump holds the first
// picture until the deck's position and the pictures ahead of it on the
// device reach the record-in frame; the editor calls phase 2 as the frames
// reach the output. The tape holds the timeline frame after frame from the
// in point, without a gap or a repeat, and nothing outside the edit. The
// deck runs locked to the card's output, its tape frames changing at the
// card's frame starts; the deck position the module reads is the one the
// deck answered at an earlier frame start, which the deck controller
// counts on by the card's frames since.
TEST_F(DeviceControlMachineTest, AnExportThroughThePlaybackModuleIsFrameExact) {
  premiere_test::PrepareSettingsWindows();
  ASSERT_FALSE(HasFatalFailure());
  PlugCard("2", "deck=9pin:01:00:00;00");  // 29.97 drop-frame, as the card plays
  if (HasFatalFailure()) return;
  fDeck = fCard->Deck();
  ASSERT_TRUE(fDeck);
  constexpr int64_t kD = 8475667200LL;  // host ticks a frame at 30000/1001
  constexpr int32_t kFrames = 150;
  // The editor renders each frame at once, an even grey of its pattern.
  auto editor = std::make_unique<PlaybackHost>(fHost);
  editor->SetRenderAnswer(PlaybackHost::RenderAnswer::kAtOnce);
  fHost.GetStandardParms().fInterfaceVersion = 1100;
  void* instance = nullptr;
  const auto player = [&](int32_t selector, intptr_t param = 0) {
    return zarn::PlayEntry(selector, &fHost.GetStandardParms(), instance, param, kPCIFamilyMask);
  };
  constexpr int32_t kOpen = 21, kClose = 12, kActivate = 62, kPrepare = 60, kPlay = 55, kStop = 10, kIdle = 11,
                    kGetPosition = 57;
  int32_t opened = -9, activated = -9, deckOpened = -9;
  RunSteppingPumping([&] {
    zarn::PlayerOpenRecord open{};
    open.fRateNumerator = 30000;
    open.fRateDenominator = 1001;
    open.fPlaybackID = 12;
    open.fTimelineID = 3;
    open.fWidth = 720;
    open.fHeight = 486;
    open.fAspectNumerator = 10;
    open.fAspectDenominator = 11;
    open.fFieldType = 2;
    open.fCodec = zarn::HostPixelFormat("2vuy");
    opened = zarn::PlayEntry(kOpen, &fHost.GetStandardParms(), &instance, reinterpret_cast<intptr_t>(&open),
                             kPCIFamilyMask);
    if (opened != 0 || !instance) return;
    int32_t activate = 1;
    activated = player(kActivate, reinterpret_cast<intptr_t>(&activate));
    // The deck, opened through the entry while the card plays out.
    deckOpened = Call(DeviceControl::kOpen);
    zarn::Sony9PinMaster* master = Control().GetDeck();
    if (!master) return;
    zarn::Sony9PinMaster::SetRateInfo(master->GetConfig(), fDeck->FramesPerSecond(), true);
    for (int i = 0; i < 100 && !master->HasRecentReply(); ++i) Sleep(50);
  });
  ASSERT_EQ(opened, 0);
  ASSERT_EQ(activated, 0);
  ASSERT_EQ(deckOpened, 0);
  Orvanta::UsesGdiPlus gdiPlus;
  Orvanta::Application app{Orvanta::Application::StartRecord{}};
  const uint32_t in = fDeck->ToFrames(1, 0, 10, 0);
  ExportRoad::Result transfer;
  int32_t prepared = -9, played = -9;
  std::thread starter;
  RunSteppingPumping([&] {
    fRecord.fPreroll = 150;
    fRecord.fExportDuration = kFrames;
    ExportRoad road(fHost, &zarn::DeviceControlEntry, 2);
    // The frame on the device's output, as the editor asks for it.
    const auto shown = [&] {
      player(kIdle);
      zarn::PositionRecord position{};
      player(kGetPosition, reinterpret_cast<intptr_t>(&position));
      return position;
    };
    WithUser([&](Orvanta::ExportToTapeWnd& wnd) {
      if (wnd.GetState() != Orvanta::ExportToTapeWnd::kWaiting) return false;
      wnd.SetInPoint(in);
      wnd.SetExportMode(1);
      wnd.SetState(Orvanta::ExportToTapeWnd::kExport);
      return true;
    }, [&] {
      transfer = road.Run(
          fRecord,
          [&](int32_t frame) {
            // Phase 2 once the frame is on the device's output.
            for (int i = 0; i < 3000; ++i) {
              const zarn::PositionRecord position = shown();
              if (position.fTime >= frame * kD) return true;
              if (!position.fPlaying) return false;
              Sleep(5);
            }
            return false;
          },
          [&] {
            // The last frame goes out; the module stops at the end.
            for (int i = 0; i < 200 && shown().fPlaying; ++i) Sleep(10);
            Sleep(300);
          },
          [&] {
            // Once the deck rolls towards the in point, the editor plays the
            // timeline's 150 frames (out is its last) with the export
            // pending, with its deck.
            starter = std::thread([&] {
              for (int i = 0; i < 4000 && fDeck->Frame(platform::Clock::Now()) >= in; ++i) Sleep(2);
              zarn::PlayRangeRecord range{0, (kFrames - 1) * kD, 0, 0, 1.0f, 1, 7};
              prepared = player(kPrepare, reinterpret_cast<intptr_t>(&range));
              played = player(kPlay, reinterpret_cast<intptr_t>(&range));
            });
          });
      if (starter.joinable()) starter.join();
      return transfer.print2Tape;
    });
    player(kStop);
    if (transfer.print2Tape != 0) return;
    Sleep(500);
    WithUser(&CloseWindow, [&] { return Execute(DeviceControl::kPrint2Tape); });
  }, true);
  RunStepping([&] {
    player(kStop);
    player(kClose);
  });
  instance = nullptr;
  editor->CheckFramesDisposed("the instance's close");
  editor.reset();
  ASSERT_EQ(transfer.print2Tape, 0);
  EXPECT_EQ(prepared, 0);
  EXPECT_EQ(played, 0);
  EXPECT_EQ(transfer.phase1, 0);
  EXPECT_EQ(transfer.framesPlayed, kFrames);
  EXPECT_EQ(transfer.phase3, 0);
  const auto ranges = fDeck->Recorded(platform::Clock::Now());
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].in, in);
  EXPECT_EQ(ranges[0].out, in + kFrames);
  EXPECT_TRUE(fDeck->TapePicture(in - 1).empty());
  EXPECT_TRUE(fDeck->TapePicture(in + kFrames).empty());
  // Tape frame in + k holds timeline frame k, whole: its grey in the
  // card's 8-bit 4:2:2 (Cb Y Cr Y, luma in video range, chroma neutral;
  // the greys of neighbouring frames lie about 100 apart).
  const auto frameOf = [&](const std::vector<uint8_t>& held, int32_t near) {
    if (held.size() != hardware::NinePinDeck::kPictureBytes) return -1;
    for (size_t i = 0; i < held.size(); i += 2)
      if (std::abs(held[i] - 128) > 2 || held[i + 1] != held[1]) return -1;
    for (int32_t j = std::max(0, near - 4); j < std::min(kFrames, near + 5); ++j)
      if (std::abs(16 + (PlaybackHost::PatternOf(j * kD) * 219 + 127) / 255 - held[1]) <= 2) return j;
    return -1;
  };
  std::string tape;
  std::vector<int32_t> held;
  for (int32_t k = 0; k < kFrames; ++k) {
    const std::vector<uint8_t> picture = fDeck->TapePicture(in + static_cast<uint32_t>(k));
    held.push_back(frameOf(picture, k));
    tape += " " + (picture.empty() ? std::string("none")
                                   : held.back() < 0 ? "y" + std::to_string(picture[1]) : std::to_string(held.back()));
  }
  SCOPED_TRACE("tape:" + tape);
  for (int32_t k = 0; k < kFrames; ++k) EXPECT_EQ(held[k], k) << "tape frame " << k;
  RecordProperty("tape", tape);
  EXPECT_TRUE(fHost.Faults().empty());
  Orvanta::Preference::ForgetTree();
}
