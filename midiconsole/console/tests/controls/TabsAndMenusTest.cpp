// The tab strip's layout and selection, and the typed combo menu: its
// values, its selection and its pop-up.
#include "framework/ui/SubView.h"
#include "midiconsole/console/ComboMenu.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/TabControl.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"
#include "platform/ui/menus.h"

namespace {

using controls_test::ControlsTest;
using controls_test::MeasuredLayout;
using Orvanta::Point;
using Orvanta::TabControl;

class TabsTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(true, 500, 400);
    fTabs = std::make_unique<TabControl>();
    Page().AddSubView(*fTabs, 0, 0);
    fTabs->Init();
  }
  // Titles of 44, 54 and 64 characters make tabs 60, 70 and 80 wide.
  float AddThree() {
    float x = 0;
    for (int i = 0; i < 3; ++i) {
      fPages[i].SetVisible(true);
      x = fTabs->AddTab(&fPages[i], UString(std::u16string(static_cast<size_t>(44 + 10 * i), u'x').c_str()));
    }
    return x;
  }
  Orvanta::View fPages[3];
  std::unique_ptr<TabControl> fTabs;
};

TEST_F(TabsTest, TabsAreCentredAlongTheTopAndPagesHiddenInTheRecess) {
  EXPECT_EQ(fTabs->GetFrameSize(), (Orvanta::Size{477, 354}));
  fTabs->SetFrameSize(400, 354);
  EXPECT_EQ(AddThree(), 305);
  const float xs[3] = {95, 155, 225};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fTabs->GetTab(i).GetFrame(),
              (Orvanta::Rect{xs[i], 8, 60.0f + 10 * i, Orvanta::SkinHeight(Orvanta::skin::kTabOnLeft)}));
    EXPECT_EQ(fPages[i].GetFrame(), (Orvanta::Rect{5, 40, 467, 309}));
    EXPECT_FALSE(fPages[i].IsShown());
  }
}

TEST_F(TabsTest, SelectingATabShowsItsPageOnly) {
  AddThree();
  fTabs->SelectTab(0);
  EXPECT_TRUE(fPages[0].IsShown());
  fTabs->SelectTab(1);
  EXPECT_EQ(fTabs->GetSelectedIndex(), 1);
  EXPECT_FALSE(fPages[0].IsShown());
  EXPECT_TRUE(fPages[1].IsShown());
  EXPECT_FALSE(fPages[2].IsShown());
  EXPECT_TRUE(fTabs->GetTab(0).IsFirst());
  EXPECT_FALSE(fTabs->GetTab(1).IsFirst());
  EXPECT_TRUE(fTabs->GetTab(2).IsLast());
  fTabs->SelectTab(1);
  EXPECT_TRUE(fPages[1].IsShown());
  EXPECT_FALSE(fPages[0].IsShown());
}

// Showing or hiding a page redraws the whole control, so the tabs' own
// redraws are seen on tabs without pages.
TEST_F(TabsTest, SelectingATabRedrawsOnlyTheTabsWhoseFlagsChanged) {
  for (int i = 0; i < 3; ++i) fTabs->AddTab(nullptr, UString(u"Tab"));
  fTabs->SelectTab(0);
  Pump();
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(fTabs->GetTab(i).GetNode().IsDirty()) << i;

  fTabs->SelectTab(1);
  EXPECT_TRUE(fTabs->GetTab(0).GetNode().IsDirty());
  EXPECT_TRUE(fTabs->GetTab(1).GetNode().IsDirty());
  EXPECT_FALSE(fTabs->GetTab(2).GetNode().IsDirty());
  Pump();

  fTabs->SelectTab(1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(fTabs->GetTab(i).GetNode().IsDirty()) << i;
  EXPECT_FALSE(fTabs->GetNode().IsDirty());
}

TEST_F(TabsTest, AClickOnATabSelectsItAndItsTitleIsDrawnCentred) {
  AddThree();
  fTabs->SelectTab(0);
  Pump();
  MeasuredLayout::Log().clear();
  ClickIn(fTabs->GetTab(2), 20, 10);
  Pump();
  EXPECT_EQ(fTabs->GetSelectedIndex(), 2);
  EXPECT_TRUE(fPages[2].IsShown());
  bool drawn = false;
  for (const auto& d : MeasuredLayout::Log())
    if (d.text.size() == 64) {
      drawn = true;
      EXPECT_EQ(d.fontNumber, 3);
      EXPECT_EQ(d.fontSize, 14);
      EXPECT_EQ(d.alignment, 2);
      EXPECT_EQ(d.colour, (Orvanta::Color{0.12f, 0.12f, 0.12f, 1}));
    }
  EXPECT_TRUE(drawn);
}

// Destroying the control takes the pages out of the view tree.
TEST_F(TabsTest, TheTabsTakeTheirPagesAlongWhenTheControlGoes) {
  AddThree();
  fTabs.reset();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fPages[i].GetNode().GetParent(), nullptr) << i;
}

class ComboMenuTest : public ControlsTest {
 protected:
  void SetUp() override {
    OpenWindow(true);
    fMenuView = std::make_unique<Orvanta::ComboMenu<unsigned long>>();
    fMenuView->AddItem(UString(u"24 fps"), 0);
    fMenuView->AddItem(UString(u"25 fps"), 1);
    fMenuView->AddItem(UString(u"also 25"), 1);
    Page().AddSubView(*fMenuView, 60, 70);
    fMenuView->SetFrameSize(120, 19);
    fMenuView->SetVisible(true);
    fMenuView->AddDependent(&fMessages);
    Pump();
  }
  // Every pop-up is recorded and answered with the item at a 0-based
  // position (-1 dismisses).
  void Script(int position) {
    platform::ui::SetPopupMenuHandler([this, position](HMENU menu, UINT, int x, int y, HWND) -> UINT {
      fPopUps.push_back(Point{static_cast<float>(x), static_cast<float>(y)});
      if (position < 0) return 0;
      return GetMenuItemID(menu, position);
    });
  }
  std::unique_ptr<Orvanta::ComboMenu<unsigned long>> fMenuView;
  controls_test::Messages fMessages;
  std::vector<Point> fPopUps;
};

TEST_F(ComboMenuTest, AValueSelectsItsFirstItem) {
  EXPECT_EQ(fMenuView->SelectValue(1), 2);
  EXPECT_EQ(fMenuView->GetSelectedIndex(), 2);
  EXPECT_EQ(fMenuView->GetCheckedItemText(), UString(u"25 fps"));
  EXPECT_EQ(fMenuView->GetSelectedValue(), 1u);
  EXPECT_EQ(fMenuView->GetHandle().GetItemUserData(3), 2u);  // each item's data is its position
}

TEST_F(ComboMenuTest, AValueNoItemCarriesKeepsTheSelectionAndAnswersTheCount) {
  fMenuView->SelectValue(0);
  EXPECT_EQ(fMenuView->SelectValue(7), 3);
  EXPECT_EQ(fMenuView->GetSelectedIndex(), 1);
  Orvanta::ComboMenu<long> empty;
  EXPECT_EQ(empty.SelectValue(3), 0);
  fMenuView->RemoveAllItems();
  EXPECT_EQ(fMenuView->SelectValue(0), 0);
  EXPECT_EQ(fMenuView->GetSelectedIndex(), 0);
}

TEST_F(ComboMenuTest, SelectingTheSelectedValueDoesNotRedraw) {
  fMenuView->SelectValue(1);
  Pump();
  ASSERT_FALSE(fMenuView->GetNode().IsDirty());
  fMenuView->SelectValue(1);
  EXPECT_FALSE(fMenuView->GetNode().IsDirty());
  fMenuView->SelectValue(0);
  EXPECT_TRUE(fMenuView->GetNode().IsDirty());
}

TEST_F(ComboMenuTest, ThePopUpOpensAtTheFieldAndTheFieldAlwaysAnnouncesItsClosing) {
  fMenuView->SelectValue(0);
  const Point corner = fMenuView->ConvertToScreen(Point{0, 0});
  Script(1);
  ClickIn(*fMenuView, 30, 8);
  ASSERT_EQ(fPopUps.size(), 1u);
  EXPECT_EQ(fPopUps[0], corner);
  EXPECT_EQ(fMenuView->GetSelectedIndex(), 2);
  EXPECT_EQ(fMenuView->GetSelectedValue(), 1u);
  ASSERT_EQ(fMessages.fLog.size(), 1u);
  EXPECT_EQ(fMessages.fLog[0].sender, static_cast<const void*>(fMenuView.get()));
  EXPECT_EQ(fMessages.fLog[0].word, 0u);

  Script(-1);
  ClickIn(*fMenuView, 30, 8);
  EXPECT_EQ(fPopUps.size(), 2u);
  EXPECT_EQ(fMessages.fLog.size(), 2u);
  EXPECT_EQ(fMenuView->GetSelectedIndex(), 2);
}

TEST_F(ComboMenuTest, TheCheckedTextIsDrawnInDisplayGreenInsetByFour) {
  fMenuView->SelectValue(1);
  MeasuredLayout::Log().clear();
  Pump();
  fMenuView->SetEnabled(false);
  fMenuView->Invalidate();
  Pump();
  std::vector<controls_test::Drawn> drawn;
  for (const auto& d : MeasuredLayout::Log())
    if (d.text == u"25 fps") drawn.push_back(d);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn.front().colour, Orvanta::kDisplayGreen);
  EXPECT_EQ(drawn.front().alignment, 1);
  EXPECT_EQ(drawn.front().fontNumber, 3);
  EXPECT_EQ(drawn.front().fontSize, 12);
  EXPECT_EQ(drawn.back().colour, Orvanta::kDisplayGreenDimmed);
  EXPECT_EQ(drawn.back().rect.x, 4);
  EXPECT_EQ(drawn.back().rect.width, 120 - 8);
}

}  // namespace
