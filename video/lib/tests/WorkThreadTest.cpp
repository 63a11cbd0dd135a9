// The work thread with its watchdog timer on the UI thread, and resource
// files read from the library's resources folder.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "framework/items/ResourceAccess.h"
#include "platform/ui/messages.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"
#include "platform/win32/testing/TestSupport.h"
#include "video/lib/WorkThread.h"

namespace {

int Pump() {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++count;
  }
  return count;
}

// A body that runs until told, then marks itself finished (or leaves the
// state as it is when told to stop).
class Worker : public Orvanta::WorkThread {
 public:
  ~Worker() override {
    fRelease = true;
    Stop();
  }
  void Run() override {
    ++fRuns;
    while (!fRelease.load() && GetState() == kRunning) std::this_thread::yield();
    if (fFinishes) SetState(kFinished);
  }
  std::atomic<bool> fRelease{false};
  std::atomic<int> fRuns{0};
  bool fFinishes = true;
};

class WorkThreadTest : public ::testing::Test {
 protected:
  WorkThreadTest() { Pump(); }
  ~WorkThreadTest() override { Pump(); }
  platform::testing::ScopedManualClock fClock;
};

TEST_F(WorkThreadTest, StartTwiceAnswersTrueThenFalse) {
  Worker worker;
  EXPECT_TRUE(worker.Start());
  EXPECT_FALSE(worker.Start());
  EXPECT_EQ(worker.GetState(), Orvanta::WorkThread::kRunning);
  worker.fFinishes = false;
  worker.Stop();
  EXPECT_EQ(worker.GetState(), Orvanta::WorkThread::kIdle);
  worker.fRelease = false;
  EXPECT_TRUE(worker.Start()) << "a new thread after Stop";
  worker.fRelease = true;
  worker.Stop();
  EXPECT_EQ(worker.fRuns.load(), 2);
}

TEST_F(WorkThreadTest, AFinishedBodyIsJoinedByTheTimer) {
  Worker worker;
  ASSERT_TRUE(worker.Start());
  Pump();  // the UI thread sets the timer
  worker.fRelease = true;
  for (int i = 0; i < 10000 && worker.GetState() != Orvanta::WorkThread::kFinished; ++i)
    std::this_thread::yield();
  ASSERT_EQ(worker.GetState(), Orvanta::WorkThread::kFinished);
  platform::Clock::AdvanceMs(99);
  Pump();
  EXPECT_EQ(worker.GetState(), Orvanta::WorkThread::kFinished) << "not before the 0.1 s";
  platform::Clock::AdvanceMs(1);
  Pump();
  EXPECT_EQ(worker.GetState(), Orvanta::WorkThread::kIdle);
  EXPECT_TRUE(worker.Start());
}

TEST_F(WorkThreadTest, StopWithoutStartLeavesItIdle) {
  Worker worker;
  worker.Stop();
  EXPECT_EQ(worker.GetState(), Orvanta::WorkThread::kIdle);
  EXPECT_EQ(worker.fRuns.load(), 0);
  platform::Clock::AdvanceMs(500);
  EXPECT_EQ(Pump(), 0) << "no timer was started";
}

class ResourceFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Orvanta::ResourceAccess& resources = Orvanta::ResourceAccess::Instance();
    resources.Initialize(UString(u"Video\\Adobe Support"));
    resources.SetLanguage(Orvanta::LanguageCode());
    fFolder = resources.GetResourcesFolder().GetPath();
    ASSERT_FALSE(fFolder.IsEmpty());
    Write(u"", u"Fpga.bin", "resources folder's");
    Write(u"\\en_US.lproj", u"Fpga.bin", "english one");
    Write(u"\\en_US.lproj", u"Other.bin", "only english");
    Write(u"", u"Plain.bin", "only the resources folder's");
    Write(u"\\Gates", u"Gate.bin", "the sub-folder's");
    Write(u"\\en_US.lproj\\Gates", u"Fpga.bin", "english, in the sub-folder");
    resources.SetLanguage(Orvanta::LanguageCode("enUS"));
  }
  void Write(const char16_t* sub, const char16_t* name, const std::string& bytes) {
    std::u16string folder = std::u16string(fFolder.c_str()) + sub;
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    ASSERT_TRUE(platform::WriteFileAtomically(platform::HostPath(folder + u"\\" + name), bytes));
  }
  static std::string Load(const char16_t* name, size_t maximum = 0x7FFFFFFF, const char16_t* sub = u"") {
    std::vector<uint8_t> out = {1, 2, 3};
    Orvanta::ResourceAccess::LoadResourceFile(out, UString(name), UString(u"bin"), maximum, UString(sub));
    return std::string(out.begin(), out.end());
  }
  UString fFolder;
};

TEST_F(ResourceFiles, LanguageFolderFirstAtMostTheGivenBytesEmptyWhenMissing) {
  EXPECT_EQ(Load(u"Fpga"), "english one");
  EXPECT_EQ(Load(u"Other"), "only english");
  EXPECT_EQ(Load(u"Plain"), "only the resources folder's");
  EXPECT_EQ(Load(u"Fpga", 7), "english");
  EXPECT_EQ(Load(u"Fpga", 0), "");
  EXPECT_EQ(Load(u"Missing"), "") << "the buffer is emptied";
  // Within a sub-folder: the language's first, and only files inside it.
  EXPECT_EQ(Load(u"Gate", 0x7FFFFFFF, u"Gates"), "the sub-folder's");
  EXPECT_EQ(Load(u"Fpga", 0x7FFFFFFF, u"Gates"), "english, in the sub-folder");
  EXPECT_EQ(Load(u"Plain", 0x7FFFFFFF, u"Gates"), "") << "not beside the sub-folder";
  EXPECT_EQ(Load(u"Gate"), "") << "not inside a sub-folder that was not named";
}

}  // namespace
