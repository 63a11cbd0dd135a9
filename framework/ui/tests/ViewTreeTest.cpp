// The view tree in a real (offscreen) window: hit testing, invalidation,
// painting and compositing (read back from the window's pixels), mouse,
// wheel, hover, keys, focus and tooltips.
#include <string>
#include <vector>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/SubView.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "framework/ui/WithMouseHidden.h"
#include "framework/ui/tests/UiTestSupport.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/qt/commctrl.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta {
namespace {

// A view that fills itself with one colour and records what it hears.
class Swatch : public View {
 public:
  explicit Swatch(Color colour = Color{0, 0, 0, 0}) : fColour(colour) {}

  bool SupportsFeature(int feature) override {
    if (feature == kFeatureFocus) return fFocusable;
    if (feature == kFeatureHover) return fHover;
    if (feature == kFeatureWheel) return fWheel;
    if (feature == kFeatureMouseDown) return fPresses;
    return View::SupportsFeature(feature);
  }
  void Draw(DrawingContext& context) override {
    ++fDraws;
    if (fColour.a > 0) context.FillRect(GetBounds(), fColour);
  }
  bool KeyDown(const UString& text, int, char keyCode) override {
    fKeys.push_back(std::to_string(static_cast<int>(keyCode)) + ":" + text.ToUTF8());
    return fHandlesKeys;
  }
  void MouseDown(const Point& local, int, bool doubleClick) override {
    fLastDown = local;
    fDoubleClicks += doubleClick;
    ++fDowns;
  }
  void MouseDragged(const Point& p, int) override { fDrags.push_back(p); }
  void MouseUp(int) override { ++fUps; }
  void MouseHover(bool left, const Point&, int) override { left ? ++fLeaves : ++fHovers; }
  void ScrollWheel(const Point& local, int, int, int deltaY) override {
    fLastWheel = local;
    fWheelDelta = deltaY;
  }
  void FocusChanged(bool focused) override { fFocusChanges.push_back(focused); }
  void ShownChanged() override { ++fShownChanges; }

  Color fColour;
  bool fFocusable = false;
  bool fHover = false;
  bool fWheel = false;
  bool fPresses = true;
  bool fHandlesKeys = true;
  int fDraws = 0;
  int fDowns = 0;
  int fUps = 0;
  int fDoubleClicks = 0;
  int fHovers = 0;
  int fLeaves = 0;
  int fShownChanges = 0;
  int fWheelDelta = 0;
  Point fLastDown{-1, -1};
  Point fLastWheel{-1, -1};
  std::vector<Point> fDrags;
  std::vector<bool> fFocusChanges;
  std::vector<std::string> fKeys;
};

class Client : public Window::WindowEventClient {
 public:
  void CloseRequested(Window*) override { ++fCloses; }
  void KeyDown(const UString& text, int, char keyCode) override {
    fKeys.push_back(std::to_string(static_cast<int>(keyCode)) + ":" + text.ToUTF8());
  }
  void Activated(Window*, bool active) override { fActivations.push_back(active); }
  int fCloses = 0;
  std::vector<std::string> fKeys;
  std::vector<bool> fActivations;
};

class ViewTreeTest : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RECT monitor{0, 0, 1024, 768};
    platform::ui::SetMonitorsForTesting(&monitor, 1);
    fWindow = std::make_unique<Window>(&fClient, UString(u"Views"), 100, 80, 0, nullptr);
    fWindow->Show();
    Pump();
  }
  void TearDown() override {
    fWindow.reset();
    UiTest::TearDown();
  }
  View& Root() { return fWindow->GetRootView(); }
  HWND Content() { return Root().GetNode().GetNativeWindow(); }
  void Send(UINT message, WPARAM wParam, int x, int y) {
    SendMessageW(Content(), message, wParam, MAKELPARAM(static_cast<WORD>(static_cast<short>(x)), static_cast<WORD>(static_cast<short>(y))));
  }
  void Add(View& parent, View& child, Rect frame) {
    parent.AddSubView(child, frame.x, frame.y);
    child.SetFrameSize(frame.width, frame.height);
    child.SetVisible(true);
  }
  uint32_t RootPixel(int x, int y) { return testing::TestBitmap::PixelOf(Root().GetNode().GetBackBuffer(), x, y); }

  Client fClient;
  std::unique_ptr<Window> fWindow;
};

TEST_F(ViewTreeTest, HitTestsAreEdgeInclusiveLaterSiblingsWinAndEmptyViewsNeverHit) {
  Swatch parent, first, second, empty, negative;
  Add(Root(), parent, Rect{10, 10, 60, 40});
  Add(parent, first, Rect{0, 0, 30, 20});
  Add(parent, second, Rect{20, 10, 30, 20});
  Add(parent, empty, Rect{0, 30, 0, 5});
  Add(parent, negative, Rect{40, 35, -10, 5});
  SubView& root = Root().GetNode();
  auto hit = [&](float x, float y) { return root.HitTest(Point{x, y}, &SubView::SupportsFeaturePredicate, 0); };
  EXPECT_EQ(hit(35, 25), &second.GetNode());   // both cover it: the later sibling wins
  EXPECT_EQ(hit(10, 10), &first.GetNode());    // top-left edge
  EXPECT_EQ(hit(40, 15), &first.GetNode());    // first's right edge, above second
  EXPECT_EQ(hit(60, 40), &second.GetNode());   // second's bottom-right edge, inclusive
  EXPECT_EQ(hit(10, 40), &parent.GetNode());   // the zero-width view does not take it
  EXPECT_EQ(hit(45, 47), &parent.GetNode());   // nor one with a negative width
  second.fPresses = false;
  EXPECT_EQ(hit(35, 25), &first.GetNode());    // a refusing later sibling lets the earlier one have it
  first.fPresses = false;
  EXPECT_EQ(hit(35, 25), &parent.GetNode());   // and then the parent
  EXPECT_EQ(hit(71, 25), &root);               // the root itself accepts presses
  empty.RemoveFromSuperView();
  negative.RemoveFromSuperView();
  first.RemoveFromSuperView();
  second.RemoveFromSuperView();
  parent.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, InvalidationUsesWindowCoordinatesAndOnlyDirtyViewsRedraw) {
  Swatch page(Color{1, 0, 0, 1}), knob(Color{0, 0, 1, 1}), led(Color{0, 1, 0, 1});
  Add(Root(), page, Rect{0, 0, 100, 80});
  Add(page, knob, Rect{20, 10, 30, 30});
  Add(knob, led, Rect{5, 5, 4, 4});
  Pump();
  EXPECT_EQ(page.fDraws, 1);
  EXPECT_EQ(knob.fDraws, 1);
  EXPECT_EQ(led.fDraws, 1);
  EXPECT_EQ(led.GetNode().GetWindowRect(), (Rect{25, 15, 4, 4}));
  EXPECT_EQ(RootPixel(1, 1), 0xFFFF0000u);
  EXPECT_EQ(RootPixel(21, 11), 0xFF0000FFu);
  EXPECT_EQ(RootPixel(26, 16), 0xFF00FF00u);

  led.Invalidate();
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(Content(), &update, FALSE));
  EXPECT_EQ(update.left, 25);
  EXPECT_EQ(update.top, 15);
  EXPECT_EQ(update.right, 29);
  EXPECT_EQ(update.bottom, 19);
  Pump();
  EXPECT_EQ(led.fDraws, 2);
  EXPECT_EQ(knob.fDraws, 1);
  EXPECT_EQ(page.fDraws, 1);
  EXPECT_FALSE(led.GetNode().IsDirty());
  led.RemoveFromSuperView();
  knob.RemoveFromSuperView();
  page.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, CompositingFollowsTreeOrderWithTheProductOfOpacities) {
  Swatch back(Color{1, 1, 1, 1}), group, top(Color{0, 0, 0, 1}), clipped(Color{0, 0, 1, 1});
  Add(Root(), back, Rect{0, 0, 100, 80});
  Add(back, group, Rect{10, 10, 40, 40});
  Add(group, top, Rect{0, 0, 20, 20});
  Add(group, clipped, Rect{30, 30, 20, 20});  // half outside its parent
  group.SetOpacity(0.5f);
  top.SetOpacity(0.5f);
  Pump();
  // White under black at 0.25: 255 * 0.75.
  uint32_t blended = RootPixel(15, 15);
  EXPECT_EQ(blended >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 191, 2);
  // The blue child is clipped to its parent and composited at 0.5.
  uint32_t inside = RootPixel(45, 45);
  EXPECT_NEAR(static_cast<int>(inside & 0xFF), 255, 1);
  EXPECT_NEAR(static_cast<int>((inside >> 16) & 0xFF), 127, 2);
  EXPECT_EQ(RootPixel(55, 55), 0xFFFFFFFFu);
  clipped.RemoveFromSuperView();
  top.RemoveFromSuperView();
  group.RemoveFromSuperView();
  back.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, APressOnAViewThatCannotTakeTheFocusClearsIt) {
  Swatch field, button;
  field.fFocusable = true;
  Add(Root(), field, Rect{0, 0, 50, 20});
  Add(Root(), button, Rect{0, 30, 50, 20});
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
  Send(WM_LBUTTONUP, 0, 5, 5);
  EXPECT_EQ(SubView::GetFocusedNode(), &field.GetNode());
  EXPECT_EQ(field.fLastDown, (Point{5, 5}));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 10, 35);
  EXPECT_EQ(button.fLastDown, (Point{10, 5}));
  EXPECT_EQ(SubView::GetFocusedNode(), nullptr);
  EXPECT_EQ(field.fFocusChanges, (std::vector<bool>{true, false}));
  Send(WM_LBUTTONUP, 0, 10, 35);
  EXPECT_EQ(SubView::GetTrackingNode(), nullptr);
  button.RemoveFromSuperView();
  field.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, KeysGoThroughTheTableToTheFocusedViewThenTheClient) {
  EXPECT_EQ(KeyCodeOfVirtualKey(VK_LEFT), 28);
  struct Case {
    int vk;
    int code;
  } table[] = {{VK_BACK, 8},  {VK_TAB, 9},   {VK_CLEAR, 27}, {VK_RETURN, 13}, {VK_ESCAPE, 27}, {VK_PRIOR, 11},
               {VK_NEXT, 12}, {VK_END, 4},   {VK_HOME, 1},   {VK_LEFT, 28},   {VK_UP, 30},     {VK_RIGHT, 29},
               {VK_DOWN, 31}, {VK_INSERT, 5}, {VK_DELETE, 127}, {VK_HELP, 5},  {'A', 0},        {VK_F1, 0}};
  for (const Case& c : table) EXPECT_EQ(KeyCodeOfVirtualKey(c.vk), c.code) << c.vk;

  Swatch field;
  field.fFocusable = true;
  Add(Root(), field, Rect{0, 0, 50, 20});
  field.SetFocus(true);
  SendMessageW(Content(), WM_KEYDOWN, VK_LEFT, 0);
  SendMessageW(Content(), WM_CHAR, u'q', 0);
  for (WPARAM control : {WPARAM(13), WPARAM(9), WPARAM(27), WPARAM(8)}) SendMessageW(Content(), WM_CHAR, control, 0);
  EXPECT_EQ(field.fKeys, (std::vector<std::string>{"28:", "0:q"}));
  SendMessageW(Content(), WM_KEYDOWN, VK_F1, 0);  // not in the table: reaches no view
  EXPECT_EQ(field.fKeys.size(), 2u);
  EXPECT_TRUE(fClient.fKeys.empty());
  field.fHandlesKeys = false;
  SendMessageW(Content(), WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(fClient.fKeys, (std::vector<std::string>{"1:"}));
  field.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, DragsUnderTheMouseHiderAreRelativeAndTheCursorComesBack) {
  Swatch fader;
  Add(Root(), fader, Rect{10, 10, 20, 60});
  SetCursorPos(300, 400);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, 15, 20);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 16, 22);
  ASSERT_EQ(fader.fDrags.size(), 1u);
  EXPECT_EQ(fader.fDrags[0], (Point{6, 12}));  // local while the mouse shows
  fader.SetMouseHidden(false);
  EXPECT_FALSE(platform::ui::IsCursorShown());
  SetCursorPos(303, 395);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 0, 0);
  SetCursorPos(304, 396);
  Send(WM_MOUSEMOVE, MK_LBUTTON, 0, 0);
  ASSERT_EQ(fader.fDrags.size(), 3u);
  EXPECT_EQ(fader.fDrags[1], (Point{3, -5}));
  EXPECT_EQ(fader.fDrags[2], (Point{1, 1}));
  Send(WM_LBUTTONUP, 0, 0, 0);
  EXPECT_EQ(fader.fUps, 1);
  EXPECT_TRUE(platform::ui::IsCursorShown());
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 300);
  EXPECT_EQ(cursor.y, 400);
  fader.SetMouseHidden(false);  // no button down: no hider
  EXPECT_EQ(SubView::GetMouseHider(), nullptr);
  fader.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, WheelPointsAreSignedAndAWheelDoesNotStartADrag) {
  RECT monitors[] = {{0, 0, 1024, 768}, {-1280, 0, 0, 1024}};
  platform::ui::SetMonitorsForTesting(monitors, 2);
  fWindow->EnsureOnScreen(Point{-900, 100});  // onto the monitor left of the primary
  Swatch knob;
  knob.fWheel = true;
  Add(Root(), knob, Rect{10, 10, 30, 30});
  Point screen = knob.ConvertToScreen(Point{5, 6});
  ASSERT_LT(screen.x, 0);
  LPARAM lParam = MAKELPARAM(static_cast<WORD>(static_cast<short>(screen.x)), static_cast<WORD>(static_cast<short>(screen.y)));
  SendMessageW(Content(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(-240))), lParam);
  EXPECT_EQ(knob.fLastWheel, (Point{5, 6}));
  EXPECT_EQ(knob.fWheelDelta, -240);
  EXPECT_EQ(SubView::GetTrackingNode(), &knob.GetNode());
  Send(WM_MOUSEMOVE, 0, 12, 12);
  EXPECT_TRUE(knob.fDrags.empty());
  knob.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, HoverFollowsTheMouseAndLeavingTheWindowEndsIt) {
  Swatch meter;
  meter.fHover = true;
  Add(Root(), meter, Rect{10, 10, 20, 20});
  EXPECT_EQ(Root().GetNode().GetHoverList().size(), 1u);
  Send(WM_MOUSEMOVE, 0, 15, 15);
  Send(WM_MOUSEMOVE, 0, 16, 15);
  EXPECT_EQ(meter.fHovers, 2);
  Send(WM_MOUSEMOVE, 0, 50, 50);
  EXPECT_EQ(meter.fLeaves, 1);
  Send(WM_MOUSEMOVE, 0, 20, 20);
  SendMessageW(Content(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(meter.fLeaves, 2);
  meter.RemoveFromSuperView();
  EXPECT_TRUE(Root().GetNode().GetHoverList().empty());
}

TEST_F(ViewTreeTest, TooltipTextComesFromTheViewUnderTheMouseAtMostTwoThirdsWide) {
  Swatch knob;
  Add(Root(), knob, Rect{10, 10, 20, 20});
  knob.SetToolTip(UString(u"Input gain"));
  Send(WM_MOUSEMOVE, 0, 15, 15);
  EXPECT_EQ(SubView::GetToolTipNode(), &knob.GetNode());
  HWND tip = Root().GetNode().GetToolTipWindow();
  ASSERT_NE(tip, nullptr);
  char16_t text[64];
  ASSERT_TRUE(platform::ui::QueryTooltipText(tip, text, 64));
  EXPECT_EQ(std::u16string(text), u"Input gain");
  platform::ui::TooltipState state;
  ASSERT_TRUE(platform::ui::GetTooltipState(tip, &state));
  EXPECT_EQ(state.maxWidth, 66);  // two thirds of 100, truncated
  EXPECT_GT(state.relayed, 0);
  Send(WM_MOUSEMOVE, 0, 60, 60);
  EXPECT_FALSE(platform::ui::QueryTooltipText(tip, text, 64));
  knob.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, HidingAParentHidesEveryDescendantOnce) {
  Swatch page, strip, knob;
  Add(Root(), page, Rect{0, 0, 100, 80});
  Add(page, strip, Rect{0, 0, 20, 80});
  Add(strip, knob, Rect{0, 0, 20, 20});
  EXPECT_TRUE(knob.IsShown());
  int before = knob.fShownChanges;
  page.SetVisible(false);
  EXPECT_FALSE(strip.IsShown());
  EXPECT_FALSE(knob.IsShown());
  EXPECT_EQ(knob.fShownChanges, before + 1);
  EXPECT_EQ(Root().GetNode().HitTest(Point{5, 5}, &SubView::SupportsFeaturePredicate, 0), &Root().GetNode());
  page.SetVisible(true);
  EXPECT_TRUE(knob.IsShown());
  EXPECT_EQ(knob.fShownChanges, before + 2);
  // A view's own visibility is told as well, and only a change is.
  knob.SetVisible(false);
  EXPECT_EQ(knob.fShownChanges, before + 3);
  page.SetVisible(false);
  EXPECT_EQ(knob.fShownChanges, before + 3) << "hidden already";
  page.SetVisible(true);
  knob.SetVisible(true);
  EXPECT_EQ(knob.fShownChanges, before + 4);
  // Leaving the tree hides, joining a shown parent shows.
  knob.RemoveFromSuperView();
  EXPECT_FALSE(knob.IsShown());
  EXPECT_EQ(knob.fShownChanges, before + 5);
  Add(strip, knob, Rect{0, 0, 20, 20});
  EXPECT_TRUE(knob.IsShown());
  EXPECT_EQ(knob.fShownChanges, before + 6);
  knob.RemoveFromSuperView();
  strip.RemoveFromSuperView();
  page.RemoveFromSuperView();
}

TEST_F(ViewTreeTest, DestroyingANodeClearsTheProcessWideReferencesAndDetachesChildren) {
  Swatch child;
  {
    Swatch parent;
    parent.fFocusable = true;
    Add(Root(), parent, Rect{0, 0, 50, 50});
    Add(parent, child, Rect{0, 0, 10, 10});
    child.fPresses = false;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 20, 20);
    EXPECT_EQ(SubView::GetFocusedNode(), &parent.GetNode());
    EXPECT_EQ(SubView::GetTrackingNode(), &parent.GetNode());
  }
  EXPECT_EQ(SubView::GetFocusedNode(), nullptr);
  EXPECT_EQ(SubView::GetTrackingNode(), nullptr);
  EXPECT_EQ(child.GetNode().GetParent(), nullptr);
  Send(WM_LBUTTONUP, 0, 20, 20);
}

}  // namespace
}  // namespace Orvanta
