// The library's frame: counted handles, the language code of the load-time
// set-up, the host program's display name, the tick conversion, the
// global mutex and the construction guard.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/app/Mutex.h"
#include "framework/items/ResourceAccess.h"
#include "platform/com/shlobj.h"
#include "platform/win32/clock.h"
#include "platform/win32/files.h"
#include "platform/win32/locale.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoDriverClientBase.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/testing/TestVideoConfig.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

// A configuration that counts its deletions.
class CountedConfig : public TestVideoConfig {
 public:
  explicit CountedConfig(int* deletions, std::shared_ptr<TestVideoDevice> device = std::make_shared<TestVideoDevice>())
      : TestVideoConfig(MakeTestVideoService(device), device), fDeletions(deletions) {}
  ~CountedConfig() override { ++*fDeletions; }

 private:
  int* fDeletions;
};

// The holds a target has right now: one more and one less leave it as it
// was.
long HoldsOf(zarnvideo::CountedObject* target) {
  const long now = target->Retain() - 1;
  target->Release();
  return now;
}

TEST(VideoHandles, SelfAssignmentAndTheSamePointerChangeNoCount) {
  int deletions = 0;
  auto* config = new CountedConfig(&deletions);
  {
    VideoConfigPtr handle(config);
    EXPECT_EQ(HoldsOf(config), 2);
    VideoConfigPtr& alias = handle;
    handle = alias;
    EXPECT_EQ(HoldsOf(config), 2);
    handle = config;
    EXPECT_EQ(HoldsOf(config), 2);
    handle.reset(config);
    EXPECT_EQ(HoldsOf(config), 2);
    EXPECT_EQ(handle.get(), config);
    EXPECT_EQ(&*handle, config);
    const VideoConfigPtr& constant = handle;
    EXPECT_EQ(constant.operator->(), config);
  }
  EXPECT_EQ(deletions, 1);
}

TEST(VideoHandles, TheLastHandleDeletesOnceAfterOthersCameAndWent) {
  int deletions = 0;
  auto* config = new CountedConfig(&deletions);
  auto first = std::make_unique<VideoConfigPtr>(config);
  for (int i = 0; i < 5; ++i) {
    VideoConfigPtr copy(*first);
    VideoConfigPtr assigned;
    assigned = copy;
    EXPECT_EQ(HoldsOf(config), 4);
  }
  EXPECT_EQ(deletions, 0);
  VideoConfigPtr last(*first);
  first.reset();
  EXPECT_EQ(deletions, 0);
  // Moving the last handle to another target releases this one.
  int otherDeletions = 0;
  last = new CountedConfig(&otherDeletions);
  EXPECT_EQ(deletions, 1);
  last.reset();
  EXPECT_EQ(otherDeletions, 1);
  EXPECT_EQ(last.get(), nullptr);
}

TEST(VideoHandles, IsocHandlesCountAsConfigurationHandlesDo) {
  struct Isoc : TestVideoIsoc {
    Isoc(bool* gone, std::shared_ptr<TestVideoDevice> device) : TestVideoIsoc(VideoConfigPtr(), 1, device), fGone(gone) {}
    ~Isoc() override { *fGone = true; }
    bool* fGone;
  };
  bool gone = false;
  VideoIsocPtr a(new Isoc(&gone, std::make_shared<TestVideoDevice>()));
  VideoIsocPtr b(a);
  a = b;
  a.reset();
  EXPECT_FALSE(gone);
  b = nullptr;
  EXPECT_TRUE(gone);
}

class LanguageCode : public ::testing::Test {
 protected:
  ~LanguageCode() override {
    platform::ClearLocaleFieldOverrides();
    platform::SetUserLocale("en-US");
  }
  static std::string Code() {
    const Orvanta::LanguageCode code = zarnvideo::UserLanguageCode();
    return std::string(code.fCode, 4);
  }
};

TEST_F(LanguageCode, LanguageThenCountryOrZeros) {
  EXPECT_EQ(Code(), std::string("enUS", 4));
  ASSERT_TRUE(platform::SetUserLocale("de-AT"));
  EXPECT_EQ(Code(), std::string("deAT", 4));
  platform::SetLocaleFieldOverride(LOCALE_SISO3166CTRYNAME, "");
  EXPECT_EQ(Code(), std::string("de\0\0", 4));
  platform::SetLocaleFieldOverride(LOCALE_SISO3166CTRYNAME, "", true);
  EXPECT_EQ(Code(), std::string(4, '\0'));
  platform::ClearLocaleFieldOverrides();
  platform::SetLocaleFieldOverride(LOCALE_SISO639LANGNAME, "", true);
  EXPECT_EQ(Code(), std::string(4, '\0'));
}

TEST_F(LanguageCode, TheSetUpHandsTheCodeToTheResourceLocator) {
  ASSERT_TRUE(platform::SetUserLocale("fr-CA"));
  zarnvideo::SetUpResourcesAndLanguage();
  EXPECT_EQ(std::string(zarnvideo::LoadedLanguageCode().fCode, 4), "frCA");
  EXPECT_EQ(Orvanta::ResourceAccess::Instance().GetProductName(), UString(u"Video\\Adobe Support"));
  platform::SetLocaleFieldOverride(LOCALE_SISO639LANGNAME, "", true);
  zarnvideo::SetUpResourcesAndLanguage();
  EXPECT_FALSE(zarnvideo::LoadedLanguageCode().IsKnown());
}

class HostDisplayName : public ::testing::Test {
 protected:
  ~HostDisplayName() override {
    platform::com::SetShellStepFailure(platform::com::ShellStep::kNone);
    platform::SetModuleFileName(nullptr, u"");
  }
  static std::u16string Name(const char16_t* executable, bool* ok, unsigned long capacity = 64) {
    platform::SetModuleFileName(nullptr, executable);
    WCHAR buffer[64];
    for (WCHAR& unit : buffer) unit = u'#';
    *ok = GetHostProgramDisplayName(buffer, capacity);
    return std::u16string(buffer);
  }
};

TEST_F(HostDisplayName, ExeEndingInAnyCaseGoesAndShortNamesStayWhole) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
  };
  const Case cases[] = {
      {u"C:\\Program Files\\Capture\\Capture Tool.EXE", u"Capture Tool"},
      {u"C:\\Program Files\\Capture\\Capture Tool.exe", u"Capture Tool"},
      {u"C:\\Program Files\\Edit\\Editor.ExE", u"Editor"},
      {u"C:\\Tools\\a.exe", u"a"},
      {u"C:\\Tools\\b.EX", u"b.EX"},
      {u"C:\\Tools\\.exe", u".exe"},
      {u"C:\\Tools\\Player.exe.bak", u"Player.exe.bak"},
      {u"C:\\Tools\\Viewer", u"Viewer"},
  };
  const int live = platform::com::LiveShellObjects();
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(Name(c.path, &ok), c.name) << "for the path's last part";
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(platform::com::LiveShellObjects(), live) << "the shell's objects are released";
}

TEST_F(HostDisplayName, AFailingShellStepGivesFalseAndAnEmptyBuffer) {
  using platform::com::ShellStep;
  const int live = platform::com::LiveShellObjects();
  for (ShellStep step : {ShellStep::kParse, ShellStep::kBindToParent, ShellStep::kDisplayName, ShellStep::kStrRet}) {
    platform::com::SetShellStepFailure(step);
    bool ok = true;
    EXPECT_EQ(Name(u"C:\\Program Files\\Capture\\Capture Tool.exe", &ok), u"");
    EXPECT_FALSE(ok);
    EXPECT_EQ(platform::com::LiveShellObjects(), live) << "released on every path";
  }
}

TEST_F(HostDisplayName, APathOf259UnitsOrMoreOrNoneFails) {
  // "C:\\" and folders of 9 units and a separator, then the file's name.
  auto pathOf = [](size_t units) {
    std::u16string path = u"C:\\";
    while (path.size() + 10 < units - 10) path += u"Folder123\\";
    const std::u16string name = u"Tool.exe";
    path += std::u16string(units - path.size() - name.size(), u'x') + name;
    return path;
  };
  struct Case {
    size_t units;
    bool named;
  };
  for (const Case c : {Case{258, true}, Case{259, false}, Case{300, false}}) {
    const std::u16string path = pathOf(c.units);
    ASSERT_EQ(path.size(), c.units);
    bool ok = !c.named;
    const std::u16string name = Name(path.c_str(), &ok);
    EXPECT_EQ(ok, c.named) << c.units << " units";
    if (c.named) {
      EXPECT_EQ(name.substr(name.size() - 4), u"Tool") << "the extension goes";
    } else {
      EXPECT_EQ(name, u"") << c.units << " units";
    }
  }
  bool ok = true;
  EXPECT_EQ(Name(u"", &ok), u"");
  EXPECT_FALSE(ok) << "no path";
}

TEST_F(HostDisplayName, TheNameIsCutToTheBuffer) {
  bool ok = false;
  EXPECT_EQ(Name(u"C:\\Program Files\\Capture\\Capture Tool.exe", &ok, 8), u"Capture");
  EXPECT_TRUE(ok);
}

TEST(PerformanceTicks, NanosecondsAtTheCountersFrequency) {
  const zarnvideo::PerformanceTicks tenMegahertz(10'000'000);
  EXPECT_EQ(tenMegahertz.FromNanoseconds(1'000'000'000), 10'000'000u);
  EXPECT_EQ(tenMegahertz.FromNanoseconds(0), 0u);
  EXPECT_EQ(tenMegahertz.FromNanoseconds(99), 0u);
  EXPECT_EQ(tenMegahertz.FromNanoseconds(100), 1u);
  const zarnvideo::PerformanceTicks fast(2'400'000'000);
  EXPECT_NEAR(static_cast<double>(fast.FromNanoseconds(1'000'000'000)), 2'400'000'000.0, 1.0);
  // Past 2^32 ns the high part counts in full.
  const uint64_t past = (1ull << 32) * 3 + 12345;
  EXPECT_EQ(fast.FromNanoseconds(past), past * 12 / 5);
  EXPECT_EQ(tenMegahertz.FromNanoseconds(past), past / 100);
  const uint64_t hour = 3600ull * 1'000'000'000ull;
  EXPECT_EQ(fast.FromNanoseconds(hour), 3600ull * 2'400'000'000ull);
  // The library's own conversion reads the machine's counter: 10 MHz.
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(NanosecondsToPerformanceTicks(1'000'000'000), static_cast<uint64_t>(frequency.QuadPart));
}

TEST(PerformanceTicks, TheCountersFrequencyCanBeSetForTests) {
  platform::SetPerformanceFrequencyOverride(2'400'000'000);
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  platform::SetPerformanceFrequencyOverride(0);
  EXPECT_EQ(frequency.QuadPart, 2'400'000'000);
  QueryPerformanceFrequency(&frequency);
  EXPECT_EQ(frequency.QuadPart, platform::kTicksPerSecond);
}

TEST(GlobalMutex, RecursiveAndExclusive) {
  std::atomic<bool> entered{false};
  std::thread other;
  {
    Orvanta::GlobalMutex::WithLock outer;
    {
      Orvanta::GlobalMutex::WithLock inner;  // the same thread again
    }
    other = std::thread([&] {
      Orvanta::GlobalMutex::WithLock lock;
      entered = true;
    });
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    EXPECT_FALSE(entered.load()) << "another thread waits while this one holds it";
  }
  other.join();
  EXPECT_TRUE(entered.load());
}

// The guard: fully constructed only at the level of the most derived class.
struct GuardedBase : virtual VideoDriverClientBase {
  GuardedBase() : VideoDriverClientBase(typeid(GuardedBase)) { fAtBase = IsFullyConstructed(); }
  bool fAtBase = true;
};
struct GuardedDerived : GuardedBase {
  GuardedDerived() : VideoDriverClientBase(typeid(GuardedDerived)) { fAtDerived = IsFullyConstructed(); }
  bool fAtDerived = false;
};

TEST(ConstructionGuard, TrueOnlyOnceTheMostDerivedConstructorRuns) {
  GuardedDerived derived;
  EXPECT_FALSE(derived.fAtBase);
  EXPECT_TRUE(derived.fAtDerived);
  EXPECT_TRUE(derived.IsFullyConstructed());
  GuardedBase alone;
  EXPECT_TRUE(alone.fAtBase);
  const VideoDriverClientBase copy(derived);
  EXPECT_FALSE(copy.IsFullyConstructed()) << "the copy remembers the derived type it is not";
}

}  // namespace
