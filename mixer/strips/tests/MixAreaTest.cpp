// The mix area on the bench's Devices: columns and master by the strip
// count, the scroll range and the pull-back when growing, kActiveBus from
// elsewhere, the master's FOCUS on the output pair its mix feeds, the
// reverb knobs' rules, the USB interfaces' routing lights and labels, the
// stored first input, and the listeners a rebinding leaves.
#include <memory>
#include <string>
#include <utility>

#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "framework/ui/SubView.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/strips/MixMasterUITavrikmk3.h"
#include "mixer/strips/MixRoutingIndicatorPennaplex.h"
#include "mixer/strips/MixUITavrikmk3.h"
#include "mixer/strips/MixesUITavrikmk3.h"
#include "mixer/strips/tests/StripTestSupport.h"

namespace {

using strips_test::FromHardware;

bool Shown(Orvanta::View& v) { return v.GetNode().IsVisible(); }

class MixAreaTest : public strips_test::StripsTest {
 protected:
  MixesUITavrikmk3& Make(ConsoleBench& bench, int strips) {
    return bench.Add(std::make_unique<MixesUITavrikmk3>(nullptr, &bench.GetDevice(), strips), 0, 0);
  }
};

// Every model of the six feature masks: the master's header and reverb
// knobs follow the model's features, the columns' FOCUS its channels'
// effects, the meters their over-range answer.
TEST_F(MixAreaTest, BindingFollowsEachModelsFeatures) {
  for (const auto& row : strips_test::kModels) {
    SCOPED_TRACE(row.name);
    ConsoleBench bench(row.type, 700, 370);
    Device& d = bench.GetDevice();
    MixesUITavrikmk3& area = Make(bench, 6);
    area.Refresh();
    MixMasterUITavrikmk3& master = area.Master();
    EXPECT_EQ(master.Send() != nullptr, row.reverb);
    EXPECT_EQ(master.Return() != nullptr, row.reverb);
    const int mode = d.Supports(10) ? 1 : d.Supports(9) ? 2 : 0;
    EXPECT_EQ(master.fHeaderMode, mode);
    EXPECT_EQ(master.Routing() != nullptr, mode == 1);
    EXPECT_EQ(master.AssignMenu() != nullptr, mode == 0);
    EXPECT_EQ(master.Focus() != nullptr, mode != 1);
    EXPECT_EQ(master.Name().GetValue(), d.GetBusValue(0, kMix, kBusName));
    EXPECT_EQ(master.fMeterOverRange, d.HasMeter(BuildParamID(kBusProperty, 0, kMix, kBusLevelMeterL)) ? 1 : 0);
    for (int k = 0; k < area.ShownColumns(); ++k) {
      SCOPED_TRACE(k);
      MixUITavrikmk3& column = area.Column(k);
      const uint32_t strip = column.GetStrip();
      const uint32_t channel = d.InputStripChannel(strip);
      const bool effects = channel != Device::kNone &&
                           (d.ChannelHasFeature(channel, 0x1000) || d.ChannelHasFeature(channel, 0x2000));
      EXPECT_EQ(column.Focus().GetValue() != nullptr, effects);
      EXPECT_EQ(column.Focus().GetOpacity(), effects ? 1.0f : 0.6f);
      EXPECT_EQ(column.Fader().fValue, d.GetBusInputStripValue(0, strip, kInputFader, 0));
      EXPECT_EQ(column.Meter().IsTall(), column.fMeterOverRange == 1);
    }
  }
}

TEST_F(MixAreaTest, ColumnsMasterAndScrollRange) {
  ConsoleBench bench(12, 700, 370);
  bench.Core().SetInputChannelCount(10);
  MixesUITavrikmk3& area = Make(bench, 3);
  area.Refresh();
  EXPECT_EQ(area.GetFrame().width, 246);
  EXPECT_EQ(area.GetFrame().height, 363);
  EXPECT_EQ(area.ShownColumns(), 2);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(Shown(area.Column(i)), i < 2) << i;
  EXPECT_EQ(area.Master().GetFrame().x, 164);
  EXPECT_EQ(area.ScrollBar().fMaximum, 8u);
  EXPECT_EQ(area.ScrollBar().fPage, 2u);
  EXPECT_EQ(area.ScrollBar().GetFrame().width, 82 * 2 - 1);
  EXPECT_TRUE(area.ScrollBar().GetNode().IsEnabledInHierarchy());
  // To the end, then wider: the first input comes back so the last input
  // stays at the right edge.
  area.ScrollBarValueChanged(&area.ScrollBar(), 8);
  EXPECT_EQ(area.FirstInput(), 8);
  EXPECT_EQ(area.Column(1).GetStrip(), 9u);
  area.SetStripCount(6);
  EXPECT_EQ(area.ShownColumns(), 5);
  EXPECT_EQ(area.FirstInput(), 5);
  EXPECT_EQ(area.Column(4).GetStrip(), 9u);
  EXPECT_EQ(area.Master().GetFrame().x, 5 * 82);
  EXPECT_EQ(area.ScrollBar().fMaximum, 5u);
  EXPECT_EQ(area.ScrollBar().fThumbOffset, area.ScrollBar().GetTravel());
  // Room for every input: nothing to scroll.
  area.SetStripCount(12);
  EXPECT_EQ(area.ShownColumns(), 10);
  EXPECT_EQ(area.FirstInput(), 0);
  EXPECT_EQ(area.ScrollBar().fMaximum, 0u);
  EXPECT_EQ(area.ScrollBar().fThumbOffset, 0u);
  EXPECT_FALSE(area.ScrollBar().GetNode().IsEnabledInHierarchy());
  EXPECT_EQ(area.ScrollBar().fFirst->fEnabled, 0);
}

// kActiveBus changed elsewhere: every column and the master show the new mix.
TEST_F(MixAreaTest, ActiveBusFromElsewhereRebindsEveryColumn) {
  ConsoleBench bench(12, 700, 370);
  Device& d = bench.GetDevice();
  MixesUITavrikmk3& area = Make(bench, 5);
  area.Refresh();
  for (uint32_t mix : {3u, 1u}) {
    SCOPED_TRACE(mix);
    FromHardware(d.GetDeviceValue(kActiveBus), static_cast<float>(mix));
    EXPECT_EQ(area.ActiveBus(), mix);
    for (int k = 0; k < 4; ++k) {
      MixUITavrikmk3& column = area.Column(k);
      const uint32_t strip = column.GetStrip();
      EXPECT_EQ(column.Fader().fValue, d.GetBusInputStripValue(mix, strip, kInputFader, 0));
      EXPECT_EQ(column.Mute().GetValue(), d.GetBusInputStripValue(mix, strip, kInputMute, 0));
      EXPECT_EQ(column.Solo().GetValue(), d.GetBusInputStripValue(mix, strip, kInputSolo, 0));
      EXPECT_EQ(column.Pan().fPan, d.GetBusInputStripValue(mix, strip, kChannelDisplayedPan, 0));
      EXPECT_EQ(column.Meter().fLevelValues[0], d.GetBusInputStripValue(mix, strip, kPostFaderLevelMeter, 0));
    }
    EXPECT_EQ(area.Master().Fader().fValue, d.GetBusValue(mix, kMix, kBusFader));
    EXPECT_EQ(area.Master().Mute().GetValue(), d.GetBusValue(mix, kMix, kBusMute));
    EXPECT_EQ(area.Master().AssignMenu()->fMix, mix);
  }
}

// The master's FOCUS lights the left output of the pair its mix feeds; an
// unassigned mix leaves it unbound; a change of the assignment rebinds it.
TEST_F(MixAreaTest, TheMastersFocusFollowsTheMixsOutputPair) {
  ConsoleBench bench(12, 700, 370);
  Device& d = bench.GetDevice();
  Value* assign = d.GetBusValue(0, kMix, kBusAssign);
  Value* active = d.GetDeviceValue(kActiveIOID);
  ASSERT_NE(assign, nullptr);
  FromHardware(assign, 3);
  FromHardware(active, 0xFF06);
  MixesUITavrikmk3& area = Make(bench, 4);
  area.Refresh();
  TextButtonNumericController* focus = area.Master().Focus();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->GetValue(), active);
  EXPECT_EQ(focus->fNumber, 0xFF06);
  EXPECT_EQ(focus->GetState(), ButtonStateOn);
  FromHardware(assign, 255);
  EXPECT_EQ(focus->GetValue(), nullptr);
  EXPECT_EQ(focus->GetState(), ButtonStateOff);
  EXPECT_EQ(focus->fEnabled, 0);
  FromHardware(assign, 1);
  EXPECT_EQ(focus->fNumber, 0xFF02);
  EXPECT_EQ(focus->GetState(), ButtonStateOff);
  // A pair past the outputs leaves FOCUS unbound.
  FromHardware(assign, 200);
  EXPECT_EQ(focus->GetValue(), nullptr);
}

TEST_F(MixAreaTest, MasterReverbKnobsByRateAndSplitPoint) {
  ConsoleBench bench(12, 700, 370);
  Device& d = bench.GetDevice();
  Value* rate = d.GetDeviceValue(kSampleRate);
  Value* split = d.GetReverbValue(kAlgo, kReverbSplitPoint);
  MixesUITavrikmk3& area = Make(bench, 4);
  FromHardware(rate, 96000);
  FromHardware(split, 0);
  area.Refresh();
  ASSERT_NE(area.Master().Send(), nullptr);
  EXPECT_EQ(area.Master().Send()->GetOpacity(), 0.6f);
  EXPECT_EQ(area.Master().Return()->GetOpacity(), 0.6f);
  EXPECT_EQ(area.Master().Send()->GetColorIndex(), 3u);
  EXPECT_EQ(area.Master().Send()->GetFrame().x, -5);
  FromHardware(rate, 48000);
  FromHardware(split, 1);
  area.Refresh();
  EXPECT_EQ(area.Master().Send()->GetOpacity(), 1.0f);
  EXPECT_EQ(area.Master().Return()->GetOpacity(), 0.6f);
  FromHardware(split, 0);
  EXPECT_EQ(area.Master().Return()->GetOpacity(), 1.0f) << "live";
  EXPECT_EQ(area.Master().Send()->fValue, d.GetBusValue(0, BusSection::kRevSendReturn, kReverbSend));
  EXPECT_EQ(area.Master().Return()->fValue, d.GetBusValue(0, BusSection::kRevSendReturn, kReverbReturn));
}

// The routing lights of the first USB interface's mix 2 and the second
// interface's label.
TEST_F(MixAreaTest, RoutingLightsOfTheUSBInterfaces) {
  ConsoleBench bench(17, 700, 370);
  Device& d = bench.GetDevice();
  MixesUITavrikmk3& area = Make(bench, 4);
  FromHardware(d.GetDeviceValue(kActiveBus), 2);
  area.Refresh();
  MixRoutingIndicatorPennaplex* routing = area.Master().Routing();
  ASSERT_NE(routing, nullptr);
  EXPECT_EQ(area.Master().Focus(), nullptr);
  EXPECT_EQ(routing->fMix, 2u);
  Value* phones = d.GetOutputValue(4, kOutput, kOutputBusAssign);
  Value* main = d.GetOutputValue(0, kOutput, kOutputBusAssign);
  ASSERT_NE(phones, nullptr);
  FromHardware(main, 0);
  FromHardware(phones, 3);
  EXPECT_TRUE(routing->IsLit(MixRoutingIndicatorPennaplex::kPhones));
  EXPECT_FALSE(routing->IsLit(MixRoutingIndicatorPennaplex::kMain));
  FromHardware(phones, 2);
  EXPECT_FALSE(routing->IsLit(MixRoutingIndicatorPennaplex::kPhones));
  for (uint32_t h = 0; h < 4; ++h) FromHardware(d.GetValue(kHostInputProperty, h, kHostInput, kHostInputAssign), 0);
  EXPECT_FALSE(routing->IsLit(MixRoutingIndicatorPennaplex::kHost));
  for (float code : {18.0f, 19.0f, 17.0f, 20.0f}) {
    FromHardware(d.GetValue(kHostInputProperty, 3, kHostInput, kHostInputAssign), code);
    EXPECT_EQ(routing->IsLit(MixRoutingIndicatorPennaplex::kHost), code == 18 || code == 19) << code;
  }
  EXPECT_EQ(routing->Label(3).GetLayout() != nullptr, true);
  bench.Show();
  // The lit light shows the left half of "BlueLight".
  std::vector<uint32_t> light;
  int w = 0, h = 0;
  ASSERT_TRUE(controls_test::LoadPicture("BlueLight", &light, &w, &h));
  FromHardware(phones, 3);
  bench.Pump();
  auto shot = bench.Capture("routing");
  const Orvanta::Point origin = bench.Origin(*routing);
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(origin.x) + 57, static_cast<int>(origin.y) + 40, light, w, 0, 0, 10, 10));
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(origin.x) + 57, static_cast<int>(origin.y) + 10, light, w, 10, 0, 10, 10));
}

TEST_F(MixAreaTest, RoutingTablesAndTheReturnLabel) {
  struct Row {
    int type;
    uint32_t mix;
    bool known;
    uint32_t output;
    uint32_t host;
  };
  const Row rows[] = {{17, 0, true, 1, 14}, {17, 2, true, 3, 18}, {17, 4, true, 5, 22}, {17, 5, true, 0, 14},
                      {23, 0, true, 1, 20}, {23, 3, true, 4, 26}, {23, 4, true, 0, 20}, {12, 1, false, 0, 0}};
  for (const Row& r : rows) {
    uint32_t output = 0, host = 0;
    EXPECT_EQ(MixRoutingIndicatorPennaplex::RoutingCodes(r.type, r.mix, &output, &host), r.known) << r.type;
    if (!r.known) continue;
    EXPECT_EQ(output, r.output) << r.type << " mix " << r.mix;
    EXPECT_EQ(host, r.host) << r.type << " mix " << r.mix;
  }
  for (int type : {17, 23}) {
    ConsoleBench bench(type, 200, 200);
    MixRoutingIndicatorPennaplex indicator(&bench.GetDevice());
    EXPECT_EQ(indicator.GetFrame().width, 81);
    EXPECT_EQ(indicator.GetFrame().height, 77);
    EXPECT_EQ(indicator.Label(3).GetFrame().y, 54);
    // The label's text: "Return" on the second interface, "To Host" on the first.
    bench.Add(std::make_unique<MixRoutingIndicatorPennaplex>(&bench.GetDevice()), 10, 10);
    const float width = indicator.Label(3).GetFrame().width;
    EXPECT_GT(width, 0);
    if (type == 23) {
      ScopeTextView reference;
      reference.SetText(Orvanta::GetLocalizedString("Return"));
      reference.FitToText();
      EXPECT_EQ(width, reference.GetFrame().width);
    } else {
      ScopeTextView reference;
      reference.SetText(Orvanta::GetLocalizedString("ToHost"));
      reference.FitToText();
      EXPECT_EQ(width, reference.GetFrame().width);
    }
  }
}

// A stored first input below zero reads as 0; the area writes its first
// input back when it goes.
TEST_F(MixAreaTest, TheStoredFirstInputIsHeldAndWrittenBack) {
  {
    ConsoleBench bench(12, 700, 370);
    {
      Orvanta::Preference preference(bench.GetDevice().GetUID());
      preference.SetSInt32(UString(u"ConsoleWindowFirstInput"), -40);
    }
    MixesUITavrikmk3& area = Make(bench, 5);
    EXPECT_EQ(area.FirstInput(), 0);
    area.Refresh();
    EXPECT_EQ(area.Column(0).GetStrip(), 0u);
    area.ScrollBarValueChanged(&area.ScrollBar(), 7);
  }
  auto device = CreateBenchDevice(12);
  Orvanta::Preference preference(device->GetUID());
  int32_t first = 0;
  ASSERT_TRUE(preference.GetSInt32(UString(u"ConsoleWindowFirstInput"), first));
  EXPECT_EQ(first, 7);
}

// Rebinding a column to another strip and the master to another mix
// leaves no listener on the first strip's and mix's Values.
TEST_F(MixAreaTest, RebindingLeavesNoListenerBehind) {
  ConsoleBench bench(12, 200, 370);
  Device& d = bench.GetDevice();
  bench.Core().PairInputs(d, 0, true);
  auto column = std::make_unique<MixUITavrikmk3>(nullptr, &d);
  auto master = std::make_unique<MixMasterUITavrikmk3>(nullptr, &d);
  auto mixListeners = [&](uint32_t mix) {
    int n = 0;
    for (uint32_t channel : {0u, 1u})
      for (uint32_t p : {kInputSolo, kInputMute, kInputFader, kChannelDisplayedPan, kPostFaderLevelMeter,
                         kPostFaderLevelMeterRms})
        if (Value* v = d.GetBusInputValue(mix, channel, p)) n += v->ListenerCount();
    for (uint32_t p : {kBusAssign, kBusMute, kBusFader, kBusLevelMeterL, kBusLevelMeterR, kBusName})
      if (Value* v = d.GetBusValue(mix, kMix, p)) n += v->ListenerCount();
    for (uint32_t p : {kReverbSend, kReverbReturn})
      if (Value* v = d.GetBusValue(mix, BusSection::kRevSendReturn, p)) n += v->ListenerCount();
    return n;
  };
  const int before = mixListeners(1);
  const int split = d.GetReverbValue(kAlgo, kReverbSplitPoint)->ListenerCount();
  column->Bind(1, 0);
  master->Bind(1);
  EXPECT_GT(mixListeners(1), before);
  EXPECT_EQ(column->Meter().fCount, 2u) << "the pair's stereo meter";
  column->Unbind();
  master->Unbind();
  column->Bind(2, 4);
  master->Bind(2);
  EXPECT_EQ(mixListeners(1), before);
  column->Bind(3, 5);  // without Unbind in between
  master->Bind(3);
  EXPECT_EQ(mixListeners(2), before);
  column.reset();
  master.reset();
  EXPECT_EQ(mixListeners(3), before);
  EXPECT_EQ(d.GetReverbValue(kAlgo, kReverbSplitPoint)->ListenerCount(), split);
}

}  // namespace

namespace {

// The first and last columns of a box in which a capture has caption-dark
// pixels; -1 when none.
std::pair<int, int> DarkColumns(const platform::ui::testing::WindowPixels& shot, int x0, int y0, int w, int h) {
  int first = -1, last = -1;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      const uint32_t p = shot.At(x0 + x, y0 + y);
      if (((p >> 16) & 0xFF) > 90 || ((p >> 8) & 0xFF) > 90 || (p & 0xFF) > 90) continue;
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

// On screen the mix master's "REVERB" and the pan view's balance caption are
// whole: their text starts and ends inside the box, clear of the edges
// where the box would cut it.
TEST_F(MixAreaTest, TheReverbAndBalanceCaptionsEndInsideTheirBoxes) {
  ConsoleBench bench(12, 700, 370);
  MixesUITavrikmk3& area = Make(bench, 6);
  area.Refresh();
  auto& pan = bench.Add(std::make_unique<PanView>(), 600, 10);
  bench.Show();
  bench.Pump();
  const auto shot = bench.Capture("captions-whole");
  ASSERT_GT(shot.Width(), 0);
  MixMasterUITavrikmk3& master = area.Master();
  ASSERT_TRUE(master.fHasReverb);
  struct Box {
    const char* what;
    Orvanta::Point origin;
    Orvanta::Rect box;
  } boxes[] = {{"REVERB", bench.Origin(master), Orvanta::Rect{25, 76, 33, 9}},
               {"BALANCE", bench.Origin(pan), Orvanta::Rect{16, 43, 20, 10}}};
  for (const Box& b : boxes) {
    const auto [first, last] = DarkColumns(shot, static_cast<int>(b.origin.x + b.box.x),
                                           static_cast<int>(b.origin.y + b.box.y), static_cast<int>(b.box.width),
                                           static_cast<int>(b.box.height));
    ASSERT_GE(first, 0) << b.what;
    EXPECT_GT(last - first, 6) << b.what;
    EXPECT_LT(last, static_cast<int>(b.box.width) - 1) << b.what << " runs into the box's right edge";
    if (std::string(b.what) == "REVERB") EXPECT_GT(first, 0) << b.what << " starts at the box's left edge";
  }
}

}  // namespace
