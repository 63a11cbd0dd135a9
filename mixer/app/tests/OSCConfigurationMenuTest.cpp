// The console's OSC configuration window through the device list: the
// Control Surfaces command opens the one window, with a group per attached
// interface and the clients of its OSC server; a client added from the
// "TouchOSC Devices" side reaches the open window, and closing it leaves
// the program running while a console window is open.
#include <gtest/gtest.h>

#include "framework/app/CommandRecord.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/osc/OSCLayoutDescriptionCache.h"
#include "mixer/osc/OSCServer.h"
#include "mixer/osc/ui/OSCConfigUI.h"
#include "mixer/osc/ui/OSCListView.h"

namespace {

using app_testing::TestParts;

class CountingApp : public QuorlaAppClient {
 public:
  void Quit() override { ++fQuits; }
  int fQuits = 0;
};

class OSCConfigurationMenu : public app_testing::ConsoleTest {
 protected:
  CountingApp fApp;
};

TEST_F(OSCConfigurationMenu, TheCommandOpensOneWindowWithAGroupPerInterface) {
  fParts.fAttached = {TestParts::Unit(12, u"ZARN Tavrikmk3_000A"), TestParts::Unit(12, u"ZARN Tavrikmk3_000B")};
  DeviceListManager list(nullptr, nullptr, &fApp);
  ASSERT_EQ(list.GetControllers().size(), 2u);
  OSCServer* second = list.GetControllers()[1]->GetOSCServer();
  ASSERT_NE(second, nullptr);
  second->AddClient({0x7F000002, 9000}, 1, UString(u"IP=127.0.0.2:9000"));

  EXPECT_EQ(list.GetOSCConfiguration(), nullptr) << "made on the first request only";
  EXPECT_TRUE(list.CanHandle(Orvanta::CommandRecord{kMenuControlSurfaces, 5}));
  ASSERT_TRUE(list.HandleCommand(Orvanta::CommandRecord{kMenuControlSurfaces, 5}));
  OSCConfigUI* window = list.GetOSCConfiguration();
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->GetWindow(), nullptr);
  ASSERT_EQ(window->Groups().size(), 2u);
  EXPECT_EQ(window->Groups()[0]->rows.size(), 0u);
  EXPECT_EQ(window->Groups()[1]->rows.size(), 1u);

  // A client added elsewhere shows once the list hears of it.
  list.GetControllers()[0]->GetOSCServer()->AddClient({0x7F000002, 9001}, 1, UString(u"IP=127.0.0.2:9001"));
  list.OSCClientsChanged();
  EXPECT_EQ(window->Groups()[0]->rows.size(), 1u);

  // Closing it keeps the object and the program; showing again reuses it.
  window->HandleCommand(Orvanta::CommandRecord{2, 2});
  EXPECT_EQ(window->GetWindow(), nullptr);
  EXPECT_EQ(fApp.fQuits, 0);
  list.HandleCommand(Orvanta::CommandRecord{kMenuControlSurfaces, 5});
  EXPECT_EQ(list.GetOSCConfiguration(), window);
  EXPECT_NE(window->GetWindow(), nullptr);
}

}  // namespace

namespace {

// Parts that see, as the interfaces are listed, whether the list has its
// OSC configuration window on screen already.
class WindowSeeingParts : public TestParts {
 public:
  void GetAttachedDevices(HardwarePnPListener& listener, std::vector<DeviceInfo>& list) override {
    auto* devices = dynamic_cast<DeviceListManager*>(&listener);
    fWindowAtScan.push_back(devices && devices->GetOSCConfiguration() &&
                            devices->GetOSCConfiguration()->GetWindow());
    TestParts::GetAttachedDevices(listener, list);
  }
  std::vector<bool> fWindowAtScan;
};

bool StoredWindowActive(int32_t& value) {
  return Orvanta::Preference(UString(u"App")).GetSInt32(UString(u"OSCConfigWindowActive"), value);
}

TEST_F(OSCConfigurationMenu, TheWindowOpenAtQuitOpensAgainBeforeTheListingClosedItStaysClosed) {
  WindowSeeingParts parts;
  parts.fAttached = {TestParts::Unit(12, u"ZARN Tavrikmk3_000A"), TestParts::Unit(12, u"ZARN Tavrikmk3_000B")};
  ControllerParts::Install(&parts);
  int32_t stored = -1;

  // Never opened: nothing is written.
  std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp).reset();
  EXPECT_FALSE(StoredWindowActive(stored));

  // Open at the quit: 1, and the next start shows it before the listing and
  // before any tick, with a group per interface.
  {
    DeviceListManager list(nullptr, nullptr, &fApp);
    list.HandleCommand(Orvanta::CommandRecord{kMenuControlSurfaces, 5});
  }
  ASSERT_TRUE(StoredWindowActive(stored));
  EXPECT_EQ(stored, 1);
  parts.fWindowAtScan.clear();
  {
    DeviceListManager list(nullptr, nullptr, &fApp);
    EXPECT_EQ(parts.fWindowAtScan, std::vector<bool>{true});
    ASSERT_NE(list.GetOSCConfiguration(), nullptr);
    OSCConfigUI& window = *list.GetOSCConfiguration();
    EXPECT_NE(window.GetWindow(), nullptr);
    EXPECT_EQ(window.Groups().size(), 2u) << "filled once the interfaces are listed";

    // A rebuild of the controllers rebuilds the groups, which named the
    // controllers that went.
    parts.fAttached.push_back(TestParts::Unit(13, u"ZARN Vuvuzara3_000C", u"ZARN Vuvuzara3"));
    list.Rescan();
    EXPECT_EQ(window.Groups().size(), 3u);

    // Closed at the quit: 0, and the next start opens none.
    window.HandleCommand(Orvanta::CommandRecord{2, 2});
    EXPECT_EQ(window.GetWindow(), nullptr);
  }
  ASSERT_TRUE(StoredWindowActive(stored));
  EXPECT_EQ(stored, 0);
  parts.fWindowAtScan.clear();
  {
    DeviceListManager list(nullptr, nullptr, &fApp);
    EXPECT_EQ(parts.fWindowAtScan, std::vector<bool>{false});
    EXPECT_EQ(list.GetOSCConfiguration(), nullptr);
  }
  // A start without the window leaves the stored 0 as it was.
  ASSERT_TRUE(StoredWindowActive(stored));
  EXPECT_EQ(stored, 0);
  ControllerParts::Install(&fParts);
}

}  // namespace

namespace {

// The list's own layout descriptions: read at its start, the process's
// while it lives, and the ones its OSC window offers; a cache some other
// part of the process installed first stays the one in use.
TEST_F(OSCConfigurationMenu, TheListOwnsTheLayoutCacheItsWindowUses) {
  fParts.fAttached = {TestParts::Unit(12, u"ZARN Tavrikmk3_000A")};
  ASSERT_EQ(OSCLayoutDescriptionCache::Application(), nullptr);
  {
    DeviceListManager list(nullptr, nullptr, &fApp);
    OSCLayoutDescriptionCache* cache = list.GetOSCLayoutCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(OSCLayoutDescriptionCache::Application(), cache);
    EXPECT_FALSE(cache->GetLayouts().empty()) << "the installed layouts are read at the start";
    list.ShowOSCConfiguration();
    ASSERT_NE(list.GetOSCConfiguration(), nullptr);
    // The window's layout choices are the list's layouts, then a separator
    // and the item that adds one.
    const auto items = list.GetOSCConfiguration()->BuildLayoutMenuItems();
    const auto layouts = cache->GetLayouts();
    ASSERT_EQ(items.size(), layouts.size() + 2);
    for (size_t i = 0; i < layouts.size(); ++i)
      EXPECT_EQ(items[i].fText, layouts[i].file.GetName() + UString(u" - ") + layouts[i].title);
  }
  EXPECT_EQ(OSCLayoutDescriptionCache::Application(), nullptr) << "it goes with the list";

  OSCLayoutDescriptionCache shared;
  OSCLayoutDescriptionCache::Install(&shared);
  {
    DeviceListManager list(nullptr, nullptr, &fApp);
    EXPECT_EQ(list.GetOSCLayoutCache(), &shared);
  }
  EXPECT_EQ(OSCLayoutDescriptionCache::Application(), &shared);
  OSCLayoutDescriptionCache::Install(nullptr);
}

}  // namespace
