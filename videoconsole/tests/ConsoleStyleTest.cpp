// The console-style pieces the editor plug-in's settings windows use: the
// PCI check button, the image and audio-panel name tables, a section's
// outline and a popup menu built with a ready-made skin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/testing/WindowPixels.h"
#include "videoconsole/app/SkinResources.h"
#include "videoconsole/controls/CheckButtonView.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleSection.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/FireWirePopupMenuSkin.h"
#include "videoconsole/controls/PCIPopupMenuSkin.h"
#include "videoconsole/controls/PagePopupMenuView.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using platform::ui::testing::WindowPixels;

class ConsoleStyleTest : public ControlsTest {
 protected:
  void SetUp() override { OpenWindow(); }
  static POINT At(Orvanta::View& view, float x, float y) {
    const Orvanta::Point p = view.ConvertToWindow(Orvanta::Point{x, y});
    return POINT{static_cast<LONG>(p.x), static_cast<LONG>(p.y)};
  }
};

class PCICheck : public Orvanta::PCICheckButtonView {
 public:
  using PCICheckButtonView::PCICheckButtonView;
  void CheckedChanged(bool checked) override { fChanges.push_back(checked); }
  std::vector<bool> fChanges;
};

TEST(ConsoleImageNamesTest, TheTablesNameEveryPictureAndNothingOutside) {
  const std::pair<int, const char*> images[] = {{0, "ConsoleBackground"}, {15, "ButtonOn"}, {32, "CheckOn"},
                                                {33, "CheckOff"},        {47, "PCIMenu"},   {54, "RadioButtonOn"},
                                                {55, "RadioButtonOff"},  {65, "PCIButtonUp"}, {66, "PCIButtonDown"}};
  for (const auto& [index, name] : images) EXPECT_STREQ(Orvanta::GetConsoleImageName(index), name) << index;
  EXPECT_EQ(Orvanta::GetConsoleImageName(-1), nullptr);
  EXPECT_EQ(Orvanta::GetConsoleImageName(67), nullptr);
  struct Audio {
    int row, column, state;
    const char* name;
  };
  const Audio audio[] = {{2, 2, 1, "AudioUR1"}, {0, 1, 0, "AudioLM0"}, {0, 0, 0, "AudioLL0"},
                         {1, 2, 1, "AudioMR1"}, {2, 0, 0, "AudioUL0"}};
  for (const Audio& a : audio) EXPECT_STREQ(Orvanta::GetAudioImageName(a.row, a.column, a.state), a.name);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      for (int state = 0; state < 2; ++state) {
        const std::string want = std::string("Audio") + "LMU"[row] + "LMR"[column] + char('0' + state);
        EXPECT_EQ(Orvanta::GetAudioImageName(row, column, state), want);
      }
  EXPECT_EQ(Orvanta::GetAudioImageName(3, 0, 0), nullptr);
  EXPECT_EQ(Orvanta::GetAudioImageName(0, 0, 2), nullptr);
}

TEST_F(ConsoleStyleTest, EveryNamedPictureIsInstalled) {
  for (int i = 0; i < Orvanta::kConsoleImageCount; ++i) {
    Orvanta::PngImageWin* image = Orvanta::GetConsoleImage(i);
    ASSERT_NE(image, nullptr);
    EXPECT_GT(Orvanta::ImageWidth(image), 0) << Orvanta::GetConsoleImageName(i);
  }
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  for (int i = 0; i < Orvanta::kAudioImageCount; ++i) {
    const char* name = Orvanta::GetAudioImageName(i / 6, (i / 2) % 3, i % 2);
    EXPECT_TRUE(WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/" + name + ".png", &pixels, &w, &h))
        << name;
  }
  ASSERT_TRUE(WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/CaptureBackground.png", &pixels, &w, &h));
  EXPECT_EQ(w, 401);
  EXPECT_EQ(h, 331);
  // The audio-setup panel's ground, the window's size: an opaque metal
  // front with a dark title strip, not a flat fill.
  Orvanta::PngImageWin* audio = Orvanta::GetFireWireAudioBackground();
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(Orvanta::ImageWidth(audio), 401);
  EXPECT_EQ(Orvanta::ImageHeight(audio), 331);
  ASSERT_TRUE(
      WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/FireWireAudioBackground.png", &pixels, &w, &h));
  ASSERT_EQ(w * h, 401 * 331);
  auto grey = [&](int x, int y) { return static_cast<int>(pixels[static_cast<size_t>(y * w + x)] & 0xFF); };
  int opaque = 0;
  for (uint32_t p : pixels) opaque += (p >> 24) == 0xFF;
  EXPECT_EQ(opaque, w * h);
  EXPECT_LT(grey(200, 20), 80) << "the title strip is dark";
  EXPECT_GT(grey(200, 300), 150) << "the front is light metal";
  int lo = 255, hi = 0;
  for (int x = 40; x < 360; ++x) {
    lo = std::min(lo, grey(x, 130));
    hi = std::max(hi, grey(x, 130));
  }
  EXPECT_GT(hi - lo, 2) << "brushed, not flat";
}

TEST_F(ConsoleStyleTest, APCICheckButtonIsItsPictureAndLabelWideAndTogglesOnItsWholeArea) {
  const float image = Orvanta::ImageWidth(Orvanta::GetConsoleImage(Orvanta::kRadioButtonOn));
  ASSERT_GT(image, 0);
  PCICheck empty(Panel(), UString(), 20, 20);
  EXPECT_FLOAT_EQ(empty.GetFrameSize().width, image + 10);
  EXPECT_FLOAT_EQ(empty.GetFrameSize().height, Orvanta::ImageHeight(Orvanta::GetConsoleImage(Orvanta::kRadioButtonOn)));
  const UString label(u"Show Settings in Preview");
  PCICheck check(Panel(), label, 20, 60);
  check.SetVisible(true);
  EXPECT_FLOAT_EQ(check.GetFrameSize().width, image + 10 + std::ceil(Orvanta::MeasureConsoleText(label, 0, 12)));
  POINT onLabel = At(check, check.GetFrameSize().width - 2, 3);
  Input().Click(onLabel.x, onLabel.y);
  EXPECT_EQ(check.fChanges, std::vector<bool>{true});
  POINT outside = At(check, check.GetFrameSize().width + 1, 3);
  Input().Click(outside.x, outside.y);
  POINT below = At(check, 3, check.GetFrameSize().height + 1);
  Input().Click(below.x, below.y);
  EXPECT_EQ(check.fChanges, std::vector<bool>{true});
  EXPECT_TRUE(check.IsChecked());
}

TEST_F(ConsoleStyleTest, ADisabledCheckButtonDrawsAtSixtyPercent) {
  // The same check twice, one disabled; an opaque pixel of the picture must
  // show as 0.6 of itself over 0.4 of the ground.
  std::vector<uint32_t> picture;
  int pw = 0, ph = 0;
  ASSERT_TRUE(WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/RadioButtonOff.png", &picture, &pw, &ph));
  int px = -1, py = -1;
  for (int y = 0; y < ph && px < 0; ++y)
    for (int x = 0; x < pw; ++x)
      if ((picture[static_cast<size_t>(y * pw + x)] >> 24) == 0xFF && (picture[static_cast<size_t>(y * pw + x)] & 0xFFFFFF) != 0) {
        px = x;
        py = y;
        break;
      }
  ASSERT_GE(px, 0) << "the picture has an opaque pixel";
  for (auto make : {+[](Orvanta::View& p) { return static_cast<Orvanta::View*>(new PCICheck(p, UString(u"Label"), 40, 100)); },
                    +[](Orvanta::View& p) {
                      return static_cast<Orvanta::View*>(new Orvanta::CheckButtonView(p, UString(u"Label"), 40, 100));
                    }}) {
    std::unique_ptr<Orvanta::View> enabled(make(Panel()));
    std::unique_ptr<Orvanta::View> disabled(make(Panel()));
    disabled->SetFrameOrigin(240, 100);
    disabled->SetEnabled(false);
    enabled->SetVisible(true);
    disabled->SetVisible(true);
    const bool pci = dynamic_cast<PCICheck*>(enabled.get()) != nullptr;
    const int sx = pci ? px : static_cast<int>(px * 0.75f), sy = pci ? py : static_cast<int>(py * 0.75f);
    Pump();
    WindowPixels pixels = WindowPixels::Capture(Native(), pci ? "pci-check-disabled" : "check-disabled");
    ASSERT_GT(pixels.Width(), 0);
    const uint32_t ground = pixels.At(440, 300);
    const uint32_t on = pixels.At(40 + sx, 100 + sy);
    const uint32_t dim = pixels.At(240 + sx, 100 + sy);
    for (int shift : {16, 8, 0}) {
      const int g = static_cast<int>(ground >> shift & 0xFF), o = static_cast<int>(on >> shift & 0xFF);
      const int d = static_cast<int>(dim >> shift & 0xFF);
      EXPECT_NEAR(d, 0.6 * o + 0.4 * g, 3) << "channel " << shift << (pci ? " PCI" : " FireWire");
    }
    EXPECT_NE(on, dim);
  }
}

TEST_F(ConsoleStyleTest, ASectionIsOutlinedThroughItsOutermostPixelsWithRoundedCorners) {
  Orvanta::ConsoleSection section(Panel(), 40, 40, 100, 50, Orvanta::Color{1, 0, 0, 1}, Orvanta::Color{0, 0, 1, 1});
  Pump();
  WindowPixels pixels = WindowPixels::Capture(Native(), "section-100x50");
  ASSERT_GT(pixels.Width(), 0);
  auto rgb = [&](int x, int y) { return pixels.At(40 + x, 40 + y) & 0xFFFFFF; };
  // The edges, one pixel wide, in the outline colour.
  for (auto [x, y] : {std::pair{50, 0}, std::pair{50, 49}, std::pair{0, 25}, std::pair{99, 25}, std::pair{8, 0},
                      std::pair{91, 49}})
    EXPECT_EQ(rgb(x, y), 0xFF0000u) << x << "," << y;
  EXPECT_EQ(rgb(50, 1), 0x0000FFu);
  EXPECT_EQ(rgb(50, 25), 0x0000FFu);
  EXPECT_EQ(rgb(98, 25), 0x0000FFu);
  // The corners are cut by arcs of radius 7 and the view ends at 100 x 50.
  const uint32_t ground = pixels.At(200, 200) & 0xFFFFFF;
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{99, 0}, std::pair{0, 49}, std::pair{99, 49},
                      std::pair{100, 25}, std::pair{50, 50}})
    EXPECT_EQ(rgb(x, y), ground) << x << "," << y;
}

TEST_F(ConsoleStyleTest, AMenuWithAReadyMadeSkinSitsTwoUnitsAboveWhereItWasAsked) {
  Orvanta::PagePopupMenuView pci(Panel(), 20, 45, std::make_unique<Orvanta::PCIPopupMenuSkin>(UString(u"Frame Rate"), 140));
  EXPECT_EQ(pci.GetFrameOrigin(), (Orvanta::Point{20, 43}));
  Orvanta::PagePopupMenuView fw(Panel(), 220, 45,
                                std::make_unique<Orvanta::FireWirePopupMenuSkin>(UString(u"Frame Rate"), 160));
  EXPECT_EQ(fw.GetFrameOrigin(), (Orvanta::Point{220, 43}));
  EXPECT_GE(fw.GetFrameSize().width, 160);
}

}  // namespace
}  // namespace videoconsole_test
