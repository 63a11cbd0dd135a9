// The "TouchOSC Devices" sub-menus of two interfaces beside the private
// zero-configuration daemon: a published TouchOSC service is listed in
// both, and choosing it on one device while it is a client of the other
// moves it there, both check marks following.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/app/CommandRecord.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCZeroConf.h"
#include "mixer/osc/ZeroConfEngine.h"
#include "mixer/osc/tests/zeroconf/ZeroConfTestSupport.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/clock.h"

namespace {

using app_testing::TestParts;
using namespace zeroconf_test;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

struct Entry {
  std::string text;
  uint16_t item;
  bool checked;
};

std::vector<Entry> Entries(DeviceController& controller) {
  std::vector<Entry> entries;
  Orvanta::OSMenuHandle& menu = controller.GetTouchOSCMenu();
  for (int i = 1; i <= menu.GetItemCount(); ++i) {
    const Orvanta::CommandRecord command = Orvanta::CommandRecord::FromWord(menu.GetItemData(i));
    const bool checked =
        (GetMenuState(menu.GetNativeMenu(), static_cast<UINT>(i - 1), MF_BYPOSITION) & MF_CHECKED) != 0;
    entries.push_back(Entry{menu.GetItemText(i).ToUTF8(), command.item, checked});
  }
  return entries;
}

class TouchOSCDevices : public app_testing::ConsoleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InFixture()) << "runs inside scripts/with-avahi (a private daemon); ctest starts it so";
    ASSERT_TRUE(Daemon("start"));
    fParts.fAttached = {TestParts::Unit(12, u"fx-A"), TestParts::Unit(12, u"fx-B")};
  }
  // The browser's one-second timer on the UI thread, once its engine has
  // heard the daemon (or two seconds have passed).
  static void BrowserSecond() {
    OSCZeroConf* browser = OSCZeroConf::Instance();
    ASSERT_NE(browser, nullptr);
    ASSERT_NE(browser->GetEngine(), nullptr) << "browsing did not start";
    browser->GetEngine()->WaitForChange(2.0);
    platform::Clock::AdvanceMs(1000);
    platform::ui::testing::WindowInput::Pump();
  }
  NoQuit fApp;
};

TEST_F(TouchOSCDevices, ChoosingADeviceOnOneInterfaceMovesItFromTheOther) {
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 2u);
  DeviceController& a = *list.GetControllers()[0];
  DeviceController& b = *list.GetControllers()[1];
  EXPECT_EQ(a.GetTouchOSCMenu().GetTitle(), UString(u"TouchOSC Devices"));

  Child touch({"avahi-publish", "-s", "Stage Pad (TouchOSC)", "_osc._udp", "9210"});
  ASSERT_TRUE(touch.WaitForOutput("Established")) << touch.Output();
  Child other({"avahi-publish", "-s", "Lighting Desk", "_osc._udp", "9211"});
  ASSERT_TRUE(other.WaitForOutput("Established")) << other.Output();
  // The browse, the resolve and the address each bring a change; the menus
  // list the service once it has its address.
  auto resolved = [&] {
    for (const OSCService& service : OSCZeroConf::Instance()->GetServices())
      if (service.name == UString(u"Stage Pad (TouchOSC)") && service.address != 0 && service.port == 9210)
        return true;
    return false;
  };
  for (int second = 0; second < 10 && !(resolved() && Entries(a).size() == 1); ++second) BrowserSecond();
  ASSERT_TRUE(resolved());
  // Only the TouchOSC service is offered, in both menus, checked in neither.
  ASSERT_EQ(Entries(a).size(), 1u);
  ASSERT_EQ(Entries(b).size(), 1u);
  EXPECT_EQ(Entries(a)[0].text, "Stage Pad (TouchOSC)");
  EXPECT_FALSE(Entries(a)[0].checked || Entries(b)[0].checked);
  const uint16_t item = Entries(a)[0].item;
  EXPECT_EQ(Entries(b)[0].item, item);
  const OSCService pad = OSCZeroConf::Instance()->GetServices()[item];
  const OSCEndpoint endpoint{pad.address, pad.port};

  // B takes it; the command passes on along the chain.
  EXPECT_TRUE(b.CanHandle(Orvanta::CommandRecord{kMenuTouchOSC, item}));
  EXPECT_FALSE(b.HandleCommand(Orvanta::CommandRecord{kMenuTouchOSC, item}));
  EXPECT_NE(b.GetOSCServer()->FindDevice(endpoint), nullptr);
  EXPECT_TRUE(Entries(b)[0].checked);
  EXPECT_FALSE(Entries(a)[0].checked);

  // A takes it while B has it: it leaves B.
  a.HandleCommand(Orvanta::CommandRecord{kMenuTouchOSC, item});
  EXPECT_NE(a.GetOSCServer()->FindDevice(endpoint), nullptr);
  EXPECT_EQ(b.GetOSCServer()->FindDevice(endpoint), nullptr);
  EXPECT_TRUE(Entries(a)[0].checked);
  EXPECT_FALSE(Entries(b)[0].checked);

  // Choosing it again on A lets it go.
  a.HandleCommand(Orvanta::CommandRecord{kMenuTouchOSC, item});
  EXPECT_EQ(a.GetOSCServer()->FindDevice(endpoint), nullptr);
  EXPECT_FALSE(Entries(a)[0].checked || Entries(b)[0].checked);
}

}  // namespace
