// Every page of a device window lives as long as its window: closed and
// reopened, or thrown away by a rescan, it leaves its models, and what the
// interface reports afterwards reaches only the pages of the new window
// (a notification to a deleted page is caught by the address sanitizer).
#include "midiconsole/console/tests/pages/PagesTestSupport.h"

#include "framework/app/ChainOfCommand.h"

namespace pages_test {
namespace {

using Orvanta::CommandRecord;

class PageLifecycleTest : public PageTest {
 protected:
  void VisitEveryTab() {
    Orvanta::TabControl& tabs = Device(0).Tabs();
    for (int i = 0; i < tabs.GetTabCount(); ++i) {
      tabs.SelectTab(i);
      Shot("lifecycle");
    }
  }
  void CloseAndReopen() {
    Device(0).Show(false);
    Step();
    Device(0).Show(true);
    Step();
    VisitEveryTab();
  }
  void Rescan() {
    Device(0).Activated(Device(0).GetWindow(), true);
    ASSERT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 255}));
    Run(300);
    ASSERT_EQ(fApp->GetDeviceCount(), 1u);
    ASSERT_NE(Device(0).GetWindow(), nullptr);
    VisitEveryTab();
  }
};

TEST_F(PageLifecycleTest, TheMultiportPagesSurviveCloseReopenAndRescan) {
  for (uint32_t model : {3u, 5u}) {
    SCOPED_TRACE(model);
    fApp.reset();
    Step();
    fInterfaces.clear();
    Plug(model);
    Open("Routings");
    VisitEveryTab();
    CloseAndReopen();
    Rescan();
    // The new window's pages hear the interface: a refresh reaches them.
    Device(0).GetInterface()->RefreshData();
    Run(300);
    // Computer, eight cables and three more on either model.
    EXPECT_EQ(Device(0).Routings().Sources().size(), 12u);
    Show("Mutings");
    Click(*Device(0).Mutings().InputRows()[0], Device(0).Mutings().InputRows()[0]->GetFrameSize().width - 3, 6);
    Click(Device(0).Mutings().ClearButton(), 20, 8);
    EXPECT_EQ(Device(0).Mutings().InputRows()[0]->GetMask(), 0);
    EXPECT_FALSE(OfKind(Taken(), 0x06).empty());
  }
}

TEST_F(PageLifecycleTest, TheSynchroniserPagesSurviveCloseReopenAndRescan) {
  PlugSynchroniser();
  ListSynchroniser();
  Open("Video");
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  VisitEveryTab();
  CloseAndReopen();
  Rescan();
  Device(0).GetInterface()->RefreshData();
  Run(300);
  EXPECT_EQ(Narrow(Device(0).Tabs().GetTab(0).GetTitle()), "Video");
  Show("Video");
  EXPECT_TRUE(Device(0).Video().DisplayList().IsShown());
}

}  // namespace
}  // namespace pages_test
