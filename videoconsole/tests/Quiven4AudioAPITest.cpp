// The console's client of the Quiven4 audio driver over the driver's COM
// object (the fake of FakeQuiven4Server): how the object is obtained, the
// arguments brought into its ranges, and its notifications, which come on
// the driver's own thread, gathered into one pass of the listeners on the
// UI thread 50 ms after the last.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "videoconsole/audio/Quiven4AudioAPIWin.h"
#include "videoconsole/tests/FakeQuiven4Server.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

class Counter : public Orvanta::Quiven4AudioAPI::Listener {
 public:
  void SettingsChanged() override { ++fPasses; }
  int fPasses = 0;
};

class Quiven4AudioAPITest : public ConsoleTest {
 protected:
  std::unique_ptr<FakeQuiven4Server> fServer = std::make_unique<FakeQuiven4Server>();
};

TEST_F(Quiven4AudioAPITest, TheObjectIsCreatedAsItsClassThenAskedForTheControlAndHeldOnce) {
  {
    std::unique_ptr<Orvanta::Quiven4AudioAPIWin> api = Orvanta::Quiven4AudioAPIWin::Create();
    ASSERT_NE(api, nullptr);
    EXPECT_TRUE(api->IsOpen());
    EXPECT_EQ(fServer->References(), 1u) << "the creator gave back both of its references";
    EXPECT_FALSE(fServer->HasListener()) << "nothing is registered before the first listener";
    EXPECT_TRUE(fServer->calls.empty());
  }
  EXPECT_EQ(fServer->References(), 0u);
  // An object without the control interface, and no object at all.
  fServer->refuseInterface = true;
  EXPECT_EQ(Orvanta::Quiven4AudioAPIWin::Create(), nullptr);
  EXPECT_EQ(fServer->References(), 0u);
  fServer.reset();
  CoInitialize(nullptr);
  EXPECT_EQ(Orvanta::Quiven4AudioAPIWin::Create(), nullptr);
  CoUninitialize();
}

TEST_F(Quiven4AudioAPITest, TwoNotificationsTwentyMillisecondsApartGiveOnePassFiftyAfterTheSecond) {
  std::unique_ptr<Orvanta::Quiven4AudioAPIWin> api = Orvanta::Quiven4AudioAPIWin::Create();
  ASSERT_NE(api, nullptr);
  Counter counter;
  api->AddListener(&counter);
  ASSERT_TRUE(fServer->HasListener());
  fServer->NotifyFromItsThread();
  Step(20);
  fServer->NotifyFromItsThread();
  for (int ms = 0; ms < 49; ++ms) Step(1);
  EXPECT_EQ(counter.fPasses, 0) << "49 ms after the second";
  Step(1);
  EXPECT_EQ(counter.fPasses, 1) << "50 ms after the second";
  Run(300);
  EXPECT_EQ(counter.fPasses, 1) << "one pass for the burst";
  // A stream closer than 50 ms holds the pass back until it stops.
  for (int i = 0; i < 10; ++i) {
    fServer->NotifyFromItsThread();
    Run(40);
  }
  EXPECT_EQ(counter.fPasses, 1);
  Run(20);
  EXPECT_EQ(counter.fPasses, 2);
  // A notice whose pass is still due when the API goes is never delivered.
  fServer->NotifyFromItsThread();
  Step(10);
  api->RemoveListener(&counter);
  api.reset();
  Run(100);
  EXPECT_EQ(counter.fPasses, 2);
}

TEST_F(Quiven4AudioAPITest, AListenerAddedTwiceIsToldTwiceAndOneRemovalTakesBoth) {
  std::unique_ptr<Orvanta::Quiven4AudioAPIWin> api = Orvanta::Quiven4AudioAPIWin::Create();
  ASSERT_NE(api, nullptr);
  Counter twice, other;
  api->AddListener(&twice);
  api->AddListener(&twice);
  EXPECT_EQ(api->GetListenerCount(), 2u);
  fServer->NotifyFromItsThread();
  Run(60);
  EXPECT_EQ(twice.fPasses, 2);
  api->RemoveListener(&twice);
  EXPECT_EQ(api->GetListenerCount(), 0u);
  EXPECT_EQ(fServer->calls,
            (std::vector<std::string>{"SetListener set", "SetListener set", "SetListener null"}));
  EXPECT_FALSE(fServer->HasListener());
  // With another one left the callback stays registered; a listener that
  // goes leaves by itself.
  fServer->calls.clear();
  api->AddListener(&twice);
  {
    Counter leaving;
    api->AddListener(&leaving);
    api->AddListener(&twice);
    api->AddListener(&other);
    api->RemoveListener(&twice);
    EXPECT_EQ(api->GetListenerCount(), 2u);
  }
  EXPECT_EQ(api->GetListenerCount(), 1u);
  EXPECT_EQ(fServer->calls.back(), "SetListener set");
  fServer->NotifyFromItsThread();
  Run(60);
  EXPECT_EQ(other.fPasses, 1);
  EXPECT_EQ(twice.fPasses, 2);
  api->RemoveListener(&other);
  EXPECT_EQ(fServer->calls.back(), "SetListener null");
}

TEST_F(Quiven4AudioAPITest, ArgumentsAreBroughtIntoTheObjectsRanges) {
  std::unique_ptr<Orvanta::Quiven4AudioAPIWin> api = Orvanta::Quiven4AudioAPIWin::Create();
  ASSERT_NE(api, nullptr);
  fServer->enabledBanks[1] = 0x1;  // analog inputs
  fServer->optionNames[3] = {u"Off", u"44.1 kHz", u"48 kHz"};
  fServer->optionValues[3] = 2;
  fServer->versions[0] = u"2.4.1";
  fServer->versions[1] = u"";
  struct Case {
    std::function<void()> call;
    std::string asked;
  };
  bool result = false;
  UString text(u"kept");
  const Case cases[] = {
      {[&] { result = api->IsBankEnabled(7, 1); }, "IsBankEnabled 0 1"},
      {[&] { result = api->IsBankEnabled(3, 0); }, "IsBankEnabled 3 0"},
      {[&] { api->SetEnabledBanks(0xFF, 0x31); }, "SetEnabledBanks 15 1"},
      {[&] { result = api->GetOptionItemName(9, 1, text); }, "GetOptionItemName 3 1 64"},
      {[&] { result = api->GetOptionItemName(3, 3, text); }, "GetOptionItemName 3 3 64"},
      {[&] { api->GetOptionValue(12); }, "GetOptionValue 3"},
      {[&] { api->SetOptionValue(4, 1); }, "SetOptionValue 3 1"},
      {[&] { result = api->GetVersionString(2, text); }, "GetVersionString 0 64"},
      {[&] { result = api->GetVersionString(1, text); }, "GetVersionString 1 64"},
  };
  std::vector<bool> results;
  std::vector<std::string> texts;
  for (const Case& c : cases) {
    fServer->calls.clear();
    c.call();
    ASSERT_EQ(fServer->calls.size(), 1u) << c.asked;
    EXPECT_EQ(fServer->calls[0], c.asked);
    results.push_back(result);
    texts.push_back(Narrow(text));
    result = false;
  }
  EXPECT_EQ(results, (std::vector<bool>{true, false, false, true, false, false, false, true, false}));
  EXPECT_EQ(texts, (std::vector<std::string>{"kept", "kept", "kept", "44.1 kHz", "44.1 kHz", "44.1 kHz", "44.1 kHz",
                                             "2.4.1", "2.4.1"}))
      << "an index past the last item and an empty version leave the text as it was";
  // Failing reads give 0; values pass through otherwise.
  fServer->phones = 14;
  EXPECT_EQ(api->GetPhonesAssign(), 14u);
  EXPECT_EQ(api->GetOptionValue(3), 1u) << "as the choice above set it";
  fServer->phonesStatus = 5;
  fServer->optionStatus = 5;
  EXPECT_EQ(api->GetPhonesAssign(), 0u);
  EXPECT_EQ(api->GetOptionValue(3), 0u);
  api->SetPhonesAssign(7);
  EXPECT_EQ(fServer->phones, 7u);
}

}  // namespace
}  // namespace videoconsole_test
