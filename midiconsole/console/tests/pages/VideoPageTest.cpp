// The Video page in the synchroniser's window: the display list following
// the text offsets, the overlay switch, the item menu of a line (marked
// with the line's item, a user text chosen and opened for editing, a
// dismissal changing nothing) and the empty line, checked on the
// simulated synchroniser's stored properties.
#include <QtCore/Qt>

#include "midiconsole/console/VideoView.h"
#include "midiconsole/console/tests/pages/PagesTestSupport.h"
#include "framework/text/OSTextEdit.h"

namespace pages_test {
namespace {

using hardware::synchroniser::SynchroniserProtocol;
using Orvanta::DisplayListItem;
using Orvanta::VideoView;

// The menu's places: Empty, the ten items, then the twelve user texts.
constexpr int kUserText3Place = 13;

class VideoPageTest : public PageTest {
 protected:
  VideoView& Page() { return Device(0).Video(); }
  DisplayListItem& Line(int line) { return Page().DisplayList().Line(line); }
  // A box showing twelve lines: line 0 the frame rate, line 1 user text 1,
  // line 2 nothing, the rest empty; and twelve user texts "text 1" ...
  void OpenBox(uint8_t horizontal = 0, uint8_t vertical = 0) {
    PlugSynchroniser();
    ListSynchroniser();
    fSynchronisers[0]->With([&](SynchroniserProtocol& p) {
      Bytes list(25, 0);
      list[0] = 12;
      list[1] = 1, list[2] = 0x03;
      list[3] = 1, list[4] = 0x40;
      p.SetProperty(SynchroniserProtocol::Key({0x02, 0x01}), list);
      for (uint8_t n = 0; n < 12; ++n) {
        Bytes text(8, 0);
        const std::string t = "text " + std::to_string(n + 1);
        std::copy(t.begin(), t.end(), text.begin());
        p.SetProperty(SynchroniserProtocol::Key({0x02, 0x03, n}), text);
      }
      p.SetProperty(SynchroniserProtocol::Key({0x02, 0x00}), Bytes{0x01, horizontal, vertical, 0x00});
      return 0;
    });
    Open("Video");
    ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  }
  Bytes Property(std::initializer_list<uint8_t> key) {
    return fSynchronisers[0]->With([&](SynchroniserProtocol& p) { return p.Property(SynchroniserProtocol::Key(key)); });
  }
  size_t Writes() { return TakenBySynchronisers(); }
  // A click on the menu part (the right end) of a line.
  void ClickMenu(int line) { Click(Line(line), Line(line).GetFrameSize().width - 6, 7); }
};

TEST_F(VideoPageTest, TheListFollowsTheOffsetsAndTheSliderSendsBoth) {
  OpenBox(0, 0);
  const Orvanta::Point origin = Page().DisplayList().GetFrameOrigin();
  EXPECT_EQ(origin.x, 25);
  EXPECT_EQ(origin.y, 48);
  Writes();
  Orvanta::Slider& slider = Page().HorizontalSlider();
  const Point from = At(slider, slider.KnobX() + 5, slider.GetFrameSize().height - 7);
  const Point to = At(slider, slider.GetFrameSize().width + 40, slider.GetFrameSize().height - 7);
  WindowInput(Hwnd()).Drag(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                           static_cast<int>(to.y), 5);
  Step();
  EXPECT_EQ(slider.GetValue(), 31);
  EXPECT_EQ(Page().DisplayList().GetFrameOrigin().x, 56);
  EXPECT_EQ(Page().DisplayList().GetFrameOrigin().y, 48);
  const Bytes overlay = Property({0x02, 0x00});
  ASSERT_EQ(overlay.size(), 4u);
  EXPECT_EQ(overlay[1], 31);
  EXPECT_EQ(overlay[2], 0);
  // Each move is one property write of the overlay key carrying both
  // offsets: F0 00 00 33 20 box 01 01, the key, the value's length, the
  // value.
  std::vector<Bytes> sent;
  TakenBySynchronisers(&sent);
  const Bytes key = SynchroniserProtocol::Key({0x02, 0x00});
  std::vector<Bytes> writes;
  for (const Bytes& m : sent)
    if (m.size() > 8 + key.size() && m[4] == 0x20 && m[6] == 0x01 && std::equal(key.begin(), key.end(), m.begin() + 8))
      writes.push_back(m);
  ASSERT_FALSE(writes.empty());
  const Bytes& last = writes.back();
  const size_t at = 8 + key.size();
  ASSERT_EQ(last[at], 4);
  EXPECT_EQ(last[at + 2], 31);
  EXPECT_EQ(last[at + 3], 0);
}

TEST_F(VideoPageTest, UntickingTheOverlayHidesTheList) {
  OpenBox();
  ASSERT_TRUE(Page().OverlayBox().IsOn());
  ASSERT_TRUE(Page().DisplayList().IsShown());
  Click(Page().OverlayBox(), 4, 4);
  EXPECT_FALSE(Page().OverlayBox().IsOn());
  EXPECT_FALSE(Page().DisplayList().IsShown());
  EXPECT_EQ(Property({0x02, 0x00})[0] & 1, 0);
}

TEST_F(VideoPageTest, ChoosingAUserTextSendsItsCodeShowsItsTextAndOpensTheField) {
  OpenBox();
  Answer(kUserText3Place);
  ClickMenu(5);
  const Bytes list = Property({0x02, 0x01});
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[2 * 5 + 1] & 1, 1);
  EXPECT_EQ(list[2 * 5 + 2], 0x42);
  EXPECT_EQ(Line(5).GetCode(), 0x42);
  EXPECT_EQ(Narrow(Line(5).GetLabel()), "text 3");
  EXPECT_TRUE(Line(5).IsEditing());
  ASSERT_NE(Line(5).GetEditField(), nullptr);
  EXPECT_TRUE(Line(5).GetEditField()->IsShown());
  EXPECT_EQ(Narrow(Line(5).GetEditField()->GetText()), "text 3");
  // The edited text goes to user text 3 when the field is left.
  WindowInput(Hwnd()).Key(Qt::Key_End);
  WindowInput(Hwnd()).Key(Qt::Key_X, u"x");
  WindowInput(Hwnd()).Key(Qt::Key_Return);
  Step();
  EXPECT_FALSE(Line(5).IsEditing());
  const Bytes text = Property({0x02, 0x03, 0x02});
  EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "text 3x");
}

TEST_F(VideoPageTest, AnEmptyLineShowsNothingAndItsLeftPartDoesNothing) {
  OpenBox();
  EXPECT_EQ(Line(2).GetCode(), DisplayListItem::kEmpty);
  EXPECT_TRUE(Line(2).GetLabel().IsEmpty());
  Writes();
  Click(Line(2), 20, 7);
  EXPECT_FALSE(Line(2).IsEditing());
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(Narrow(Line(0).GetLabel()), "Frame rate");
  // On the screen the first line's label is drawn in display green, the
  // empty line has none.
  const WindowPixels shot = Shot("video-lines");
  auto green = [&](DisplayListItem& line) {
    const Point at = At(line);
    int found = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < static_cast<int>(line.GetFrameSize().width) - 16; ++x) {
        const uint32_t c = shot.At(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
        if (((c >> 8) & 0xFF) > 160 && ((c >> 16) & 0xFF) < 110 && (c & 0xFF) < 110) ++found;
      }
    return found;
  };
  EXPECT_GT(green(Line(0)), 10);
  EXPECT_EQ(green(Line(2)), 0);
}

TEST_F(VideoPageTest, TheMenuIsMarkedWithTheLinesItemAndADismissalChangesNothing) {
  OpenBox();
  Answer(-1);
  ClickMenu(0);
  ASSERT_FALSE(fPopupTexts.empty());
  EXPECT_EQ(fPopupChecked, 4);
  EXPECT_EQ(fPopupTexts[4], "Frame rate");
  EXPECT_EQ(fPopupTexts[0], "Empty");
  Writes();
  Answer(-1);
  ClickMenu(1);
  EXPECT_EQ(fPopupChecked, 0);
  // Dismissed: the user-text line keeps its text and nothing is sent.
  EXPECT_EQ(Line(1).GetCode(), 0x40);
  EXPECT_EQ(Narrow(Line(1).GetLabel()), "text 1");
  EXPECT_FALSE(Line(1).IsEditing());
  EXPECT_EQ(Property({0x02, 0x01})[4], 0x40);
  EXPECT_EQ(Writes(), 0u);
}

}  // namespace
}  // namespace pages_test
