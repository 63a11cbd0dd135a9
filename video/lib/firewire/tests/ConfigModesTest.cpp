// The five mode words of a FireWire interface: rate codes, pulldown, the
// corrections each mode makes before it writes, and the commit of the
// current playback mode, on a configuration over a simulated Quiven4.
#include <gtest/gtest.h>

#include "video/lib/firewire/FireWireConfigMode.h"
#include "video/lib/firewire/tests/FireWireConfigFixture.h"

namespace {

using Mode = VideoConfig::FireWireConfigMode;

// Word fields.
constexpr uint32_t kPAL = 0x10;
constexpr uint32_t kRaster768 = 0x40;
constexpr uint32_t kRaster1024 = 0x80;
uint32_t Rate(uint32_t code) { return (code >> 4) & 0x700; }

TEST(RateToCodeTest, TheFirstRateWithinTwoHundredthsGivesItsCode) {
  const struct {
    double fps;
    uint32_t code;
  } cases[] = {{23.976, 0}, {23.99, 0}, {24.0, 0x1000}, {25.0, 0x2000}, {29.97, 0x3000}, {29.98, 0x3000},
               {30.0, 0x4000}, {50.0, 0x5000}, {59.94, 0x6000}, {60.0, 0x7000}, {48.0, 0x3000}, {0.0, 0x3000}};
  for (const auto& c : cases) EXPECT_EQ(RateToCode(c.fps), c.code) << c.fps;
}

class ConfigModesTest : public FireWireConfigFixture {
 protected:
  void SetUp() override {
    FireWireConfigFixture::SetUp();
    Open();
  }
  static void Set(Mode* mode, uint32_t word) { mode->SetValue(word, VideoConfig::kStoreOnly); }
};

TEST_F(ConfigModesTest, FieldsReadFromTheWord) {
  Mode* mode = fConfig->Get1080iPlaybackMode();
  Set(mode, kPAL | 0xC0 | Rate(0x2000) | 0x5000);
  EXPECT_EQ(mode->GetPALCode(), 256u);
  EXPECT_FALSE(mode->IsNTSC());
  EXPECT_EQ(mode->GetResolutionCode(), 1280u);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x2000u);
  EXPECT_EQ(mode->GetFormatCode(), 0x5000u);
  EXPECT_TRUE(mode->IsHDFormat());
  EXPECT_FALSE(mode->IsSDFormat());
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 25.0);
  EXPECT_TRUE(mode->IsProgressive()) << "segmented frame is not interlaced";
  mode->SetResolutionCode(1024);
  EXPECT_FALSE(mode->IsProgressive());
  // The SD columns: codes 0x2000 and 0x5000 give 25, 0, 0x3000 and 0x6000
  // 29.97; HD at raster 512 has every rate.
  Mode* ntsc = fConfig->GetNTSCPlaybackMode();
  for (uint32_t code : {0u, 0x3000u, 0x6000u}) {
    Set(ntsc, Rate(code));
    EXPECT_DOUBLE_EQ(ntsc->GetFrameRate(), 29.97) << std::hex << code;
  }
  Mode* hd = fConfig->Get720pPlaybackMode();
  const double rates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  for (uint32_t i = 0; i < 8; ++i) {
    Set(hd, 0x4000 | Rate(i << 12));
    EXPECT_DOUBLE_EQ(hd->GetFrameRate(), rates[i]);
  }
}

TEST_F(ConfigModesTest, NTSCPlaybackCarriesFilmRateWithPulldown) {
  Mode* mode = fConfig->GetNTSCPlaybackMode();
  Set(mode, Rate(0x3000));
  mode->SetFrameRate(23.976);
  EXPECT_TRUE(mode->GetValue() & Mode::kPulldown);
  EXPECT_EQ(mode->GetFrameRateCode(), 0u);
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 23.976);
  EXPECT_EQ(mode->GetPulldown(), 2u);
  mode->SetFrameRate(29.97);
  EXPECT_FALSE(mode->GetValue() & Mode::kPulldown);
  EXPECT_EQ(mode->GetFrameRateCode(), 0u) << "code 0 already reads 29.97";
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 29.97);
  EXPECT_EQ(mode->GetPulldown(), 0u);
  // From a code without 29.97 the raster picks the code.
  Set(mode, Rate(0x4000));
  mode->SetFrameRate(29.97);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x6000u) << "raster 512";
  Set(mode, kRaster768 | Rate(0x4000));
  mode->SetFrameRate(29.97);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x3000u);
  // Apply: standard 525, an HD format dropped, the marker follows pulldown.
  Set(mode, kPAL | kRaster1024 | Mode::kPulldown | 0x4000);
  mode->Apply(false);
  EXPECT_EQ(mode->GetValue(), kRaster768 | Mode::kPulldown | Mode::kPlaybackMarker);
  EXPECT_EQ(Reg(780), mode->GetValue());
}

TEST_F(ConfigModesTest, PALPlaybackKeepsTwentyFive) {
  Mode* mode = fConfig->GetPALPlaybackMode();
  Set(mode, kPAL | kRaster1024 | Rate(0x2000));
  const uint32_t before = mode->GetValue();
  mode->SetFrameRate(24);
  EXPECT_EQ(mode->GetValue(), before);
  Set(mode, Rate(0x3000) | Mode::kPlaybackMarker | 0x6000);
  mode->Apply(false);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x2000u);
  EXPECT_EQ(mode->GetPALCode(), 256u);
  EXPECT_EQ(mode->GetFormatCode(), 0u);
  EXPECT_FALSE(mode->GetValue() & Mode::kPlaybackMarker);
  EXPECT_EQ(mode->GetPulldown(), 0u);
  EXPECT_EQ(Reg(776), mode->GetValue());
  Set(mode, Rate(0x4000));
  mode->SetFrameRate(25);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x5000u) << "raster 512";
}

TEST_F(ConfigModesTest, HD720PlaybackMovesStandardWithRate) {
  Mode* mode = fConfig->Get720pPlaybackMode();
  Set(mode, 0x4000 | Mode::kPulldown | Rate(0x3000));
  mode->SetFrameRate(23.976);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x6000u);
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 23.976);
  EXPECT_EQ(mode->GetPulldown(), 3u) << "film rate and the pulldown bit";
  mode->SetFrameRate(24);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x7000u);
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 24.0);
  EXPECT_EQ(mode->GetPulldown(), 1u);
  mode->SetFrameRate(50);
  EXPECT_FALSE(mode->GetValue() & Mode::kPulldown);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x5000u);
  EXPECT_EQ(mode->GetPALCode(), 256u);
  mode->SetFrameRate(59.94);
  EXPECT_EQ(mode->GetPALCode(), 0u);
  // Apply: raster 512, marker set, a format other than DVCPRO HD 720 or
  // other-HD becomes DVCPRO HD 720, pulldown only at 59.94 and 60.
  Set(mode, kRaster1024 | Mode::kPulldown | Rate(0x2000) | 0x2000);
  mode->Apply(false);
  EXPECT_EQ(mode->GetValue(), kPAL | Rate(0x2000) | 0x4000 | Mode::kPlaybackMarker);
  EXPECT_EQ(Reg(784), mode->GetValue());
}

TEST_F(ConfigModesTest, HD1080PlaybackCarriesFilmAsPulldownAndFoldsRatesItLacks) {
  Mode* mode = fConfig->Get1080iPlaybackMode();
  Set(mode, kRaster1024 | 0x6000 | Rate(0x3000));
  mode->SetFrameRate(24);
  EXPECT_TRUE(mode->GetValue() & Mode::kPulldown);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x4000u);
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 24.0);
  mode->SetFrameRate(23.976);
  EXPECT_EQ(mode->GetFrameRateCode(), 0x3000u);
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 23.976);
  mode->SetFrameRateCode(0x1000);
  EXPECT_EQ(mode->GetResolutionCode(), 768u) << "24 fps is not interlaced";
  // 50, 59.94 and 60 have no 1080 rate: the standard's rate takes their
  // place.
  const struct {
    uint32_t standard, code, expected;
  } folds[] = {{0, 0x5000, 0x3000}, {0, 0x6000, 0x3000}, {0, 0x7000, 0x3000},
               {kPAL, 0x5000, 0x2000}, {kPAL, 0x6000, 0x2000}, {kPAL, 0x7000, 0x2000}};
  for (const auto& f : folds) {
    Set(mode, f.standard | kRaster1024 | 0x5000 | Rate(f.code));
    mode->ValidateFrameRate();
    EXPECT_EQ(mode->GetFrameRateCode(), f.expected) << std::hex << f.standard << " " << f.code;
    EXPECT_EQ(mode->GetValue() & Mode::kStandardMask, f.standard);
    EXPECT_NE(mode->GetFrameRate(), 0.0);
  }
  // Apply: raster 512 is not a 1080 raster, SD formats become 0x5000.
  Set(mode, Rate(0x2000) | Mode::kPulldown);
  mode->Apply(false);
  EXPECT_EQ(mode->GetValue(), kPAL | kRaster1024 | Rate(0x2000) | 0x5000 | Mode::kPlaybackMarker);
}

TEST_F(ConfigModesTest, CaptureFollowsTheInput) {
  Mode* mode = fConfig->GetCaptureConfigMode() == nullptr ? nullptr : fConfig->GetFireWireCaptureConfigMode();
  ASSERT_NE(mode, nullptr);
  const struct {
    uint32_t input, word, code;
  } cases[] = {
      {5, 0x4000, 0x6000},                     // HD input, raster 512, 525-line
      {5, kPAL | 0x4000, 0x5000},              // the same, 625-line
      {7, 0x4000, 0},                          // HD SDI keeps its code
      {5, 0x4000 | Rate(0x1000), 0x3000},      // 24 at 512 becomes 29.97
      {6, kRaster1024 | 0x5000, 0x3000},       // 1080i at 23.976 becomes 29.97
      {6, kRaster768 | Rate(0x7000), 0x4000},  // 60 progressive becomes 30
      {1, kPAL | kRaster1024 | Rate(0x4000), 0x2000},
      {1, kPAL | Rate(0x4000), 0x5000},
      {0, Rate(0x2000), 0x6000},
      {0, kRaster768 | Rate(0x2000), 0x3000},
  };
  for (const auto& c : cases) {
    fConfig->SetInputSource(c.input, VideoConfig::kStoreOnly);
    Set(mode, c.word | Mode::kPulldown);
    mode->ValidateFrameRate();
    EXPECT_EQ(mode->GetFrameRateCode(), c.code) << "input " << c.input << " word " << std::hex << c.word;
    // Pulldown stays only for an SD input at code 0 in an SD format.
    EXPECT_EQ((mode->GetValue() & Mode::kPulldown) != 0, c.input < 5 && c.code == 0 && c.word < 0x4000);
  }
  // An SD input at 23.976: the pulldown bit makes it 23.976.
  fConfig->SetInputSource(2, VideoConfig::kStoreOnly);
  Set(mode, 0x2000);
  mode->ValidateFrameRate();
  EXPECT_TRUE(mode->GetValue() & Mode::kPulldown);
  EXPECT_DOUBLE_EQ(mode->GetFrameRate(), 23.976);
  EXPECT_EQ(mode->GetPulldown(), 0u) << "SD input";
  fConfig->SetInputSource(5, VideoConfig::kStoreOnly);
  EXPECT_EQ(mode->GetPulldown(), 2u);
  // Capture's PAL code and Apply write register 52.
  mode->SetPALCode(256);
  EXPECT_EQ(mode->GetPALCode(), 256u);
  mode->Apply(true);
  EXPECT_EQ(Reg(52), mode->GetValue());
}

TEST_F(ConfigModesTest, SettingNeverWritesAndApplyCommitsOnlyTheCurrentOrAPlaybackOnlyMode) {
  ASSERT_TRUE(fConfig->IsPlaybackOnly()) << "a blank unit ends playback-only";
  Mode* ntsc = fConfig->GetNTSCPlaybackMode();
  Mode* hd = fConfig->Get720pPlaybackMode();
  ASSERT_EQ(fConfig->GetPlaybackConfigMode(), ntsc);
  const uint32_t written784 = Node().WritesTaken(784);
  hd->SetFrameRate(50);
  hd->SetFormatCode(0x4000);
  EXPECT_EQ(Node().WritesTaken(784), written784) << "setting a value writes nothing";
  // Not playback-only: the write happens, the current mode stays.
  fConfig->SetPlaybackOnly(false);
  ASSERT_FALSE(fConfig->IsPlaybackOnly());
  const uint32_t committed = Reg(56);
  EXPECT_EQ(hd->Apply(true), ntsc);
  EXPECT_EQ(Reg(784), hd->GetValue());
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), ntsc);
  EXPECT_EQ(Reg(56), committed);
  // Playback-only and commit: the mode becomes current and its word is
  // committed to 56, the clock source kept.
  fConfig->SetPlaybackOnly(true);
  fConfig->SetPlaybackClockSource(0x20000, VideoConfig::kWriteAlways);
  EXPECT_EQ(hd->Apply(true), hd);
  EXPECT_EQ(fConfig->GetPlaybackConfigMode(), hd);
  EXPECT_EQ(Reg(56), (hd->GetValue() & ~0x30000u) | 0x20000u);
  EXPECT_EQ(fConfig->GetPlaybackModeKind(hd), 4u);
  // Without commit a non-current mode only writes.
  Mode* pal = fConfig->GetPALPlaybackMode();
  EXPECT_EQ(pal->Apply(false), hd);
  EXPECT_EQ(Reg(776), pal->GetValue());
}

}  // namespace
