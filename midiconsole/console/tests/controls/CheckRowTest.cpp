// The row of sixteen check boxes: its layout around the title, and what a
// click on a box or a double click on the row does in each mode.
#include "midiconsole/console/CheckRow.h"
#include "midiconsole/console/tests/controls/ControlsTestSupport.h"

namespace {

using controls_test::ControlsTest;
using Orvanta::CheckRow;
using Orvanta::Point;

class Owner : public Orvanta::MatrixChangedCallback {
 public:
  void MatrixChanged(CheckRow* row) override { fMasks.push_back(row->GetMask()); }
  std::vector<uint16_t> fMasks;
};

class CheckRowTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(true); }
  // The row's title is 20 characters: 20 pixels in the measured layout.
  void Make(int mode) {
    fRow = std::make_unique<CheckRow>();
    fRow->Setup(Page(), &fOwner, UString(u"Destination cable 12"), Point{100, 50}, mode);
    Pump();
  }
  void ClickBox(int i) {
    Orvanta::View& box = fRow->GetBox(i);
    ClickIn(box, 5, 5);
  }
  Owner fOwner;
  std::unique_ptr<CheckRow> fRow;
};

TEST_F(CheckRowTest, TheBoxesStandInGroupsOfFourAfterTheTitle) {
  Make(CheckRow::kToggle);
  const float d = 24;  // the title's width + 4
  EXPECT_EQ(fRow->GetFrame(), (Orvanta::Rect{100 - d, 50, 2 * d + 168, 12}));
  EXPECT_EQ(fRow->GetTitle().GetFrame(), (Orvanta::Rect{0, 0, d - 4, 12}));
  EXPECT_EQ(fRow->GetTitle().GetAlignment(), 3);
  const float expected[16] = {0, 10, 20, 30, 42, 52, 62, 72, 84, 94, 104, 114, 126, 136, 146, 156};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fRow->GetBox(i).GetFrame(), (Orvanta::Rect{d + expected[i], 1, 10, 10}));
  }
}

TEST_F(CheckRowTest, InToggleModeAClickFlipsOneBit) {
  Make(CheckRow::kToggle);
  ClickBox(3);
  ClickBox(9);
  EXPECT_EQ(fRow->GetMask(), (1u << 3) | (1u << 9));
  ClickBox(3);
  EXPECT_EQ(fRow->GetMask(), 1u << 9);
  EXPECT_EQ(fOwner.fMasks, (std::vector<uint16_t>{1u << 3, (1u << 3) | (1u << 9), 1u << 9}));
  EXPECT_TRUE(fRow->GetBox(9).IsOn());
  EXPECT_FALSE(fRow->GetBox(3).IsOn());
}

TEST_F(CheckRowTest, InAllOrNoneModeAClickClearsAFullRowAndTheNextFillsIt) {
  Make(CheckRow::kAllOrNone);
  fRow->SetMask(0xFFFF);
  EXPECT_TRUE(fOwner.fMasks.empty());  // the owner's own setting is not reported
  ClickBox(6);
  EXPECT_EQ(fRow->GetMask(), 0);
  ClickBox(6);
  EXPECT_EQ(fRow->GetMask(), 0xFFFF);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(fRow->GetBox(i).IsOn()) << i;
  EXPECT_EQ(fOwner.fMasks, (std::vector<uint16_t>{0, 0xFFFF}));
}

TEST_F(CheckRowTest, InExactlyOneModeOneBoxStaysOnAndDoubleClicksChangeNothing) {
  Make(CheckRow::kExactlyOne);
  ClickBox(2);
  ClickBox(11);
  ClickBox(11);
  EXPECT_EQ(fRow->GetMask(), 1u << 11);
  const size_t reports = fOwner.fMasks.size();
  const Point row = At(*fRow);
  Input().DoubleClick(static_cast<int>(row.x + 3), static_cast<int>(row.y + 6));
  EXPECT_EQ(fRow->GetMask(), 1u << 11);
  EXPECT_EQ(fOwner.fMasks.size(), reports);
}

TEST_F(CheckRowTest, ADoubleClickBesideTheBoxesFillsOrClearsTheRow) {
  Make(CheckRow::kToggle);
  ClickBox(0);
  const Point row = At(*fRow);
  Input().DoubleClick(static_cast<int>(row.x + 3), static_cast<int>(row.y + 6));
  EXPECT_EQ(fRow->GetMask(), 0xFFFF);
  Input().DoubleClick(static_cast<int>(row.x + 3), static_cast<int>(row.y + 6));
  EXPECT_EQ(fRow->GetMask(), 0);
}

}  // namespace
