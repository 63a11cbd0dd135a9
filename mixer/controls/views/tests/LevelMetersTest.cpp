// Level meters: the hold-time table, the peak-hold rules on the manual
// clock, the scales against numpy, the channel tables, and the meters of the
// family as a person sees them in the window (lit lengths, clip marks, dots,
// the gain-reduction row, the clip lamp).
#include <cmath>
#include <sstream>

#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/LevelMeters.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "platform/win32/clock.h"

namespace {

using controls_test::RecordingValue;
using platform::ui::testing::WindowPixels;

class ManualClock {
 public:
  ManualClock() { platform::Clock::SetManual(true); }
  ~ManualClock() { platform::Clock::SetManual(false); }
  void Seconds(double s) { platform::Clock::Advance(static_cast<platform::Ticks>(s * platform::kTicksPerSecond)); }
};

// A meter that draws nothing: the base's numbers are what is checked.
class BareMeter : public LevelMeterView {
 public:
  void Draw(Orvanta::DrawingContext&) override {}
  void Invalidate() override { ++fInvalidations; }
  using LevelMeterView::fCount;
  int fInvalidations = 0;
};

class LevelMetersTest : public controls_test::ControlsTest {
 protected:
  ManualClock fClock;
};

TEST(PeakHoldSecondsTest, TheHoldTable) {
  const std::pair<int, double> cases[] = {{1, 0}, {2, 2}, {3, 4}, {4, 10}, {5, 60}, {6, 300}, {7, -1}, {0, 4}, {8, 4}, {-3, 4}};
  for (auto [code, seconds] : cases) EXPECT_EQ(PeakHoldSeconds(code), seconds) << code;
}

TEST_F(LevelMetersTest, APeakHoldsThenJumpsToTheLevel) {
  RecordingValue level(0x01000019, 0.0f);
  RecordingValue hold(0x06000003, 3.0f);  // 4 s
  BareMeter meter;
  meter.BindMono(&level);
  meter.BindPeakHoldValue(&hold);
  level.FromHardware(0.8f);
  EXPECT_FLOAT_EQ(meter.fLevel[0], 0.8f) << "the bar moves at once";
  EXPECT_EQ(meter.fPeak[0], 0.0f) << "no peak within 0.25 s of the bind";
  fClock.Seconds(0.3);
  level.FromHardware(0.8f);
  EXPECT_FLOAT_EQ(meter.fPeak[0], 0.8f);
  fClock.Seconds(1);
  level.FromHardware(0.3f);
  EXPECT_FLOAT_EQ(meter.fPeak[0], 0.8f) << "held";
  fClock.Seconds(3.5);
  level.FromHardware(0.3f);
  EXPECT_FLOAT_EQ(meter.fPeak[0], 0.3f) << "after the hold the mark jumps to a level above 0.005";
}

TEST_F(LevelMetersTest, ASilentMarkFallsPerReport) {
  RecordingValue level(0x01000019, 0.0f);
  BareMeter meter;
  meter.BindMono(&level);
  fClock.Seconds(0.5);
  meter.SetLevel(0, 0.02f);
  ASSERT_FLOAT_EQ(meter.fPeak[0], 0.02f);
  fClock.Seconds(5);  // past the default 4 s
  level.FromHardware(0.0f);
  EXPECT_NEAR(meter.fPeak[0], 0.005f, 1e-6);
  level.FromHardware(0.0f);
  EXPECT_EQ(meter.fPeak[0], 0.0f) << "never below 0";
}

TEST_F(LevelMetersTest, CodeSevenNeverFallsAndCodeOneFollows) {
  RecordingValue level(0x01000019, 0.0f);
  BareMeter meter;
  meter.BindMono(&level);
  meter.UpdatePeakHold(7);
  fClock.Seconds(1);
  level.FromHardware(0.9f);
  for (int i = 0; i < 50; ++i) {
    fClock.Seconds(100);
    level.FromHardware(0.0f);
  }
  EXPECT_FLOAT_EQ(meter.fPeak[0], 0.9f);
  meter.UpdatePeakHold(1);
  EXPECT_EQ(meter.fPeak[0], 0.0f) << "a new code clears the marks";
  fClock.Seconds(1);
  level.FromHardware(0.6f);
  fClock.Seconds(0.03);  // the next meter poll
  level.FromHardware(0.2f);
  EXPECT_FLOAT_EQ(meter.fPeak[0], 0.2f) << "hold 0: the mark follows one report later";
}

TEST_F(LevelMetersTest, OneMetersHoldCodeGovernsAllButClearsOnlyItsOwnMarks) {
  RecordingValue a(0x01000019, 0.0f), b(0x0101001A, 0.0f);
  BareMeter first, second;
  first.BindMono(&a);
  second.BindMono(&b);
  fClock.Seconds(1);
  a.FromHardware(0.7f);
  b.FromHardware(0.7f);
  first.UpdatePeakHold(2);  // 2 s for every meter
  EXPECT_EQ(first.fPeak[0], 0.0f);
  EXPECT_FLOAT_EQ(second.fPeak[0], 0.7f) << "the other meter keeps its mark";
  b.FromHardware(0.75f);  // a new peak: held for the shared 2 s
  fClock.Seconds(2.5);
  b.FromHardware(0.1f);
  EXPECT_FLOAT_EQ(second.fPeak[0], 0.1f) << "released after 2 s, not the 4 s it was bound with";
}

TEST_F(LevelMetersTest, RoutingAndReportsThatChangeNothing) {
  RecordingValue l(0x01000019), r(0x0101001A), sl(0x0100001B), clip(0x0100001D), other(0x01000001);
  BareMeter meter;
  meter.BindStereo(&l, &r);
  meter.BindMonoSecondary(&sl);
  meter.BindMonoClip(&clip);
  meter.PositionChanged(&sl, -0.5f);
  EXPECT_EQ(meter.fSecondary[0], 0.0f) << "negatives clamp to 0";
  meter.PositionChanged(&clip, 1.0f);
  EXPECT_EQ(meter.fClip[0], 1.0f);
  meter.PositionChanged(&r, 0.4f);
  EXPECT_FLOAT_EQ(meter.fLevel[1], 0.4f);
  meter.PositionChanged(&other, 0.9f);
  EXPECT_FLOAT_EQ(meter.fLevel[0], 0.0f);
  // A first position outside 0..1 shows as 0.
  RecordingValue hot(0x01000019, 3.0f);
  BareMeter fresh;
  fresh.BindMono(&hot);
  EXPECT_EQ(fresh.fLevel[0], 0.0f);
  meter.DetachValues();
  EXPECT_EQ(l.ListenerCount(), 0);
  EXPECT_EQ(clip.ListenerCount(), 0);
  EXPECT_EQ(meter.fCount, 2u) << "the count stays";
}

TEST_F(LevelMetersTest, AReportThatChangesNothingDoesNotRedraw) {
  RecordingValue level(0x01000019, 0.0f);
  BareMeter meter;
  meter.BindMono(&level);
  fClock.Seconds(0.5);
  level.FromHardware(0.5f);
  const int after = meter.fInvalidations;
  EXPECT_GT(after, 0);
  for (int i = 0; i < 5; ++i) {
    fClock.Seconds(0.03);
    level.FromHardware(0.5f);
  }
  EXPECT_EQ(meter.fInvalidations, after) << "same level, the mark where it is";
  fClock.Seconds(0.03);
  level.FromHardware(0.4f);
  EXPECT_EQ(meter.fInvalidations, after + 1);
  EXPECT_FLOAT_EQ(meter.fPeak[0], 0.5f) << "the hold started again at the last 0.5";
}

// An index of 32 or more would write past the 32 slots: it binds nothing.
TEST_F(LevelMetersTest, BindAtChecksItsIndex) {
  RecordingValue v(0x01000019, 0.5f);
  BareMeter meter;
  EXPECT_TRUE(meter.BindLevelAt(&v, 31));
  EXPECT_FLOAT_EQ(meter.fLevel[31], 0.5f);
  for (uint32_t index : {32u, 33u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(meter.BindLevelAt(&v, index)) << index;
    EXPECT_FALSE(meter.BindSecondaryAt(&v, index)) << index;
  }
  EXPECT_EQ(v.ListenerCount(), 1) << "only the slot in range listens";
  EXPECT_EQ(meter.fPeakHoldValue, nullptr) << "the field after the slots is untouched";
}

TEST(MeterScalesTest, AgainstNumpy) {
  struct Scale {
    float length, zone;
  };
  const Scale scales[] = {{203, 11}, {183, 12}, {67, 9}, {115, 9}, {47, 6}};
  const float ps[] = {0.0f, 6.309573e-8f, 1e-4f, 0.25f, 0.5f, 1.0f, 2.5f, 4.0f, 9.0f};
  std::ostringstream script;
  script << "import numpy as np\n"
            "def over(p,L,Z):\n"
            "  p=np.float32(p)\n"
            "  if p<=np.float32(6.309573e-8): return 0.0\n"
            "  if p<=1: return np.ceil(np.sqrt(np.float64(p))*(L-Z))/L\n"
            "  return np.ceil(min((np.float64(p)-1)*Z/3+(L-Z),L))/L\n"
            "def plain(p,L):\n"
            "  p=np.float32(p)\n"
            "  if p<=np.float32(6.309573e-8): return 0.0\n"
            "  if p>1: return 1.0\n"
            "  return np.ceil(np.sqrt(np.float64(p))*L)/L\n"
            "def small_over(p):\n"
            "  p=np.float32(p)\n"
            "  if p<=np.float32(6.309573e-8): return 0.0\n"
            "  px = min((np.float64(p)-1)*3+58,67) if p>1 else np.sqrt(np.float64(p))*58\n"
            "  return np.ceil(px)/67\n"
            "ps=[";
  for (float p : ps) script.precision(9), script << p << ",";
  script << "]\nfor L,Z in [";
  for (const Scale& s : scales) script << "(" << s.length << "," << s.zone << "),";
  script << "]:\n  for p in ps: print(repr(float(over(p,L,Z))), repr(float(plain(p,L))))\n"
            "for p in ps: print(repr(float(small_over(p))), repr(float(plain(p,67))))\n";
  std::vector<double> want;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), want)) << "numpy is in scripts/packages.txt";
  size_t k = 0;
  for (const Scale& s : scales)
    for (float p : ps) {
      SCOPED_TRACE(testing::Message() << "L " << s.length << " Z " << s.zone << " p " << p);
      ASSERT_LT(k + 1, want.size());
      EXPECT_NEAR(MeterFractionOverRange(p, s.length, s.zone), want[k++], 1e-6);
      EXPECT_NEAR(MeterFractionPlain(p, s.length), want[k++], 1e-6);
    }
  for (float p : ps) {
    SCOPED_TRACE(p);
    ASSERT_LT(k + 1, want.size());
    EXPECT_NEAR(MeterFractionSmallOverRange(p), want[k++], 1e-6);
    EXPECT_NEAR(MeterFractionSmall(p), want[k++], 1e-6);
  }
  // The small over-range form is the general one at L 67, Z 9.
  for (float p : ps) EXPECT_NEAR(MeterFractionSmallOverRange(p), MeterFractionOverRange(p, 67, 9), 1e-6) << p;
}

// ------------------------------------------------------------ on screen

// Which of two looks (frames of a meter picture) a pixel of the screenshot shows.
struct Looks {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  explicit Looks(const char* name) { EXPECT_TRUE(controls_test::LoadPicture(name, &px, &w, &h)) << name; }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

int Distance(uint32_t a, uint32_t b) {
  return std::abs(controls_test::Red(a) - controls_test::Red(b)) + std::abs(controls_test::Green(a) - controls_test::Green(b)) +
         std::abs(controls_test::Blue(a) - controls_test::Blue(b));
}

// The lit run of a vertical meter column counted from the bottom: pixel
// (x, top + y) of the shot against the lit and unlit frame pixels of the picture.
int LitFromBottom(const WindowPixels& shot, int x, int top, int height, const Looks& looks, int litX, int unlitX,
                  int pictureDy = 0) {
  int run = 0;
  for (int y = height - 1; y >= 0; --y) {
    uint32_t got = shot.At(x, top + y);
    uint32_t lit = looks.At(litX, y + pictureDy);
    uint32_t unlit = looks.At(unlitX, y + pictureDy);
    if (lit == unlit || Distance(got, lit) < Distance(got, unlit)) ++run;
    else break;
  }
  return run;
}

TEST_F(LevelMetersTest, BusInputLevelTallAndShortForms) {
  // Values first: they must outlive the meters the bench destroys, which unhook from them.
  RecordingValue a(0x01000019), b(0x0101001A), c(0x0102001A);
  ConsoleBench bench(-1, 120, 220, u"Bus input meters");
  auto& overRange = bench.Add(std::make_unique<BusInputLevel>(), 10, 20);
  auto& fullScale = bench.Add(std::make_unique<BusInputLevel>(), 40, 20);
  auto& shortForm = bench.Add(std::make_unique<BusInputLevel>(), 70, 20);
  shortForm.ShowOverRange(false);
  EXPECT_EQ(shortForm.GetFrameSize().height, 171);
  EXPECT_EQ(shortForm.GetFrameOrigin().y, 32) << "the bottom edge stays put";
  overRange.BindMono(&a);
  fullScale.BindMono(&b);
  shortForm.BindMono(&c);
  bench.Show();
  overRange.PositionChanged(&a, 4.0f);
  fullScale.PositionChanged(&b, 1.0f);
  shortForm.PositionChanged(&c, 1.0f);
  bench.Pump();
  WindowPixels shot = bench.Capture("bus-input-levels");
  Looks level("Level");
  EXPECT_EQ(LitFromBottom(shot, 15, 20, 183, level, 16, 27), 183) << "4.0 fills the tall form to the top";
  EXPECT_EQ(LitFromBottom(shot, 45, 20, 183, level, 16, 27), 171) << "1.0 stops 12 px below the top";
  EXPECT_EQ(LitFromBottom(shot, 75, 32, 171, level, 16, 27, 12), 171) << "1.0 fills the short form";
}

TEST_F(LevelMetersTest, MeterBridgeStylesAndClipMarks) {
  RecordingValue level(0x01000019, 0.0f), clip(0x0100001D, 0.0f), level2(0x0101001A, 0.0f), clip2(0x0101001D, 0.0f);
  ConsoleBench bench(-1, 140, 100, u"Meter bridge");
  auto& clipOnly = bench.Add(std::make_unique<MeterBridgeLevel>(), 10, 10);
  auto& plain = bench.Add(std::make_unique<MeterBridgeLevel>(), 40, 10);
  for (MeterBridgeLevel* m : {&clipOnly, &plain}) {
    m->fWidth = 18;
    m->SetFrameSize(18, 67);
  }
  clipOnly.fMeterStyle = 2;
  plain.fMeterStyle = 1;
  clipOnly.BindMono(&level);
  clipOnly.BindMonoClip(&clip);
  plain.BindMono(&level2);
  plain.BindMonoClip(&clip2);
  bench.Show();
  level.FromHardware(0.5f);
  clip.FromHardware(1.0f);
  level2.FromHardware(0.25f);  // sqrt 0.5 x 67 -> 34 px
  clip2.FromHardware(0.999f);
  bench.Pump();
  WindowPixels shot = bench.Capture("meter-bridge");
  Looks small("MeterSmall");
  // Style 2: no bar, the clip mark in the secondary look at the top.
  EXPECT_EQ(LitFromBottom(shot, 19, 10, 67, small, 9, 89), 0);
  for (int y = 0; y < 2; ++y) EXPECT_LT(Distance(shot.At(19, 10 + y), small.At(49, y)), 30) << y;
  EXPECT_GT(Distance(shot.At(19, 12), small.At(49, 2)), 30) << "the mark is 2 px";
  // Style 1: the plain scale with the second frame set, no mark at 0.999.
  EXPECT_EQ(LitFromBottom(shot, 49, 10, 67, small, 29, 109), 34);
  EXPECT_LT(Distance(shot.At(49, 10), small.At(109, 0)), 30) << "0.999 shows no clip mark";
  clip2.FromHardware(1.0f);
  bench.Pump();
  shot = bench.Capture("meter-bridge-clip");
  EXPECT_LT(Distance(shot.At(49, 10), small.At(69, 0)), 30) << "exactly 1 does";
}

TEST_F(LevelMetersTest, BigMeterChannelTable) {
  RecordingValue v(0x01000019, 0.5f);
  MeterBridgeBigLevel big;
  // Bound mono while its stereo table is selected: background only, so
  // the base's numbers alone tell nothing; the tables switch with the bind.
  big.BindStereo(&v, &v);
  EXPECT_EQ(big.fCount, 2u);
  big.BindMono(&v);
  EXPECT_EQ(big.fCount, 1u);
}

TEST_F(LevelMetersTest, AMonoBindOnAStereoTableDrawsOnlyTheBackground) {
  RecordingValue l(0x01000019, 0.0f), r(0x0101001A, 0.0f);
  ConsoleBench bench(-1, 240, 60, u"Big meters");
  auto& matched = bench.Add(std::make_unique<MeterBridgeBigLevel>(), 10, 10);
  auto& mismatched = bench.Add(std::make_unique<MeterBridgeBigLevel>(), 10, 30);
  matched.BindStereo(&l, &r);
  mismatched.BindStereo(&l, &r);
  // A base-class mono bind keeps the stereo table selected.
  mismatched.LevelMeterView::BindMono(&l);
  bench.Show();
  l.FromHardware(1.0f);
  r.FromHardware(1.0f);
  bench.Pump();
  WindowPixels shot = bench.Capture("big-meters");
  Looks big("MeterBig");
  EXPECT_LT(Distance(shot.At(10 + 100, 10 + 3), big.At(100, 3)), 30) << "lit plain row";
  EXPECT_LT(Distance(shot.At(10 + 100, 30 + 3), big.At(100, 26 + 3)), 30) << "unlit only";
}

TEST_F(LevelMetersTest, BusDotsAverageAndBrightness) {
  MeterBridgeBusDots::SetBrightnessMode(false);
  RecordingValue values[16];
  ConsoleBench bench(-1, 160, 60, u"Bus dots");
  Value* pointers[16];
  for (int i = 0; i < 16; ++i) pointers[i] = &values[i];
  auto& dots = bench.Add(std::make_unique<MeterBridgeBusDots>(), 10, 10);
  auto& other = bench.Add(std::make_unique<MeterBridgeBusDots>(), 90, 10);
  dots.BindStereoBuses(pointers);
  other.BindStereoBuses(pointers);
  bench.Show();
  dots.PositionChanged(&values[0], 0.02f);  // dot 0: (0.02 + 0) / 2 = 0.01, not above 0.01
  dots.PositionChanged(&values[2], 0.3f);
  dots.PositionChanged(&values[3], 0.3f);  // dot 1 at 0.3
  EXPECT_EQ(dots.DotStrength(0), 0.0f);
  EXPECT_FLOAT_EQ(dots.DotStrength(1), 0.3f);
  bench.Pump();
  WindowPixels shot = bench.Capture("bus-dots");
  Looks bus("MeterBus");
  EXPECT_LT(Distance(shot.At(10 + 7, 10 + 7), bus.At(7, 37)), 20) << "dot 0 dark";
  EXPECT_LT(Distance(shot.At(10 + 23, 10 + 7), bus.At(23, 7)), 20) << "dot 1 lit at full picture";
  // A click on one meter turns every bus-dot meter to brightness mode.
  bench.Input().Click(90 + 30, 10 + 10);
  EXPECT_TRUE(MeterBridgeBusDots::BrightnessMode());
  other.PositionChanged(&values[2], 0.3f);
  other.PositionChanged(&values[3], 0.3f);
  other.Invalidate();
  dots.Invalidate();
  bench.Pump();
  shot = bench.Capture("bus-dots-brightness");
  const uint32_t lit = bus.At(23, 7);
  EXPECT_LT(controls_test::Green(shot.At(10 + 23, 10 + 7)), controls_test::Green(lit) * 0.5)
      << "the other meter's dot 1 at 0.3 strength";
  EXPECT_GT(controls_test::Green(shot.At(10 + 23, 10 + 7)), 10);
  MeterBridgeBusDots::SetBrightnessMode(false);
}

TEST_F(LevelMetersTest, DynamicsGainReductionRowAndClipLamp) {
  RecordingValue in(0x0100000A), out(0x0100000B), gr(0x0100000C);
  RecordingValue cl(0x0100001D), cr(0x0101001D);
  ConsoleBench bench(-1, 160, 80, u"Dynamics meters");
  auto& dyn = bench.Add(std::make_unique<DynamicsLevels>(), 10, 10);
  dyn.BindThree(&in, &out, &gr);
  auto& lamp = bench.Add(std::make_unique<PCIClipIndicator>(), 140, 10);
  lamp.BindStereo(&cl, &cr);
  bench.Show();
  gr.FromHardware(0.5f);
  bench.Pump();
  WindowPixels shot = bench.Capture("dynamics-meters");
  Looks dynPicture("DynamicsLevel");
  // Gain reduction from the right edge over x 57..115 in rows 42..48.
  for (int y : {42, 45, 48}) {
    EXPECT_LT(Distance(shot.At(10 + 100, 10 + y), dynPicture.At(100, y)), 30) << y;
    EXPECT_LT(Distance(shot.At(10 + 20, 10 + y), dynPicture.At(20, 98 + y)), 30) << y;
  }
  EXPECT_LT(Distance(shot.At(10 + 100, 10 + 38), dynPicture.At(100, 98 + 38)), 30) << "not in the gap row";
  // The lamp: off, between, on when either side is exactly 1.
  EXPECT_EQ(lamp.Frame(), 0);
  cl.FromHardware(0.5f);
  EXPECT_EQ(lamp.Frame(), 1);
  cr.FromHardware(1.0f);
  EXPECT_EQ(lamp.Frame(), 2);
  bench.Pump();
  shot = bench.Capture("clip-lamp");
  Looks trim("TrimClipIndicator");
  EXPECT_LT(Distance(shot.At(143, 13), trim.At(15, 3)), 30) << "frame 2 at x -12";
  RecordingValue m(0x0100001D, 0.0f);
  PCIClipIndicator mono;
  mono.BindMono(&m);
  m.FromHardware(1.0f);
  EXPECT_EQ(mono.Frame(), 2);
}

// The linear meters: the legacy bus meter rises by position x height, the
// small dynamics meter's gain reduction hangs from the top, the leveler
// fills from the right.
TEST_F(LevelMetersTest, LinearMetersOnScreen) {
  RecordingValue legacyLevel(0x01000019), a(0x0100000A), b(0x0100000B), gr(0x0100000C), lev(0x0100000D);
  ConsoleBench bench(-1, 200, 200, u"Linear meters");
  auto& legacy = bench.Add(std::make_unique<BusInputLevelLegacy>(), 10, 10);
  legacy.BindMono(&legacyLevel);
  auto& small = bench.Add(std::make_unique<DynamicsLevelsSmall>(), 40, 10);
  small.BindThree(&a, &b, &gr);
  auto& leveler = bench.Add(std::make_unique<LevelerLevel>(), 40, 190);
  leveler.BindMono(&lev);
  bench.Show();
  legacy.PositionChanged(&legacyLevel, 0.5f);
  small.PositionChanged(&gr, 0.5f);
  leveler.PositionChanged(&lev, 0.25f);
  bench.Pump();
  WindowPixels shot = bench.Capture("linear-meters");
  Looks level("Level");
  // "Level" drawn 12 px higher: lit column x 0, unlit x 22.
  EXPECT_EQ(LitFromBottom(shot, 15, 10, 171, level, 5, 27, 12), 85) << "0.5 x 171: from y 85.5 down, the half pixel blended";
  Looks dyn("DynamicsSmallLevel");
  auto litAt = [&](int x, int y, int litX, int unlitX) {
    uint32_t got = shot.At(x, y);
    return Distance(got, dyn.At(litX, y - 10)) < Distance(got, dyn.At(unlitX, y - 10));
  };
  EXPECT_TRUE(litAt(40 + 15, 10 + 2, 15, 36 + 15)) << "gain reduction from the top";
  EXPECT_TRUE(litAt(40 + 15, 10 + 22, 15, 36 + 15));
  EXPECT_FALSE(litAt(40 + 15, 10 + 30, 15, 36 + 15)) << "23 px of 47";
  Looks lit("LevelerLevel");
  EXPECT_LT(Distance(shot.At(40 + 120, 192), lit.At(120, 2)), 30) << "the leveler's right end lit";
  const uint32_t left = shot.At(40 + 20, 192);
  EXPECT_LT(controls_test::Red(left) + controls_test::Green(left), 30) << "black left of 0.75 x 129";
}

}  // namespace
