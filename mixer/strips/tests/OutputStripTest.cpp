// The output strip on the bench's Devices: the controls each model gets,
// FOCUS's output id, the effects dimming of outputs, the reverb knobs' split
// point and rate rules, the SOURCE menu's layout and compact height.
#include <memory>

#include "framework/ui/SubView.h"
#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/OutputUITavrikmk3.h"
#include "mixer/strips/tests/StripTestSupport.h"

namespace {

using strips_test::FromHardware;
using strips_test::kModels;

bool Shown(Orvanta::View& v) { return v.GetNode().IsVisible(); }

class OutputStripTest : public strips_test::StripsTest {
 protected:
  OutputUITavrikmk3& Make(ConsoleBench& bench, float x = 0) {
    return bench.Add(std::make_unique<OutputUITavrikmk3>(nullptr, &bench.GetDevice()), x, 0);
  }
};

TEST_F(OutputStripTest, ControlsFollowEachModelsFeatures) {
  for (const auto& row : kModels) {
    SCOPED_TRACE(row.name);
    ConsoleBench bench(row.type, 100, 360);
    Device& d = bench.GetDevice();
    OutputUITavrikmk3& strip = Make(bench);
    EXPECT_EQ(strip.VerbSend() != nullptr, row.reverb);
    EXPECT_EQ(strip.VerbReturn() != nullptr, row.reverb);
    EXPECT_EQ(strip.Talk() != nullptr, row.talkback);
    EXPECT_EQ(strip.Listen() != nullptr, row.talkback);
    EXPECT_EQ(strip.Monitor() != nullptr, row.monitor);
    EXPECT_EQ(strip.SourceMenu() != nullptr, row.sourceMenu);
    EXPECT_EQ(strip.SourceLabel() != nullptr, row.sourceMenu);
    const float shift = row.sourceMenu ? 50 : 0;
    EXPECT_EQ(strip.EQThumbnail().GetFrame().y, 49 + shift);
    EXPECT_EQ(strip.DynamicsThumbnail().GetFrame().y, 49 + shift);
    EXPECT_EQ(strip.EQ().GetFrame().y, 141 + shift);
    EXPECT_EQ(strip.Dynamics().GetFrame().y, 163 + shift);
    EXPECT_EQ(strip.Glare().GetFrame().y, 51 + shift);
    Value* active = d.GetDeviceValue(kActiveIOID);
    for (uint32_t s = 0; s < 3; ++s) {
      SCOPED_TRACE(s);
      strip.SetStrip(s);
      const uint32_t first = d.OutputStripChannel(s);
      ASSERT_NE(first, Device::kNone);
      // FOCUS: 0xFF00 plus the channel, whatever the effects.
      EXPECT_EQ(strip.Focus().GetValue(), active);
      EXPECT_EQ(strip.Focus().fNumber, static_cast<int32_t>(0xFF00 + first));
      EXPECT_EQ(strip.Focus().fEnabled, 1);
      EXPECT_EQ(strip.EQ().GetValue(), d.GetOutputStripValue(s, kEQ, kEQEnable, 0));
      EXPECT_EQ(strip.EQThumbnail().fOutput, 1);
      EXPECT_EQ(strip.DynamicsThumbnail().fIsOutput, 1);
      if (strip.SourceMenu()) {
        EXPECT_EQ(strip.SourceMenu()->fOutput, first);
      }
      if (strip.Monitor()) {
        EXPECT_EQ(strip.Monitor()->GetValue(), d.GetOutputStripValue(s, kMaster, kMasterFaderEnable, 0));
      }
      if (strip.Talk()) {
        EXPECT_EQ(strip.Talk()->GetValue(), d.GetOutputStripValue(s, kMaster, kTalkbackOutput, 0));
      }
      if (strip.Listen()) {
        EXPECT_EQ(strip.Listen()->GetValue(), d.GetOutputStripValue(s, kMaster, kListenbackOutput, 0));
      }
      if (strip.VerbReturn()) {
        EXPECT_EQ(strip.VerbReturn()->fValue, d.GetOutputStripValue(s, OutputSection::kRevSendReturn, kReverbReturn, 0));
      }
    }
  }
}

// A model without features 4, 7 and 8 has no reverb knobs, talkback or
// monitor switch; compact and full switching leaves that so.
TEST_F(OutputStripTest, AModelWithoutTheOutputPanelHasNoneOfItsControls) {
  ConsoleBench bench(23, 100, 360);
  Device& d = bench.GetDevice();
  ASSERT_FALSE(d.Supports(4) || d.Supports(7) || d.Supports(8));
  OutputUITavrikmk3& strip = Make(bench);
  for (bool compact : {true, false, true}) {
    strip.SetCompact(compact);
    strip.SetStrip(0);
    EXPECT_EQ(strip.VerbSend(), nullptr);
    EXPECT_EQ(strip.VerbReturn(), nullptr);
    EXPECT_EQ(strip.Talk(), nullptr);
    EXPECT_EQ(strip.Listen(), nullptr);
    EXPECT_EQ(strip.Monitor(), nullptr);
  }
}

// 0xFF02 dims outputs 2 and up and no input; an input's id (5) dims every
// output; changes arrive live.
TEST_F(OutputStripTest, InactiveEffectsDimOutputsByTheOutputId) {
  ConsoleBench bench(12, 700, 360);
  Device& d = bench.GetDevice();
  Value* inactive = d.GetDeviceValue(kFirstIDWInactiveEffects);
  FromHardware(inactive, 0xFF02);
  std::vector<OutputUITavrikmk3*> outputs;
  std::vector<InputUITavrikmk3*> inputs;
  for (uint32_t s = 0; s < 4; ++s) {
    outputs.push_back(&Make(bench, 82.0f * s));
    outputs.back()->SetStrip(s);
    inputs.push_back(&bench.Add(std::make_unique<InputUITavrikmk3>(nullptr, &d), 328 + 82.0f * s, 0));
    inputs.back()->SetStrip(s);
  }
  auto check = [&](const std::vector<float>& outputOpacity, float inputOpacity) {
    for (uint32_t s = 0; s < 4; ++s) {
      const uint32_t first = d.OutputStripChannel(s);
      EXPECT_EQ(outputs[s]->EQ().GetOpacity(), outputOpacity[first]) << s;
      EXPECT_EQ(outputs[s]->Dynamics().GetOpacity(), outputOpacity[first]) << s;
      EXPECT_EQ(inputs[s]->EQ().GetOpacity(), inputOpacity) << s;
    }
  };
  ASSERT_EQ(d.OutputStripChannel(1), 1u) << "the bench's outputs are mono strips";
  check({1, 1, 0.6f, 0.6f}, 1.0f);
  FromHardware(inactive, 0x0005);
  check({0.6f, 0.6f, 0.6f, 0.6f}, 1.0f);
  FromHardware(inactive, 0xFFFF);
  check({1, 1, 1, 1}, 1.0f);
}

// The split point: off dims every output's send; on restores it at 48 kHz
// and below; the return dims above 48 kHz only.
TEST_F(OutputStripTest, ReverbKnobsFollowTheSplitPointAndTheRate) {
  ConsoleBench bench(12, 200, 360);
  Device& d = bench.GetDevice();
  Value* split = d.GetReverbValue(kAlgo, kReverbSplitPoint);
  Value* rate = d.GetDeviceValue(kSampleRate);
  ASSERT_NE(split, nullptr);
  OutputUITavrikmk3& a = Make(bench, 0);
  OutputUITavrikmk3& b = Make(bench, 82);
  FromHardware(rate, 48000);
  FromHardware(split, 0);
  a.SetStrip(0);
  b.SetStrip(1);
  for (OutputUITavrikmk3* s : {&a, &b}) {
    EXPECT_EQ(s->VerbSend()->GetOpacity(), 0.6f);
    EXPECT_EQ(s->VerbReturn()->GetOpacity(), 1.0f);
  }
  FromHardware(split, 1);  // live, without a rebinding
  for (OutputUITavrikmk3* s : {&a, &b}) EXPECT_EQ(s->VerbSend()->GetOpacity(), 1.0f);
  FromHardware(rate, 96000);
  a.SetStrip(0);
  EXPECT_EQ(a.VerbSend()->GetOpacity(), 0.6f);
  EXPECT_EQ(a.VerbReturn()->GetOpacity(), 0.6f);
  FromHardware(split, 0);
  FromHardware(split, 1);
  EXPECT_EQ(a.VerbSend()->GetOpacity(), 0.6f) << "still above 48 kHz";
}

// With the SOURCE menu the EQ button comes back to (0, 191) after compact
// height; compact height draws only the top 18 rows of the name well.
TEST_F(OutputStripTest, CompactHeightAndTheSourceMenuLayout) {
  ConsoleBench bench(17, 100, 360);
  Device& d = bench.GetDevice();
  OutputUITavrikmk3& strip = Make(bench);
  ASSERT_NE(strip.SourceMenu(), nullptr);
  EXPECT_EQ(strip.SourceMenu()->GetFrame().y, 57);
  EXPECT_EQ(strip.SourceLabel()->GetFrame().y, 45);
  EXPECT_GT(strip.SourceLabel()->GetFrame().width, 10) << "sized to its text";
  strip.SetStrip(1);
  bench.Show();
  auto full = bench.Capture("output-full");
  strip.SetCompact(true);
  strip.SetStrip(1);
  EXPECT_EQ(strip.GetFrame().height, 64);
  EXPECT_EQ(strip.EQ().GetFrame().y, 42);
  EXPECT_EQ(strip.EQ().GetValue(), d.GetOutputStripValue(1, kEQ, kEQEnable, 0));
  EXPECT_FALSE(Shown(*strip.SourceMenu()));
  EXPECT_FALSE(Shown(*strip.SourceLabel()));
  EXPECT_FALSE(Shown(strip.EQThumbnail()));
  EXPECT_FALSE(Shown(strip.Dynamics()));
  EXPECT_FALSE(Shown(*strip.Monitor()));
  bench.Pump();
  auto compact = bench.Capture("output-compact");
  // Rows 0..17 of the well are the same; rows 18 and 19 only in full height.
  auto rowDifference = [&](int y) {
    long sum = 0;
    for (int x = 1; x < 81; ++x)
      sum += std::abs(controls_test::Red(full.At(x, y)) - controls_test::Red(compact.At(x, y))) +
             std::abs(controls_test::Blue(full.At(x, y)) - controls_test::Blue(compact.At(x, y)));
    return sum;
  };
  EXPECT_EQ(rowDifference(1), 0);
  EXPECT_GT(rowDifference(18) + rowDifference(19), 40);
  strip.SetCompact(false);
  strip.SetStrip(1);
  EXPECT_EQ(strip.EQ().GetFrame().y, 191);
  EXPECT_TRUE(Shown(*strip.SourceMenu()));
  EXPECT_TRUE(Shown(*strip.Monitor()));
  EXPECT_TRUE(Shown(strip.EQThumbnail()));
  EXPECT_EQ(strip.EQThumbnail().GetFrame().y, 99);
}

// Band entries reach the output thumbnails too; a rebinding leaves no
// listener on the first output's Values.
TEST_F(OutputStripTest, BandsAndRebinding) {
  ConsoleBench bench(12, 100, 360);
  Device& d = bench.GetDevice();
  OutputUITavrikmk3& strip = Make(bench);
  auto listeners = [&](uint32_t channel) {
    int n = 0;
    for (auto [section, parameter] : {std::pair<uint32_t, uint32_t>{kOutput, kOutputLongName},
                                      {kEQ, kEQEnable}, {kDynamics, kDynamicsEnable},
                                      {OutputSection::kRevSendReturn, kReverbSend},
                                      {OutputSection::kRevSendReturn, kReverbReturn}, {kMaster, kTalkbackOutput},
                                      {kMaster, kMasterFaderEnable}, {kEQ_MF, kEQGain}, {kComp, kCompThresh}})
      if (Value* v = d.GetOutputValue(channel, section, parameter)) n += v->ListenerCount();
    return n;
  };
  const int before = listeners(0);
  strip.SelectEQBand(2, kModifierAlt);
  strip.SetStrip(0);
  EXPECT_EQ(strip.EQThumbnail().fBand, 2);
  EXPECT_EQ(strip.EQThumbnail().fShowAll, 0);
  EXPECT_GT(listeners(0), before);
  strip.SetStrip(3);
  EXPECT_EQ(listeners(0), before);
  strip.SelectEQBand(6, 0);
  EXPECT_TRUE(Shown(strip.DynamicsThumbnail()));
  EXPECT_FALSE(Shown(strip.EQThumbnail()));
  strip.Unbind();
  EXPECT_EQ(listeners(3), before);
}

}  // namespace
