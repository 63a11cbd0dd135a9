// Device arbitration on test-family devices: sharing by mask, video by
// priority, the engine kept between holders, the shared device's life,
// and two threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "platform/win32/testing/TestSupport.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/testing/TestVideoService.h"

namespace {

// A client that counts the calls that take video from it.
class Client : public PreferredDevice::Client {
 public:
  using PreferredDevice::Client::Client;
  void ReleaseVideo() override {
    ++fReleases;
    if (!fKeepVideo) PreferredDevice::Client::ReleaseVideo();
  }
  int fReleases = 0;
  // A client that does not let go when asked.
  bool fKeepVideo = false;
};

uint64_t Accepting(std::initializer_list<unsigned> ids) {
  uint64_t mask = 0;
  for (unsigned id : ids) mask |= uint64_t{1} << id;
  return mask;
}

class ArbitrationTest : public ::testing::Test {
 protected:
  ArbitrationTest() {
    fFirst->softwareID = 1;
    fSecond->softwareID = 2;
    fUpdating->softwareID = 3;
    fUpdating->firmwareUpdateMode = true;
    PreferredDevice::SetFactoryMaker([this] {
      return std::make_unique<TestVideoServiceFactory>(
          std::vector<std::shared_ptr<TestVideoDevice>>{fUpdating, fFirst, fSecond});
    });
  }
  ~ArbitrationTest() override {
    PreferredDevice::SetFactoryMaker(nullptr);
    EXPECT_EQ(PreferredDevice::DeviceCount(), 0u) << "every shared device went with its clients";
  }

  platform::testing::ScopedManualClock fClock;
  std::shared_ptr<TestVideoDevice> fFirst = std::make_shared<TestVideoDevice>();
  std::shared_ptr<TestVideoDevice> fSecond = std::make_shared<TestVideoDevice>();
  std::shared_ptr<TestVideoDevice> fUpdating = std::make_shared<TestVideoDevice>();
};

TEST_F(ArbitrationTest, ClientsWhoseMasksAcceptOneDeviceShareItAndAnotherModelGetsAnother) {
  Client a(1, Accepting({1, 2}));
  Client b(1, Accepting({1}));
  Client c(1, Accepting({2}));
  EXPECT_EQ(a.GetConfig().get(), b.GetConfig().get());
  EXPECT_EQ(a.GetConfig()->GetSoftwareID(), 1u);
  EXPECT_EQ(c.GetConfig()->GetSoftwareID(), 2u);
  EXPECT_EQ(PreferredDevice::DeviceCount(), 2u);
  EXPECT_EQ(fFirst->configsMade, 1);
  Client copy(a);
  EXPECT_EQ(copy.GetConfig().get(), a.GetConfig().get());
  EXPECT_EQ(PreferredDevice::DeviceCount(), 2u);
}

TEST_F(ArbitrationTest, ADeviceInFirmwareUpdateModeIsNeverChosen) {
  Client only(1, Accepting({3}));
  EXPECT_EQ(only.GetConfig().get(), nullptr);
  only.AcquireVideo();
  EXPECT_FALSE(only.AcquiredVideo());
  Client any(1, ~uint64_t{0});
  EXPECT_EQ(any.GetConfig()->GetSoftwareID(), 1u) << "the first listed device is updating";
  EXPECT_EQ(fUpdating->configsMade, 0);
}

TEST_F(ArbitrationTest, PriorityDecidesWhoHoldsVideo) {
  Client low(1, Accepting({1}));
  Client equal(1, Accepting({1}));
  Client high(2, Accepting({1}));
  low.AcquireVideo();
  ASSERT_TRUE(low.AcquiredVideo());
  ASSERT_NE(low.GetIsoc().get(), nullptr);
  equal.AcquireVideo();
  EXPECT_TRUE(low.AcquiredVideo()) << "equal priorities keep the first holder";
  EXPECT_FALSE(equal.AcquiredVideo());
  EXPECT_EQ(equal.GetIsoc().get(), nullptr);
  EXPECT_NE(equal.GetOtherClientIsoc().get(), nullptr);
  high.AcquireVideo();
  EXPECT_EQ(low.fReleases, 1);
  EXPECT_FALSE(low.AcquiredVideo());
  EXPECT_TRUE(high.AcquiredVideo());
  EXPECT_EQ(fFirst->isocsMade, 1) << "the engine stays claimed from holder to holder";
  EXPECT_EQ(high.GetIsoc()->GetIsochPriority(), 1u) << "the isoc keeps the priority it was made with";
}

TEST_F(ArbitrationTest, ReleasingVideoKeepsTheEngineClaimedForTheNextHolder) {
  Client first(1, Accepting({1}));
  first.AcquireVideo();
  ASSERT_TRUE(first.AcquiredVideo());
  VideoIsoc* isoc = first.GetIsoc().get();
  first.ReleaseVideo();
  EXPECT_FALSE(first.AcquiredVideo());
  EXPECT_TRUE(first.GetOtherClientIsoc()->IsClaimed());
  Client next(1, Accepting({1}));
  next.AcquireVideo();
  EXPECT_TRUE(next.AcquiredVideo());
  EXPECT_EQ(next.GetIsoc().get(), isoc);
  EXPECT_EQ(fFirst->isocsMade, 1);
  EXPECT_EQ(fFirst->claims, 1);
}

TEST_F(ArbitrationTest, PriorityZeroNeverHoldsVideo) {
  Client zero(0, Accepting({1}));
  zero.AcquireVideo();
  EXPECT_FALSE(zero.AcquiredVideo());
  EXPECT_EQ(fFirst->isocsMade, 0);
  EXPECT_EQ(fFirst->configsDeleted, 1) << "with no holder the attempt drops the configuration";
}

TEST_F(ArbitrationTest, AFailedAttemptLeavesAnotherHoldersEngineAndConfiguration) {
  Client holder(2, Accepting({1}));
  holder.AcquireVideo();
  ASSERT_TRUE(holder.AcquiredVideo());
  Client zero(0, Accepting({1}));
  zero.AcquireVideo();
  EXPECT_TRUE(holder.AcquiredVideo()) << "priority 0 failing takes nothing from the holder";
  fFirst->videoEnabled = false;
  Client disabled(3, Accepting({1}));
  disabled.AcquireVideo();
  EXPECT_TRUE(holder.AcquiredVideo()) << "video disabled";
  EXPECT_EQ(holder.fReleases, 0);
  fFirst->videoEnabled = true;
  holder.fKeepVideo = true;
  Client higher(3, Accepting({1}));
  higher.AcquireVideo();
  EXPECT_EQ(holder.fReleases, 1);
  EXPECT_FALSE(higher.AcquiredVideo());
  EXPECT_TRUE(holder.AcquiredVideo()) << "a holder that kept video after its ReleaseVideo";
  EXPECT_EQ(fFirst->isocsMade, 1);
  EXPECT_EQ(fFirst->configsDeleted, 0);
}

TEST_F(ArbitrationTest, AClaimRefusedMakesNoHolderAndTheNextAttemptMakesANewIsoc) {
  fFirst->claimAnswers = {false};
  Client client(1, Accepting({1}));
  client.AcquireVideo();
  EXPECT_FALSE(client.AcquiredVideo());
  EXPECT_EQ(fFirst->isocsDeleted, 1) << "the unclaimed isoc was not kept";
  client.AcquireVideo();
  EXPECT_TRUE(client.AcquiredVideo());
  EXPECT_EQ(fFirst->isocsMade, 2);
}

TEST_F(ArbitrationTest, TheLastClientTakesTheSharedDeviceWithItAndANewClientBuildsANewOne) {
  {
    Client a(1, Accepting({1}));
    a.AcquireVideo();
    {
      Client b(a);
      EXPECT_EQ(PreferredDevice::DeviceCount(), 1u);
    }
    EXPECT_EQ(PreferredDevice::DeviceCount(), 1u);
    EXPECT_TRUE(a.AcquiredVideo());
  }
  EXPECT_EQ(PreferredDevice::DeviceCount(), 0u);
  EXPECT_EQ(fFirst->isocsDeleted, 1);
  EXPECT_EQ(fFirst->configsDeleted, 1);
  EXPECT_EQ(fFirst->priorities.back(), 0u);
  Client again(1, Accepting({1}));
  again.AcquireVideo();
  EXPECT_TRUE(again.AcquiredVideo());
  EXPECT_EQ(fFirst->configsMade, 2);
}

TEST_F(ArbitrationTest, TwoThreadsSeeOneHolderAtATime) {
  std::atomic<int> overlaps{0};
  Client low(1, Accepting({1}));
  Client high(2, Accepting({1}));
  auto run = [&](Client& self, Client& other) {
    for (int i = 0; i < 300; ++i) {
      self.AcquireVideo();
      {
        // One look at both while nothing can change.
        Orvanta::GlobalMutex::WithLock lock;
        if (self.AcquiredVideo() && other.AcquiredVideo()) ++overlaps;
      }
      if (i % 3 == 0) self.ReleaseVideo();
      // Clients coming and going on both threads, on both devices.
      Client passing(1 + i % 2, Accepting({1 + static_cast<unsigned>(i % 2)}));
      passing.AcquireVideo();
    }
  };
  std::thread a(run, std::ref(low), std::ref(high));
  std::thread b(run, std::ref(high), std::ref(low));
  a.join();
  b.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(fFirst->isocsMade, 1) << "the engine stayed claimed throughout";
  EXPECT_EQ(fSecond->configsMade, fSecond->configsDeleted) << "the second device went with its passing clients";
}

}  // namespace
