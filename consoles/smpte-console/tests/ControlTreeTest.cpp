// The control tree: hit tests, dispatch of presses, moves, releases and
// the auto-repeat timer, hover, placement of subtrees, and drawing passes,
// on a recording host and in a real window.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include "consoles/smpte-console/MainDeviceWindow.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/ui/gdi_bitmaps.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/win32/clock.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"

namespace smpte_console {
namespace {

using testing::RecordingControl;
using testing::RecordingDevice;

void Place(Control& c, int h, int v, int width, int height) {
  c.SetPosition(MakePoint(h, v));
  c.SetSize(MakeSize(width, height));
}

class ControlTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { Place(root, 0, 0, 300, 200); }
  // The host reaches the controls made so far.
  void Host() { root.SetHost(&device); }
  RecordingDevice device;
  RecordingControl root{nullptr};
};

TEST_F(ControlTreeTest, TheBottomRowAndRightColumnHitAndTouchingSiblingsGoToTheFirst) {
  RecordingControl a(&root);
  RecordingControl b(&root);
  Place(a, 10, 20, 30, 15);  // h 10..40, v 20..35
  Place(b, 40, 20, 30, 15);  // touches a at h 40
  struct Case {
    int h, v;
    Control* taken;
  } cases[] = {
      {40, 35, &a},     // a's right column and bottom row
      {10, 20, &a},     // its top-left corner
      {41, 35, &b},     // just right of a: b
      {70, 35, &b},     // b's own corner
      {71, 20, &root},  // beyond b
      {40, 36, &root},  // below both
  };
  for (const Case& c : cases) {
    EXPECT_EQ(root.DispatchMouseDown(0, MakePoint(c.h, c.v)), c.taken) << c.h << "," << c.v;
    root.DispatchMouseUp(0);
  }
  // The press reached the control with its local point.
  ASSERT_FALSE(a.downs.empty());
  EXPECT_EQ(PointH(a.downs[0]), 30);
  EXPECT_EQ(PointV(a.downs[0]), 15);
}

TEST_F(ControlTreeTest, AChildOutsideItsParentIsNeverHit) {
  RecordingControl parent(&root);
  RecordingControl child(&parent);
  Place(parent, 10, 10, 20, 20);
  child.SetPosition(MakePoint(40, 40));  // relative: at 50, 50
  child.SetSize(MakeSize(10, 10));
  EXPECT_EQ(PointH(child.GetPosition()), 50);
  EXPECT_EQ(root.DispatchMouseDown(0, MakePoint(55, 55)), &root);
  root.DispatchMouseUp(0);
  EXPECT_TRUE(child.downs.empty());
  EXPECT_EQ(root.DispatchMouseMove(0, MakePoint(55, 55)), &root);
  EXPECT_EQ(child.entered, 0);
}

TEST_F(ControlTreeTest, SetPositionMovesASubtreeKeepingItsShape) {
  RecordingControl parent(&root);
  RecordingControl child(&parent);
  RecordingControl grandchild(&child);
  parent.SetPosition(MakePoint(10, 10));
  child.SetPosition(MakePoint(5, 7));       // 15, 17
  grandchild.SetPosition(MakePoint(1, 2));  // 16, 19
  parent.SetPosition(MakePoint(100, 50));
  EXPECT_EQ(child.GetPosition(), MakePoint(105, 57));
  EXPECT_EQ(grandchild.GetPosition(), MakePoint(106, 59));
  // A root moved: positions are window coordinates.
  root.SetPosition(MakePoint(3, 4));
  EXPECT_EQ(grandchild.GetPosition(), MakePoint(109, 63));
}

TEST_F(ControlTreeTest, MovingOntoAnotherControlEntersItOnce) {
  RecordingControl a(&root);
  RecordingControl b(&root);
  Place(a, 0, 0, 20, 20);
  Place(b, 50, 0, 20, 20);
  root.DispatchMouseMove(0, MakePoint(5, 5));
  root.DispatchMouseMove(0, MakePoint(6, 8));
  root.DispatchMouseMove(0, MakePoint(15, 2));
  EXPECT_EQ(a.entered, 1);
  root.DispatchMouseMove(0, MakePoint(55, 5));
  root.DispatchMouseMove(0, MakePoint(56, 5));
  EXPECT_EQ(b.entered, 1);
  root.DispatchMouseMove(0, MakePoint(5, 5));
  EXPECT_EQ(a.entered, 2);
  EXPECT_EQ(Control::Hovered(), &a);
}

TEST_F(ControlTreeTest, HiddenControlsTakeNoMouseInput) {
  RecordingControl shown(&root);
  RecordingControl hidden(&root);
  RecordingControl inside(&hidden);
  Place(shown, 0, 0, 20, 20);
  Place(hidden, 50, 50, 40, 40);
  Place(inside, 10, 10, 5, 5);  // relative to its parent: at 60, 60
  hidden.SetVisible(false);
  EXPECT_FALSE(inside.IsVisible());
  EXPECT_EQ(root.DispatchMouseDown(0, MakePoint(61, 61)), &root);
  root.DispatchMouseUp(0);
  EXPECT_EQ(root.DispatchDoubleClick(0, MakePoint(70, 70)), &root);
  root.DispatchMouseUp(0);
  EXPECT_EQ(root.DispatchMouseMove(0, MakePoint(70, 70)), &root);
  EXPECT_TRUE(hidden.downs.empty());
  EXPECT_TRUE(inside.downs.empty());
  EXPECT_EQ(hidden.entered + inside.entered, 0);
  hidden.SetVisible(true);
  EXPECT_EQ(root.DispatchMouseDown(0, MakePoint(61, 61)), &inside);
  root.DispatchMouseUp(0);
}

TEST_F(ControlTreeTest, ThePressedControlGetsTheReleaseAndItsTimerStops) {
  RecordingControl a(&root);
  Place(a, 10, 10, 20, 20);
  Host();
  ASSERT_EQ(root.DispatchMouseDown(MK_SHIFT, MakePoint(15, 15)), &a);
  ASSERT_EQ(device.started.size(), 1u);
  EXPECT_EQ(device.started[0].first, a.TimerId());
  EXPECT_EQ(device.started[0].second, 250u);
  EXPECT_NE(a.TimerId() % 2, 0u);
  EXPECT_EQ(a.Modifiers(), kModifierShift);
  // Drags reach it far outside, with local points.
  EXPECT_EQ(root.DispatchMouseMove(MK_CONTROL, MakePoint(250, 150)), &a);
  EXPECT_EQ(PointH(a.drags.back()), 240);
  EXPECT_EQ(a.Modifiers(), kModifierControl);
  EXPECT_EQ(root.DispatchTimer(a.TimerId()), &a);
  EXPECT_EQ(a.timerDrags.back(), MakePoint(240, 140));
  EXPECT_EQ(root.DispatchTimer(a.TimerId() + 2), nullptr);
  EXPECT_EQ(root.DispatchMouseUp(MK_RBUTTON), &a);
  EXPECT_EQ(a.ups, 1);
  EXPECT_EQ(a.Modifiers(), kModifierRightButton);
  ASSERT_EQ(device.stopped.size(), 1u);
  EXPECT_EQ(device.stopped[0], a.TimerId());
  EXPECT_EQ(root.DispatchMouseUp(0), nullptr);
}

TEST_F(ControlTreeTest, RedrawingAHiddenControlOrOneWithoutHostDrawsNothing) {
  RecordingControl a(&root);
  RecordingControl child(&a);
  Place(a, 10, 10, 50, 50);
  Place(child, 20, 20, 5, 5);
  Host();
  RecordingControl orphan(nullptr);
  orphan.SetSize(MakeSize(10, 10));
  orphan.Redraw();
  EXPECT_EQ(orphan.draws, 0);
  a.SetVisible(false);
  a.Redraw();
  root.Redraw();
  EXPECT_EQ(a.draws + child.draws, 0);
  EXPECT_EQ(root.draws, 1);
  a.SetVisible(true);
  device.passes.clear();
  device.ports.clear();
  a.Redraw();
  EXPECT_EQ(a.draws, 1);
  EXPECT_EQ(child.draws, 1);
  // One pass over the control's own rectangle, a port per control.
  ASSERT_EQ(device.passes.size(), 1u);
  EXPECT_EQ(device.passes[0].origin, MakePoint(10, 10));
  EXPECT_EQ(device.passes[0].size, MakeSize(50, 50));
  ASSERT_EQ(device.ports.size(), 2u);
  EXPECT_EQ(device.ports[1].origin, MakePoint(30, 30));
  EXPECT_EQ(device.depth, 0);
}

TEST_F(ControlTreeTest, DestroyingAControlLeavesItsParent) {
  auto* a = new RecordingControl(&root);
  RecordingControl b(&root);
  root.AddChild(&b);  // no duplicates
  ASSERT_EQ(root.Children().size(), 2u);
  delete a;
  ASSERT_EQ(root.Children().size(), 1u);
  EXPECT_EQ(root.Children()[0], &b);
}

// In a window: the timer, the capture and the single blit.
class ControlTreeWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Clock::SetManual(true);
    Place(root, 0, 0, 488, 268);
    Place(target, 100, 100, 40, 30);
    window.SetRoot(&root);
    window.Show();
    platform::ui::testing::WindowInput::Pump();
  }
  void TearDown() override {
    window.SetRoot(nullptr);
    platform::Clock::SetManual(false);
  }
  RecordingControl root{nullptr};
  RecordingControl target{&root};
  MainDeviceWindow window{u"Control tree"};
};

TEST_F(ControlTreeWindowTest, HoldingStillRepeatsTheDragEvery250Milliseconds) {
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Press(110, 110);
  ASSERT_EQ(target.downs.size(), 1u);
  platform::Clock::AdvanceMs(249);
  platform::ui::testing::WindowInput::Pump();
  EXPECT_EQ(target.timerDrags.size(), 0u);
  for (int i = 1; i <= 4; ++i) {
    platform::Clock::AdvanceMs(i == 1 ? 1 : 250);
    platform::ui::testing::WindowInput::Pump();
    EXPECT_EQ(target.timerDrags.size(), static_cast<size_t>(i));
  }
  EXPECT_EQ(target.timerDrags.back(), MakePoint(10, 10));
  input.Release();
  platform::Clock::AdvanceMs(1000);
  platform::ui::testing::WindowInput::Pump();
  EXPECT_EQ(target.timerDrags.size(), 4u);
  EXPECT_EQ(target.ups, 1);
}

TEST_F(ControlTreeWindowTest, TheReleaseOutsideTheWindowReachesThePressedControl) {
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.Press(120, 120);
  input.MoveTo(-40, 300);
  ASSERT_FALSE(target.drags.empty());
  EXPECT_EQ(PointH(target.drags.back()), -140);
  input.Release();
  EXPECT_EQ(target.ups, 1);
  EXPECT_EQ(window.MouseControl(), &target);
}

TEST_F(ControlTreeWindowTest, TheSpaceBarStandsInForTheRightButton) {
  platform::ui::testing::WindowInput input(window.GetWindow());
  input.KeyDown(Qt::Key_Space);
  input.Press(110, 110);
  EXPECT_EQ(target.Modifiers() & kModifierRightButton, kModifierRightButton);
  input.Release();
  input.KeyUp(Qt::Key_Space);
  input.Press(110, 110, platform::ui::testing::kShift);
  EXPECT_EQ(target.Modifiers(), kModifierShift);
  input.Release();
}

TEST_F(ControlTreeWindowTest, OneRedrawIsOnePassOverTheControlAndOneBlit) {
  const int passes = window.PassCount();
  const size_t blits = platform::ui::WindowBlitCount();
  const int draws = target.draws;
  target.Redraw();
  EXPECT_EQ(window.PassCount(), passes + 1);
  EXPECT_EQ(window.LastPassOrigin(), MakePoint(100, 100));
  EXPECT_EQ(window.LastPassSize(), MakeSize(40, 30));
  EXPECT_EQ(platform::ui::WindowBlitCount(), blits + 1);
  EXPECT_EQ(target.draws, draws + 1);
  // The whole window: still one blit for the root and its child.
  root.Redraw();
  EXPECT_EQ(platform::ui::WindowBlitCount(), blits + 2);
}

}  // namespace
}  // namespace smpte_console

namespace smpte_console {
namespace {

// Draws a bitmap whose resource the program lacks.
class Broken : public Control {
 public:
  Broken() : Control(nullptr) {}
  void Draw(GraphicContext& context) override { context.DrawBitmap(32123); }
};

TEST(MainDeviceWindowTest, AMissingPictureIsSaidOnceAndEndsTheProgram) {
  BitmapCache* cache = BitmapCache::Acquire();
  cache->Add(32123, 0);
  {
    MainDeviceWindow window(u"Broken");
    std::vector<std::string> said;
    window.SetErrorReporter([&](const std::string& text) { said.push_back(text); });
    Broken root;
    root.SetSize(MakeSize(100, 100));
    window.SetRoot(&root);
    window.Show();  // paints at once
    InvalidateRect(window.GetWindow(), nullptr, FALSE);
    UpdateWindow(window.GetWindow());  // and again: nothing more is said
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("bitmap resource 32123"), std::string::npos) << said[0];
    EXPECT_TRUE(window.CannotDraw());
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    window.SetRoot(nullptr);
  }
  BitmapCache::Release();
}

}  // namespace
}  // namespace smpte_console

namespace smpte_console {
namespace {

TEST(MainDeviceWindowTest, KeysBecomeTheToolkitsCodes) {
  struct Case {
    UINT key;
    int code;
  } cases[] = {{VK_ESCAPE, 1}, {VK_RETURN, 2}, {VK_TAB, 4},      {VK_UP, 5},         {VK_DOWN, 6},
               {'0', '0'},     {'9', '9'},     {VK_NUMPAD0, '0'}, {VK_NUMPAD0 + 7, '7'}, {VK_SUBTRACT, 45},
               {VK_OEM_MINUS, 45}, {VK_DECIMAL, 46}, {VK_OEM_PERIOD, 46}, {VK_SPACE, 0}, {'A', 0}, {VK_LEFT, 0}};
  for (const Case& c : cases) EXPECT_EQ(MainDeviceWindow::TranslateKey(c.key), c.code) << c.key;
}

TEST(MainDeviceWindowTest, APaintBeforeTheTreeExistsDrawsNothing) {
  MainDeviceWindow window(u"Empty", 60, 40);
  window.Show();
  const int passes = window.PassCount();
  InvalidateRect(window.GetWindow(), nullptr, FALSE);
  UpdateWindow(window.GetWindow());
  EXPECT_EQ(window.PassCount(), passes);
  RecordingControl root(nullptr);
  root.SetSize(MakeSize(60, 40));
  window.SetRoot(&root);
  InvalidateRect(window.GetWindow(), nullptr, FALSE);
  UpdateWindow(window.GetWindow());
  EXPECT_EQ(window.PassCount(), passes + 1);
  EXPECT_EQ(root.draws, 1);
  window.SetRoot(nullptr);
}

}  // namespace
}  // namespace smpte_console
