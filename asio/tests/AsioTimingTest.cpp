// The driver's own clock work: the rate measured on an untrusted clock
// (two windows within 250 Hz before a change, the 44.1/48 kHz hysteresis,
// a clear outside the range), the time record's flags and time code after
// the card's sync event, the offline event, the host check by the host's
// version record, and the queued periods a stop drops.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <unistd.h>

#include "asio/AsioDriver.h"
#include "asio/tests/AsioHostFixture.h"
#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "drivers/pcicard/SLDriver.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window_system.h"

namespace {

using zarnasio::AsioDriver;

// A driver object that is never signed in: its measurement runs on the
// fields the test sets. Its release sleeps on a clock a thread moves.
class RateEstimate : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    fDriver = new AsioDriver;
    fDriver->AddRef();
  }
  void TearDown() override {
    std::atomic<bool> done{false};
    std::thread clock([&] {
      while (!done.load()) {
        platform::Clock::AdvanceMs(1);
        std::this_thread::yield();
      }
    });
    fDriver->Release();
    done = true;
    clock.join();
    platform::Clock::SetManual(false);
  }
  // One measurement window of 1.5 s at `hz`, from where the last ended.
  void Window(double hz, bool consoleOpen = false) {
    fTime += 1500;
    fPosition += static_cast<uint64_t>(hz * 1.5);
    fDriver->SetMeasurementState(fTime, fPosition, 1, consoleOpen);
    fDriver->EstimateSampleRate();
  }
  // The first window only starts the measurement.
  void Start(double estimate) {
    fDriver->SetEstimate(estimate, 0);
    fTime = 10000;
    fDriver->SetMeasurementState(fTime, fPosition, 1, false);
    fDriver->EstimateSampleRate();
  }

  AsioDriver* fDriver = nullptr;
  uint32_t fTime = 0;
  uint64_t fPosition = 0;
};

TEST_F(RateEstimate, AChangeNeedsTwoWindowsWithin250HzOfEachOther) {
  Start(44100);
  Window(46300);
  EXPECT_EQ(fDriver->EstimatedRate(), 44100);
  Window(46300);
  EXPECT_EQ(fDriver->EstimatedRate(), 48000);
  // Windows too far apart change nothing.
  Start(44100);
  Window(46300);
  Window(46700);
  EXPECT_EQ(fDriver->EstimatedRate(), 44100);
}

TEST_F(RateEstimate, TheThresholdFollowsTheEstimateAndAnOutOfRangeMeasurementClearsIt) {
  Start(48000);
  Window(46000);
  Window(46000);
  // Above 45720: still 48 kHz.
  EXPECT_EQ(fDriver->EstimatedRate(), 48000);
  Window(52000);
  EXPECT_EQ(fDriver->EstimatedRate(), 0);
  // From no estimate the threshold is 46000.
  Start(0);
  Window(45900);
  Window(45900);
  EXPECT_EQ(fDriver->EstimatedRate(), 44100);
}

TEST_F(RateEstimate, NothingChangesWhileTheConsoleIsOpen) {
  Start(44100);
  Window(46300, true);
  Window(46300, true);
  Window(52000, true);
  EXPECT_EQ(fDriver->EstimatedRate(), 44100);
}

class AsioTiming : public AsioHostFixture {};

TEST_F(AsioTiming, TimeInfoFlagsAndTimeCodeFollowTheRateAndTheCardsSyncEvent) {
  BootCard();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().timeInfo = true;
  }
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  ASIOSampleRate rate = 0;
  ASSERT_EQ(driver->getSampleRate(&rate), ASE_OK);
  EXPECT_EQ(driver->future(kAsioEnableTimeCodeRead, nullptr), ASE_SUCCESS);
  ASSERT_EQ(driver->start(), ASE_OK);
  RunStreaming(100);
  auto times = [&] {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    return TheHost().times;
  };
  std::vector<ASIOTime> seen = times();
  ASSERT_GE(seen.size(), 3u);
  // The first period reports the rate as changed, the next ones not.
  EXPECT_EQ(seen[0].timeInfo.flags, 31u);
  EXPECT_EQ(seen[1].timeInfo.flags, 15u);
  // The time record is packed: its doubles are read by value.
  const double secondRate = seen[1].timeInfo.sampleRate, secondSpeed = seen[1].timeInfo.speed;
  EXPECT_EQ(secondRate, rate);
  EXPECT_EQ(secondSpeed, 1.0);
  EXPECT_EQ(seen[1].timeCode.flags, 0u);
  const uint64_t step = static_cast<uint64_t>(seen[2].timeInfo.samplePosition.lo) - seen[1].timeInfo.samplePosition.lo;
  EXPECT_EQ(step, static_cast<uint64_t>(frames));
  // Sync: time code valid 24000 frames later.
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  const size_t before = times().size();
  card->PostEvent(1, 1);
  RunStreaming(1);
  for (int i = 0; i < 10000 && !static_cast<AsioDriver*>(driver)->TimeCodeValid(); ++i) RunStreaming(1);
  seen = times();
  ASSERT_TRUE(static_cast<AsioDriver*>(driver)->TimeCodeValid());
  size_t firstValid = seen.size();
  for (size_t i = before; i < seen.size(); ++i)
    if (seen[i].timeCode.flags == 267u) {
      firstValid = i;
      break;
    }
  ASSERT_LT(firstValid, seen.size());
  const uint64_t validAt = seen[firstValid].timeInfo.samplePosition.lo;
  const uint64_t eventAt = seen[before].timeInfo.samplePosition.lo;
  EXPECT_GT(validAt, eventAt + 24000 - static_cast<uint64_t>(2 * frames));
  EXPECT_LE(validAt, eventAt + 24000 + static_cast<uint64_t>(frames));
  EXPECT_EQ(seen[firstValid - 1].timeCode.flags, 0u);
  // Values 3 and 4 leave it, 2 clears it at once.
  card->PostEvent(1, 3);
  card->PostEvent(1, 4);
  RunStreaming(30);
  EXPECT_TRUE(static_cast<AsioDriver*>(driver)->TimeCodeValid());
  card->PostEvent(1, 2);
  RunStreaming(30);
  EXPECT_FALSE(static_cast<AsioDriver*>(driver)->TimeCodeValid());
  // A rate of the same multiple: the next period reports the change.
  const double other = rate == 44100 ? 48000 : 44100;
  ASSERT_EQ(driver->setSampleRate(other), ASE_OK);
  driver->getSampleRate(&rate);
  const size_t changedFrom = times().size();
  RunStreaming(60);
  seen = times();
  ASSERT_GT(seen.size(), changedFrom + 1);
  EXPECT_EQ(seen[changedFrom].timeInfo.flags, 31u);
  const double changedRate = seen[changedFrom].timeInfo.sampleRate;
  EXPECT_EQ(changedRate, other);
  EXPECT_EQ(seen[changedFrom + 1].timeInfo.flags, 15u);
  driver->stop();
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().driver = nullptr;
  }
  ReleaseOnTheClock(driver);
}

TEST_F(AsioTiming, WithoutOutputReadyStartedPeriodsStayUnacknowledgedStoppedOnesAreAcknowledgedAtOnce) {
  BootCard();
  // Every acknowledgement (operation 10) the driver sends.
  std::atomic<int> acknowledged{0};
  zarn::Dispatcher().SetCallObserver([&](uint32_t opcode, const void*, uint32_t) {
    if (opcode == 10) ++acknowledged;
  });
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  // Stopped: every period acknowledged, no host switch.
  RunStreaming(300);
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    EXPECT_EQ(TheHost().switches, 0);
    TheHost().callOutputReady = false;
  }
  EXPECT_GE(acknowledged.load(), 10);
  ASSERT_EQ(driver->start(), ASE_OK);
  const int before = acknowledged.load();
  RunStreaming(300);
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    EXPECT_GE(TheHost().switches, 1);
    // With outputReady the host's period is acknowledged.
    TheHost().callOutputReady = true;
  }
  EXPECT_EQ(acknowledged.load(), before);
  RunStreaming(100);
  EXPECT_GT(acknowledged.load(), before);
  zarn::Dispatcher().SetCallObserver(nullptr);
  driver->stop();
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().driver = nullptr;
  }
  ReleaseOnTheClock(driver);
}

TEST_F(AsioTiming, TheOfflineEventWarnsOnceAtATimeFromItsOwnThreadAndTheSlotsAnswerNotPresent) {
  // A warning stays open until the test closes it.
  struct Shown {
    std::u16string text, caption;
    HWND owner;
    UINT style;
    std::thread::id thread;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Shown> shown;
  bool close = false;
  platform::ui::SetMessageBoxHandler([&](HWND owner, const char16_t* text, const char16_t* caption, UINT style) {
    std::unique_lock<std::mutex> guard(lock);
    shown.push_back({text, caption ? caption : u"", owner, style, std::this_thread::get_id()});
    changed.notify_all();
    changed.wait(guard, [&] { return close; });
    return IDOK;
  });
  BootCard();
  IASIO* first = NewDriver();
  IASIO* second = NewDriver();
  ASSERT_EQ(first->init(nullptr), ASIOTrue);
  ASSERT_EQ(second->init(nullptr), ASIOTrue);
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_EQ(card->ClientCount(), 2u);
  // Both objects hear the card drop its clients; while the first warning
  // is open no second one comes, and the notification thread goes on.
  card->PostEvent(3, 0);
  int32_t inputs = 0, outputs = 0;
  for (int i = 0; i < 1000 && (first->getChannels(&inputs, &outputs) != ASE_NotPresent ||
                              second->getChannels(&inputs, &outputs) != ASE_NotPresent);
       ++i)
    RunStreaming(1);
  EXPECT_EQ(first->getChannels(&inputs, &outputs), ASE_NotPresent);
  EXPECT_EQ(second->start(), ASE_NotPresent);
  EXPECT_EQ(second->createBuffers(nullptr, 0, 1024, Callbacks()), ASE_NotPresent);
  {
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"ZARN PCI ASIO Driver");
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].text,
              u"The ZARN PCI ASIO driver has gone offline.  To continue using the ZARN PCI ASIO Driver, you must "
              u"either reselect the ASIO driver using the System command in the Audio menu, or Quit and restart this "
              u"application.");
    EXPECT_EQ(shown[0].style & (MB_ICONWARNING | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST),
              static_cast<UINT>(MB_ICONWARNING | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST));
    EXPECT_NE(shown[0].thread, std::this_thread::get_id());
    close = true;
    changed.notify_all();
  }
  // The release neither unregisters an offline client nor touches the
  // card beyond that.
  ReleaseOnTheClock(first);
  ReleaseOnTheClock(second);
  platform::ui::SetMessageBoxHandler(nullptr);
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(AsioTiming, TheSessionDropsTheBufferRecordsQueuedBeforeADiscardAndOnlyThose) {
  BootCard();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  RunStreaming(100);
  int switchesBefore = 0;
  {
    // The notification thread is held in the host's callback while the
    // card queues the next periods; then the client's audio stops.
    std::unique_lock<std::mutex> hold(TheHost().lock);
    switchesBefore = TheHost().switches;
    Run(60);
    ASSERT_TRUE(zarn::NotificationsPending());
    zarn::DiscardPendingNotifications();
  }
  for (int i = 0; i < 1000000 && zarn::NotificationsPending(); ++i) std::this_thread::yield();
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    // The held period finished; the queued ones never reached the host.
    EXPECT_EQ(TheHost().switches, switchesBefore + 1);
    switchesBefore = TheHost().switches;
  }
  // Periods after the request arrive as ever.
  RunStreaming(60);
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    EXPECT_GE(TheHost().switches, switchesBefore + 2);
    TheHost().driver = nullptr;
  }
  driver->stop();
  ReleaseOnTheClock(driver);
}

// The host program's own version record decides.
class AsioHostCheck : public ::testing::Test {
 protected:
  void TearDown() override { unlink(RecordPath().c_str()); }
  static std::string RecordPath() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return std::string(self, n > 0 ? static_cast<size_t>(n) : 0) + ".version";
  }
  static void Write(const std::string& description, const std::string& version) {
    std::ofstream out(RecordPath());
    out << "FileDescription=" << description << "\nFileVersion=" << version << "\n";
  }
};

TEST_F(AsioHostCheck, OnlyOlderVersionsOfTheOneHostAreRefused) {
  unlink(RecordPath().c_str());
  EXPECT_TRUE(AsioDriver::CheckHostVersion()) << "no record";
  struct Case {
    const char* description;
    const char* version;
    bool passes;
  };
  for (const Case& c : {Case{"Cubase VST", "3.5.5.2", false}, Case{"Cubase VST", "3.5.5.3", true},
                        Case{"CUBASE SX", "3.4.9.9", false}, Case{"Cubase", "3.6.0.0", true},
                        Case{"Cubase", "2.9.9.9", false}, Case{"Another Host", "1.0.0.0", true}}) {
    Write(c.description, c.version);
    EXPECT_EQ(AsioDriver::CheckHostVersion(), c.passes) << c.description << " " << c.version;
  }
  // A record without a description passes whatever its version.
  {
    std::ofstream out(RecordPath());
    out << "FileVersion=1.0.0.0\n";
  }
  EXPECT_TRUE(AsioDriver::CheckHostVersion());
}

}  // namespace

namespace {

class AsioRelease : public AsioHostFixture {};

TEST_F(AsioRelease, TheReleaseStopsGivesBackTheMonitorsAppliesAndUnregistersWhileTheModuleStillCounts) {
  BootCard();
  IASIO* driver = NewDriver();
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t frames = 0;
  driver->getBufferSize(nullptr, nullptr, &frames, nullptr);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  ASIOInputMonitor on{0, 0, 0x20000000, ASIOTrue, 0x40000000};
  ASSERT_EQ(driver->future(kAsioSetInputMonitor, &on), ASE_SUCCESS);
  // Every card call of the release, and the module's count at each.
  struct Call {
    uint32_t opcode;
    int32_t objects;
  };
  std::mutex lock;
  std::vector<Call> calls;
  zarn::Dispatcher().SetCallObserver([&](uint32_t opcode, const void*, uint32_t) {
    std::lock_guard<std::mutex> guard(lock);
    if (opcode != 10) calls.push_back({opcode, zarnasio::ModuleObjectCount().load()});
  });
  {
    std::lock_guard<std::mutex> guard(TheHost().lock);
    TheHost().driver = nullptr;
  }
  const int32_t objects = zarnasio::ModuleObjectCount().load();
  ReleaseOnTheClock(driver);
  zarn::Dispatcher().SetCallObserver(nullptr);
  std::lock_guard<std::mutex> guard(lock);
  std::vector<uint32_t> order;
  for (const Call& c : calls) order.push_back(c.opcode);
  // StopClientAudio, the monitors back (SetMonitorTakeover 0, CommitMixer),
  // then UnregisterClient.
  EXPECT_EQ(order, (std::vector<uint32_t>{11, 91, 93, 7})) << ::testing::PrintToString(order);
  // The driver still counted in the module until its last card call.
  for (const Call& c : calls) EXPECT_EQ(c.objects, objects) << c.opcode;
  EXPECT_EQ(zarnasio::ModuleObjectCount().load(), objects - 1);
  EXPECT_EQ(sl::SLDriver::GetCardObject()->ClientCount(), 0u);
}

}  // namespace
