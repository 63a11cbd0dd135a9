// The Mappings page in a device window: the cable menu following the
// direction, a click on a box sending the cable's channelize message, the
// Default button, the lit box on the screen, and the interface's own
// report redrawing the rows.
#include "midiconsole/console/MappingsView.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/tests/pages/PagesTestSupport.h"

namespace pages_test {
namespace {

using Orvanta::MappingsView;

class MappingsPageTest : public PageTest {
 protected:
  MappingsView& Page() { return Device(0).Mappings(); }
  std::vector<std::string> CableTexts() {
    std::vector<std::string> texts;
    Orvanta::OSMenuHandle handle = Page().CableMenu().GetHandle();
    for (int i = 1; i <= handle.GetItemCount(); ++i) texts.push_back(Narrow(handle.GetItemText(i)));
    return texts;
  }
  // The channel each row shows, 16 for none.
  std::vector<int> Shown() {
    std::vector<int> channels;
    for (int n = 0; n < 16; ++n) {
      const uint16_t mask = Page().Row(n).GetMask();
      int c = 0;
      while (c < 16 && !((mask >> c) & 1)) ++c;
      channels.push_back(c);
    }
    return channels;
  }
};

TEST_F(MappingsPageTest, TheCableMenuFollowsTheDirectionAndKeepsTheCableWhereItExists) {
  Plug(6);  // four input cables, six output cables
  Open("Mappings");
  EXPECT_EQ(CableTexts(), (std::vector<std::string>{"cable 1", "cable 2", "cable 3", "cable 4"}));
  Choose(Page().CableMenu(), 2);
  EXPECT_EQ(Page().CableMenu().GetSelectedValue(), 2u);
  Choose(Page().DirectionMenu(), 1);
  EXPECT_EQ(Page().DirectionMenu().GetSelectedValue(), MappingsView::kOutput);
  EXPECT_EQ(CableTexts().size(), 6u);
  EXPECT_EQ(CableTexts().back(), "cable 6");
  EXPECT_EQ(Page().CableMenu().GetSelectedValue(), 2u);
  Choose(Page().CableMenu(), 4);
  Choose(Page().DirectionMenu(), 0);
  EXPECT_EQ(CableTexts().size(), 4u);
  EXPECT_EQ(Page().CableMenu().GetSelectedValue(), 0u);
  EXPECT_EQ(Narrow(Page().CableMenu().GetCheckedItemText()), "cable 1");
  // Choosing only looks: nothing went to the interface.
  EXPECT_TRUE(OfKind(Taken(), 0x04).empty());
}

TEST_F(MappingsPageTest, AClickOnABoxSendsTheCablesChannelizeWithTheRestAsShown) {
  Plug(5);
  Open("Mappings");
  Choose(Page().CableMenu(), 1);
  Click(Page().DefaultButton(), 20, 8);
  Click(Page().Row(7).GetBox(0), 3, 3);
  Taken();
  const std::vector<int> before = Shown();
  ASSERT_EQ(before[7], 0);
  const unsigned refreshes = Page().RefreshCount();
  Click(Page().Row(0).GetBox(2), 3, 3);
  const std::vector<Bytes> sent = OfKind(Taken(), 0x04);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 24u);
  EXPECT_EQ(sent[0][6], 1);  // input cable 2
  EXPECT_EQ(sent[0][7], 2);  // channel 1 now goes on channel 3
  for (int n = 1; n < 16; ++n) EXPECT_EQ(sent[0][7 + n], before[n]) << "channel " << n + 1;
  EXPECT_EQ(sent[0][7 + 7], 0);
  EXPECT_EQ(Page().Row(0).GetMask(), 1u << 2);
  // The page's own change is not drawn a second time through the list.
  EXPECT_EQ(Page().RefreshCount(), refreshes);
  // On the screen the third box of the row is ticked, the first is not.
  std::vector<uint32_t> on, off;
  int w = 0, h = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(Skin(Orvanta::skin::kCheckOn, &on, &w, &h));
  ASSERT_TRUE(Skin(Orvanta::skin::kCheckOff, &off, &w2, &h2));
  const WindowPixels shot = Shot("mappings");
  const Point third = At(Page().Row(0).GetBox(2)), first = At(Page().Row(0).GetBox(0));
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(third.x), static_cast<int>(third.y), on, w, 0, 0, w, h));
  EXPECT_FALSE(shot.RegionMatches(static_cast<int>(first.x), static_cast<int>(first.y), on, w, 0, 0, w, h));
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(first.x), static_cast<int>(first.y), off, w2, 0, 0, w2, h2));
}

TEST_F(MappingsPageTest, DefaultSendsTheIdentityEvenWhenItAlreadyWas) {
  Plug(5);
  Open("Mappings");
  Choose(Page().DirectionMenu(), 1);
  Choose(Page().CableMenu(), 3);
  Click(Page().Row(4).GetBox(9), 3, 3);
  Taken();
  for (int round = 0; round < 2; ++round) {
    Click(Page().DefaultButton(), 20, 8);
    const std::vector<Bytes> sent = OfKind(Taken(), 0x05);
    ASSERT_EQ(sent.size(), 1u) << "round " << round;
    EXPECT_EQ(sent[0][6], 3);  // output cable 4
    for (int n = 0; n < 16; ++n) EXPECT_EQ(sent[0][7 + n], n) << "round " << round;
    for (int n = 0; n < 16; ++n) EXPECT_EQ(Page().Row(n).GetMask(), 1u << n);
  }
}

TEST_F(MappingsPageTest, TheInterfacesOwnRemappingRedrawsTheRows) {
  Plug(5);
  Open("Mappings");
  Bytes report = fInterfaces[0]->With([](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, 0x04, 0); });
  ASSERT_EQ(report.size(), 24u);
  report[7 + 5] = 11;  // channel 6 of input cable 1 on channel 12
  // Changed on the interface itself; the console reads it with the next
  // refresh of the interface's data, as after a setup is activated.
  fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Take(report.data(), report.size()).size(); });
  const unsigned refreshes = Page().RefreshCount();
  Device(0).GetInterface()->RefreshData();
  Run(300);
  EXPECT_EQ(Page().Row(5).GetMask(), 1u << 11);
  EXPECT_GT(Page().RefreshCount(), refreshes);
}

}  // namespace
}  // namespace pages_test
