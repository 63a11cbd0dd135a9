// The Routings page in a device window: the two columns by model, drags
// between them routing what the interface then receives as merge masks,
// Shift sweeps, Delete, the lines on the screen, and routings changed on
// the interface redrawing the lines.
#include <QtCore/Qt>

#include "midiconsole/console/RoutingsView.h"
#include "midiconsole/console/tests/pages/PagesTestSupport.h"

namespace pages_test {
namespace {

using Orvanta::RouteItem;
using Orvanta::RoutingsView;

class RoutingsPageTest : public PageTest {
 protected:
  RoutingsView& Page() { return Device(0).Routings(); }
  RouteItem& Source(const char* label) { return *Find(Page().Sources(), label); }
  RouteItem& Destination(const char* label) { return *Find(Page().Destinations(), label); }
  static RouteItem* Find(const std::vector<RouteItem*>& items, const char* label) {
    for (RouteItem* item : items)
      if (Narrow(item->GetLabel().GetText()) == label) return item;
    ADD_FAILURE() << "no item " << label;
    return items.front();
  }
  static std::vector<std::string> Labels(const std::vector<RouteItem*>& items) {
    std::vector<std::string> labels;
    for (RouteItem* item : items) labels.push_back(Narrow(item->GetLabel().GetText()));
    return labels;
  }
  // The middle of an item's icon in the window.
  Point Centre(RouteItem& item) { return At(item, 10, 9); }
  void DragBetween(RouteItem& from, RouteItem& to, unsigned modifiers = 0) {
    const Point a = Centre(from), b = Centre(to);
    WindowInput(Hwnd()).Drag(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                             static_cast<int>(b.y), 6, modifiers);
    Step();
  }
  // The merge mask the interface holds for an input cable (bytes 7 to 9).
  Bytes Mask(uint8_t cable) {
    const Bytes m =
        fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0A, cable); });
    return m.size() == 11 ? Bytes(m.begin() + 7, m.begin() + 10) : Bytes();
  }
  // Clears the routes of the interface's input cables the way a loaded
  // setup does: the interface holds them and the console reads them back.
  void ClearInterfaceRoutes() {
    for (uint8_t cable = 0; cable < 8; ++cable) {
      Bytes m = fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0A, cable); });
      m[7] = m[8] = m[9] = 0;
      fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Take(m.data(), m.size()).size(); });
    }
    Device(0).GetInterface()->RefreshData();
    Run(300);
    Taken();
  }
};

TEST_F(RoutingsPageTest, TheColumnsFollowTheModel) {
  Plug(3);
  Plug(5, 1, "2- ");
  Open("Routings");
  for (size_t d = 0; d < 2; ++d) {
    RoutingsView& page = Device(d).Routings();
    std::vector<std::string> in = {"Computer"}, out = {"Computer"};
    for (int i = 1; i <= 8; ++i) in.push_back("In " + std::to_string(i));
    for (int i = 1; i <= 8; ++i) out.push_back("Out " + std::to_string(i));
    const bool av = Device(d).GetInterface()->GetModelId().modelId == 3;
    if (av) {
      in.insert(in.end(), {"ADAT", "MMC", "MTC"});
      out.insert(out.end(), {"ADAT", "MMC", "MTC"});
    } else {
      in.insert(in.end(), {"MMC", "MTC", "Pedal"});
      out.insert(out.end(), {"MMC", "MTC"});
    }
    EXPECT_EQ(Labels(page.Sources()), in) << d;
    EXPECT_EQ(Labels(page.Destinations()), out) << d;
    // Top to bottom, sources left of the matrix and destinations right.
    for (size_t k = 1; k < page.Sources().size(); ++k)
      EXPECT_GT(page.Sources()[k]->GetFrame().y, page.Sources()[k - 1]->GetFrame().y);
    for (size_t k = 1; k < page.Destinations().size(); ++k)
      EXPECT_GT(page.Destinations()[k]->GetFrame().y, page.Destinations()[k - 1]->GetFrame().y);
    EXPECT_LT(page.Sources()[0]->GetFrame().x, page.MatrixRect().x);
    EXPECT_GT(page.Destinations()[0]->GetFrame().x, page.MatrixRect().x + page.MatrixRect().width);
  }
}

TEST_F(RoutingsPageTest, DraggingASourceOntoADestinationRoutesItAndTheLineAppears) {
  Plug(3);
  Open("Routings");
  ClearInterfaceRoutes();
  RouteItem& in4 = Source("In 4");
  RouteItem& out8 = Destination("Out 8");
  ASSERT_FALSE(in4.IsLinked(&out8));
  DragBetween(in4, out8);
  // The list sends the masks it holds changed, input cable 4's among them.
  const std::vector<Bytes> sent = OfCable(OfKind(Taken(), 0x0A), 3);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 11u);
  EXPECT_EQ(sent[0][6], 3);  // input cable 4
  EXPECT_EQ(sent[0][7], 0);
  EXPECT_EQ(sent[0][8], 0x40);  // bit 6 of mask byte 1: output cable 8
  EXPECT_EQ(sent[0][9], 0);
  EXPECT_TRUE(in4.IsLinked(&out8));
  EXPECT_EQ(Page().Selected(), &in4);
  // The line: the last run into Out 8 is drawn, highlighted while In 4 is
  // selected, and in the plain colour once the page loses the focus.
  const int lineX = out8.GetAnchor() - 8, lineY = out8.GetAttachY();
  const Point page = At(Page());
  auto colour = [&](const char* name) {
    return Shot(name).At(static_cast<int>(page.x) + lineX, static_cast<int>(page.y) + lineY) & 0xFFFFFF;
  };
  EXPECT_TRUE(Near(colour("routing-selected"), 0x21FF21u));
  // Escape gives the focus up, and the selection goes with it.
  WindowInput(Hwnd()).Key(Qt::Key_Escape);
  Step();
  EXPECT_EQ(Page().Selected(), nullptr);
  EXPECT_TRUE(Near(colour("routing-plain"), 0x4AB8FFu));
}

TEST_F(RoutingsPageTest, ADestinationDraggedOntoASourceRoutesTheSame) {
  Plug(5);
  Open("Routings");
  ClearInterfaceRoutes();
  DragBetween(Destination("Out 2"), Source("In 1"));
  const std::vector<Bytes> sent = OfCable(OfKind(Taken(), 0x0A), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][6], 0);
  EXPECT_EQ(sent[0][7], 0x20);  // output cable 2: bit 5 of mask byte 0
  EXPECT_EQ(Mask(0), (Bytes{0x20, 0, 0}));
}

TEST_F(RoutingsPageTest, SourceOntoSourceOrAReleaseOverEmptySpaceRoutesNothing) {
  Plug(5);
  Open("Routings");
  ClearInterfaceRoutes();
  DragBetween(Source("In 2"), Source("In 5"));
  EXPECT_EQ(Page().DropTarget(), nullptr);
  EXPECT_TRUE(OfKind(Taken(), 0x0A).empty());
  EXPECT_EQ(Page().Selected(), &Source("In 2"));
  // Into the middle of the matrix and let go there.
  const Point a = Centre(Source("In 3"));
  const Orvanta::Rect m = Page().MatrixRect();
  const Point mid = At(Page(), m.x + m.width / 2, m.y + m.height / 2);
  WindowInput(Hwnd()).Drag(static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(mid.x),
                           static_cast<int>(mid.y), 5);
  Step();
  EXPECT_TRUE(OfKind(Taken(), 0x0A).empty());
  EXPECT_EQ(Page().Selected(), &Source("In 3"));
  EXPECT_FALSE(Page().IsDragLineVisible());
  for (uint8_t cable = 0; cable < 8; ++cable) EXPECT_EQ(Mask(cable), (Bytes{0, 0, 0}));
}

TEST_F(RoutingsPageTest, WithShiftHeldPassingOverThreeDestinationsRoutesToAllThree) {
  Plug(5);
  Open("Routings");
  ClearInterfaceRoutes();
  WindowInput input(Hwnd());
  const Point a = Centre(Source("In 1"));
  input.Press(static_cast<int>(a.x), static_cast<int>(a.y), platform::ui::testing::kShift);
  for (const char* name : {"Out 3", "Out 4", "Out 5"}) {
    const Point b = Centre(Destination(name));
    input.MoveTo(static_cast<int>(b.x) - 30, static_cast<int>(b.y), platform::ui::testing::kShift);
    input.MoveTo(static_cast<int>(b.x), static_cast<int>(b.y), platform::ui::testing::kShift);
  }
  input.Release(platform::ui::testing::kShift);
  Step();
  // Out 3, 4 and 5: bits 4, 3 and 2 of mask byte 0, each sent as it was
  // passed; the release adds no route.
  EXPECT_EQ(Mask(0), (Bytes{0x1C, 0, 0}));
  const std::vector<Bytes> sent = OfCable(OfKind(Taken(), 0x0A), 0);
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0][7], 0x10);
  EXPECT_EQ(sent[1][7], 0x18);
  for (size_t k = 2; k < sent.size(); ++k) EXPECT_EQ(sent[k][7], 0x1C);
}

TEST_F(RoutingsPageTest, DeleteClearsBothRoutesOfTheSelectedSourceInOneMessage) {
  Plug(5);
  Open("Routings");
  ClearInterfaceRoutes();
  DragBetween(Source("In 6"), Destination("Out 1"));
  DragBetween(Source("In 6"), Destination("Out 7"));
  EXPECT_EQ(Mask(5), (Bytes{0x41, 0, 0}));
  Taken();
  Click(Source("In 6"), 10, 9);
  WindowInput(Hwnd()).Key(Qt::Key_Delete);
  Step();
  const std::vector<Bytes> sent = OfKind(Taken(), 0x0A);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][6], 5);
  EXPECT_EQ(sent[0][7], 0);
  EXPECT_EQ(sent[0][8], 0);
  EXPECT_TRUE(Source("In 6").GetLinks().empty());
  // Delete with nothing selected sends nothing.
  WindowInput(Hwnd()).Key(Qt::Key_Delete);
  Step();
  EXPECT_TRUE(OfKind(Taken(), 0x0A).empty());
}

TEST_F(RoutingsPageTest, ARoutingChangedOnTheInterfaceRedrawsTheLinesWithoutAClick) {
  Plug(5);
  Open("Routings");
  ClearInterfaceRoutes();
  EXPECT_FALSE(Source("In 2").IsLinked(&Destination("Out 5")));
  Bytes m = fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, 0x0A, 1); });
  m[7] = 0x04;  // output cable 5
  fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Take(m.data(), m.size()).size(); });
  Device(0).GetInterface()->RefreshData();
  Run(300);
  EXPECT_EQ(Mask(1), (Bytes{0x04, 0, 0}));
  Shot("routing-reported");
  EXPECT_TRUE(Source("In 2").IsLinked(&Destination("Out 5")));
  const unsigned builds = Page().BuildCount();
  EXPECT_EQ(builds, 1u);
}

}  // namespace
}  // namespace pages_test

namespace pages_test {
namespace {

// The interface turns out to be one of a networked pair: the second box's
// dump doubles the cables and both columns are built again.
TEST_F(RoutingsPageTest, AChangeOfCableCountRebuildsBothColumns) {
  Plug(5);
  Open("Routings");
  ASSERT_EQ(Page().BuildCount(), 1u);
  ASSERT_EQ(Page().Sources().size(), 12u);
  Bytes dump = fInterfaces[0]->With([](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, 0x20, 0); });
  ASSERT_EQ(dump.size(), 585u);
  dump[6] = 8;
  fInterfaces[0]->SendToHost(dump);
  Step();
  Shot("routing-sixteen");
  EXPECT_EQ(Page().BuildCount(), 2u);
  EXPECT_EQ(Page().Sources().size(), 20u);
  EXPECT_EQ(Page().Destinations().size(), 19u);
  EXPECT_EQ(Narrow(Page().Sources()[16]->GetLabel().GetText()), "In 16");
}

}  // namespace
}  // namespace pages_test
