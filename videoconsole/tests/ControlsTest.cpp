// The console's skinned controls in a real window: popup menus, the radio
// group, the check button and both knobs, driven by real input.
#include <gtest/gtest.h>

#include <cmath>

#include <QtGui/QImage>

#include "framework/ui/PngImage.h"
#include "videoconsole/app/SkinResources.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "videoconsole/controls/BluePopupMenuView.h"
#include "videoconsole/controls/CheckButtonView.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/ConvertPage.h"
#include "videoconsole/controls/DeinterlacingModeMenu.h"
#include "videoconsole/controls/KnobView.h"
#include "videoconsole/controls/MultiMenuView.h"
#include "videoconsole/controls/PCIKnobView.h"
#include "videoconsole/controls/PCIPopupMenuSkin.h"
#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/controls/RadioButtonView.h"
#include "videoconsole/controls/UpconvertSharpnessKnobBtn.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using platform::ui::testing::WindowPixels;

QImage InstalledPicture(const char* name) {
  return QImage(QString::fromStdString(video_console_skin::InstalledFolder() + "/" + name + ".png"))
      .convertToFormat(QImage::Format_ARGB32);
}

// How many opaque pixels of the picture's w x h part at (fx, fy) show
// unchanged in the capture at the origin; -1 when one of them differs.
int OpaqueMatches(const WindowPixels& pixels, POINT origin, const QImage& picture, int fx, int fy, int w, int h) {
  int matched = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (fx + x >= picture.width() || fy + y < 0 || fy + y >= picture.height()) continue;
      const QRgb want = picture.pixel(fx + x, fy + y);
      if (qAlpha(want) != 255) continue;
      const uint32_t got = pixels.At(origin.x + x, origin.y + y);
      auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
      if (!near(qRed(want), static_cast<int>(got >> 16 & 0xFF)) || !near(qGreen(want), static_cast<int>(got >> 8 & 0xFF)) ||
          !near(qBlue(want), static_cast<int>(got & 0xFF)))
        return -1;
      ++matched;
    }
  return matched;
}

class ControlsTest : public videoconsole_test::ControlsTest {
 protected:
  void SetUp() override { OpenWindow(); }
  // Pop-ups are recorded and answered with the item at the position (or
  // dismissed).
  void AnswerPopUps(int position) {
    platform::ui::SetPopupMenuHandler([this, position](HMENU menu, UINT, int x, int y, HWND) -> UINT {
      fPopUps.push_back(Orvanta::Point{static_cast<float>(x), static_cast<float>(y)});
      return position < 0 ? 0 : GetMenuItemID(menu, position);
    });
  }
  // A window point of a view's local point.
  static POINT At(Orvanta::View& view, float x, float y) {
    const Orvanta::Point p = view.ConvertToWindow(Orvanta::Point{x, y});
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }
  std::vector<Orvanta::Point> fPopUps;
};

TEST_F(ControlsTest, APageMenuShowsItsCheckedItemAndOpensBelowItsLabel) {
  Orvanta::PagePopupMenuView menu(Panel(), 20, 22, UString(u"SD De-interlacing"));
  menu.SetVisible(true);
  EXPECT_EQ(menu.GetFrameOrigin(), (Orvanta::Point{20, 20})) << "placed 2 pixels above its y";
  EXPECT_EQ(Narrow(menu.GetShownText()), "-") << "an empty menu shows -";
  EXPECT_EQ(menu.GetFrameSize().height, Orvanta::GetConsoleImage(Orvanta::kPopMenuC)->GetHeight() + 16);
  menu.AppendItem(UString(u"60i"), 0);
  menu.AppendItem(UString(u"30p"), 0x4000);
  menu.SizeToFit();
  EXPECT_EQ(menu.GetFrameSize().width, 93) << "short items keep the skin's width";
  AnswerPopUps(1);
  POINT label = At(menu, 10, 8);
  Input().Click(label.x, label.y);
  EXPECT_TRUE(fPopUps.empty()) << "the label line does not open the menu";
  POINT field = At(menu, 10, 24);
  Input().Click(field.x, field.y);
  ASSERT_EQ(fPopUps.size(), 1u);
  EXPECT_EQ(Narrow(menu.GetShownText()), "30p");
  const Orvanta::Point screen = menu.ConvertToScreen(Orvanta::Point{0, 24});
  EXPECT_EQ(fPopUps[0].x, screen.x) << "at the view's left edge";
  EXPECT_EQ(fPopUps[0].y, screen.y) << "at the click's height";
}

TEST_F(ControlsTest, TheLongestItemPlusFortySetsAPageMenusWidth) {
  Orvanta::PagePopupMenuView menu(Panel(), 20, 22, UString(u"Input"));
  const UString longest(u"HD Component YPbPr with a long name");
  menu.AppendItem(UString(u"SD"), 0);
  menu.AppendItem(longest, 1);
  menu.SizeToFit();
  const float expected = std::round(Orvanta::MeasureConsoleText(longest, 5, 11) + 40);
  ASSERT_GT(expected, 93);
  EXPECT_EQ(menu.GetFrameSize().width, expected);
  Orvanta::PagePopupMenuView pci(Panel(), 20, 120,
                                 std::make_unique<Orvanta::PCIPopupMenuSkin>(UString(u"Video Input"), 150));
  pci.AppendItem(longest, 1);
  pci.SizeToFit();
  EXPECT_EQ(pci.GetFrameSize().width, 150) << "the PCI skin keeps its width";
  EXPECT_EQ(pci.GetFontIndex(), 0);
}

TEST_F(ControlsTest, ABluePillWithOneItemHasNoArrowAndDoesNotOpen) {
  Orvanta::BluePopupMenuView pill(40, 40, Panel(), 120);
  pill.SetVisible(true);
  pill.AppendItem(UString(u"Internal"), 0);
  pill.SetCheckedItem(1);
  AnswerPopUps(0);
  EXPECT_FALSE(pill.CanOpen());
  POINT p = At(pill, 30, 8);
  Input().Click(p.x, p.y);
  EXPECT_TRUE(fPopUps.empty());
  pill.AppendItem(UString(u"Reference"), 1);
  EXPECT_TRUE(pill.CanOpen());
  pill.SetMenuEnabled(false);
  EXPECT_FALSE(pill.CanOpen()) << "a panel can keep it shut";
  pill.SetMenuEnabled(true);
  AnswerPopUps(1);
  Input().Click(p.x, p.y);
  EXPECT_EQ(fPopUps.size(), 1u);
  EXPECT_EQ(Narrow(pill.GetCheckedItemText()), "Reference");
}

// What a panel's menu hears of its own menu: the choice and its data.
template <typename Base>
class Hearing : public Base {
 public:
  using Base::Base;
  void MenuItemSelected(Orvanta::DynamicMenu* menu, int index, ULONG_PTR userData) override {
    Base::MenuItemSelected(menu, index, userData);
    if (menu == this) fHeard.push_back(userData);
  }
  std::vector<ULONG_PTR> fHeard;
};

TEST_F(ControlsTest, EachMenuViewHearsTheChoicesOfItsOwnMenu) {
  Hearing<Orvanta::PagePopupMenuView> page(Panel(), 20, 22, UString(u"SD De-interlacing"));
  page.SetVisible(true);
  page.AppendItem(UString(u"60i"), 0);
  page.AppendItem(UString(u"30p"), 0x4000);
  Hearing<Orvanta::BluePopupMenuView> pill(40, 120, Panel(), 120);
  pill.SetVisible(true);
  pill.AppendItem(UString(u"Internal"), 0);
  pill.AppendItem(UString(u"Reference"), 7);
  AnswerPopUps(1);
  const POINT field = At(page, 10, 24);
  Input().Click(field.x, field.y);
  const POINT p = At(pill, 30, 8);
  Input().Click(p.x, p.y);
  EXPECT_EQ(page.fHeard, std::vector<ULONG_PTR>{0x4000}) << "once: the menu tells its view once";
  EXPECT_EQ(pill.fHeard, std::vector<ULONG_PTR>{7});
}

TEST_F(ControlsTest, AMultiMenuChoosesASubMenuOnTheLeftAndItsItemOnTheRight) {
  Orvanta::DynamicMenu hd, sd;
  hd.AppendItem(UString(u"1080i"), 0);
  hd.AppendItem(UString(u"720p"), 1);
  hd.SetCheckedItem(1);
  sd.AppendItem(UString(u"NTSC"), 0);
  sd.SetCheckedItem(1);
  {
    Orvanta::MultiMenuView multi(40, 80, Panel(), 200);
    multi.SetVisible(true);
    multi.AddSubMenu(&hd, UString(u"HD"), 0);
    multi.AddSubMenu(&hd, UString(u"HD again"), 9);
    EXPECT_EQ(multi.GetHandle().GetItemCount(), 1) << "a listed sub-menu is ignored";
    EXPECT_EQ(multi.GetCheckedItem(), 1);
    multi.AddSubMenu(&sd, UString(u"SD"), 1);
    EXPECT_EQ(multi.GetCurrentSubMenu(), &hd);
    AnswerPopUps(1);
    POINT left = At(multi, 20, 8);
    Input().Click(left.x, left.y);
    EXPECT_EQ(multi.GetCurrentSubMenu(), &sd);
    POINT right = At(multi, 150, 8);
    Input().Click(right.x, right.y);
    EXPECT_EQ(fPopUps.size(), 1u) << "a sub-menu of one item does not open";
    AnswerPopUps(0);
    Input().Click(left.x, left.y);
    Input().Click(right.x, right.y);
    ASSERT_EQ(fPopUps.size(), 3u);
    EXPECT_EQ(fPopUps[1].x, multi.ConvertToScreen(Orvanta::Point{0, 8}).x);
    EXPECT_EQ(fPopUps[2].x, multi.ConvertToScreen(Orvanta::Point{100, 8}).x) << "the right half opens at its middle";
  }
  // The sub-menus outlive the view and no longer tell it.
  hd.HandleCommand(Orvanta::CommandRecord::FromWord(hd.GetHandle().GetItemData(2)));
  EXPECT_EQ(hd.GetCheckedItem(), 2);
}

class Radio : public Orvanta::RadioButtonView {
 public:
  using RadioButtonView::RadioButtonView;
  void SelectionChanged(int index) override { fChanges.push_back(index); }
  std::vector<int> fChanges;
};

TEST_F(ControlsTest, ARadioPressDraggedOutAndReleasedChangesNothing) {
  Radio radio(Panel(), UString(u"Default Mode"), UString(u"Capture"), UString(u"Playback"), 30, 60);
  radio.SetVisible(true);
  const float w0 = Orvanta::GetConsoleImage(Orvanta::kButtonOn)->GetWidth();
  EXPECT_EQ(radio.GetButton(1).GetFrameOrigin(), (Orvanta::Point{w0 - 4, 7}));
  EXPECT_TRUE(radio.GetButton(0).IsLit());
  POINT one = At(radio.GetButton(1), 20, 10);
  Input().Press(one.x, one.y);
  EXPECT_TRUE(radio.GetButton(1).IsLit());
  EXPECT_FALSE(radio.GetButton(0).IsLit());
  Input().MoveTo(one.x, one.y + 60);
  EXPECT_FALSE(radio.GetButton(1).IsLit());
  EXPECT_TRUE(radio.GetButton(0).IsLit()) << "outside, the selection lights again";
  Input().Release();
  EXPECT_EQ(radio.GetSelected(), 0);
  EXPECT_TRUE(radio.fChanges.empty());
  EXPECT_TRUE(radio.GetButton(0).IsLit());
  EXPECT_FALSE(radio.GetButton(1).IsLit());
  POINT zero = At(radio.GetButton(0), 20, 10);
  Input().Click(zero.x, zero.y);
  EXPECT_TRUE(radio.fChanges.empty()) << "pressing the selected button does nothing";
  Input().Click(one.x, one.y);
  EXPECT_EQ(radio.fChanges, std::vector<int>{1});
  EXPECT_EQ(radio.GetSelected(), 1);
  EXPECT_TRUE(radio.GetButton(1).IsLit());
}

class Check : public Orvanta::CheckButtonView {
 public:
  using CheckButtonView::CheckButtonView;
  void CheckChanged(bool checked) override { fChanges.push_back(checked); }
  std::vector<bool> fChanges;
};

TEST_F(ControlsTest, ACheckButtonTogglesOnEveryClickLabelIncluded) {
  Check check(Panel(), UString(u"Playback Only"), 40, 200);
  check.SetVisible(true);
  const float image = 0.75f * Orvanta::GetConsoleImage(Orvanta::kCheckOn)->GetWidth();
  EXPECT_FLOAT_EQ(check.GetFrameSize().width,
                  image + 4 + std::ceil(Orvanta::MeasureConsoleText(UString(u"Playback Only"), 1, 11)));
  POINT box = At(check, 4, 4);
  POINT label = At(check, check.GetFrameSize().width - 3, 4);
  Input().Click(box.x, box.y);
  Input().Click(label.x, label.y);
  Input().Click(label.x, label.y);
  EXPECT_EQ(check.fChanges, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(check.IsChecked());
  // One unit outside the view is no click on it.
  POINT outside = At(check, check.GetFrameSize().width + 1, 4);
  Input().Click(outside.x, outside.y);
  EXPECT_EQ(check.fChanges.size(), 3u);
  // A panel following its device tells no one.
  check.SetChecked(false);
  EXPECT_EQ(check.fChanges.size(), 3u);
  EXPECT_FALSE(check.IsChecked());
}

// The plug-in's check buttons stand on the same base and hear its slot.
class PlainCheck : public Orvanta::CheckButtonViewBase {
 public:
  PlainCheck(Orvanta::View& parent, float x, float y) {
    parent.AddSubView(*this, x, y);
    SetFrameSize(30, 12);
    SetVisible(true);
  }
  void CheckedChanged(bool checked) override { fChanges.push_back(checked); }
  std::vector<bool> fChanges;
};

TEST_F(ControlsTest, TheCheckButtonBaseFlipsOnAClickInsideItsBounds) {
  PlainCheck check(Panel(), 40, 240);
  POINT corner = At(check, 29, 11);
  Input().Click(corner.x, corner.y);
  POINT inside = At(check, 10, 5);
  Input().Click(inside.x, inside.y);
  EXPECT_EQ(check.fChanges, (std::vector<bool>{true, false}));
  Check console(Panel(), UString(u""), 40, 280);
  console.SetVisible(true);
  EXPECT_FLOAT_EQ(console.GetFrameSize().width, 0.75f * Orvanta::GetConsoleImage(Orvanta::kCheckOn)->GetWidth() + 4)
      << "an empty label leaves the scaled picture and its gap";
}

class Knob : public Orvanta::KnobView {
 public:
  using KnobView::KnobView;
  void ValueChanged(float value) override { fChanges.push_back(value); }
  std::vector<float> fChanges;
};

TEST_F(ControlsTest, AKnobFollowsTheDragAndIgnoresTheLabel) {
  Knob knob(Panel(), UString(u"Up Convert Sharpness"), 20, 84);
  knob.SetVisible(true);
  knob.SetValue(0.3f);
  POINT centre = At(knob, 27, 26);
  Input().Press(centre.x, centre.y);
  EXPECT_TRUE(knob.IsDragging());
  Input().MoveBy(10, 10);
  EXPECT_NEAR(knob.GetValue(), 0.3f, 1e-6) << "right and down cancel";
  Input().MoveBy(0, -25);
  EXPECT_NEAR(knob.GetValue(), 0.55f, 1e-5) << "25 up adds 0.25";
  Input().Release();
  EXPECT_FALSE(knob.IsDragging());
  const float before = knob.GetValue();
  POINT label = At(knob, 5, knob.GetFrameSize().height - 3);
  Input().DoubleClick(label.x, label.y);
  EXPECT_FALSE(knob.IsDragging());
  EXPECT_EQ(knob.GetValue(), before) << "a double-click on the label does not reset";
  Input().DoubleClick(centre.x, centre.y);
  EXPECT_EQ(knob.GetValue(), 0.5f) << "on the knob it does";
  knob.Nudge(-100, 0);
  EXPECT_EQ(knob.GetValue(), 0.0f);
  EXPECT_EQ(Narrow(knob.FormatValue(1.0f)), "1.00");
}

TEST_F(ControlsTest, APCIKnobShowsItsRangeAcrossTheSpriteFrames) {
  Orvanta::PCIKnobView knob(300, 40, Panel());
  knob.SetVisible(true);
  EXPECT_EQ(knob.GetFrameSize(), (Orvanta::Size{44, 50}));
  knob.SetRange(-12, 12);
  knob.SetStep(0.5f);
  knob.SetValue(-12);
  EXPECT_EQ(knob.GetSpriteFrame(), 4);
  knob.SetValue(12);
  EXPECT_EQ(knob.GetSpriteFrame(), 61);
  knob.SetValue(0);
  POINT p = At(knob, 20, 20);
  Input().Press(p.x, p.y);
  Input().MoveBy(3, -1);
  Input().Release();
  EXPECT_EQ(knob.GetValue(), 2.0f) << "(dx - dy) steps";
  knob.SetDefaultValue(0);
  Input().DoubleClick(p.x, p.y);
  EXPECT_EQ(knob.GetValue(), 0.0f);
  // The cell of the frame shows in the window: the sheet's frame 4 at the minimum.
  knob.SetValue(-12);
  Pump();
  WindowPixels pixels = WindowPixels::Capture(Native(), "videoconsole-pci-knob");
  const POINT origin = At(knob, 4, 1);
  // Frame 4 is column 4 of row 0; the cell's opaque pixels show as drawn.
  EXPECT_GT(OpaqueMatches(pixels, origin, InstalledPicture("KnobIndicators"), 4 * 36, 0, 36, 35), 300);
  knob.SetValue(12);
  Pump();
  WindowPixels maximum = WindowPixels::Capture(Native(), "videoconsole-pci-knob-max");
  // Frame 61 is column 5 of row 7.
  EXPECT_GT(OpaqueMatches(maximum, origin, InstalledPicture("KnobIndicators"), 5 * 36, 7 * 36, 36, 35), 300);
}

// The Convert page on a unit of the test's own, polled as the console
// polls its configurations.
class ConvertPageTest : public ControlsTest {
 protected:
  void Open(uint32_t sharpness, uint32_t deinterlace) {
    fDevice->softwareID = Orvanta::kSoftwareIDQuiven4;
    fDevice->sharpness = sharpness;
    fDevice->deinterlace = deinterlace;
    fPage = std::make_unique<Orvanta::ConvertPage>(Panel(), std::make_shared<FakeConfig>(fDevice));
    // The tab view shows the page it selects.
    fPage->SetVisible(true);
    Pump();
  }
  void TearDown() override {
    fPage.reset();
    ControlsTest::TearDown();
  }
  Orvanta::UpconvertSharpnessKnobBtn& Knob() { return fPage->GetSharpnessKnob(); }
  Orvanta::DeinterlacingModeMenu& Menu() { return fPage->GetDeinterlacingMenu(); }
  std::string Shown() { return Narrow(Knob().FormatValue(Knob().GetValue())); }

  std::shared_ptr<FakeDevice> fDevice = std::make_shared<FakeDevice>();
  std::unique_ptr<Orvanta::ConvertPage> fPage;
};

TEST_F(ConvertPageTest, TheKnobShowsTheUnitsSharpnessOutOf63AndIgnoresMore) {
  Open(63, Orvanta::kDeinterlace60i);
  EXPECT_EQ(Shown(), "1.00");
  EXPECT_EQ(Knob().GetFrameOrigin(), (Orvanta::Point{20, 84}));
  EXPECT_EQ(Knob().GetDefaultValue(), 0.1f);
  // The unit changes: the poll brings it to the knob.
  fDevice->sharpness = 21;
  Run(200);
  EXPECT_EQ(Shown(), "0.33");
  fDevice->sharpness = 64;
  Run(200);
  EXPECT_EQ(Shown(), "0.33") << "a value above 63 is none the knob shows";
  EXPECT_TRUE(fDevice->writes.empty()) << "following the unit writes nothing back";
  Orvanta::ConvertPage above(Panel(), std::make_shared<FakeConfig>(fDevice));
  EXPECT_EQ(above.GetSharpnessKnob().GetValue(), 0.0f) << "a new knob keeps its own start";
}

TEST_F(ConvertPageTest, DraggingTheKnobToAHalfWrites31) {
  Open(0, Orvanta::kDeinterlace60i);
  const POINT centre = At(Knob(), 27, 26);
  Input().Press(centre.x, centre.y);
  Input().MoveBy(0, -50, 0);
  Input().Release();
  EXPECT_EQ(Shown(), "0.50");
  ASSERT_FALSE(fDevice->writes.empty());
  EXPECT_EQ(fDevice->writes.back(), "sharpness 31 mode 2");
  EXPECT_EQ(fDevice->sharpness, 31u);
}

TEST_F(ConvertPageTest, TheMenuChecksTheUnitsModeAndKeepsItForAModeWithoutAnItem) {
  Open(0, Orvanta::kDeinterlace30p);
  EXPECT_EQ(Menu().GetFrameOrigin(), (Orvanta::Point{20, 20}));
  ASSERT_EQ(Menu().GetItemCount(), 3);
  EXPECT_EQ(Narrow(Menu().GetShownText()), "30p");
  fDevice->deinterlace = 0xC000;
  Run(200);
  EXPECT_EQ(Narrow(Menu().GetShownText()), "30p") << "0xC000 is no mode: the check stays";
  fDevice->deinterlace = Orvanta::kDeinterlace24p;
  Run(200);
  EXPECT_EQ(Narrow(Menu().GetShownText()), "24p");
  // The user chooses 60i, the first item.
  AnswerPopUps(0);
  const POINT field = At(Menu(), 10, 24);
  Input().Click(field.x, field.y);
  ASSERT_EQ(fPopUps.size(), 1u);
  EXPECT_EQ(Narrow(Menu().GetShownText()), "60i");
  EXPECT_EQ(fDevice->writes, std::vector<std::string>{"deinterlace 0 mode 2"}) << "one write for one choice";
}

}  // namespace
}  // namespace videoconsole_test
