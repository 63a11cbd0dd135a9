// The harness itself: its memory functions keep every block a module holds
// and name each misuse, its basic suite counts holds per name and version,
// and its tables sit where the module reads them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/libloaderapi.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/window.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/threads.h"

using namespace premiere_host;

namespace {

// The memory functions as a module reaches them: through the standard
// parameters' suites record.
struct ModuleView {
  explicit ModuleView(PremiereHost& host) : fParms(host.GetStandardParms()) {}
  MemoryFunctions& Memory() { return *fParms.fSuites->fMemory; }
  BlockPtr NewClear(uint32_t size) { return FunctionAt<NewClearBlockFunction>(Memory(), kMemoryNewClearBlock)(size); }
  int32_t Size(BlockPtr block) { return FunctionAt<BlockSizeFunction>(Memory(), kMemoryBlockSize)(block); }
  void Free(BlockPtr block) { FunctionAt<FreeBlockFunction>(Memory(), kMemoryFreeBlock)(block); }
  BlockHandle NewHandle(uint32_t size) { return FunctionAt<NewHandleFunction>(Memory(), kMemoryNewHandle)(size); }
  void Dispose(BlockHandle handle) { FunctionAt<DisposeHandleFunction>(Memory(), kMemoryDisposeHandle)(handle); }
  BasicSuite* Basic() {
    return FunctionAt<BasicSuiteFunction>(*fParms.fSuites->fUtility, kUtilityBasicSuite)();
  }
  int32_t Acquire(const char* name, int32_t version, const void** suite) {
    return FunctionAt<AcquireSuiteFunction>(*Basic(), kBasicAcquireSuite)(name, version, suite);
  }
  int32_t Release(const char* name, int32_t version) {
    return FunctionAt<ReleaseSuiteFunction>(*Basic(), kBasicReleaseSuite)(name, version);
  }
  StandardParms& fParms;
};

}  // namespace

TEST(PremiereHostTest, BlocksAreZeroFilledSizedAndGivenBackOnce) {
  PremiereHost host;
  ModuleView module(host);
  BlockPtr block = module.NewClear(72);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 72; ++i) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(module.Size(block), 72);
  BlockHandle handle = module.NewHandle(16);
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(*handle, nullptr);
  std::memset(*handle, 0x5A, 16);
  EXPECT_EQ(host.LiveBlocks(), 2u);
  module.Free(block);
  module.Dispose(handle);
  EXPECT_EQ(host.LiveBlocks(), 0u);
  EXPECT_TRUE(host.Faults().empty());
}

TEST(PremiereHostTest, EachMisuseOfTheMemoryFunctionsIsAFault) {
  struct Case {
    const char* name;
    void (*misuse)(ModuleView&);
    const char* fault;
  };
  const Case cases[] = {
      {"block freed twice",
       [](ModuleView& m) {
         BlockPtr b = m.NewClear(8);
         m.Free(b);
         m.Free(b);
       },
       "free of a block the host does not know"},
      {"block never made",
       [](ModuleView& m) {
         char local[4];
         m.Free(local);
       },
       "free of a block the host does not know"},
      {"handle disposed twice",
       [](ModuleView& m) {
         BlockHandle h = m.NewHandle(8);
         m.Dispose(h);
         m.Dispose(h);
       },
       "dispose of a handle the host does not know"},
      {"handle freed as a block",
       [](ModuleView& m) {
         BlockHandle h = m.NewHandle(8);
         m.Free(reinterpret_cast<BlockPtr>(h));
         m.Dispose(h);
       },
       "free of a block the host does not know"},
      {"size of an unknown block",
       [](ModuleView& m) {
         char local[4];
         EXPECT_EQ(m.Size(local), 0);
       },
       "size asked of a block the host does not know"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PremiereHost host;
    ModuleView module(host);
    c.misuse(module);
    ASSERT_EQ(host.Faults().size(), 1u);
    EXPECT_NE(host.Faults()[0].find(c.fault), std::string::npos) << host.Faults()[0];
  }
}

TEST(PremiereHostTest, ABlockLeftAtTheCheckIsAFaultNamingItsSize) {
  PremiereHost host;
  ModuleView module(host);
  BlockPtr kept = module.NewClear(60);
  module.Free(module.NewClear(10));
  host.CheckNoBlocksLeft("close");
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0], "block of 60 bytes still held at close");
  module.Free(kept);
}

TEST(PremiereHostTest, SuitesAreHeldPerNameAndVersionAndAMissingOneAnswersNonZero) {
  PremiereHost host;
  ModuleView module(host);
  static const int kTime = 1, kTime2 = 2;
  host.RegisterSuite("Premiere Time Suite", 1, &kTime);
  host.RegisterSuite("Premiere Time Suite", 2, &kTime2);
  const void* suite = &host;
  EXPECT_NE(module.Acquire("Captioning Suite", 1, &suite), 0);
  EXPECT_EQ(suite, nullptr);
  EXPECT_NE(module.Acquire("Premiere Time Suite", 3, &suite), 0);
  ASSERT_EQ(module.Acquire("Premiere Time Suite", 1, &suite), 0);
  EXPECT_EQ(suite, &kTime);
  ASSERT_EQ(module.Acquire("Premiere Time Suite", 1, &suite), 0);
  ASSERT_EQ(module.Acquire("Premiere Time Suite", 2, &suite), 0);
  EXPECT_EQ(suite, &kTime2);
  EXPECT_EQ(host.Holds("Premiere Time Suite", 1), 2);
  EXPECT_EQ(host.Holds("Premiere Time Suite", 2), 1);

  EXPECT_EQ(module.Release("Premiere Time Suite", 1), 0);
  EXPECT_EQ(module.Release("Premiere Time Suite", 2), 0);
  host.CheckNoSuitesHeld("the recorder instance");
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0], "the recorder instance closed holding Premiere Time Suite 1 (1)");

  host.ClearFaults();
  EXPECT_EQ(module.Release("Premiere Time Suite", 1), 0);
  EXPECT_NE(module.Release("Premiere Time Suite", 1), 0);
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_NE(host.Faults()[0].find("release of a suite not held"), std::string::npos);
}

TEST(PremiereHostTest, TheMainWindowIsARealTopLevelWindowAtWindowPositionOne) {
  PremiereHost host;
  WindowFunctions& window = *host.GetStandardParms().fSuites->fWindow;
  HWND main = static_cast<HWND>(FunctionAt<MainWindowFunction>(window, kWindowMainWindow)());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main, host.GetMainWindow());
  EXPECT_TRUE(IsWindow(main));
  EXPECT_EQ(GetParent(main), nullptr);
  // Position 0 is not the plug-in's to call.
  window.fFunctions[0]();
  ASSERT_EQ(host.Faults().size(), 1u);
  EXPECT_EQ(host.Faults()[0], "unexpected call of window function 0");
}

TEST(PremiereHostTest, TheOtherModulesRecordsReachTheSameSuites) {
  PremiereHost host;
  // The records are packed: their fields are read by value.
  SuitesRecord* const transmit = host.GetTransmitParms().fSuites;
  SuitesRecord* const device = host.GetDeviceRecordHead().fSuites;
  EXPECT_EQ(transmit, &host.GetSuites());
  EXPECT_EQ(device, &host.GetSuites());
  const auto* bytes = reinterpret_cast<const uint8_t*>(&host.GetTransmitParms());
  SuitesRecord* at28 = nullptr;
  std::memcpy(&at28, bytes + 28, sizeof(at28));
  EXPECT_EQ(at28, &host.GetSuites());
}

TEST(PremiereHostTest, TheTimeSuiteAnswersTheHostsTicksPerSecond) {
  PremiereHost host;
  ModuleView module(host);
  const void* suite = nullptr;
  ASSERT_EQ(module.Acquire(kTimeSuiteName, kTimeSuiteVersion, &suite), 0);
  int64_t ticks = 0;
  EXPECT_EQ(FunctionAt<TicksPerSecondFunction>(*static_cast<const TimeSuite*>(suite), 0)(&ticks), 0);
  EXPECT_EQ(ticks, 254016000000LL);
  EXPECT_EQ(ticks / 30000 * 1001, 8475667200LL) << "the ticks of a 29.97 frame are whole";
  EXPECT_EQ(module.Release(kTimeSuiteName, kTimeSuiteVersion), 0);
  EXPECT_TRUE(host.Faults().empty());
}

namespace {

DWORD WINAPI HostWaiter(LPVOID stop) {
  WaitForSingleObject(static_cast<HANDLE>(stop), INFINITE);
  return 0;
}

}  // namespace

// The harness's account of a module at its unload: acquisitions against
// releases, blocks made against blocks freed, and the threads started at
// a routine of the module's own image that still run (a thread of the
// host's own is not the module's).
TEST(PremiereHostTest, TheUnloadCountsTheModulesSuitesBlocksAndRunningThreads) {
  platform::testing::ScopedMachineRoot root;
  PremiereHost host;
  constexpr const char16_t* kFile = u"ThreadModule.prm";
  ASSERT_TRUE(host.InstallModule(ZARN_PREMIERE_THREAD_MODULE, kFile));
  ASSERT_TRUE(host.LoadModule(kFile));
  const int acquiredBefore = host.SuitesAcquired();
  EXPECT_EQ(host.CallRecorder(0, 0, 3), 0);
  EXPECT_EQ(host.CallRecorder(0, 0, 3), 0);
  EXPECT_EQ(host.SuitesAcquired() - acquiredBefore, 2);
  EXPECT_EQ(host.CallRecorder(0, 0, 4), 0);
  EXPECT_EQ(host.SuitesReleased(), 1);

  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE own = CreateThread(nullptr, 0, &HostWaiter, stop, 0, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(host.ModuleThreads(), 0) << "the host's own thread";
  ASSERT_EQ(host.CallRecorder(0, 0, 1), 0);
  EXPECT_EQ(host.ModuleThreads(), 1);
  ASSERT_EQ(host.CallRecorder(0, 0, 2), 0);
  EXPECT_EQ(host.ModuleThreads(), 0) << "ended";

  // A thread and a hold left at the unload: each a fault. The test holds
  // the module loaded itself, so the thread can still be ended after it.
  const std::u16string path = std::u16string(PremiereHost::kPluginFolder) + u"\\" + kFile;
  HMODULE held = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(held, nullptr);
  const auto entry = reinterpret_cast<RecorderEntry>(GetProcAddress(held, kRecorderEntryName));
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(host.CallRecorder(0, 0, 1), 0);
  host.ClearFaults();
  host.UnloadModule();
  EXPECT_EQ(host.ModuleThreads(), 0) << "no module, nothing counted";
  ASSERT_EQ(host.Faults().size(), 2u);
  EXPECT_EQ(host.Faults()[0], "the module ThreadModule.prm closed holding Premiere Time Suite 1 (1)");
  EXPECT_EQ(host.Faults()[1].rfind("1 thread(s) of the module still run at the unload of ThreadModule.prm (", 0), 0u)
      << host.Faults()[1];
  EXPECT_EQ(entry(2, &host.GetStandardParms(), 0, 0, 0, 0), 0);
  FreeLibrary(held);

  SetEvent(stop);
  WaitForSingleObject(own, INFINITE);
  CloseHandle(own);
  CloseHandle(stop);
}
