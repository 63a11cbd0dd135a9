// The Mutings page in a device window: a box muting one kind on one
// channel, the system kinds' one switch per row, Set All and Clear, the
// double click beside a row's boxes, the rows of 8 and 16 cables, and a
// mute changed on the interface redrawing the rows.
#include "midiconsole/console/MutingsView.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/console/tests/pages/PagesTestSupport.h"

namespace pages_test {
namespace {

using Orvanta::CheckRow;
using Orvanta::MutingsView;

// The kinds' places in the kind menu.
constexpr int kNotes = 0, kPitchBend = 3, kRealtime = 8;

class MutingsPageTest : public PageTest {
 protected:
  MutingsView& Page() { return Device(0).Mutings(); }
  CheckRow& InRow(size_t cable) { return *Page().InputRows()[cable]; }
  CheckRow& OutRow(size_t cable) { return *Page().OutputRows()[cable]; }
  // The mute message the interface holds now for a cable.
  Bytes Held(uint8_t sub, uint8_t cable) {
    return fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Stored(1, 0x02, sub, cable); });
  }
};

TEST_F(MutingsPageTest, ABoxMutesItsKindOnItsChannelAndKeepsTheOtherKindsBits) {
  Plug(5);
  Open("Mutings");
  Click(Page().ClearButton(), 20, 8);
  Choose(Page().KindMenu(), kPitchBend);
  Click(InRow(1).GetBox(9), 3, 3);
  Choose(Page().KindMenu(), kNotes);
  Taken();
  const uint8_t before = Held(0x06, 1)[7 + 9];
  ASSERT_TRUE(before & 0x40);
  ASSERT_FALSE(InRow(1).GetMask() & (1u << 9));
  Click(InRow(1).GetBox(9), 3, 3);
  const std::vector<Bytes> sent = OfCable(OfKind(Taken(), 0x06), 1);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 24u);
  EXPECT_EQ(sent[0][7 + 9], before | 0x03);
  EXPECT_EQ(Held(0x06, 1)[7 + 9], before | 0x03);
  // On the screen the box is ticked.
  std::vector<uint32_t> on;
  int w = 0, h = 0;
  ASSERT_TRUE(Skin(Orvanta::skin::kCheckOn, &on, &w, &h));
  const WindowPixels shot = Shot("mutings");
  const Point box = At(InRow(1).GetBox(9)), next = At(InRow(1).GetBox(10));
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(box.x), static_cast<int>(box.y), on, w, 0, 0, w, h));
  EXPECT_EQ(shot.RegionMatches(static_cast<int>(next.x), static_cast<int>(next.y), on, w, 0, 0, w, h),
            (Held(0x06, 1)[7 + 10] & 0x03) != 0);
}

TEST_F(MutingsPageTest, RealtimeMakesEachRowOneSwitchOnTheSystemMuteBit) {
  Plug(5);
  Open("Mutings");
  Choose(Page().KindMenu(), kRealtime);
  for (size_t cable = 0; cable < 8; ++cable) {
    EXPECT_EQ(InRow(cable).GetMode(), CheckRow::kAllOrNone);
    EXPECT_EQ(InRow(cable).GetMask(), (Held(0x08, static_cast<uint8_t>(cable))[7] & 0x10) ? 0xFFFF : 0) << cable;
  }
  ASSERT_EQ(InRow(2).GetMask(), 0);
  const uint8_t before = Held(0x08, 2)[7];
  Click(InRow(2).GetBox(5), 3, 3);
  EXPECT_EQ(InRow(2).GetMask(), 0xFFFF);
  const std::vector<Bytes> sent = OfCable(OfKind(Taken(), 0x08), 2);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][7], before | 0x10);
  // Back to a channel kind the rows are sixteen boxes again.
  Choose(Page().KindMenu(), kNotes);
  EXPECT_EQ(InRow(2).GetMode(), CheckRow::kToggle);
}

TEST_F(MutingsPageTest, SetAllAndClearOnOutputsChangeExactlyTheKindsBits) {
  Plug(5);
  Open("Mutings");
  Choose(Page().KindMenu(), kPitchBend);
  Choose(Page().DirectionMenu(), 1);
  EXPECT_TRUE(InRow(0).IsShown() == false && OutRow(0).IsShown());
  std::vector<Bytes> before;
  for (uint8_t cable = 0; cable < 8; ++cable) before.push_back(Held(0x07, cable));
  Click(Page().SetAllButton(), 20, 8);
  Taken();
  for (uint8_t cable = 0; cable < 8; ++cable) {
    EXPECT_EQ(OutRow(cable).GetMask(), 0xFFFF);
    const Bytes now = Held(0x07, cable);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(now[7 + c], before[cable][7 + c] | 0x40) << int(cable) << " " << c;
  }
  Click(Page().ClearButton(), 20, 8);
  Taken();
  for (uint8_t cable = 0; cable < 8; ++cable) {
    EXPECT_EQ(OutRow(cable).GetMask(), 0);
    const Bytes now = Held(0x07, cable);
    for (int c = 0; c < 16; ++c) EXPECT_EQ(now[7 + c], before[cable][7 + c] & ~0x40) << int(cable) << " " << c;
  }
}

TEST_F(MutingsPageTest, ADoubleClickBesideTheBoxesTogglesAllSixteenAndSends) {
  Plug(5);
  Open("Mutings");
  Click(Page().ClearButton(), 20, 8);
  Taken();
  CheckRow& row = InRow(3);
  const float beside = row.GetFrameSize().width - 3;
  DoubleClick(row, beside, 6);
  EXPECT_EQ(row.GetMask(), 0xFFFF);
  std::vector<Bytes> sent = OfCable(OfKind(Taken(), 0x06), 3);
  ASSERT_EQ(sent.size(), 1u);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(sent[0][7 + c] & 0x03, 0x03) << c;
  DoubleClick(row, beside, 6);
  EXPECT_EQ(row.GetMask(), 0);
  sent = OfCable(OfKind(Taken(), 0x06), 3);
  ASSERT_EQ(sent.size(), 1u);
  for (int c = 0; c < 16; ++c) EXPECT_EQ(sent[0][7 + c] & 0x03, 0) << c;
}

TEST_F(MutingsPageTest, EightCablesStandInOneColumnSixteenInNineAndSeven) {
  hardware::midiinterface::MultiportIdentity pair;
  pair.model = 5;
  pair.networked = true;
  pair.box = 1;
  fInterfaces.push_back(std::make_unique<app_test::MultiportInterface>(pair));
  Plug(5, 1, "2- ");
  Open("Mutings");
  ASSERT_EQ(fApp->GetDeviceCount(), 2u);
  std::vector<size_t> counts;
  for (size_t d = 0; d < 2; ++d) {
    MutingsView& page = Device(d).Mutings();
    const size_t n = page.InputRows().size();
    counts.push_back(n);
    std::vector<float> xs;
    for (const auto& row : page.InputRows()) {
      const Point box = row->GetBox(0).ConvertToWindow(Point{0, 0});
      xs.push_back(box.x);
    }
    const size_t left = static_cast<size_t>(std::count(xs.begin(), xs.end(), xs[0]));
    EXPECT_EQ(left, n == 16 ? 9u : 8u);
    if (n == 16) {
      EXPECT_GT(xs[9], xs[0] + 150);
      EXPECT_EQ(page.InputRows()[9]->GetBox(0).ConvertToWindow(Point{0, 0}).y,
                page.InputRows()[0]->GetBox(0).ConvertToWindow(Point{0, 0}).y);
    }
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<size_t>{8, 16}));
}

TEST_F(MutingsPageTest, AMuteChangedOnTheInterfaceRedrawsTheRowsAndTheOwnSendDoesNot) {
  Plug(5);
  Open("Mutings");
  unsigned refreshes = Page().RefreshCount();
  Click(InRow(0).GetBox(0), 3, 3);
  EXPECT_EQ(Page().RefreshCount(), refreshes);
  Bytes report = Held(0x06, 4);
  report[7 + 2] = 0x03;
  fInterfaces[0]->With([&](app_test::MultiportProtocol& p) { return p.Take(report.data(), report.size()).size(); });
  Device(0).GetInterface()->RefreshData();
  Run(300);
  EXPECT_TRUE(InRow(4).GetMask() & (1u << 2));
  EXPECT_GT(Page().RefreshCount(), refreshes);
}

}  // namespace
}  // namespace pages_test
