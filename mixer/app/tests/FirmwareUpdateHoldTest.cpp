// A device removal or a quit while a firmware update runs waits until the
// update has returned: the device list keeps its controllers (and ticks
// them) and the program keeps running; both happen once, right after the
// last hold ends. On the manual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/app/RequestHandler.h"
#include "mixer/app/DeviceController.h"
#include "mixer/app/DeviceListManager.h"
#include "mixer/app/QuorlaAppClient.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/console/FirmwareUpdateHold.h"

namespace {

using app_testing::Boxes;
using app_testing::TestParts;
using Orvanta::testing::AdvanceAndPump;

class RecordingApp : public QuorlaAppClient {
 public:
  void Quit() override { ++fQuits; }
  int fQuits = 0;
};

constexpr int64_t kTickMs = 34;

class FirmwareUpdateHoldTest : public app_testing::ConsoleTest {
 protected:
  std::unique_ptr<DeviceListManager> MakeList(int units) {
    fParts.fAttached.clear();
    for (int i = 0; i < units; ++i)
      fParts.fAttached.push_back(TestParts::Unit(12, (u"ZARN Tavrikmk3_000" + std::u16string(1, u'A' + i)).c_str()));
    return std::make_unique<DeviceListManager>(nullptr, nullptr, &fApp);
  }
  RecordingApp fApp;
};

TEST_F(FirmwareUpdateHoldTest, ARemovalDuringAnUpdateRebuildsOnceTheUpdateHasReturned) {
  auto list = MakeList(1);
  DeviceController* before = list->GetControllers()[0].get();
  auto hold = std::make_unique<FirmwareUpdateHold>();
  fParts.fAttached.clear();
  list->RequestRescan();
  AdvanceAndPump(kTickMs);
  AdvanceAndPump(260);
  // Pulled twice more while the update still runs.
  list->RequestRescan();
  AdvanceAndPump(kTickMs);
  AdvanceAndPump(260);
  list->RequestRescan();
  AdvanceAndPump(kTickMs);
  AdvanceAndPump(260);
  ASSERT_EQ(list->GetControllers().size(), 1u);
  EXPECT_EQ(list->GetControllers()[0].get(), before);
  EXPECT_EQ(list->GetRescanCount(), 0);
  EXPECT_EQ(fParts.fScans, 1);
  // The device still ticks at 30 Hz under the update.
  EXPECT_DOUBLE_EQ(list->GetInterval(), static_cast<double>(0.0333333f));
  const size_t calls = fParts.fCores.back()->fCalls.size();
  AdvanceAndPump(kTickMs);
  EXPECT_GT(fParts.fCores.back()->fCalls.size(), calls);

  // A nested hold keeps it waiting until the outer one ends.
  {
    FirmwareUpdateHold inner;
  }
  AdvanceAndPump(50);
  EXPECT_EQ(list->GetRescanCount(), 0);

  hold.reset();
  AdvanceAndPump(20);
  EXPECT_EQ(list->GetRescanCount(), 1) << "one rebuild for every removal under the update";
  EXPECT_EQ(fParts.fScans, 2);
  EXPECT_TRUE(list->GetControllers().empty());
  // Then the usual end of a machine without devices.
  AdvanceAndPump(kTickMs);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, u"NoQuorlaDevices");
  EXPECT_EQ(fApp.fQuits, 1);
}

TEST_F(FirmwareUpdateHoldTest, AQuitDuringAnUpdateEndsTheProgramOnceItHasReturned) {
  auto list = MakeList(1);
  for (auto* manager : fParts.fManagers) manager->fOpen = true;
  const Orvanta::CommandRecord quit{kMenuFile, 11};
  {
    FirmwareUpdateHold hold;
    // Ctrl+Q twice and the last window closed: nothing ends yet.
    EXPECT_TRUE(list->HandleCommand(quit));
    EXPECT_TRUE(list->HandleCommand(quit));
    fParts.fManagers[0]->CloseAll();
    AdvanceAndPump(500);
    EXPECT_EQ(fApp.fQuits, 0);
    EXPECT_EQ(list->GetControllers().size(), 1u);
  }
  AdvanceAndPump(20);
  EXPECT_EQ(fApp.fQuits, 1);
  AdvanceAndPump(100);
  EXPECT_EQ(fApp.fQuits, 1);

  // Without an update a quit is immediate.
  EXPECT_TRUE(list->HandleCommand(quit));
  EXPECT_EQ(fApp.fQuits, 2);
}

TEST_F(FirmwareUpdateHoldTest, WorkDeferredByAListThatIsGoneDoesNothing) {
  auto list = MakeList(1);
  {
    FirmwareUpdateHold hold;
    EXPECT_TRUE(list->HandleCommand(Orvanta::CommandRecord{kMenuFile, 11}));
    list.reset();
  }
  AdvanceAndPump(50);
  EXPECT_EQ(fApp.fQuits, 0);
}

}  // namespace
