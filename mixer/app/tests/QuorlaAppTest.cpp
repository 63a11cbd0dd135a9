// The application object: the menu bar it builds from the device list and
// the active device, the chain of command it ends, and the activation it
// hands to every device's control-surface host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/app/MenuBar.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/app/QuorlaApp.h"
#include "mixer/app/tests/AppTestSupport.h"

namespace {

using app_testing::TestParts;

class QuorlaAppTest : public app_testing::ConsoleTest {
 protected:
  static Orvanta::Application::StartRecord Start() {
    Orvanta::Application::StartRecord start;
    start.name = UString(u"Quorla FX");
    return start;
  }
  static std::vector<std::u16string> BarTitles(QuorlaApp& app) {
    std::vector<std::u16string> titles;
    for (const Orvanta::OSMenuHandle& menu : app.GetMenuBar()->GetMenus()) titles.push_back(menu.GetTitle().Units());
    return titles;
  }
};

TEST_F(QuorlaAppTest, TheMenuBarHoldsTheListsMenusThenTheActiveDevicesEndingWithControlSurfaces) {
  fParts.fAttached = {TestParts::Unit(12, u"ZARN Tavrikmk3_000A")};
  QuorlaApp app(Start());
  app.WillRun();
  EXPECT_EQ(BarTitles(app), (std::vector<std::u16string>{u"File", u"Edit", u"Devices", u"Configurations", u"Talkback",
                                                          u"Phones", u"Control Surfaces"}));
}

TEST_F(QuorlaAppTest, WithoutADeviceOnlyTheListsMenusAreInTheBar) {
  QuorlaApp app(Start());
  app.WillRun();
  EXPECT_EQ(BarTitles(app), (std::vector<std::u16string>{u"File", u"Edit", u"Devices"}));
}

TEST_F(QuorlaAppTest, ActivationReachesEveryDevicesHostAndTheChainEndsHere) {
  fParts.fAttached = {TestParts::Unit(12, u"ZARN Tavrikmk3_000A"), TestParts::Unit(12, u"ZARN Tavrikmk3_000B")};
  QuorlaApp app(Start());
  const auto& controllers = app.GetDeviceList()->GetControllers();
  ASSERT_EQ(controllers.size(), 2u);
  for (const auto& controller : controllers) {
    ASSERT_NE(controller->GetPlugInHost(), nullptr);
    EXPECT_TRUE(controller->GetPlugInHost()->IsActive());
  }
  app.OnActivate(false);
  for (const auto& controller : controllers) EXPECT_FALSE(controller->GetPlugInHost()->IsActive());
  app.OnActivate(true);
  for (const auto& controller : controllers) EXPECT_TRUE(controller->GetPlugInHost()->IsActive());

  // A controller passes what it does not take to the list, the list to the
  // application, which takes nothing and has no next handler.
  DeviceController& first = *controllers[0];
  EXPECT_EQ(first.GetNextHandler(), static_cast<Orvanta::RequestHandler*>(app.GetDeviceList()));
  EXPECT_EQ(app.GetDeviceList()->GetNextHandler(), static_cast<Orvanta::RequestHandler*>(&app));
  EXPECT_EQ(app.GetNextHandler(), nullptr);
  const Orvanta::CommandRecord unknown{42, 1};
  EXPECT_FALSE(app.CanHandle(unknown));
  EXPECT_FALSE(app.HandleCommand(unknown));
}

}  // namespace
