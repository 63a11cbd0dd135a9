// The input strip on the bench's real Device objects: the binding over the
// models of the six feature masks, stereo pairs and their phase and trim
// controls, the limiter pair, the band choice, the effects-availability
// dimming, the reverb send's rate rule, compact height, FOCUS and the
// listeners a rebinding leaves behind.
#include <memory>

#include "framework/text/OSTextEdit.h"
#include "framework/ui/SubView.h"
#include "mixer/controls/graph/DynamicsSmallUI.h"
#include "mixer/controls/graph/EQSmallUI.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/model/models/DeviceTavrikmk3.h"
#include "mixer/pages/PageModelSeam.h"
#include "mixer/strips/InputUITavrikmk3.h"
#include "mixer/strips/MonoStereoButtons.h"
#include "mixer/strips/tests/StripTestSupport.h"

namespace {

using strips_test::FromHardware;
using strips_test::kModels;

class InputStripTest : public strips_test::StripsTest {
 protected:
  InputUITavrikmk3& Make(ConsoleBench& bench, float x = 0) {
    auto& strip = bench.Add(std::make_unique<InputUITavrikmk3>(nullptr, &bench.GetDevice()), x, 0);
    return strip;
  }
};

bool Shown(Orvanta::View& v) { return v.GetNode().IsVisible(); }

// Every model: what the strip builds and binds follows the model's own
// answers, and the feature masks are the ones the models claim.
TEST_F(InputStripTest, BindingFollowsEachModelsFeatures) {
  for (const auto& row : kModels) {
    SCOPED_TRACE(row.name);
    ConsoleBench bench(row.type, 100, 360);
    ASSERT_TRUE(bench.HasDevice());
    Device& d = bench.GetDevice();
    EXPECT_EQ(d.FeatureMask(), row.featureMask);
    InputUITavrikmk3& strip = Make(bench);
    EXPECT_EQ(strip.VerbSend() != nullptr, row.reverb);
    EXPECT_EQ(strip.GetFrame().width, 82);
    EXPECT_EQ(strip.GetFrame().height, 348);
    Value* active = d.GetDeviceValue(kActiveIOID);
    ASSERT_NE(active, nullptr);
    const uint32_t strips = d.InputStripCount();
    ASSERT_GT(strips, 3u);
    for (uint32_t s = 0; s < strips; ++s) {
      SCOPED_TRACE(s);
      strip.SetStrip(s);
      const uint32_t channel = d.InputStripChannel(s);
      if (channel == Device::kNone) {
        // A strip the model counts but the core device's map leaves empty.
        EXPECT_EQ(strip.fHasEffects, 0);
        EXPECT_EQ(strip.Focus().GetValue(), nullptr);
        continue;
      }
      ASSERT_EQ(channel, s) << "the bench lays channels out as mono strips";
      const bool eq = d.ChannelHasFeature(channel, 0x1000);
      const bool dyn = d.ChannelHasFeature(channel, 0x2000);
      EXPECT_EQ(strip.fHasEffects != 0, eq || dyn);
      EXPECT_EQ(strip.fCanPair != 0, d.ChannelHasFeature(channel, 0x100));
      EXPECT_EQ(strip.Pairing().fEnabled != 0, d.ChannelHasFeature(channel, 0x100));
      // FOCUS: the channel number while the channel has effects.
      if (eq || dyn) {
        EXPECT_EQ(strip.Focus().GetValue(), active);
        EXPECT_EQ(strip.Focus().fNumber, static_cast<int32_t>(channel));
        EXPECT_EQ(strip.Focus().GetOpacity(), 1.0f);
      } else {
        EXPECT_EQ(strip.Focus().GetValue(), nullptr);
        EXPECT_EQ(strip.Focus().fEnabled, 0);
        EXPECT_EQ(strip.Focus().GetOpacity(), 0.6f);
      }
      // Thumbnails and enables.
      EXPECT_EQ(Shown(strip.EQThumbnail()), eq);
      EXPECT_FALSE(Shown(strip.DynamicsThumbnail()));
      EXPECT_EQ(strip.EQ().GetValue(), d.GetInputStripValue(s, kEQ, kEQEnable, 0));
      EXPECT_EQ(strip.Dynamics().GetValue(), d.GetInputStripValue(s, kDynamics, kDynamicsEnable, 0));
      if (eq) {
        EXPECT_EQ(strip.EQThumbnail().fStrip, s);
      }
      // Phase of a mono strip.
      EXPECT_TRUE(Shown(strip.Phase()));
      EXPECT_FALSE(Shown(strip.PhaseLeft()));
      EXPECT_EQ(strip.Phase().GetValue(), d.GetInputStripValue(s, kInput, kInputPhaseInv, 0));
      // Trim: the instrument trim multiplexed in, else the trim alone, else
      // the limiter pair only when both Values exist.
      const bool instrument = d.ChannelHasFeature(channel, 0x200);
      Value* trim = d.GetInputStripValue(s, kInput, kInputTrim, 0);
      const bool limiter = d.GetInputStripValue(s, kInput, kLimit, 0) && d.GetInputStripValue(s, kInput, kSoftClip, 0);
      EXPECT_FALSE(Shown(strip.StereoTrim()));
      EXPECT_EQ(Shown(strip.Trim()), instrument || trim != nullptr);
      EXPECT_EQ(Shown(strip.Brakel()), !instrument && !trim && limiter);
      EXPECT_EQ(Shown(strip.SoftClip()), !instrument && !trim && limiter);
      if (instrument) {
        EXPECT_EQ(strip.Trim().fSelector, d.GetInputStripValue(s, kInput, kInstrumentMode, 0));
        EXPECT_EQ(strip.Trim().fB, d.GetInputStripValue(s, kInput, kInstrumentTrim, 0));
      } else if (trim) {
        EXPECT_EQ(strip.Trim().fA, trim);
        EXPECT_EQ(strip.Trim().fSelector, nullptr);
      }
      if (strip.VerbSend()) {
        EXPECT_EQ(strip.VerbSend()->fValue, d.GetInputStripValue(s, kRevSend, kReverbSend, 0));
      }
      // The name field is there only where the name may be typed.
      EXPECT_EQ(strip.Name().fEditable != 0, d.ChannelHasFeature(channel, 0x8000));
    }
    // A strip number past the device's strips: no effects, no FOCUS.
    strip.SetStrip(strips + 3);
    EXPECT_EQ(strip.fHasEffects, 0);
    EXPECT_EQ(strip.Focus().GetValue(), nullptr);
    EXPECT_EQ(strip.Focus().GetOpacity(), 0.6f);
  }
}

// A stereo pair shows the half phase switches bound to both channels and
// the L/R captions; back to mono, the single switch returns at the next
// binding. The screenshot shows the two half switches.
TEST_F(InputStripTest, AStereoPairShowsTheHalfPhaseSwitches) {
  ConsoleBench bench(12, 100, 360);
  Device& d = bench.GetDevice();
  InputUITavrikmk3& strip = Make(bench);
  bench.Core().PairInputs(d, 0, true);
  strip.SetStrip(0);
  EXPECT_EQ(strip.fIsStereo, 1);
  EXPECT_FALSE(Shown(strip.Phase()));
  EXPECT_TRUE(Shown(strip.PhaseLeft()));
  EXPECT_TRUE(Shown(strip.PhaseRight()));
  EXPECT_EQ(strip.PhaseLeft().GetValue(), d.GetInputValue(0, kInput, kInputPhaseInv));
  EXPECT_EQ(strip.PhaseRight().GetValue(), d.GetInputValue(1, kInput, kInputPhaseInv));
  EXPECT_EQ(strip.Pairing().fSelected, 1);
  bench.Show();
  auto stereo = bench.Capture("stereo-strip");
  // The L caption beside PHASE: dark text pixels only in the stereo form.
  auto darkIn = [](const platform::ui::testing::WindowPixels& shot, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (controls_test::Red(shot.At(x, y)) < 60 && controls_test::Green(shot.At(x, y)) < 60) ++n;
    return n;
  };
  const int stereoCaption = darkIn(stereo, 13, 76, 14, 9);

  bench.Core().PairInputs(d, 0, false);
  strip.SetStrip(0);
  EXPECT_EQ(strip.fIsStereo, 0);
  EXPECT_TRUE(Shown(strip.Phase()));
  EXPECT_FALSE(Shown(strip.PhaseLeft()));
  EXPECT_EQ(strip.Pairing().fSelected, 0);
  bench.Pump();
  auto mono = bench.Capture("mono-strip");
  EXPECT_GT(stereoCaption, darkIn(mono, 13, 76, 14, 9)) << "the L caption is drawn for a pair only";
  // The half switches cover 0..40 and 41..81 at y 86; the single one is one
  // face: the gap column 40 differs between the two forms.
  long difference = 0;
  for (int y = 88; y < 104; ++y) difference += std::abs(controls_test::Red(stereo.At(40, y)) - controls_test::Red(mono.At(40, y)));
  EXPECT_GT(difference, 0);
}

// A pair whose channel has the instrument trim gets the dual trim over
// both sides' trim, instrument trim and mode.
TEST_F(InputStripTest, AnInstrumentPairGetsTheDualTrim) {
  ConsoleBench bench(22, 100, 360);  // channels 0 and 1 have the instrument trim
  Device& d = bench.GetDevice();
  ASSERT_TRUE(d.ChannelHasFeature(0, 0x200));
  InputUITavrikmk3& strip = Make(bench);
  bench.Core().PairInputs(d, 0, true);
  strip.SetStrip(0);
  EXPECT_TRUE(Shown(strip.StereoTrim()));
  EXPECT_FALSE(Shown(strip.Trim()));
  EXPECT_FALSE(Shown(strip.Brakel()));
  EXPECT_EQ(strip.StereoTrim().fLeftA, d.GetInputValue(0, kInput, kInputTrim));
  EXPECT_EQ(strip.StereoTrim().fRightB, d.GetInputValue(1, kInput, kInstrumentTrim));
  EXPECT_EQ(strip.StereoTrim().fRightSelector, d.GetInputValue(1, kInput, kInstrumentMode));
  EXPECT_EQ(strip.StereoTrim().fSimple, 0);
}

// A Tavrikmk3 whose input Values can be taken away one by one, and whose
// instrument-trim feature can be switched off.
class TrimmedTavrik : public DeviceTavrikmk3 {
 public:
  TrimmedTavrik() : DeviceTavrikmk3(Info()) {}
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fDeviceType = 12;
    info.fUniqueID = UString(u"bench-0001");
    return info;
  }
  Value* GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter, uint32_t side) override {
    if (section == kInput)
      for (uint32_t missing : fMissing)
        if (missing == parameter) return nullptr;
    return DeviceTavrikmk3::GetInputStripValue(strip, section, parameter, side);
  }
  bool ChannelHasFeature(uint32_t channel, uint32_t bits) override {
    if (!fInstrument && (bits & 0x200)) return false;
    return DeviceTavrikmk3::ChannelHasFeature(channel, bits);
  }
  std::vector<uint32_t> fMissing;
  bool fInstrument = true;
};

// Without the instrument trim and without a trim Value, BRAKEL and
// SOFTCLIP come only as a pair: one of kLimit and kSoftClip alone shows
// neither; a trim Value shows the trim and neither.
TEST_F(InputStripTest, TheLimiterPairNeedsBothValues) {
  BenchCoreDevice core;
  TrimmedTavrik device;
  core.LayOut(device);
  device.SetCoreDevice(&core);
  device.ForAllValues(Device::kAttachCoreDevice);
  device.fInstrument = false;
  ASSERT_NE(device.DeviceTavrikmk3::GetInputStripValue(0, kInput, kLimit, 0), nullptr);
  ASSERT_NE(device.DeviceTavrikmk3::GetInputStripValue(0, kInput, kSoftClip, 0), nullptr);
  ConsoleBench bench(&device, 100, 360);
  InputUITavrikmk3& strip = bench.Add(std::make_unique<InputUITavrikmk3>(nullptr, &device), 0, 0);
  const struct {
    std::vector<uint32_t> missing;
    bool trim, limiter;
  } cases[] = {
      {{kInputTrim}, false, true},
      {{kInputTrim, kSoftClip}, false, false},
      {{kInputTrim, kLimit}, false, false},
      {{kInputTrim, kLimit, kSoftClip}, false, false},
      {{}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing.size());
    device.fMissing = c.missing;
    strip.SetStrip(0);
    EXPECT_EQ(Shown(strip.Trim()), c.trim);
    EXPECT_EQ(Shown(strip.Brakel()), c.limiter);
    EXPECT_EQ(Shown(strip.SoftClip()), c.limiter);
    EXPECT_FALSE(Shown(strip.StereoTrim()));
    if (c.limiter) {
      EXPECT_EQ(strip.Brakel().GetValue(), device.DeviceTavrikmk3::GetInputStripValue(0, kInput, kLimit, 0));
      EXPECT_EQ(strip.SoftClip().GetValue(), device.DeviceTavrikmk3::GetInputStripValue(0, kInput, kSoftClip, 0));
    }
  }
  strip.Unbind();
}

// Band entries: 0-5 give the thumbnail bands 1, 5, 2, 3, 4, 0 (with Alt the
// band alone), 6 the dynamics thumbnail, anything above nothing.
TEST_F(InputStripTest, BandEntriesChooseTheThumbnail) {
  ConsoleBench bench(12, 100, 360);
  InputUITavrikmk3& strip = Make(bench);
  strip.SetStrip(2);
  const int bands[6] = {1, 5, 2, 3, 4, 0};
  for (int entry = 0; entry < 6; ++entry) {
    SCOPED_TRACE(entry);
    for (int modifiers : {0, kModifierAlt, kModifierShift}) {
      strip.SelectEQBand(entry, modifiers);
      strip.SetStrip(2);
      EXPECT_EQ(strip.fEQThumbnailBand, bands[entry]);
      EXPECT_EQ(strip.EQThumbnail().fBand, bands[entry]) << "reaches the thumbnail at the binding";
      const bool alone = modifiers == kModifierAlt;
      EXPECT_EQ(strip.EQThumbnail().fShowAll != 0, !alone);
      EXPECT_EQ(strip.EQThumbnail().BandMask() == 127u, !alone);
      EXPECT_TRUE(Shown(strip.EQThumbnail()));
      EXPECT_FALSE(Shown(strip.DynamicsThumbnail()));
    }
  }
  strip.SelectEQBand(6, 0);
  EXPECT_FALSE(Shown(strip.EQThumbnail()));
  EXPECT_TRUE(Shown(strip.DynamicsThumbnail()));
  strip.SetStrip(2);
  EXPECT_TRUE(Shown(strip.DynamicsThumbnail()));
  EXPECT_EQ(strip.DynamicsThumbnail().fStrip, 2u);
  EXPECT_NE(strip.DynamicsThumbnail().fThreshold, nullptr);
  for (int entry : {7, 12, -1}) {
    strip.SelectEQBand(entry, kModifierAlt);
    EXPECT_TRUE(Shown(strip.DynamicsThumbnail())) << entry;
    EXPECT_EQ(strip.fEQThumbnailBand, 0);
  }
  strip.SelectEQBand(5, 0);
  EXPECT_TRUE(Shown(strip.EQThumbnail()));
  EXPECT_EQ(strip.fEQThumbnailBand, 0);
}

// kFirstIDWInactiveEffects dims EQ and DYNAMICS (still usable) from the
// first inactive input on, follows changes live and dims no input for an
// output's id.
TEST_F(InputStripTest, InactiveEffectsDimFromTheFirstInactiveInput) {
  ConsoleBench bench(12, 700, 360);
  Device& d = bench.GetDevice();
  Value* inactive = d.GetDeviceValue(kFirstIDWInactiveEffects);
  ASSERT_NE(inactive, nullptr);
  FromHardware(inactive, 4);
  std::vector<InputUITavrikmk3*> strips;
  for (uint32_t s = 0; s < 8; ++s) {
    strips.push_back(&Make(bench, 82.0f * s));
    strips.back()->SetStrip(s);
  }
  for (uint32_t s = 0; s < 8; ++s) {
    EXPECT_EQ(strips[s]->EQ().GetOpacity(), s < 4 ? 1.0f : 0.6f) << s;
    EXPECT_EQ(strips[s]->Dynamics().GetOpacity(), s < 4 ? 1.0f : 0.6f) << s;
  }
  struct Case {
    float id;
    int firstDimmed;  // 8: none
  };
  for (Case c : {Case{0xFF02, 8}, Case{0xFFFF, 8}, Case{0, 0}, Case{6, 6}}) {
    SCOPED_TRACE(c.id);
    FromHardware(inactive, c.id);
    for (int s = 0; s < 8; ++s) EXPECT_EQ(strips[s]->EQ().GetOpacity(), s < c.firstDimmed ? 1.0f : 0.6f) << s;
  }
  // A dimmed enable still switches.
  strips[7]->EQ().TryState(ButtonStatePressingOff, 0);
  strips[7]->EQ().TryState(ButtonStateOn, 0);
  EXPECT_EQ(d.GetInputValue(7, kEQ, kEQEnable)->GetValue(), 1.0f);
}

// The reverb send is dimmed above 48 kHz and stays usable.
TEST_F(InputStripTest, TheReverbSendDimsAboveTheBaseRates) {
  ConsoleBench bench(12, 100, 360);
  Device& d = bench.GetDevice();
  Value* rate = d.GetDeviceValue(kSampleRate);
  ASSERT_NE(rate, nullptr);
  InputUITavrikmk3& strip = Make(bench);
  ASSERT_NE(strip.VerbSend(), nullptr);
  for (float hz : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f}) {
    SCOPED_TRACE(hz);
    FromHardware(rate, hz);
    strip.SetStrip(1);
    EXPECT_EQ(strip.VerbSend()->GetOpacity(), hz > 48000 ? 0.6f : 1.0f);
    EXPECT_EQ(strip.VerbSend()->fValue, d.GetInputValue(1, kRevSend, kReverbSend));
  }
}

// Compact height: 82 x 64, EQ at (0, 42), only the name, FOCUS and EQ
// shown and bound; full height brings the rest back.
TEST_F(InputStripTest, CompactHeightKeepsNameFocusAndEQ) {
  ConsoleBench bench(12, 100, 360);
  Device& d = bench.GetDevice();
  InputUITavrikmk3& strip = Make(bench);
  strip.SetStrip(3);
  strip.SetCompact(true);
  EXPECT_EQ(strip.Focus().GetValue(), nullptr) << "SetCompact unbinds";
  strip.SetStrip(3);
  EXPECT_EQ(strip.GetFrame().height, 64);
  EXPECT_EQ(strip.EQ().GetFrame().x, 0);
  EXPECT_EQ(strip.EQ().GetFrame().y, 42);
  EXPECT_EQ(strip.EQ().GetValue(), d.GetInputValue(3, kEQ, kEQEnable));
  EXPECT_EQ(strip.Focus().fNumber, 3);
  EXPECT_EQ(strip.Dynamics().GetValue(), nullptr);
  EXPECT_EQ(strip.Phase().GetValue(), nullptr);
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{
           &strip.Pairing(), &strip.Phase(), &strip.PhaseLeft(), &strip.PhaseRight(), &strip.Trim(),
           &strip.StereoTrim(), &strip.Brakel(), &strip.SoftClip(), &strip.EQThumbnail(), &strip.DynamicsThumbnail(),
           &strip.Dynamics(), &strip.Glare(), strip.VerbSend()})
    EXPECT_FALSE(Shown(*v));
  // Every shown control lies inside the 64-pixel frame.
  for (Orvanta::View* v : std::initializer_list<Orvanta::View*>{&strip.Name(), &strip.Focus(), &strip.EQ()}) {
    EXPECT_TRUE(Shown(*v));
    EXPECT_LE(v->GetFrame().y + v->GetFrame().height, 64);
  }
  strip.SetCompact(false);
  strip.SetStrip(3);
  EXPECT_EQ(strip.GetFrame().height, 348);
  EXPECT_EQ(strip.EQ().GetFrame().y, 253);
  EXPECT_TRUE(Shown(strip.Pairing()));
  EXPECT_TRUE(Shown(strip.Phase()));
  EXPECT_TRUE(Shown(strip.Trim()));
  EXPECT_TRUE(Shown(strip.EQThumbnail()));
  EXPECT_TRUE(Shown(*strip.VerbSend()));
}

// Compact height draws only the name well (82 x 20): with the controls
// hidden, the rows below it are the panel's ground; at full height the
// MONO/STEREO captions are drawn there.
TEST_F(InputStripTest, CompactHeightDrawsNoLabels) {
  ConsoleBench bench(12, 100, 360);
  InputUITavrikmk3& strip = Make(bench);
  strip.SetStrip(3);
  bench.Show();
  auto hideChildren = [&] {
    for (Orvanta::SubView* child : strip.GetNode().GetChildren()) child->GetOwner()->SetVisible(false);
  };
  auto differing = [](const platform::ui::testing::WindowPixels& a, const platform::ui::testing::WindowPixels& b,
                      int y0, int y1) {
    long n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 82; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
  };
  strip.SetVisible(false);
  bench.Pump();
  const auto ground = bench.Capture("strip-ground");
  strip.SetVisible(true);
  hideChildren();
  bench.Pump();
  const auto full = bench.Capture("strip-full-bare");
  EXPECT_GT(differing(full, ground, 43, 52), 20) << "MONO and STEREO at full height";
  strip.SetCompact(true);
  strip.SetStrip(3);
  hideChildren();
  bench.Pump();
  const auto compact = bench.Capture("strip-compact-bare");
  EXPECT_GT(differing(compact, ground, 0, 20), 100) << "the name well";
  EXPECT_EQ(differing(compact, ground, 20, 64), 0) << "no captions below it";
}

// FOCUS: a channel without EQ and dynamics cannot be focused; a click on
// a lit FOCUS keeps it lit; a click writes the first channel.
TEST_F(InputStripTest, FocusWritesTheChannelAndStaysLit) {
  ConsoleBench bench(17, 200, 360);  // inputs 4 and up have no effects
  Device& d = bench.GetDevice();
  ASSERT_FALSE(d.ChannelHasFeature(4, 0x1000) || d.ChannelHasFeature(4, 0x2000));
  InputUITavrikmk3& withEffects = Make(bench, 0);
  InputUITavrikmk3& without = Make(bench, 82);
  withEffects.SetStrip(2);
  without.SetStrip(4);
  EXPECT_EQ(without.Focus().GetValue(), nullptr);
  EXPECT_EQ(without.Focus().GetOpacity(), 0.6f);
  Value* active = d.GetDeviceValue(kActiveIOID);
  FromHardware(active, 0);
  bench.Show();
  const Orvanta::Point focus = bench.Origin(withEffects.Focus());
  bench.Input().Click(static_cast<int>(focus.x) + 40, static_cast<int>(focus.y) + 10);
  bench.Pump();
  EXPECT_EQ(active->GetValue(), 2.0f);
  EXPECT_EQ(withEffects.Focus().GetState(), ButtonStateOn);
  const auto sets = bench.Core().SetsOf(active->GetParamID());
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.back().value, 2.0f);
  bench.Input().Click(static_cast<int>(focus.x) + 40, static_cast<int>(focus.y) + 10);
  bench.Pump();
  EXPECT_EQ(active->GetValue(), 2.0f) << "a lit FOCUS stays lit";
  EXPECT_EQ(withEffects.Focus().GetState(), ButtonStateOn);
  // The strip without effects ignores the click.
  const Orvanta::Point dark = bench.Origin(without.Focus());
  bench.Input().Click(static_cast<int>(dark.x) + 40, static_cast<int>(dark.y) + 10);
  bench.Pump();
  EXPECT_EQ(active->GetValue(), 2.0f);
}

// Binding another strip leaves no control of the view on the first
// strip's Values.
TEST_F(InputStripTest, RebindingLeavesNoListenerOnTheOldStrip) {
  ConsoleBench bench(12, 100, 360);
  Device& d = bench.GetDevice();
  bench.Core().PairInputs(d, 1, true);  // strip 2 is inputs 2 and 3
  struct Address {
    uint32_t section;
    uint32_t parameter;
  };
  const Address addresses[] = {{kInput, kInputIsStereoPair}, {kInput, kInputPhaseInv}, {kInput, kInputTrim},
                               {kInput, kInputLongName},     {kEQ, kEQEnable},         {kDynamics, kDynamicsEnable},
                               {kRevSend, kReverbSend},      {kEQ_LMF, kEQFreq},       {kEQ_HF, kEQGain},
                               {kComp, kCompThresh},         {kComp, kCompRatio}};
  auto listeners = [&](uint32_t channel) {
    int n = 0;
    for (const Address& a : addresses)
      if (Value* v = d.GetInputValue(channel, a.section, a.parameter)) n += v->ListenerCount();
    return n;
  };
  const int before = listeners(2) + listeners(3);
  InputUITavrikmk3& strip = Make(bench);
  for (int entry : {0, 6}) {
    strip.SelectEQBand(entry, 0);
    strip.SetStrip(2);
    EXPECT_GT(listeners(2) + listeners(3), before);
    strip.Unbind();
    strip.SetStrip(5);
    EXPECT_EQ(listeners(2) + listeners(3), before) << entry;
    strip.SetStrip(2);
    strip.SetStrip(6);  // without Unbind in between
    EXPECT_EQ(listeners(2) + listeners(3), before) << entry;
  }
  const int effects = d.GetDeviceValue(kFirstIDWInactiveEffects)->ListenerCount();
  strip.Unbind();
  EXPECT_EQ(d.GetDeviceValue(kFirstIDWInactiveEffects)->ListenerCount(), effects - 1);
}

}  // namespace
