// The legacy console's channel columns on the bench: the layout each input
// part picks from the parameters its model offers, what each layout shows
// and binds, the instrument-mode and pairing rules, the mix part's help and
// readout, the mix master's three modes, and scrolling.
#include <gtest/gtest.h>

#include "framework/ui/SubView.h"

#include "mixer/console/InputsUILegacy.h"
#include "mixer/console/LCDLegacy.h"
#include "mixer/console/MixUILegacy.h"
#include "mixer/console/tests/legacy/LegacyTestSupport.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ChannelNameViews.h"
#include "mixer/controls/views/FaderView.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/PanView.h"
#include "mixer/controls/views/PopupMenus.h"
#include "mixer/controls/views/TextViews.h"
#include "mixer/strips/MonoStereoButtons.h"
#include "mixer/strips/StripPreferences.h"

namespace {

using legacy_test::LaidOut;
using legacy_test::LegacyTestDevice;
using legacy_test::SetFromHardware;

bool Shown(Orvanta::View& v) { return v.GetNode().IsVisible(); }
Orvanta::Point At(Orvanta::View& v) { return v.GetFrameOrigin(); }

// The entry registered for a control's frame, or null.
const LCDClient::FlyoverEntry* EntryFor(const LCDClient& c, Orvanta::View& v) {
  const Orvanta::Rect f = v.GetFrame();
  for (size_t i = 0; i < c.EntryCount(); ++i) {
    const auto& e = c.Entry(i);
    if (e.rect.x == f.x && e.rect.y == f.y && e.rect.width == f.width && e.rect.height == f.height) return &e;
  }
  return nullptr;
}

std::vector<int32_t> Help(const LCDClient::FlyoverEntry* e) {
  if (!e) return {};
  return {e->help[0], e->help[1], e->help[2], e->help[3]};
}

class LegacyStripsTest : public console_test::ConsoleTest {
 protected:
  InputUILegacy& MakeInput() {
    return fBench.Add(std::make_unique<InputUILegacy>(nullptr, &D(), &fLCD), 0, 0);
  }
  LegacyTestDevice& D() { return fLaid.fDevice; }
  Value* In(uint32_t c, uint32_t p) { return D().GetInputValue(c, kInput, p); }

  LaidOut fLaid;
  ConsoleBench fBench{&fLaid.fDevice, 300, 480};
  LCDLegacy fLCD;
};

// The layout of every combination of the seven parameters, from the table:
// trim and input mute give 3; trim alone with phase and neither pad nor
// phantom 4, with pad and phantom 7; trim without phase: pad 5, pad and
// phantom 6, neither 2; everything else 8 when boost and level are both
// there, else 1.
TEST_F(LegacyStripsTest, TheLayoutTableCoversEveryCombination) {
  int seen[9] = {};
  for (int bits = 0; bits < 128; ++bits) {
    const LegacyInputParams p{(bits & 1) != 0,  (bits & 2) != 0,  (bits & 4) != 0, (bits & 8) != 0,
                              (bits & 16) != 0, (bits & 32) != 0, (bits & 64) != 0};
    int expected;
    if (p.trim && p.inputMute) expected = 3;
    else if (p.trim && p.phase && !p.pad && !p.phantom) expected = 4;
    else if (p.trim && p.phase && p.pad && p.phantom) expected = 7;
    else if (p.trim && !p.phase && p.pad && !p.phantom) expected = 5;
    else if (p.trim && !p.phase && p.pad && p.phantom) expected = 6;
    else if (p.trim && !p.phase && !p.pad && !p.phantom) expected = 2;
    else expected = p.boost && p.level ? 8 : 1;
    SCOPED_TRACE(bits);
    EXPECT_EQ(InputUILegacy::ChooseLayout(p), expected);
    ++seen[expected];
  }
  // The "other combinations": no trim (64), or trim without input mute,
  // with phase and exactly one of pad and phantom (8), or trim without
  // input mute, phase and pad but with phantom (4); a quarter of them have
  // both boost and level.
  EXPECT_EQ(seen[1] + seen[8], 64 + 8 + 4);
  EXPECT_EQ(seen[8], (64 + 8 + 4) / 4);
  EXPECT_EQ(seen[3], 32);
  for (int layout : {2, 4, 5, 6, 7}) EXPECT_EQ(seen[layout], 4) << layout;
}

TEST_F(LegacyStripsTest, EachLayoutShowsItsControlsWhereItPutsThem) {
  struct Case {
    int layout;
    std::set<uint32_t> missing;
    bool trim, button, halves, pad, phase;
    Orvanta::Point trimAt, buttonAt;
    float pairingY;
  };
  // Input parameters: 1 mute, 2 trim, 3 pad, 4 boost, 5 level, 6 phase, 21 48V.
  const Case cases[] = {
      {1, {1, 2, 3, 4, 6, 21}, false, false, false, false, false, {}, {}, 87},
      {2, {1, 3, 4, 5, 6, 21}, true, false, false, false, false, {0, 0}, {}, 87},
      {3, {}, true, true, false, false, false, {0, 23}, {0, 2}, 78},
      {4, {1, 3, 21}, true, true, false, false, false, {0, 0}, {0, 55}, 87},
      {5, {1, 6, 21}, true, true, false, false, false, {0, 11}, {0, 55}, 87},
      {6, {1, 6}, true, false, true, false, false, {0, 0}, {}, 87},
      {7, {1}, true, false, false, true, true, {0, 0}, {}, 87},
      {8, {1, 2}, false, true, true, false, false, {}, {0, 22}, 87},
  };
  InputUILegacy& column = MakeInput();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    column.Unbind();
    D().fMissing = c.missing;
    column.Bind(0);
    EXPECT_EQ(column.Layout(), c.layout);
    EXPECT_EQ(Shown(*column.fTrim), c.trim);
    EXPECT_FALSE(Shown(*column.fStereoTrim));
    EXPECT_EQ(Shown(*column.fButton), c.button);
    EXPECT_EQ(Shown(*column.fHalfLeft), c.halves);
    EXPECT_EQ(Shown(*column.fHalfRight), c.halves);
    EXPECT_EQ(Shown(*column.fPad), c.pad);
    EXPECT_EQ(Shown(*column.fPhantom), c.pad);
    EXPECT_EQ(Shown(*column.fPhase), c.phase);
    if (c.trim) {
      EXPECT_EQ(At(*column.fTrim).x, c.trimAt.x);
      EXPECT_EQ(At(*column.fTrim).y, c.trimAt.y);
      EXPECT_EQ(column.fTrim->fValue, In(0, kInputTrim));
    }
    if (c.button) {
      EXPECT_EQ(At(*column.fButton).x, c.buttonAt.x);
      EXPECT_EQ(At(*column.fButton).y, c.buttonAt.y);
    }
    EXPECT_EQ(At(*column.fPairing).y, c.pairingY);
    // The switch each layout binds.
    if (c.layout == 3) {
      EXPECT_EQ(column.fButton->GetValue(), In(0, 1));
    }
    if (c.layout == 4) {
      EXPECT_EQ(column.fButton->GetValue(), In(0, kInputPhaseInv));
    }
    if (c.layout == 5) {
      EXPECT_EQ(column.fButton->GetValue(), In(0, kInputPad));
    }
    if (c.layout == 6) {
      EXPECT_EQ(column.fHalfLeft->GetValue(), In(0, kInputPad));
      EXPECT_EQ(column.fHalfRight->GetValue(), In(0, kPhantom));
      EXPECT_EQ(column.fRadio->fActive, 0);
    }
    if (c.layout == 8) {
      EXPECT_EQ(column.fButton->GetValue(), In(0, kInputBoost));
      EXPECT_EQ(column.fRadio->fValue, In(0, kInputP4M10Level));
      EXPECT_EQ(column.fRadio->fActive, 1);
    }
    // Help: the trim's entry and the mono hints.
    if (c.trim) {
      EXPECT_EQ(Help(EntryFor(*column.fClient, *column.fTrim)), (std::vector<int32_t>{2, 45, 40, 0}));
    }
  }
  // Layout 3's help names the input mute on the button.
  column.Unbind();
  D().fMissing = {};
  column.Bind(0);
  EXPECT_EQ(Help(EntryFor(*column.fClient, *column.fButton)), (std::vector<int32_t>{1, 45, 40, 0}));
}

TEST_F(LegacyStripsTest, AStereoInstrumentPairUsesTheDualTrimAndDisablesPadAndPhantomOnlyWhenBothAreInstruments) {
  D().fMissing = {1};
  D().fFeatures[0] = 0x200;
  fLaid.fCore.PairInputs(D(), 0, true);
  InputUILegacy& column = MakeInput();
  column.Bind(0);
  ASSERT_EQ(column.Layout(), 7);
  EXPECT_TRUE(column.IsStereo());
  EXPECT_TRUE(Shown(*column.fStereoTrim));
  EXPECT_FALSE(Shown(*column.fTrim));
  EXPECT_EQ(column.fStereoTrim->LeftShown(), In(0, kInputTrim));
  EXPECT_EQ(column.fStereoTrim->RightShown(), In(1, kInputTrim));
  EXPECT_EQ(column.fPad->fLeft, In(0, kInputPad));
  EXPECT_EQ(column.fPad->fRight, In(1, kInputPad));
  EXPECT_EQ(column.fPhantom->fRight, In(1, kPhantom));
  EXPECT_EQ(column.fPhase->fSecond, In(1, kInputPhaseInv));
  EXPECT_EQ(column.fPad->fEnabled, 1);

  SetFromHardware(In(0, kInstrumentMode), 1);
  EXPECT_EQ(column.fPad->fEnabled, 1) << "one side alone keeps them";
  SetFromHardware(In(1, kInstrumentMode), 1);
  EXPECT_EQ(column.fPad->fEnabled, 0);
  EXPECT_EQ(column.fPhantom->fEnabled, 0);
  EXPECT_EQ(column.fPad->fDisabledShowsOff, 1);
  SetFromHardware(In(0, kInstrumentMode), 0);
  EXPECT_EQ(column.fPad->fEnabled, 1);
  EXPECT_EQ(column.fPhantom->fEnabled, 1);

  // Without the instrument feature the pair keeps the single trim.
  column.Unbind();
  D().fFeatures[0] = 0;
  column.Bind(0);
  EXPECT_TRUE(Shown(*column.fTrim));
  EXPECT_FALSE(Shown(*column.fStereoTrim));
}

TEST_F(LegacyStripsTest, BoostAndLevelAloneShowBoostAndARadioPairWhoseLitHalfStaysLit) {
  D().fMissing = {1, 2};
  fBench.Show();
  InputUILegacy& column = MakeInput();
  column.Bind(0);
  fBench.Pump();
  ASSERT_EQ(column.Layout(), 8);
  Value* level = In(0, kInputP4M10Level);
  SetFromHardware(level, 1);
  EXPECT_EQ(column.fHalfRight->GetState(), ButtonStateOn);
  EXPECT_EQ(column.fHalfLeft->GetState(), ButtonStateOff);
  const Orvanta::Point right = fBench.Origin(*column.fHalfRight);
  fBench.Input().Click(static_cast<int>(right.x) + 20, static_cast<int>(right.y) + 10);
  fBench.Pump();
  EXPECT_EQ(column.fHalfRight->GetState(), ButtonStateOn);
  EXPECT_EQ(level->GetValue(), 1.0f);
  // The other half switches the level.
  const Orvanta::Point left = fBench.Origin(*column.fHalfLeft);
  fBench.Input().Click(static_cast<int>(left.x) + 20, static_cast<int>(left.y) + 10);
  fBench.Pump();
  EXPECT_EQ(level->GetValue(), 0.0f);
  EXPECT_EQ(column.fHalfLeft->GetState(), ButtonStateOn);
  EXPECT_EQ(column.fHalfRight->GetState(), ButtonStateOff);
  EXPECT_EQ(Help(EntryFor(*column.fClient, *column.fHalfLeft)), (std::vector<int32_t>{7, 8, 45, 40}));
}

TEST_F(LegacyStripsTest, WithoutHardwareFollowsConsoleThePairingIgnoresClicksAndSaysSo) {
  Value* follows = D().GetDeviceValue(kHWFollowsConsole);
  SetFromHardware(follows, 0);
  fBench.Show();
  InputUILegacy& column = MakeInput();
  column.Bind(0);
  fBench.Pump();
  Value* pair = In(0, kInputIsStereoPair);
  EXPECT_EQ(Help(EntryFor(*column.fClient, *column.fPairing)), (std::vector<int32_t>{9, 10, 11, 12}));
  const Orvanta::Point p = fBench.Origin(*column.fPairing);
  fBench.Input().Click(static_cast<int>(p.x) + 60, static_cast<int>(p.y) + 5);
  fBench.Pump();
  EXPECT_EQ(pair->GetValue(), 0.0f);
  // Turned on, the buttons take the click and the help drops the hints.
  SetFromHardware(follows, 1);
  EXPECT_EQ(Help(EntryFor(*column.fClient, *column.fPairing)), (std::vector<int32_t>{9, 10, 40, 0}));
  fBench.Input().Click(static_cast<int>(p.x) + 60, static_cast<int>(p.y) + 5);
  fBench.Pump();
  EXPECT_EQ(pair->GetValue(), 1.0f);
}

TEST_F(LegacyStripsTest, ScrollingRebindsEveryColumnAndTheFirstInputIsStoredAtClose) {
  Orvanta::View host;
  {
    auto area = std::make_unique<InputsUILegacy>(nullptr, &D(), &fBench.Content(), &fLCD, 3);
    area->Refresh();
    EXPECT_EQ(area->ShownColumns(), 3);
    EXPECT_EQ(area->InputColumn(0).Strip(), 0u);
    EXPECT_EQ(area->ScrollBar().fMaximum, 5u);
    area->ScrollBarValueChanged(&area->ScrollBar(), 4);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(area->InputColumn(i).Strip(), static_cast<uint32_t>(4 + i));
      EXPECT_EQ(area->MixColumn(i).fFader->fValue, D().GetBusInputValue(0, 4 + i, kChannelDisplayedFader));
    }
    // Past the end the row stops at the last strip.
    area->ScrollBarValueChanged(&area->ScrollBar(), 9);
    EXPECT_EQ(area->FirstInput(), 5);
    EXPECT_EQ(area->InputColumn(2).Strip(), 7u);
    // Another mix rebinds the mix parts and the master.
    SetFromHardware(D().GetDeviceValue(kActiveBus), 2);
    EXPECT_EQ(area->MixColumn(0).fFader->fValue, D().GetBusInputValue(2, 5, kChannelDisplayedFader));
    EXPECT_EQ(area->Master().fFader->fValue, D().GetBusValue(2, 0, kBusFader));
    EXPECT_EQ(area->Master().GetFrameOrigin().x, 82.0f * 3 + 11);
    EXPECT_EQ(area->BusName().GetValue(), D().GetBusValue(2, 0, kBusName));
  }
  EXPECT_EQ(ReadStripPreference(D().GetUID(), UString(u"ConsoleWindowFirstInput"), -1), 5);
}


// What a layout draws behind its controls: the double name well of layout
// 3 from y 99 and its captions; layout 6's PAD and 48V captions.
TEST_F(LegacyStripsTest, LayoutsDrawTheirWellsAndCaptions) {
  fBench.Show();
  InputUILegacy& column = MakeInput();
  auto darkAt = [&](int x, int y) {
    auto shot = fBench.Capture("legacy-column");
    return legacy_test::Red(shot.At(x, y)) < 60;
  };
  auto inkIn = [&](const Orvanta::Rect& r) {
    auto shot = fBench.Capture("legacy-column-caption");
    int dark = 0;
    for (int y = static_cast<int>(r.y); y < r.y + r.height; ++y)
      for (int x = static_cast<int>(r.x); x < r.x + r.width; ++x) dark += legacy_test::Red(shot.At(x, y)) < 90;
    return dark;
  };
  D().fMissing = {};
  column.Bind(0);
  fBench.Pump();
  ASSERT_EQ(column.Layout(), 3);
  EXPECT_TRUE(darkAt(40, 103)) << "the double well begins at y 99";
  column.Unbind();
  D().fMissing = {1, 6};
  column.Bind(0);
  fBench.Pump();
  ASSERT_EQ(column.Layout(), 6);
  EXPECT_FALSE(darkAt(40, 103)) << "the single well begins at y 109";
  EXPECT_TRUE(darkAt(40, 115));
  EXPECT_GT(inkIn(Orvanta::Rect{10, 45, 29, 8}), 5);
  EXPECT_GT(inkIn(Orvanta::Rect{42, 45, 29, 8}), 5);
  // Layout 1 has no captions there.
  column.Unbind();
  D().fMissing = {1, 2, 3, 4, 6, 21};
  column.Bind(0);
  fBench.Pump();
  ASSERT_EQ(column.Layout(), 1);
  EXPECT_EQ(inkIn(Orvanta::Rect{10, 45, 29, 8}), 0);
}

// ------------------------------------------------------------ the mix part

TEST_F(LegacyStripsTest, AStereoMixColumnSwapsBalanceAndWidthHelp) {
  fLaid.fCore.PairInputs(D(), 0, true);
  MixUILegacy& mix = fBench.Add(std::make_unique<MixUILegacy>(nullptr, &D(), &fLCD), 0, 0);
  mix.Bind(0, 0);
  const size_t entries = mix.fClient->EntryCount();
  EXPECT_EQ(Help(EntryFor(*mix.fClient, *mix.fPan)), (std::vector<int32_t>{16, 17, 39, 43}));
  Value* mode = D().GetBusInputValue(0, 0, kInputBalanceWidthPref);
  SetFromHardware(mode, 1);
  EXPECT_EQ(Help(EntryFor(*mix.fClient, *mix.fPan)), (std::vector<int32_t>{18, 19, 39, 43}));
  SetFromHardware(mode, 0);
  EXPECT_EQ(Help(EntryFor(*mix.fClient, *mix.fPan)), (std::vector<int32_t>{16, 17, 39, 43}));
  EXPECT_EQ(mix.fClient->EntryCount(), entries) << "updated in place, never added again";
  EXPECT_EQ(Help(EntryFor(*mix.fClient, *mix.fSolo)), (std::vector<int32_t>{13, 39, 43, 0}));
}

TEST_F(LegacyStripsTest, TheLegacySwitchHidesTheReadoutAndDeactivatesThePan) {
  MixUILegacy& mix = fBench.Add(std::make_unique<MixUILegacy>(nullptr, &D(), &fLCD), 0, 0);
  Value* active = D().GetBusInputValue(1, 2, 12);
  SetFromHardware(active, 1);
  mix.Bind(1, 2);
  EXPECT_EQ(mix.fFader->Readout().fActive, 1);
  EXPECT_EQ(mix.fPan->fActive, 1);
  SetFromHardware(active, 0);
  EXPECT_EQ(mix.fFader->Readout().fActive, 0);
  EXPECT_EQ(mix.fPan->fActive, 0);
  EXPECT_EQ(Help(EntryFor(*mix.fClient, *mix.fPan)), (std::vector<int32_t>{15, 45, 39, 43}));
}

TEST_F(LegacyStripsTest, TheMixMasterModesPlaceTheirControls) {
  struct Case {
    int type;
    std::set<int> features;
    int mode;
  };
  for (const Case& c : {Case{2, {}, 0}, Case{10, {}, 1}, Case{19, {15}, 2}}) {
    SCOPED_TRACE(c.type);
    LaidOut laid(c.type);
    laid.fDevice.fSupported = c.features;
    MixMasterUILegacy master(nullptr, &laid.fDevice, &fLCD);
    EXPECT_EQ(master.fMode, c.mode);
    const float dx = c.mode == 2 ? 0 : 9;
    EXPECT_EQ(master.fBusMeter->GetFrameOrigin().x, c.mode == 2 ? 48 : 65 + dx);
    EXPECT_EQ(master.fBusMeter->GetFrameOrigin().y, 84);
    EXPECT_EQ(master.fOutputMeter->GetFrameOrigin().x, 72) << "the output meter never moves";
    EXPECT_EQ(master.fFader->GetFrameOrigin().x, c.mode == 2 ? 17 : 38 + dx);
    EXPECT_EQ(master.fFader->Readout().GetFrameOrigin().x, c.mode == 2 ? 5 : 32 + dx);
    EXPECT_EQ(master.fMute->GetFrameOrigin().x, c.mode == 2 ? 58 : 1 + dx);
    EXPECT_EQ(master.fMute->GetFrameOrigin().y, c.mode == 2 ? 276 : 149);
    EXPECT_EQ(master.fMenu != nullptr, c.mode == 0);
    if (master.fMenu) {
      EXPECT_EQ(master.fMenu->GetFrameOrigin().x, 9);
    }
    if (master.fOutputName) {
      EXPECT_EQ(master.fOutputName->GetFrameOrigin().x, c.mode == 2 ? 2 : 11);
      EXPECT_EQ(master.fOutputName->GetStyle(), c.mode == 2 ? 1 : 0);
    }
  }
}

TEST_F(LegacyStripsTest, OnTheCardAnAssignedMixShowsItsOutputAndAnUnassignedOneItsOwnOutputName) {
  LaidOut laid(19);
  laid.fDevice.fSupported = {15};
  LegacyTestDevice& d = laid.fDevice;
  MixMasterUILegacy master(nullptr, &d, &fLCD);
  // Mix 1 feeds outputs 5 and 6 (assignment id 7).
  SetFromHardware(d.GetBusValue(1, 0, kBusAssign), 7);
  for (uint32_t o = 0; o < d.OutputChannelCount(); ++o) SetFromHardware(d.GetOutputValue(o, 0, kOutputAssignID), 20 + o);
  SetFromHardware(d.GetOutputValue(4, 0, kOutputAssignID), 7);
  master.Bind(1);
  EXPECT_EQ(master.FoundOutput(), 4);
  EXPECT_EQ(legacy_test::U(master.fOutputName->GetText()), u"Out 5");
  EXPECT_EQ(master.fOutputMeter->fCount, 2u);
  EXPECT_EQ(master.fOutputMeter->fLevelValues[0], d.GetOutputValue(4, 0, kOutputLevel));
  EXPECT_EQ(master.fOutputMeter->fLevelValues[1], d.GetOutputValue(5, 0, kOutputLevel));
  master.Unbind();
  // Unassigned: the mix's own output name and nothing on the output meter.
  SetFromHardware(d.GetBusValue(1, 0, kBusAssign), 99);
  master.Bind(1);
  EXPECT_EQ(master.FoundOutput(), -1);
  EXPECT_EQ(legacy_test::U(master.fOutputName->GetText()), u"Mix out 2");
  EXPECT_EQ(master.fOutputMeter->fLevelValues[0], nullptr);
  EXPECT_EQ(master.fOutputMeter->fLevelValues[1], nullptr);
}

}  // namespace
