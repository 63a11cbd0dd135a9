// The owning view lists, the page container, the checked-item text of a
// menu and the framed sections.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/app/DynamicMenu.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "platform/ui/testing/WindowPixels.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleSection.h"
#include "videoconsole/controls/MultiView.h"
#include "videoconsole/controls/ViewList.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

// Counts its deletions.
class CountedView : public Orvanta::View {
 public:
  explicit CountedView(int* deleted) : fDeleted(deleted) {}
  ~CountedView() override { ++*fDeleted; }

 private:
  int* fDeleted;
};

class ContainersTest : public ControlsTest {};

TEST_F(ContainersTest, AViewListCountsNullEntriesAndDeletesTheOthers) {
  int deleted = 0;
  Orvanta::ViewList list;
  list.DeleteAll();
  EXPECT_EQ(list.Count(), 0) << "emptying an empty list does nothing";
  auto* a = new CountedView(&deleted);
  EXPECT_EQ(list.Add(a), 0);
  EXPECT_EQ(list.Add(nullptr), 1);
  EXPECT_EQ(list.Add(new CountedView(&deleted)), 2);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(0), a);
  EXPECT_EQ(list.Get(1), nullptr);
  EXPECT_EQ(list.Get(3), nullptr) << "the index equal to the count";
  EXPECT_EQ(list.Get(-1), nullptr);
  list.DeleteAll();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(list.Count(), 0);
  list.Add(new CountedView(&deleted));
  EXPECT_EQ(list.Count(), 1) << "the list fills again";
  {
    Orvanta::ViewList owner;
    owner.Add(new CountedView(&deleted));
  }
  EXPECT_EQ(deleted, 3) << "the list deletes its views with itself";
  {
    Orvanta::ViewList twice;
    auto* view = new CountedView(&deleted);
    twice.Add(view);
    EXPECT_EQ(twice.Add(view), 1) << "a view already listed is listed again";
    EXPECT_EQ(twice.Count(), 2);
  }
  EXPECT_EQ(deleted, 4) << "and deleted once";
}

TEST_F(ContainersTest, AMultiViewPlacesItselfAndSizesItsPages) {
  OpenWindow();
  Orvanta::MultiView pages(Panel(), Orvanta::Rect{200, 150, -120, -80});
  EXPECT_EQ(pages.GetFrameOrigin(), (Orvanta::Point{80, 70}));
  Orvanta::MultiView tabs(Panel(), Orvanta::Rect{10, 20, 300, 200});
  EXPECT_EQ(tabs.GetFrameOrigin(), (Orvanta::Point{10, 20}));
  EXPECT_TRUE(tabs.IsShown());
  int deleted = 0;
  auto* first = new CountedView(&deleted);
  first->SetFrameSize(5, 5);
  auto* second = new CountedView(&deleted);
  second->SetFrameSize(900, 900);
  EXPECT_EQ(tabs.Add(first), 0);
  EXPECT_EQ(tabs.Add(second), 1);
  EXPECT_EQ(first->GetFrame(), (Orvanta::Rect{0, 0, 300, 200}));
  EXPECT_EQ(second->GetFrame(), (Orvanta::Rect{0, 0, 300, 200}));
  tabs.ShowOnly(1);
  EXPECT_FALSE(first->IsShown());
  EXPECT_TRUE(second->IsShown());
  tabs.ShowOnly(2);
  EXPECT_FALSE(first->IsShown());
  EXPECT_FALSE(second->IsShown()) << "an index past the last page hides them all";
  tabs.DeleteAll();
  EXPECT_EQ(deleted, 2);
}

TEST_F(ContainersTest, TheCheckedItemTextOfAStaleIndexIsEmpty) {
  Orvanta::DynamicMenu menu;
  EXPECT_EQ(Narrow(menu.GetCheckedItemText()), "");
  menu.AppendItem(UString(u"60i"), 0);
  menu.AppendItem(UString(u"30p"), 0x4000);
  menu.SetCheckedItem(2);
  EXPECT_EQ(Narrow(menu.GetCheckedItemText()), "30p");
  menu.GetHandle().RemoveItem(2);
  EXPECT_EQ(Narrow(menu.GetCheckedItemText()), "") << "the checked index lies past the items";
  menu.SetCheckedItem(1);
  menu.SetCheckMarksDisabled(true);
  EXPECT_EQ(Narrow(menu.GetCheckedItemText()), "");
}

TEST_F(ContainersTest, ANarrowSectionStillDrawsAClosedOutline) {
  for (const Orvanta::Size size : {Orvanta::Size{10, 40}, Orvanta::Size{120, 60}, Orvanta::Size{-30, 20}}) {
    const Orvanta::Path outline = Orvanta::ConsoleSection::MakeOutline(size.width, size.height);
    EXPECT_EQ(outline.GetStatus(), Gdiplus::Ok);
    const Orvanta::Point start = Orvanta::ConsoleSection::OutlineStart(size.width, size.height);
    EXPECT_FLOAT_EQ(outline.GetCurrentPoint().x, start.x) << size.width;
    EXPECT_FLOAT_EQ(outline.GetCurrentPoint().y, start.y);
  }
  // The top edge starts at the top-right arc's end, (w - 7.5, 0.5).
  const Orvanta::Point start = Orvanta::ConsoleSection::OutlineStart(120, 60);
  EXPECT_NEAR(start.x, 112.5, 1e-4);
  EXPECT_NEAR(start.y, 0.5, 1e-4);
  const Orvanta::Point mirrored = Orvanta::ConsoleSection::OutlineStart(-30, 20);
  EXPECT_NEAR(mirrored.x, -7.5, 1e-4) << "a negative width mirrors the right edge to 0";
}

TEST_F(ContainersTest, ASectionDrawsItsColoursAndDeletesItsControls) {
  OpenWindow();
  int deleted = 0;
  auto* section = new Orvanta::AudioPageSection(Panel(), 20, 30, 10, 60);
  auto* wide = new Orvanta::ConsoleSection(60, 30, Panel(), 200, 100, Orvanta::Color{1, 0, 0, 1},
                                           Orvanta::Color{0, 0, 1, 1});
  auto* control = new CountedView(&deleted);
  wide->AddSubView(*control, 10, 10);
  wide->Add(control);
  wide->Add(new CountedView(&deleted));
  Pump();
  auto pixels = platform::ui::testing::WindowPixels::Capture(Native(), "videoconsole-sections");
  ASSERT_GT(pixels.Width(), 0);
  EXPECT_EQ(pixels.At(160, 80) & 0xFFFFFF, 0x0000FFu) << "filled";
  EXPECT_EQ(pixels.At(60, 80) & 0xFFFFFF, 0xFF0000u) << "outlined";
  EXPECT_EQ(pixels.At(25, 60) & 0xFFFFFF, 0x212427u) << "the 10-pixel section draws its fill";
  delete wide;
  EXPECT_EQ(deleted, 2);
  delete section;
  // The parent-first form places the same way; the unplaced one waits for
  // its owner.
  Orvanta::ConsoleSection first(Panel(), 20, 45, 100, 50, Orvanta::Color{1, 0, 0, 1}, Orvanta::Color{0, 0, 1, 1});
  EXPECT_EQ(first.GetFrameOrigin(), (Orvanta::Point{20, 45}));
  EXPECT_EQ(first.GetFrameSize(), (Orvanta::Size{100, 50}));
  EXPECT_TRUE(first.IsShown());
  Orvanta::ConsoleSection loose(Orvanta::Color{1, 0, 0, 1}, Orvanta::Color{0, 0, 1, 1});
  EXPECT_EQ(loose.GetFillColor().b, 1.0f);
  Panel().AddSubView(loose, 5, 5);
  loose.SetFrameSize(20, 20);
  EXPECT_EQ(loose.GetFrameOrigin(), (Orvanta::Point{5, 5}));
}

TEST_F(ContainersTest, TheImageTableNamesEveryPictureOfTheSkin) {
  EXPECT_STREQ(Orvanta::GetConsoleImageName(0), "ConsoleBackground");
  EXPECT_STREQ(Orvanta::GetConsoleImageName(31), "MenuPull");
  EXPECT_STREQ(Orvanta::GetConsoleImageName(66), "PCIButtonDown");
  EXPECT_EQ(Orvanta::GetConsoleImageName(67), nullptr);
  EXPECT_EQ(Orvanta::GetConsoleImageName(-1), nullptr);
  for (int i = 0; i < Orvanta::kConsoleImageCount; ++i) {
    Orvanta::PngImageWin* image = Orvanta::GetConsoleImage(i);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetHandle(), nullptr) << Orvanta::GetConsoleImageName(i) << " is installed";
    EXPECT_GT(image->GetWidth(), 0);
  }
  EXPECT_EQ(Orvanta::GetConsoleImage(Orvanta::kKnobIndicators)->GetWidth(), 288) << "eight 36-pixel cells a row";
  EXPECT_EQ(Orvanta::GetConsoleImage(Orvanta::kConsoleBackground)->GetWidth(), 701);
}

}  // namespace
}  // namespace videoconsole_test
