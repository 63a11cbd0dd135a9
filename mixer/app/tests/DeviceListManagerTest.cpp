// The device list on the manual clock: rescans on the settle delay, the end
// of the program, the active device, the Devices menu and the driver flags
// handed to the tick.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/items/Preference.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/model/values/Value.h"

namespace {

using app_testing::Boxes;
using app_testing::TestParts;
using Orvanta::testing::AdvanceAndPump;

class RecordingApp : public QuorlaAppClient {
 public:
  void Quit() override { ++fQuits; }
  int fQuits = 0;
};

class DeviceListManagerTest : public app_testing::ConsoleTest {
 protected:
  std::unique_ptr<DeviceListManager> MakeList() { return std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp); }
  void Attach(int count) {
    fParts.fAttached.clear();
    for (int i = 0; i < count; ++i) {
      const std::u16string uid = u"ZARN Tavrikmk3_000" + std::u16string(1, char16_t(u'A' + i));
      fParts.fAttached.push_back(TestParts::Unit(12, uid.c_str()));
    }
  }
  RecordingApp fApp;
};

// About one tick of the 30 Hz timer.
constexpr int64_t kTickMs = 34;

TEST_F(DeviceListManagerTest, ABurstOfArrivalsGivesOneRebuildAfterTheSettleDelay) {
  Attach(1);
  auto list = MakeList();
  ASSERT_EQ(list->GetControllers().size(), 1u);
  EXPECT_EQ(fParts.fScans, 1);
  EXPECT_DOUBLE_EQ(list->GetInterval(), static_cast<double>(0.0333333f));

  Attach(2);
  list->RequestRescan();
  list->RequestRescan();
  AdvanceAndPump(kTickMs);
  EXPECT_EQ(list->GetRescanState(), DeviceListManager::kSettling);
  EXPECT_DOUBLE_EQ(list->GetInterval(), 0.25);
  AdvanceAndPump(240);
  EXPECT_EQ(list->GetRescanCount(), 0);
  AdvanceAndPump(15);
  EXPECT_EQ(list->GetRescanCount(), 1);
  EXPECT_EQ(fParts.fScans, 2);
  EXPECT_EQ(list->GetControllers().size(), 2u);
  EXPECT_EQ(list->GetRescanState(), DeviceListManager::kIdle);
  EXPECT_DOUBLE_EQ(list->GetInterval(), static_cast<double>(0.0333333f));
  // Back at 30 Hz: the controllers tick again.
  const size_t before = fParts.fCores.back()->fCalls.size();
  AdvanceAndPump(kTickMs);
  EXPECT_GT(fParts.fCores.back()->fCalls.size(), before);
  EXPECT_EQ(list->GetRescanCount(), 1);
}

TEST_F(DeviceListManagerTest, PullingTheOnlyUnitShowsTheBoxAndEnds) {
  Attach(1);
  auto list = MakeList();
  fParts.fAttached.clear();
  list->RequestRescan();
  AdvanceAndPump(kTickMs);
  AdvanceAndPump(260);
  EXPECT_TRUE(list->GetControllers().empty());
  EXPECT_EQ(fApp.fQuits, 0);
  AdvanceAndPump(kTickMs);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"NoQuorlaDevices");
  EXPECT_EQ(Boxes()[0].caption, u"ZARN Audio");
  EXPECT_EQ(fApp.fQuits, 1);
  // The timer stopped: no second box.
  AdvanceAndPump(1000);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(DeviceListManagerTest, TheStoredActiveDeviceIsChosenWhenAttached) {
  Attach(3);
  {
    Orvanta::Preference app(UString(u"App"));
    app.SetUString(UString(u"ActiveDevice"), UString(u"ZARN Tavrikmk3_000B"));
  }
  {
    auto list = MakeList();
    EXPECT_EQ(list->GetActive(), list->GetControllers()[1].get());
    EXPECT_EQ(fParts.fManagers[1]->fActivated, std::vector<int>{kWindowConsole});
  }
  {
    Orvanta::Preference app(UString(u"App"));
    app.SetUString(UString(u"ActiveDevice"), UString(u"ZARN Tavrikmk3_0009"));
  }
  auto list = MakeList();
  EXPECT_EQ(list->GetActive(), list->GetControllers()[0].get());
}

TEST_F(DeviceListManagerTest, OnlyTheFirstNineConsolesGetShortcuts) {
  Attach(10);
  auto list = MakeList();
  for (auto* manager : fParts.fManagers) manager->fOpen = true;
  list->BuildDevicesMenu();
  Orvanta::OSMenuHandle& menu = list->GetDevicesMenu();
  int consoles = 0;
  for (int index = 1; index <= menu.GetItemCount(); ++index) {
    const uint32_t word = menu.GetItemData(index);
    const uint16_t item = static_cast<uint16_t>(word & 0xFFFF);
    EXPECT_EQ(word >> 16, kMenuDevices);
    uint16_t key = 0;
    menu.GetItemShortcutKey(index, &key);
    if (item % 256 != kWindowConsole) {
      EXPECT_EQ(key, 0) << index;
      continue;
    }
    const int device = item / 256;
    EXPECT_EQ(key, device < 9 ? '1' + device : 0) << device;
    ++consoles;
  }
  EXPECT_EQ(consoles, 10);
  // (6, 256 * 3 + 0) brings device 3's console forward and makes it active.
  EXPECT_TRUE(list->CanHandle(Orvanta::CommandRecord{kMenuDevices, 3 * 256 + kWindowConsole}));
  EXPECT_TRUE(list->HandleCommand(Orvanta::CommandRecord{kMenuDevices, 3 * 256 + kWindowConsole}));
  EXPECT_EQ(list->GetActive(), list->GetControllers()[3].get());
  EXPECT_FALSE(list->CanHandle(Orvanta::CommandRecord{kMenuDevices, 12 * 256}));
}

TEST_F(DeviceListManagerTest, ClosingOneOfTwoDevicesDoesNotQuitTheLastDoes) {
  Attach(2);
  auto list = MakeList();
  ASSERT_EQ(fParts.fManagers.size(), 2u);
  for (auto* manager : fParts.fManagers) EXPECT_TRUE(manager->fOpen) << "restored at start";
  fParts.fManagers[0]->CloseAll();
  EXPECT_EQ(fApp.fQuits, 0);
  fParts.fManagers[1]->CloseAll();
  EXPECT_EQ(fApp.fQuits, 1);
}

TEST_F(DeviceListManagerTest, QuitWritesTheApplicationPreferences) {
  Attach(2);
  {
    auto list = MakeList();
    list->HandleCommand(Orvanta::CommandRecord{kMenuPeakHold, 5});
    list->HandleCommand(Orvanta::CommandRecord{kMenuFile, 10});
    list->HandleCommand(Orvanta::CommandRecord{kMenuDevices, 256 + kWindowConsole});
    EXPECT_TRUE(list->HandleCommand(Orvanta::CommandRecord{kMenuFile, 11}));
    EXPECT_EQ(fApp.fQuits, 1);
  }
  Orvanta::Preference::ForgetTree();
  Orvanta::Preference app(UString(u"App"));
  int32_t peak = 0;
  int32_t follows = -1;
  UString active;
  ASSERT_TRUE(app.GetSInt32(UString(u"PeakHoldTime"), peak));
  ASSERT_TRUE(app.GetSInt32(UString(u"HWFollowsConsole"), follows));
  ASSERT_TRUE(app.GetUString(UString(u"ActiveDevice"), active));
  EXPECT_EQ(peak, 5);
  EXPECT_EQ(follows, 0);
  EXPECT_EQ(active, UString(u"ZARN Tavrikmk3_000B"));
}

TEST_F(DeviceListManagerTest, ClearPeaksKeepsTheHoldTime) {
  Attach(1);
  auto list = MakeList();
  list->HandleCommand(Orvanta::CommandRecord{kMenuPeakHold, 6});
  EXPECT_TRUE(list->HandleCommand(Orvanta::CommandRecord{kMenuEdit, 8}));
  EXPECT_EQ(list->GetPeakHoldTime(), 6);
  Value* hold = list->GetControllers()[0]->GetDevice()->GetDeviceValue(kPeakHoldTime);
  ASSERT_TRUE(hold);
  EXPECT_FLOAT_EQ(hold->GetValue(), 6.0f);
  EXPECT_FALSE(list->CanHandle(Orvanta::CommandRecord{kMenuEdit, 1})) << "undo is the controller's";
}

TEST_F(DeviceListManagerTest, DriverFlagsReachTheCoreDevicesInTheTick) {
  Attach(2);
  auto list = MakeList();
  std::thread notifier([&] { list->DeviceFlagsChanged(0x04); });
  notifier.join();
  // Nothing is touched on the notification thread.
  EXPECT_EQ(fParts.fCores[0]->GetStatusFlags(), 0u);
  AdvanceAndPump(kTickMs);
  for (auto* manager : fParts.fManagers) EXPECT_EQ(manager->fAttaches, 1);
  for (auto* core : fParts.fCores) EXPECT_EQ(core->GetStatusFlags(), 0u) << "cleared after the reconfiguration";
}

TEST_F(DeviceListManagerTest, FlagsPostedThroughManyRescansRunClean) {
  // The notification thread posts flags while the UI thread ticks and
  // rebuilds the controllers (run under ThreadSanitizer by the thread mode).
  Attach(2);
  auto list = MakeList();
  for (int round = 0; round < 100; ++round) {
    list->RequestRescan();
    std::thread notifier([&] {
      for (int i = 0; i < 50; ++i) list->DeviceFlagsChanged(i % 2 ? 0x14 : 0x04);
    });
    AdvanceAndPump(kTickMs);
    AdvanceAndPump(260);
    notifier.join();
  }
  EXPECT_EQ(list->GetRescanCount(), 100);
  EXPECT_EQ(list->GetControllers().size(), 2u);
}

TEST_F(DeviceListManagerTest, AChangedServiceCountHandsTheCoreDevicesNoDeviceAndRequestsARescan) {
  Attach(1);
  auto list = MakeList();
  ASSERT_EQ(fParts.fCores.size(), 1u);
  list->OnServiceCountChanged(2);
  EXPECT_EQ(list->GetRescanState(), DeviceListManager::kRequested);
  EXPECT_EQ(fParts.fCores[0]->GetStatusFlags(), 0u) << "the flags wait for the tick";
  AdvanceAndPump(kTickMs);
  EXPECT_EQ(fParts.fCores[0]->GetStatusFlags(), 0x14u) << "changed, no device: the tick stops there";
  AdvanceAndPump(260);
  EXPECT_EQ(list->GetRescanCount(), 1);
}

}  // namespace
