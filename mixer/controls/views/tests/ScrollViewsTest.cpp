// The scroll bars on the manual clock (arrow repeat, paging, thumb drags,
// the older bars' lengths), the scroll view's layout of its bars and
// content, and the list view's bands and measures.
#include <QtCore/Qt>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/SubView.h"
#include "mixer/controls/views/ListView.h"
#include "mixer/controls/views/ScrollBars.h"
#include "mixer/controls/views/ScrollView.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"

namespace {

using Orvanta::Point;
using Orvanta::Rect;
using Orvanta::Size;

class Reports : public ScrollBar::Client, public ScrollBarClientOld {
 public:
  void ScrollBarValueChanged(ScrollBar*, uint32_t value) override { fValues.push_back(value); }
  void ScrollBarTracking(ScrollBar*, double fraction) override { fFractions.push_back(fraction); }
  void ScrollBarValueChanged(ScrollBarBaseOld*, uint32_t value) override { fValues.push_back(value); }
  std::vector<uint32_t> fValues;
  std::vector<double> fFractions;
};

class ScrollBarsTest : public controls_test::ControlsTest {
 protected:
  platform::testing::ScopedManualClock fClock;
};

TEST_F(ScrollBarsTest, HeldArrowStepsAtPressAfterHalfASecondThenEveryTenth) {
  Reports reports;
  ScrollBarGray bar(&reports, false);
  bar.fMaximum = 100;
  bar.SetLength(200);
  ScrollBar::Button& up = *bar.fIncrement;
  up.MouseDown(Point{5, 5}, 0, false);
  EXPECT_EQ(reports.fValues, std::vector<uint32_t>{1}) << "one step at the press";
  Orvanta::testing::AdvanceAndPump(499);
  EXPECT_EQ(bar.fValue, 1u);
  Orvanta::testing::AdvanceAndPump(1);
  EXPECT_EQ(bar.fValue, 2u) << "the first repeat after 0.5 s";
  Orvanta::testing::AdvanceAndPump(99);
  EXPECT_EQ(bar.fValue, 2u);
  Orvanta::testing::AdvanceAndPump(2);
  EXPECT_EQ(bar.fValue, 3u) << "then every 0.1 s";
  EXPECT_NEAR(up.GetInterval(), 0.10000000149011612, 1e-12) << "the single-precision tenth";
  // Off the arrow the repeat pauses; back on, it goes on.
  up.MouseDragged(Point{40, 5}, 0);
  Orvanta::testing::AdvanceAndPump(505);
  EXPECT_EQ(bar.fValue, 3u);
  up.MouseDragged(Point{5, 5}, 0);
  Orvanta::testing::AdvanceAndPump(101);
  EXPECT_EQ(bar.fValue, 4u);
  up.MouseUp(0);
  Orvanta::testing::AdvanceAndPump(1000);
  EXPECT_EQ(bar.fValue, 4u) << "released";
  // The decrement arrow steps back and never below 0.
  bar.fDecrement->MouseDown(Point{5, 5}, 0, false);
  bar.fDecrement->MouseUp(0);
  EXPECT_EQ(bar.fValue, 3u);
  EXPECT_EQ(reports.fValues, (std::vector<uint32_t>{1, 2, 3, 4, 3}));
}

TEST_F(ScrollBarsTest, PagingBesideTheThumbRepeatsUntilTheThumbPassesThePointer) {
  Reports reports;
  ScrollBarGrayTogetherButtons bar(&reports, false);
  bar.fMaximum = 10;
  bar.fPage = 2;
  bar.SetLength(220);
  bar.SetDocument(100, 1000, 0);  // track 200, thumb 20, travel 180
  ASSERT_EQ(bar.GetTravel(), 180u);
  bar.MouseDown(Point{150, 5}, 0, false);
  EXPECT_EQ(bar.fMode, kScrollPagingForward);
  EXPECT_EQ(bar.fValue, 2u);
  // The thumb (20 long) ends before 150 until the value reaches 8 (thumb
  // 144..164): pages at 0.5, 1.0 and 1.5 s, then it stays.
  for (int i = 0; i < 6; ++i) Orvanta::testing::AdvanceAndPump(500);
  EXPECT_EQ(reports.fValues, (std::vector<uint32_t>{2, 4, 6, 8}));
  bar.MouseUp(0);

  // Paging back from below one page gives 0; forward stops at the maximum
  // and reports only real changes.
  Reports more;
  ScrollBarGrayTogetherButtons other(&more, false);
  other.fMaximum = 10;
  other.fPage = 4;
  other.SetLength(220);
  other.SetDocument(100, 1000, 0);
  other.fValue = 3;
  other.ShowValue(3);
  other.MouseDown(Point{0, 5}, 0, false);
  other.MouseUp(0);
  EXPECT_EQ(other.fValue, 0u);
  other.fValue = 9;
  other.ShowValue(9);
  other.MouseDown(Point{199, 5}, 0, false);
  Orvanta::testing::AdvanceAndPump(500);
  other.MouseUp(0);
  EXPECT_EQ(other.fValue, 10u);
  EXPECT_EQ(more.fValues, (std::vector<uint32_t>{0, 10}));
}

TEST_F(ScrollBarsTest, ThumbSizeDragsAndATravelOfZero) {
  Reports reports;
  ScrollBarGrayTogetherButtons bar(&reports, true);
  bar.fMaximum = 10;
  bar.SetLength(220);
  bar.SetDocument(0, 0, 0);
  EXPECT_EQ(bar.GetThumbLength(), 20u) << "a total of 0 gives the minimum thumb";
  bar.SetDocument(100, 400, 0);
  EXPECT_EQ(bar.GetThumbLength(), 50u);
  EXPECT_EQ(bar.GetTravel(), 150u);
  bar.SetDocument(100, 400, 150);
  EXPECT_EQ(bar.fThumbOffset, 75u);
  EXPECT_EQ(bar.fValue, 5u);

  // A press exactly at the thumb's start drags; to the very end it tracks
  // live and holds the maximum after release, not maximum + 1.
  Rect thumb;
  bar.GetThumbRect(thumb);
  ASSERT_EQ(thumb.y, 75);
  bar.MouseDown(Point{5, 75}, 0, false);
  EXPECT_EQ(bar.fMode, kScrollDragging);
  bar.MouseDragged(Point{5, 500}, 0);
  EXPECT_EQ(bar.fThumbOffset, 150u);
  EXPECT_EQ(bar.fOffset, 300u);
  ASSERT_FALSE(reports.fFractions.empty());
  EXPECT_DOUBLE_EQ(reports.fFractions.back(), 1.0);
  EXPECT_TRUE(reports.fValues.empty()) << "the value waits for the release";
  bar.MouseUp(0);
  EXPECT_EQ(bar.fValue, 10u);
  EXPECT_TRUE(reports.fValues.empty()) << "a gray bar stores it silently";

  // A bar too short for its arrows and thumb: nothing divides by its travel.
  ScrollBarGrayTogetherButtons tiny(&reports, false);
  tiny.fMaximum = 10;
  tiny.SetLength(30);
  EXPECT_EQ(tiny.GetTravel(), 0u);
  tiny.MouseDown(Point{0, 5}, 0, false);
  tiny.MouseDragged(Point{8, 5}, 0);
  tiny.MouseUp(0);
  EXPECT_EQ(tiny.fValue, 0u);
  EXPECT_DOUBLE_EQ(reports.fFractions.back(), 0.0);
}

TEST_F(ScrollBarsTest, OlderBarsHideBelowEightyAndDragAtTheThumbStart) {
  Reports reports;
  ScrollBarOld bar(&reports);
  bar.SetLength(79);
  EXPECT_FALSE(bar.GetNode().IsVisible());
  bar.SetLength(80);
  EXPECT_TRUE(bar.GetNode().IsVisible());
  EXPECT_EQ(bar.GetFrameSize().height, 14);
  bar.SetLength(200);
  EXPECT_EQ(bar.GetTravel(), 200u - 37u - 34u + 6u);
  bar.fMaximum = 9;
  bar.fPage = 3;
  bar.fValue = 3;
  bar.ShowValue(3);
  const uint32_t start = bar.fThumbOffset;
  bar.MouseDown(Point{static_cast<float>(start), 5}, 0, false);
  EXPECT_EQ(bar.fMode, kScrollDragging) << "a press at the thumb's start drags";
  bar.MouseDragged(Point{static_cast<float>(start + 1000), 5}, 0);
  EXPECT_EQ(reports.fValues.back(), 9u) << "not live: the value follows the drag, held to the maximum";
  bar.MouseUp(0);
  EXPECT_EQ(bar.fThumbOffset, bar.GetTravel()) << "the thumb snaps to the value";

  // The older arrows: direction 0 adds, direction 1 subtracts.
  bar.fSecond->MouseDown(Point{2, 2}, 0, false);
  bar.fSecond->MouseUp(0);
  EXPECT_EQ(bar.fValue, 9u);
  bar.fFirst->MouseDown(Point{2, 2}, 0, false);
  bar.fFirst->MouseUp(0);
  EXPECT_EQ(bar.fValue, 8u);

  WhiteScrollBarOld white(&reports);
  white.SetLength(79);
  EXPECT_FALSE(white.GetNode().IsVisible());
  white.SetLength(120);
  EXPECT_EQ(white.GetFrameSize().width, 14);
  EXPECT_EQ(white.GetTravel(), 120u - 38u - 33u + 7u);
}

// ------------------------------------------------------------ ScrollView

class Content : public ScrollView::Scrollable {
 public:
  explicit Content(Size size) : fSize(size) {}
  void SetScrollView(ScrollView* view) override { fView = view; }
  Size GetContentSize() override { return fSize; }
  void SetContentSize(const Size& size) override { SetFrameSize(size); }
  void SetVisibleRect(float x, float y, float w, float h) override { fVisible = Rect{x, y, w, h}; }
  Size fSize;
  ScrollView* fView = nullptr;
  Rect fVisible;
};

class ScrollViewTest : public controls_test::ControlsTest {};

TEST_F(ScrollViewTest, BarsAppearOnlyWhenTheContentDoesNotFit) {
  struct Case {
    Size content;
    bool h, v;
    float barH, barV;
    Size container;
  };
  const Case cases[] = {
      {{300, 100}, true, false, 200, 150, {200, 138}},
      {{300, 145}, true, true, 188, 138, {188, 138}},
      {{150, 100}, false, false, 200, 150, {200, 150}},
      {{195, 400}, true, true, 188, 138, {188, 138}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.content.width << " x " << c.content.height);
    ScrollView view;
    Content content(c.content);
    view.SetScrollable(&content);
    EXPECT_EQ(content.fView, &view);
    view.Resize(200, 150);
    EXPECT_EQ(view.HorizontalShown(), c.h);
    EXPECT_EQ(view.VerticalShown(), c.v);
    EXPECT_EQ(view.Container().GetFrameSize(), c.container);
    if (c.h) { EXPECT_EQ(view.HorizontalBar()->GetFrameSize().width, c.barH); }
    if (c.v) { EXPECT_EQ(view.VerticalBar()->GetFrameSize().height, c.barV); }
    EXPECT_EQ(content.fVisible, (Rect{0, 0, c.container.width, c.container.height}));
    view.SetScrollable(nullptr);
  }
}

TEST_F(ScrollViewTest, ScrollingGrowingAndStrangers) {
  ScrollView view;
  Content content({400, 100});
  view.SetScrollable(&content);
  view.Resize(200, 150);
  ScrollBar& bar = *view.HorizontalBar();
  bar.fValue = 9;
  bar.Step(true);  // to the maximum: the end
  EXPECT_EQ(content.GetFrameOrigin().x, -200);
  EXPECT_EQ(content.fVisible.x, 200);
  view.Resize(300, 150);
  EXPECT_EQ(content.GetFrameOrigin().x, -100) << "the content is pulled back to the visible edge";

  Content stranger({10, 10});
  EXPECT_EQ(view.ContentSizeChanged(&stranger, 10, 10), Rect{});

  ScrollView empty;
  empty.Resize(100, 100);
  empty.ScrollWheel(Point{10, 10}, 0, 0, -1);
  EXPECT_EQ(empty.HorizontalBar(), nullptr);
  EXPECT_EQ(empty.VisibleRect(), Rect{});
  view.SetScrollable(nullptr);
}

// ------------------------------------------------------------ ListView

class Row : public ListView::Item {
 public:
  explicit Row(Size preferred) : fPreferred(preferred) {}
  Size PreferredSize() override { return fPreferred; }
  Size fPreferred;
};

TEST_F(ScrollViewTest, ListViewMeasures) {
  ListView list;
  list.SetCell(5, std::make_shared<Row>(Size{30, 10}), Rect{1, 1, 0, 0});
  ASSERT_EQ(list.fColumns.size(), 1u);
  EXPECT_EQ(list.fColumns[0].size(), 6u);
  EXPECT_EQ(list.fRowHeights.size(), 6u);
  EXPECT_FALSE(list.fColumns[0][0].fItem);
  list.SetCell(5, nullptr, Rect{});
  EXPECT_TRUE(list.fColumns[0][5].fItem) << "a null item changes nothing";

  // Two columns: the second column's height decides the row.
  ListView grid;
  grid.SetCell(0, std::make_shared<Row>(Size{40, 20}), Rect{1, 1, 0, 0});
  grid.fColumns.emplace_back(1);
  grid.fColumnWidths.push_back(0);
  grid.fColumns[1][0] = ListView::Cell{std::make_shared<Row>(Size{50, 8}), Rect{1, 1, 0, 0}};
  grid.AddSubView(*grid.fColumns[1][0].fItem, 0, 0);
  grid.ComputeColumnWidths();
  grid.ComputeRowHeights();
  EXPECT_EQ(grid.fColumnWidths, (std::vector<uint32_t>{42, 52}));
  EXPECT_EQ(grid.fRowHeights, std::vector<uint32_t>{10});
  EXPECT_EQ(grid.fDefaultRowHeight, 10u);
  grid.Layout();
  EXPECT_EQ(grid.GetFrameSize(), (Size{94, 10}));
  EXPECT_EQ(grid.fColumns[1][0].fItem->GetFrameOrigin(), (Point{43, 1}));
  EXPECT_EQ(grid.fColumns[1][0].fItem->GetFrameSize(), (Size{50, 8}));
  // The last column stretches to the visible right edge.
  grid.SetViewport(Rect{0, 0, 200, 50});
  EXPECT_EQ(grid.fColumns[1][0].fItem->GetFrameSize(), (Size{156, 8}));
  // Scrolled so that the visible right edge is left of the last column.
  grid.SetViewport(Rect{0, 0, 30, 50});
  EXPECT_EQ(grid.fColumns[1][0].fItem->GetFrameSize(), (Size{156, 8}));
}

// The list in a scroll view on the bench: bands painted, and the vertical
// bar's arrow moves the rows by whole rows.
TEST_F(ScrollViewTest, ListInAScrollViewPaintsBandsAndScrollsByRows) {
  ConsoleBench bench(-1, 220, 200, u"List view");
  auto& view = bench.Add(std::make_unique<ScrollView>(), 10, 10);
  ListView list;
  for (uint32_t r = 0; r < 3; ++r) list.SetCell(r, std::make_shared<Row>(Size{60, 18}), Rect{1, 1, 0, 0});
  list.ComputeColumnWidths();
  list.ComputeRowHeights();
  view.SetScrollable(&list);
  list.Layout();
  view.Resize(200, 150);
  bench.Show();
  auto shot = bench.Capture("list-bands");
  // Rows of 20 across the column: even rows 0.2 grey (51), odd 0.251 (64);
  // bands go on below the three rows down to the bottom.
  EXPECT_EQ(controls_test::Red(shot.At(10, 10 + 5)), 51);
  EXPECT_EQ(controls_test::Red(shot.At(10, 10 + 25)), 64);
  EXPECT_EQ(controls_test::Red(shot.At(30, 10 + 65)), 64) << "row 3 painted past the last row";
  EXPECT_EQ(controls_test::Red(shot.At(30, 10 + 85)), 51);
  view.SetScrollable(nullptr);

  // Twenty rows: scrolled by the arrow, the content moves by whole rows.
  ListView tall;
  for (uint32_t r = 0; r < 20; ++r) tall.SetCell(r, std::make_shared<Row>(Size{60, 13}), Rect{1, 1, 0, 0});
  tall.ComputeColumnWidths();
  tall.ComputeRowHeights();
  view.SetScrollable(&tall);
  tall.Layout();
  view.Resize(200, 150);
  ASSERT_TRUE(view.VerticalShown());
  bench.Pump();
  const Point arrow = bench.Origin(*view.VerticalBar()->fIncrement);
  bench.Input().Click(static_cast<int>(arrow.x) + 5, static_cast<int>(arrow.y) + 5);
  bench.Pump();
  // Rows of 15: 300 pixels of content in 150, a tenth of 150 is one row.
  EXPECT_EQ(tall.GetFrameOrigin().y, -15);
  bench.Input().Click(static_cast<int>(arrow.x) + 5, static_cast<int>(arrow.y) + 5);
  bench.Pump();
  EXPECT_EQ(tall.GetFrameOrigin().y, -30);
  EXPECT_EQ(tall.fVisible.y, 30);
  view.SetScrollable(nullptr);
}

// The bars on a window: the gray bars cut their arrows and thumb from the
// tile picture, the older bar its arrows from "ScrollButtons".
TEST_F(ScrollViewTest, BarsDrawTheirPictures) {
  std::vector<uint32_t> tileH, buttons;
  int tw = 0, th = 0, bw = 0, bh = 0;
  ASSERT_TRUE(controls_test::LoadPicture("ScrollTileH", &tileH, &tw, &th));
  ASSERT_TRUE(controls_test::LoadPicture("ScrollButtons", &buttons, &bw, &bh));
  ASSERT_EQ(tw, 240);
  ASSERT_EQ(bw, 37);
  ConsoleBench bench(-1, 260, 220, u"Scroll bars");
  auto& view = bench.Add(std::make_unique<ScrollView>(), 10, 10);
  Content content({400, 300});
  view.SetScrollable(&content);
  view.Resize(200, 150);
  Reports reports;
  auto& old = bench.Add(std::make_unique<ScrollBarOld>(&reports), 10, 180);
  old.SetLength(200);
  old.fMaximum = 10;
  bench.Show();
  auto shot = bench.Capture("scroll-bars");
  // The horizontal bar (188 long at y 138): its increment arrow at 178,
  // cut from the tile's 230..240; the decrement arrow just before it.
  EXPECT_TRUE(shot.RegionMatches(10 + 178, 10 + 138, tileH, tw, 230, 0, 10, 12));
  EXPECT_TRUE(shot.RegionMatches(10 + 168, 10 + 138, tileH, tw, 0, 0, 10, 12));
  // The thumb's start cap at the track's start.
  EXPECT_TRUE(shot.RegionMatches(10, 10 + 138, tileH, tw, 10, 0, 10, 12));
  // The older bar: arrows at the right end, not pressed.
  EXPECT_TRUE(shot.RegionMatches(10 + 200 - 16, 180, buttons, bw, 21, 0, 16, 14));
  EXPECT_TRUE(shot.RegionMatches(10 + 200 - 37, 180, buttons, bw, 0, 0, 21, 14));
  view.SetScrollable(nullptr);
}

TEST_F(ScrollViewTest, ListWithoutColumnsPaintsOnlyBlack) {
  ConsoleBench bench(-1, 120, 120, u"Empty list");
  auto& view = bench.Add(std::make_unique<ScrollView>(), 0, 0);
  ListView list;
  view.SetScrollable(&list);
  view.Resize(100, 100);
  bench.Show();
  auto shot = bench.Capture("list-empty");
  for (int y : {2, 50, 95}) EXPECT_EQ(shot.At(50, y) & 0xFFFFFF, 0u) << y;
  view.SetScrollable(nullptr);
}

}  // namespace
