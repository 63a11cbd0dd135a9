// The OSC configuration window as the program has it, beside the private
// zero-configuration daemon: its services come from the process's browser
// through the device list manager, and its host line survives a host name
// that does not resolve.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/core/UString.h"
#include "framework/ui/TextLayout.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/OSCZeroConf.h"
#include "mixer/osc/ZeroConfEngine.h"
#include "mixer/osc/tests/zeroconf/ZeroConfTestSupport.h"
#include "mixer/osc/ui/OSCConfigUI.h"
#include "mixer/osc/ui/OSCListView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/clock.h"

namespace {

using app_testing::TestParts;
using namespace zeroconf_test;

class NoQuit : public QuorlaAppClient {
 public:
  void Quit() override {}
};

class OSCWindowServices : public app_testing::ConsoleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InFixture()) << "runs inside scripts/with-avahi (a private daemon); ctest starts it so";
    ASSERT_TRUE(Daemon("start"));
    fParts.fAttached = {TestParts::Unit(12, u"fx")};
  }
  // Whether the first row's endpoint menu offers a service of that name.
  static bool Offers(OSCConfigUI& window, const std::string& name) {
    if (window.Groups().empty() || window.Groups()[0]->rows.empty()) return false;
    for (const MenuItemRecord& item : window.Groups()[0]->rows[0]->endpointMenu->fItems)
      if (item.fText.ToUTF8() == name) return true;
    return false;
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

TEST_F(OSCWindowServices, APublishedServiceIsOfferedWithinTheBrowsersSecondAndGoesWithIt) {
  DeviceListManager list(nullptr, nullptr, &fApp);
  list.GetControllers()[0]->GetOSCServer()->AddClient({0x7F000002, 9000}, 1, UString(u"IP=127.0.0.2:9000"));
  list.ShowOSCConfiguration();
  OSCConfigUI& window = *list.GetOSCConfiguration();
  ASSERT_EQ(window.Groups().size(), 1u);
  EXPECT_FALSE(Offers(window, "Pad"));

  {
    Child publish({"avahi-publish", "-s", "Pad", "_osc._udp", "9100"});
    ASSERT_TRUE(publish.WaitForOutput("Established")) << publish.Output();
    // The browse, the resolve and the address each bring a change; the
    // window offers the service from the browser second after the last.
    for (int second = 0; second < 10 && !Offers(window, "Pad"); ++second) BrowserSecond();
    EXPECT_TRUE(Offers(window, "Pad"));
  }
  // The removal arrives once the daemon has seen the publisher go.
  for (int second = 0; second < 10 && Offers(window, "Pad"); ++second) BrowserSecond();
  EXPECT_FALSE(Offers(window, "Pad"));
}

TEST_F(OSCWindowServices, AHostNameThatDoesNotResolveShowsAnyAndTheWindowStaysUsable) {
  // A host name of this process's own that neither the hosts file nor the
  // daemon's network knows.
  ASSERT_EQ(unshare(CLONE_NEWUTS), 0);
  const std::string name = "zarn-unresolvable-host";
  ASSERT_EQ(sethostname(name.c_str(), name.size()), 0);
  DeviceListManager list(nullptr, nullptr, &fApp);
  list.ShowOSCConfiguration();
  OSCConfigUI& window = *list.GetOSCConfiguration();
  ASSERT_NE(window.HostLine().GetLayout(), nullptr);
  EXPECT_EQ(window.HostLine().GetLayout()->GetText().ToUTF8(), "HOST:   " + name + "   <any>");
  // Still usable: a client added elsewhere shows once the list hears of it.
  list.GetControllers()[0]->GetOSCServer()->AddClient({0x7F000002, 9001}, 1, UString(u"IP=127.0.0.2:9001"));
  list.OSCClientsChanged();
  ASSERT_EQ(window.Groups().size(), 1u);
  EXPECT_EQ(window.Groups()[0]->rows.size(), 1u);
}

}  // namespace
