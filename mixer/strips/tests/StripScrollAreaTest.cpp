// The channel-strip scroll area: how many strips it shows, the remembered
// first strip (held to the device's strips when read, pulled back to the
// last full window at a binding), Reveal, the bar's arrows and thumb, a
// thumb drag, the console's band, scale and height reaching every strip,
// and the preference written when the area goes.
#include <memory>

#include "framework/items/Preference.h"
#include "framework/ui/SubView.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/OutputUITavrikmk3.h"
#include "mixer/strips/tests/StripTestSupport.h"

namespace {

bool Shown(Orvanta::View& v) { return v.GetNode().IsVisible(); }

class StripScrollAreaTest : public strips_test::StripsTest {
 protected:
  ChannelStripScrollUIFX& Make(ConsoleBench& bench, int visible, bool outputs = false) {
    return bench.Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, &bench.GetDevice(), visible, outputs), 0, 0);
  }
  static void Store(Device& device, const char16_t* key, int32_t value) {
    Orvanta::Preference preference(device.GetUID());
    preference.SetSInt32(UString(key), value);
  }
  static bool Read(Device& device, const char16_t* key, int32_t* value) {
    Orvanta::Preference preference(device.GetUID());
    return preference.GetSInt32(UString(key), *value);
  }
  static uint32_t BoundStrip(ChannelStripScrollUIFX& area, int view) {
    if (area.IsOutputs()) return static_cast<OutputUITavrikmk3*>(area.Strip(view))->GetStrip();
    return static_cast<InputUITavrikmk3*>(area.Strip(view))->GetStrip();
  }
};

TEST_F(StripScrollAreaTest, FewerStripsThanRoomShowsThemAllWithoutScrolling) {
  ConsoleBench bench(12, 700, 370);
  bench.Core().SetInputChannelCount(6);
  ChannelStripScrollUIFX& area = Make(bench, 8);
  area.Rebind();
  EXPECT_EQ(area.GetFrame().width, 8 * 82);
  EXPECT_EQ(area.GetFrame().height, 363);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Shown(*area.Strip(i)), i < 6) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(BoundStrip(area, i), static_cast<uint32_t>(i));
  EXPECT_EQ(area.ScrollBar().fFirst->fEnabled, 0);
  EXPECT_EQ(area.ScrollBar().fSecond->fEnabled, 0);
  EXPECT_EQ(area.ScrollBar().fThumbOffset, 0u);
  EXPECT_EQ(area.ScrollBar().fMaximum, 0u);
  EXPECT_EQ(area.ScrollBar().GetFrame().y, 349);
  // An arrow that is disabled does not scroll.
  bench.Show();
  const Orvanta::Point bar = bench.Origin(area.ScrollBar());
  const Orvanta::Rect second = area.ScrollBar().fSecond->GetFrame();
  bench.Input().Click(static_cast<int>(bar.x + second.x + 8), static_cast<int>(bar.y + 7));
  bench.Pump();
  EXPECT_EQ(area.FirstStrip(), 0);
}

// A stored 20 on 10 strips starts at 9 and binds from 2 with 8 shown; a
// stored negative or huge number never reaches the strips.
TEST_F(StripScrollAreaTest, TheStoredFirstStripIsHeldToTheDevicesStrips) {
  struct Case {
    int32_t stored;
    int atStart;
    int afterRebind;
  };
  for (Case c : {Case{20, 9, 2}, Case{-5, 0, 0}, Case{INT32_MIN, 0, 0}, Case{INT32_MAX, 9, 2}, Case{1, 1, 1}}) {
    SCOPED_TRACE(c.stored);
    ConsoleBench bench(12, 700, 370);
    bench.Core().SetInputChannelCount(10);
    Store(bench.GetDevice(), u"ConsoleWindowFirstInput", c.stored);
    ChannelStripScrollUIFX& area = Make(bench, 8);
    EXPECT_EQ(area.FirstStrip(), c.atStart);
    area.Rebind();
    EXPECT_EQ(area.FirstStrip(), c.afterRebind);
    EXPECT_EQ(BoundStrip(area, 0), static_cast<uint32_t>(c.afterRebind));
    EXPECT_EQ(BoundStrip(area, 7), static_cast<uint32_t>(c.afterRebind + 7));
    EXPECT_LE(area.ScrollBar().fThumbOffset, area.ScrollBar().GetTravel());
    EXPECT_EQ(area.ScrollBar().fMaximum, 2u);
    EXPECT_EQ(area.ScrollBar().fPage, 8u);
    EXPECT_EQ(area.ScrollBar().fFirst->fEnabled, 1);
  }
}

TEST_F(StripScrollAreaTest, RevealScrollsJustEnough) {
  ConsoleBench bench(12, 700, 370);
  ChannelStripScrollUIFX& area = Make(bench, 8);
  area.Rebind();
  ASSERT_GE(bench.GetDevice().InputStripCount(), 20u);
  area.Reveal(12);
  EXPECT_EQ(area.FirstStrip(), 5);
  EXPECT_EQ(BoundStrip(area, 7), 12u);
  area.Reveal(7);
  EXPECT_EQ(area.FirstStrip(), 5);
  area.Reveal(3);
  EXPECT_EQ(area.FirstStrip(), 3);
  EXPECT_EQ(BoundStrip(area, 0), 3u);
  const uint32_t maxFirst = bench.GetDevice().InputStripCount() - 8;
  EXPECT_EQ(area.ScrollBar().fValue, 3u);
  EXPECT_EQ(area.ScrollBar().fThumbOffset, area.ScrollBar().GetTravel() * 3 / maxFirst);
  // Fewer visible strips: the binding keeps the window full.
  area.SetVisibleCount(3);
  EXPECT_EQ(area.GetFrame().width, 246);
  EXPECT_EQ(area.ScrollBar().GetFrame().width, 246);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Shown(*area.Strip(i)), i < 3);
}

// Dragging the thumb scrolls the strips as it goes and leaves the thumb
// under the pointer; the release settles it on the value.
TEST_F(StripScrollAreaTest, DraggingTheThumbScrollsWithoutMovingItBack) {
  ConsoleBench bench(12, 700, 370);
  ChannelStripScrollUIFX& area = Make(bench, 8);
  area.Rebind();
  bench.Show();
  ScrollBarOld& bar = area.ScrollBar();
  const Orvanta::Point origin = bench.Origin(bar);
  const int y = static_cast<int>(origin.y) + 7;
  const int grab = static_cast<int>(origin.x) + 10;
  bench.Input().Press(grab, y);
  bench.Pump();
  ASSERT_EQ(bar.fMode, kScrollDragging) << origin.x << "," << origin.y << " travel " << bar.GetTravel();
  std::vector<int> firsts;
  for (int dx = 40; dx <= 200; dx += 40) {
    bench.Input().MoveTo(grab + dx, y);
    bench.Pump();
    EXPECT_EQ(bar.fThumbOffset, static_cast<uint32_t>(std::min<int>(dx, static_cast<int>(bar.GetTravel()))))
        << "the thumb stays under the pointer";
    firsts.push_back(area.FirstStrip());
  }
  EXPECT_GT(firsts.back(), firsts.front());
  EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end()));
  EXPECT_EQ(BoundStrip(area, 0), static_cast<uint32_t>(area.FirstStrip()));
  bench.Input().Release();
  bench.Pump();
  EXPECT_EQ(bar.fMode, kScrollIdle);
  EXPECT_EQ(bar.fValue, static_cast<uint32_t>(area.FirstStrip()));
}

// Band, scale and height reach every strip; compact height keeps the area
// bound; the preference is written when the area goes, for each side.
TEST_F(StripScrollAreaTest, ConsoleChoicesReachEveryStripAndThePositionIsSaved) {
  {
    ConsoleBench bench(12, 700, 370);
    Device& d = bench.GetDevice();
    ChannelStripScrollUIFX& inputs = Make(bench, 4);
    inputs.Rebind();
    inputs.SelectEQBand(1, 0);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<InputUITavrikmk3*>(inputs.Strip(i))->fEQThumbnailBand, 5);
    EXPECT_EQ(static_cast<InputUITavrikmk3*>(inputs.Strip(0))->EQThumbnail().fBand, 5) << "rebound";
    inputs.SetEQScale(1);
    EXPECT_EQ(static_cast<InputUITavrikmk3*>(inputs.Strip(31))->EQThumbnail().fScale, 1);
    inputs.SetCompact(true);
    EXPECT_EQ(inputs.Strip(0)->GetFrame().height, 64);
    EXPECT_EQ(static_cast<InputUITavrikmk3*>(inputs.Strip(2))->EQ().GetValue(), d.GetInputValue(2, kEQ, kEQEnable));
    inputs.Reveal(9);
    ChannelStripScrollUIFX& outputs = bench.Add(std::make_unique<ChannelStripScrollUIFX>(nullptr, &d, 4, true), 0, 0);
    outputs.Rebind();
    outputs.Reveal(5);
    EXPECT_EQ(outputs.FirstStrip(), 2);
    EXPECT_EQ(BoundStrip(outputs, 3), 5u);
    EXPECT_EQ(outputs.PreferenceKey(), UString(u"ConsoleWindowFirstOutput"));
  }
  // The bench is gone with both areas.
  auto device = CreateBenchDevice(12);
  int32_t first = -1;
  ASSERT_TRUE(Read(*device, u"ConsoleWindowFirstInput", &first));
  EXPECT_EQ(first, 6);
  ASSERT_TRUE(Read(*device, u"ConsoleWindowFirstOutput", &first));
  EXPECT_EQ(first, 2);
}

}  // namespace
