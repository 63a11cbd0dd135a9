// Executive resources: the owner may take its resource again, another
// thread waits until the last release, and taking one outside a critical
// region is a bug check.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BugCheckRecorder.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace {

TEST(ExResourceTest, OwnerReentersAndAnotherThreadWaitsForTheLastRelease) {
  ERESOURCE resource;
  ASSERT_EQ(ExInitializeResourceLite(&resource), STATUS_SUCCESS);
  KeEnterCriticalRegion();
  ASSERT_TRUE(ExAcquireResourceExclusiveLite(&resource, TRUE));
  ASSERT_TRUE(ExAcquireResourceExclusiveLite(&resource, TRUE));
  EXPECT_TRUE(ExIsResourceAcquiredExclusiveLite(&resource));

  std::atomic<int> stage{0};
  std::thread other([&] {
    KeEnterCriticalRegion();
    EXPECT_FALSE(ExAcquireResourceExclusiveLite(&resource, FALSE));
    EXPECT_FALSE(ExAcquireResourceSharedLite(&resource, FALSE));
    stage = 1;
    EXPECT_TRUE(ExAcquireResourceExclusiveLite(&resource, TRUE));
    stage = 2;
    ExReleaseResourceLite(&resource);
    KeLeaveCriticalRegion();
  });
  while (stage.load() < 1) std::this_thread::yield();
  ExReleaseResourceLite(&resource);
  ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
  EXPECT_EQ(stage.load(), 1) << "the other thread got the resource while it was still held once";
  ExReleaseResourceLite(&resource);
  KeLeaveCriticalRegion();
  other.join();
  EXPECT_EQ(stage.load(), 2);
  EXPECT_EQ(ExDeleteResourceLite(&resource), STATUS_SUCCESS);
}

TEST(ExResourceTest, AcquiringOutsideACriticalRegionOrReleasingUnheldIsABugCheck) {
  wdmtest::BugCheckRecorder bugChecks;
  ERESOURCE resource;
  ExInitializeResourceLite(&resource);
  EXPECT_FALSE(ExAcquireResourceExclusiveLite(&resource, TRUE));
  EXPECT_TRUE(bugChecks.Saw("outside a critical region"));
  ExReleaseResourceLite(&resource);
  EXPECT_TRUE(bugChecks.Saw("not held"));
  KeLeaveCriticalRegion();
  EXPECT_TRUE(bugChecks.Saw("KeLeaveCriticalRegion"));
  ExDeleteResourceLite(&resource);
}

}  // namespace
