// The chain of command's walks, target changes and diagnostics, and the
// command ID pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandIDPool.h"
#include "framework/app/RequestHandler.h"

namespace Orvanta {
namespace {

std::vector<std::string> gCalls;

class Handler : public RequestHandler {
 public:
  Handler(std::string name, bool can, bool handles) : fName(std::move(name)), fCan(can), fHandles(handles) {}
  bool CanHandle(const CommandRecord&) override {
    gCalls.push_back(fName + ".CanHandle");
    if (fThrowInCan) throw -50;
    return fCan;
  }
  bool HandleCommand(const CommandRecord&) override {
    gCalls.push_back(fName + ".HandleCommand");
    if (fThrowInHandle) throw -50;
    return fHandles;
  }
  void BecomeTarget() override { gCalls.push_back(fName + ".BecomeTarget"); }
  bool ResignTarget() override { return !fRefuse; }

  std::string fName;
  bool fCan, fHandles;
  bool fThrowInCan = false, fThrowInHandle = false, fRefuse = false;
};

class ChainOfCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    fChain.SetTarget(nullptr);
  }
  void TearDown() override { fChain.SetTarget(nullptr); }
  ChainOfCommand& fChain = ChainOfCommand::Instance();
  const CommandRecord kCopy{kEditMenuID, kEditCopy};
};

TEST_F(ChainOfCommandTest, WithoutTargetNothingIsHandled) {
  EXPECT_FALSE(fChain.HandleCommand(kCopy));
  EXPECT_FALSE(fChain.CanHandle(fChain.GetTarget(), kCopy));
}

TEST_F(ChainOfCommandTest, TheWalkAsksCanHandleFirstAndGoesOnWhenHandlingFails) {
  Handler first("first", false, false), second("second", true, false), third("third", true, true);
  first.SetNextHandler(&second);
  second.SetNextHandler(&third);
  ASSERT_TRUE(fChain.SetTarget(&first));
  gCalls.clear();
  EXPECT_TRUE(fChain.HandleCommand(kCopy));
  std::vector<std::string> expected = {"first.CanHandle", "second.CanHandle", "second.HandleCommand",
                                       "third.CanHandle", "third.HandleCommand"};
  EXPECT_EQ(gCalls, expected);
  fChain.SetTarget(nullptr);
}

TEST_F(ChainOfCommandTest, AnExceptionInCanHandleIsReportedAndSkipped) {
  Handler first("first", true, true), second("second", true, true);
  first.fThrowInCan = true;
  first.SetNextHandler(&second);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(fChain.CanHandle(&first, kCopy));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "A RequestHandler allowed an exception to escape from CanHandle\n");
}

TEST_F(ChainOfCommandTest, AnExceptionWhileDispatchingReachesTheCaller) {
  Handler first("first", true, true), second("second", true, true);
  first.fThrowInHandle = true;
  first.SetNextHandler(&second);
  fChain.SetTarget(&first);
  ::testing::internal::CaptureStdout();
  int code = 0;
  try {
    fChain.HandleCommand(kCopy);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Caught exception while dispatching RequestHandler::HandleCommand \n");
  EXPECT_EQ(code, -50);
  // The walk ended at the failing handler.
  EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "second.HandleCommand"), 0);
  fChain.SetTarget(nullptr);
}

TEST_F(ChainOfCommandTest, ARefusingTargetStays) {
  Handler sticky("sticky", false, false), other("other", false, false);
  ASSERT_TRUE(fChain.SetTarget(&sticky));
  sticky.fRefuse = true;
  EXPECT_TRUE(fChain.SetTarget(&sticky));  // already the target
  EXPECT_FALSE(fChain.SetTarget(&other));
  EXPECT_EQ(fChain.GetTarget(), &sticky);
  sticky.fRefuse = false;
  fChain.SetTarget(nullptr);
}

TEST_F(ChainOfCommandTest, DestroyingTheTargetMakesItsNextTheTarget) {
  Handler next("next", false, false);
  {
    Handler target("target", false, false);
    target.SetNextHandler(&next);
    fChain.SetTarget(&target);
    gCalls.clear();
  }
  EXPECT_EQ(fChain.GetTarget(), &next);
  EXPECT_EQ(gCalls, std::vector<std::string>{"next.BecomeTarget"});
  fChain.SetTarget(nullptr);
}

TEST_F(ChainOfCommandTest, AHandlerDyingBehindARefusingTargetIsUnlinked) {
  Handler target("target", false, false), last("last", true, true);
  {
    Handler middle("middle", false, false);
    target.SetNextHandler(&middle);
    middle.SetNextHandler(&last);
    fChain.SetTarget(&target);
    target.fRefuse = true;
  }
  EXPECT_EQ(fChain.GetTarget(), &target);
  EXPECT_EQ(target.GetNextHandler(), &last);
  EXPECT_TRUE(fChain.HandleCommand(kCopy));
  target.fRefuse = false;
  fChain.SetTarget(nullptr);
}

TEST_F(ChainOfCommandTest, ATargetScopeMakesOneHandlerTheWholeChainForAWhile) {
  Handler previous("previous", true, true), menu("menu", false, false), menuNext("menuNext", true, true);
  menu.SetNextHandler(&menuNext);
  fChain.SetTarget(&previous);
  {
    ChainOfCommand::TargetScope scope(menu);
    EXPECT_TRUE(scope.Succeeded());
    EXPECT_EQ(fChain.GetTarget(), &menu);
    EXPECT_FALSE(fChain.HandleCommand(kCopy));  // menuNext is not reached
  }
  EXPECT_EQ(fChain.GetTarget(), &previous);
  EXPECT_EQ(menu.GetNextHandler(), &menuNext);
  previous.fRefuse = true;
  {
    ChainOfCommand::TargetScope scope(menu);
    EXPECT_FALSE(scope.Succeeded());
  }
  previous.fRefuse = false;
  fChain.SetTarget(nullptr);
}

TEST(CommandIDPoolTest, IDsComeFromTheTopAndReturnedOnesFirst) {
  CommandIDPool& pool = CommandIDPool::Instance();
  ASSERT_EQ(pool.IDsOut(), 0);
  // The pool lives as long as the program, and the order of its free IDs
  // follows what earlier tests gave back: every ID taken and given back
  // lowest first puts it in the order it starts with.
  std::vector<int> all;
  for (int i = 0; i < CommandIDPool::kIDCount; ++i) all.push_back(pool.Take());
  std::sort(all.begin(), all.end());
  for (int id : all) pool.Release(id);
  int first = pool.Take();
  EXPECT_EQ(first, 10095);
  int second = pool.Take();
  EXPECT_EQ(second, 10094);
  pool.Release(first);
  EXPECT_EQ(pool.Take(), 10095);
  // Given back in the reverse order of taking, the pool is as it started.
  pool.Release(second);
  pool.Release(10095);
  int top = pool.Take();
  EXPECT_EQ(top, 10095);
  pool.Release(top);

  ::testing::internal::CaptureStdout();
  pool.Release(5999);
  pool.Release(10096);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "CommandIDPool release invalid cmd 5999\nCommandIDPool release invalid cmd 10096\n");
  EXPECT_EQ(pool.IDsOut(), 0);
}

TEST(CommandIDPoolTest, AnEmptyPoolSaysSoAndThrows) {
  CommandIDPool& pool = CommandIDPool::Instance();
  std::vector<int> taken;
  for (int i = 0; i < CommandIDPool::kIDCount; ++i) taken.push_back(pool.Take());
  EXPECT_EQ(taken.back(), 6000);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(pool.Take(), int);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CommandIDPool - cmd pool empty\n");
  ::testing::internal::CaptureStdout();
  pool.Retain();
  pool.WriteReport();
  pool.Unretain();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "CommandIDPool - 1 ref not released\nCommandIDPool - 4096 cmds not released\n");
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) pool.Release(*it);
  EXPECT_EQ(pool.IDsOut(), 0);
  int top = pool.Take();
  EXPECT_EQ(top, 10095);
  pool.Release(top);
}

}  // namespace
}  // namespace Orvanta
