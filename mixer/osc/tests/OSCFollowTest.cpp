// The console following a linked client: page addresses choose the
// console's view or tab, touched parameters scroll it to their strip and
// set the active mix, at most once every 0.1 s on the manual clock; an
// unlinked client moves nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/app/DeviceControllerClient.h"
#include "mixer/console/ConsoleUI.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"
#include "mixer/osc/OSCEndpointText.h"
#include "mixer/osc/OSCPage.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSC_NetworkManager.h"
#include "mixer/osc/tests/OSCTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using osctest::LoopbackReceiver;
using osctest::OSCTestDevice;

UString U(const char* text) { return UString(text, UString::kASCII); }

// Records what the console was asked to show, as "area 1", "page 4",
// "reveal <id>".
class RecordingConsole : public ConsoleUI {
 public:
  void DeviceChanged() override {}
  void WindowResized(int) override {}
  void SetStripCount(int) override {}
  bool IsModalActive() override { return false; }
  void ShowArea(int area) override { fCalls.push_back("area " + std::to_string(area)); }
  void ShowPage(int page) override { fCalls.push_back("page " + std::to_string(page)); }
  void RevealParameter(ParamID id) override { fCalls.push_back("reveal " + std::to_string(id)); }
  void EffectSwitchedOn(ParamID) override {}
  Orvanta::RequestHandler* GetRequestHandler() override { return nullptr; }
  Orvanta::View* GetView() override { return nullptr; }
  void ShowPopup(int, void*) override {}
  std::vector<std::string> fCalls;
};

class ConsoleController : public DeviceControllerClient {
 public:
  ConsoleUI* GetConsoleUI() override { return fConsole; }
  void RefreshFromDevice() override {}
  ConsoleUI* fConsole = nullptr;
};

constexpr ParamID kBusFader = BuildParamID(2, 3, 1, 4);     // mix 3, input 1
constexpr ParamID kInputTrim = BuildParamID(1, 2, 0, 1);    // input 2
constexpr ParamID kOtherMixFader = BuildParamID(2, 1, 0, 4);  // mix 1, input 0
constexpr ParamID kBusMaster = BuildParamID(3, 2, 0, 3);      // mix 2's own fader
constexpr ParamID kActiveBusID = BuildParamID(kDeviceProperty, 0, 0, kActiveBus);

class Follow : public ::testing::Test {
 protected:
  Follow() : fCore(&fLog), fDevice(u"uid-follow", 16, 4, 8), fServer(&fController) {
    fCore.Lay(16, 8);
    fDevice.SetCoreDevice(&fCore);
    fDevice.ForAllValues(Device::kAttachCoreDevice);
    fServer.SetDevice(&fDevice);
    fServer.GetNetwork()->Start(&fServer, &fDevice);
    fDevice.SetOSCServer(&fServer);
    fController.fConsole = &fConsole;
    fClient = new OSCDevice(&fServer, fServer.GetNetwork(), fInbox.Endpoint(), nullptr, U("client"));
    fServer.AdoptClient(fClient);
    fPage = new OSCPage(fClient, U("/1"));
    fClient->AddPage(fPage);
    fClient->SetCurrentPage(fPage);
    for (ParamID id : {kBusFader, kInputTrim, kOtherMixFader, kBusMaster}) fDevice.AddValue(id)->SetInitialValue(0.5f);
    fActive = fDevice.AddValue(kActiveBusID);
    fActive->SetInitialValue(0.0f);
    fClient->SetLinked(true);
  }
  ~Follow() override { fDevice.SetOSCServer(nullptr); }

  void Receive(const char* address, float value) {
    fClient->ProcessMessage(OSCQueuedMessage(U(address), value, fInbox.Endpoint()));
  }
  static void Advance(int64_t ms) { platform::Clock::AdvanceMs(ms); }
  void AddPage(const char* name) { fClient->AddPage(new OSCPage(fClient, U(name))); }

  platform::testing::ScopedManualClock fClock;
  osctest::TestRegistrar fRegistrar;
  LoopbackReceiver fInbox;
  model_test::CallLog fLog;
  model_test::RecordingCoreDevice fCore;
  OSCTestDevice fDevice;
  RecordingConsole fConsole;
  ConsoleController fController;
  OSCServer fServer;
  OSCDevice* fClient = nullptr;
  OSCPage* fPage = nullptr;
  Value* fActive = nullptr;
};

TEST_F(Follow, APageAddressChoosesTheConsolesViewOrTabByItsFirstWord) {
  struct Case {
    const char* page;
    const char* call;  // nullptr: nothing
  };
  const Case cases[] = {
      {"/inputs", "area 0"},        {"/mixes", "area 1"},      {"/outputs", "area 2"},
      {"/eq", "page 1"},            {"/dynamics", "page 2"},   {"/reverb", "page 4"},
      {"/channel", "page 0"},       {"/input-eq", "area 0"},   {"/eq-input", "area 0"},
      {"/mix-reverb", "area 1"},    {"/faders", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    AddPage(c.page);
    fConsole.fCalls.clear();
    Receive(c.page, 1.0f);
    ASSERT_EQ(fClient->GetCurrentPage()->GetName(), U(c.page));
    if (c.call)
      EXPECT_EQ(fConsole.fCalls, std::vector<std::string>{c.call});
    else
      EXPECT_TRUE(fConsole.fCalls.empty());
  }
}

TEST_F(Follow, AnUnlinkedClientOrAMissingConsoleMovesNothing) {
  AddPage("/mixes");
  fClient->SetLinked(false);
  Receive("/mixes", 1.0f);
  Receive("/bin/3/1/fade", 0.2f);
  EXPECT_TRUE(fConsole.fCalls.empty());
  EXPECT_EQ(fActive->GetValue(), 0.0f);

  fClient->SetLinked(true);
  fController.fConsole = nullptr;  // the console window is not open
  Receive("/1", 1.0f);
  Receive("/bin/3/1/fade", 0.3f);
  EXPECT_EQ(fActive->GetValue(), 0.0f);
  EXPECT_FLOAT_EQ(fDevice.GetValueByID(kBusFader)->GetValue(), 0.3f) << "the value is set all the same";
}

TEST_F(Follow, ATouchedParameterScrollsTheConsoleAndSetsTheActiveMixOncePerTenthOfASecond) {
  Receive("/bin/3/1/fade", 0.2f);
  EXPECT_EQ(fConsole.fCalls, std::vector<std::string>{"reveal " + std::to_string(kBusFader)});
  EXPECT_EQ(fActive->GetValue(), 3.0f) << "a bus-input parameter makes its mix the active one";

  // A second touch within 0.1 s moves nothing, though its value is set.
  Advance(50);
  Receive("/bin/1/0/fade", 0.7f);
  EXPECT_EQ(fConsole.fCalls.size(), 1u);
  EXPECT_EQ(fActive->GetValue(), 3.0f);
  EXPECT_FLOAT_EQ(fDevice.GetValueByID(kOtherMixFader)->GetValue(), 0.7f);

  Advance(60);
  Receive("/bin/1/0/fade", 0.6f);
  ASSERT_EQ(fConsole.fCalls.size(), 2u);
  EXPECT_EQ(fActive->GetValue(), 1.0f);

  // An input parameter reached through the page's table scrolls the
  // console but leaves the active mix.
  Advance(110);
  OSCBinding binding;
  binding.paramID = kInputTrim;
  binding.flags = OSCBinding::kFloat;
  binding.url = U("/1/trim");
  fPage->fBindings[kInputTrim].push_back(binding);
  fClient->RebuildURLMap();
  Receive("/1/trim", 0.1f);
  ASSERT_EQ(fConsole.fCalls.size(), 3u);
  EXPECT_EQ(fConsole.fCalls[2], "reveal " + std::to_string(kInputTrim));
  EXPECT_EQ(fActive->GetValue(), 1.0f);

  // A bus's own parameter makes that bus the active one as well.
  Advance(110);
  Receive("/bus/2/mix/fade", 0.4f);
  ASSERT_EQ(fConsole.fCalls.size(), 4u);
  EXPECT_EQ(fConsole.fCalls[3], "reveal " + std::to_string(kBusMaster));
  EXPECT_EQ(fActive->GetValue(), 2.0f);
}

}  // namespace

namespace {

// Text that would name another endpoint than the one written is refused.
TEST(EndpointRange, OutOfRangeNumbersAreNoEndpoint) {
  struct Case {
    const char* text;
    bool parses;
  };
  const Case cases[] = {
      {"IP=127.0.0.2:9000", true},     {"IP=255.255.255.255:65535", true}, {"IP=0.0.0.0:0", true},
      {"IP=256.0.0.1:9000", false},    {"IP=1.2.3.300:9000", false},       {"IP=1.2.3.4:65536", false},
      {"IP=1.2.3.4:70000", false},     {"IP=-1.2.3.4:9000", false},        {"IP=1.2.3.4:-5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OSCEndpoint endpoint{7, 8};
    EXPECT_EQ(ParseEndpoint(U(c.text), "IP=", endpoint), c.parses);
    EXPECT_EQ(IsManualClientName(U(c.text)), c.parses);
    if (!c.parses) {
      EXPECT_EQ(endpoint, (OSCEndpoint{7, 8})) << "a refused text leaves the endpoint";
    }
  }
}

}  // namespace
