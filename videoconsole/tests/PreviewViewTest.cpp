// The FireWire console's live preview on the booted machine: it runs while
// shown, stops when hidden, and gives way to playback-only mode.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <stdexcept>

#include "platform/ui/testing/WindowPixels.h"
#include "platform/win32/clock.h"
#include "video/lib/firewire/tests/ToolFiles.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/VideoService.h"
#include "videoconsole/preview/FWFormatMenu.h"
#include "videoconsole/preview/PreviewView.h"
#include "videoconsole/preview/Screen.h"
#include "videoconsole/tests/ConsoleMachine.h"

namespace videoconsole_test {
namespace {

class PreviewViewTest : public ConsoleMachineTest {
 protected:
  // The unit alone: its window is the first.
  PreviewViewTest() : ConsoleMachineTest("firewire Video product=36 video=1 unique=0x5A524E0000240001\n") {}
  ~PreviewViewTest() override {
    fPreview.reset();
    fPanel.reset();
    fWindow.reset();
    fFramework.reset();
  }
  // A preview of the library's own configuration of the unit, in a window
  // of the test's own (the console's windows follow the unit's comings and
  // goings on the bus, which an engine given back may cause).
  Orvanta::PreviewView& Open() {
    fPreview.reset();
    fPanel.reset();
    fWindow.reset();
    fFramework.reset();
    fFramework = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
    fWindow = std::make_unique<Orvanta::Window>(&fClient, UString(u"Preview"), 400, 300, 0, nullptr);
    fPanel = std::make_unique<Orvanta::View>();
    fWindow->GetRootView().AddSubView(*fPanel, 0, 0);
    fPanel->SetFrameSize(400, 300);
    fPanel->SetVisible(true);
    fWindow->Show();
    fPreview = std::make_unique<Orvanta::PreviewView>(LibraryConfigOfTheUnit());
    fPanel->AddSubView(*fPreview, 20, 20);
    fPreview->SetFrameSize(220, 124);
    return *fPreview;
  }
  class Client : public Orvanta::Window::WindowEventClient {
   public:
    void CloseRequested(Orvanta::Window*) override {}
  };
  Client fClient;
  std::unique_ptr<Orvanta::Application> fFramework;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<Orvanta::View> fPanel;
  // Steps of 1 ms until the condition holds; the milliseconds it took (-1
  // when it did not within the limit).
  template <typename F>
  int MsUntil(F condition, int limit = 1000) {
    for (int ms = 0; ms <= limit; ++ms) {
      if (condition()) return ms;
      Settle();
      Step(1);
    }
    return -1;
  }
  std::unique_ptr<Orvanta::PreviewView> fPreview;
};

TEST_F(PreviewViewTest, ItRunsWhileShownAndGivesWayToPlaybackOnlyMode) {
  SetUpUnit();
  Node().SetRegister(48, 0x80000000);
  Node().SetRegister(792, 0x2);
  Orvanta::PreviewView& preview = Open();
  EXPECT_FALSE(preview.IsPreviewRunning()) << "not shown yet";
  EXPECT_EQ(Narrow(preview.GetMessage()), "Inactive");
  preview.SetVisible(true);
  EXPECT_TRUE(preview.IsPreviewRunning());
  const int ms = MsUntil([&] { return Narrow(preview.GetMessage()) == "Unavailable in playback only mode"; });
  EXPECT_GE(ms, 31) << "at the first tick";
  EXPECT_LE(ms, 33);
  EXPECT_FALSE(preview.IsCapturing());
  Run(500);
  EXPECT_EQ(Narrow(preview.GetMessage()), "Unavailable in playback only mode") << "it gives up until restarted";
  preview.SetVisible(false);
  EXPECT_FALSE(preview.IsPreviewRunning()) << "leaving the page stops it";
  EXPECT_EQ(Narrow(preview.GetMessage()), "Inactive");
  preview.SetVisible(true);
  EXPECT_TRUE(preview.IsPreviewRunning()) << "coming back starts a new one";
}

TEST_F(PreviewViewTest, WhileAnotherClientHoldsTheEngineItShowsUnavailableAndRetriesEveryFourthTick) {
  SetUpUnit();
  Node().SetRegister(48, 0);
  // An editing host holds the engine above the preview's priority.
  VideoConfigPtr host = LibraryConfigOfTheUnit();
  ASSERT_NE(host.get(), nullptr);
  VideoIsocPtr other = host->GetVideoService().CreateVideoIsoc(host, 3);
  ASSERT_NE(other.get(), nullptr);
  bool claimed = false;
  RunWhile([&] { claimed = other->Claim(); });
  ASSERT_TRUE(claimed);
  Run(300);
  Orvanta::PreviewView& preview = Open();
  preview.SetVisible(true);
  ASSERT_TRUE(preview.IsPreviewRunning());
  ASSERT_GE(MsUntil([&] { return Narrow(preview.GetMessage()) == "Unavailable"; }), 0);
  const platform::Ticks failed = platform::Clock::Now();
  EXPECT_FALSE(preview.IsCapturing());
  // The host lets go just after the failed try: the next try is four
  // ticks (125 ms) after it, not one (the thread timers fire on whole
  // milliseconds, so either end may be one off).
  other->Unclaim();
  ASSERT_GE(MsUntil([&] { return preview.IsCapturing(); }), 0);
  const double ms = static_cast<double>(platform::Clock::Now() - failed) / platform::kTicksPerMillisecond;
  EXPECT_GE(ms, 123);
  EXPECT_LE(ms, 127);
  EXPECT_TRUE(preview.IsPreviewRunning());
}

// The TV picture of the format; a click enlarges the preview over the
// console at the format's aspect, and Escape (or a second click) brings it
// back.
TEST_F(PreviewViewTest, AClickOnTheTVEnlargesThePreviewAtItsAspectAndEscapeReturnsIt) {
  SetUpUnit();
  Start(3);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(0);
  auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  const VideoConfigPtr config(window.GetPanel()->GetVideoConfig()->GetLibraryConfig());
  Orvanta::View page;
  panel->AddSubView(page, 150, 200);
  page.SetFrameSize(420, 220);
  page.SetVisible(true);
  Orvanta::Screen screen(page, panel, config);
  platform::ui::testing::WindowInput input(window.GetWindow()->GetNativeWindow());
  struct Case {
    uint32_t code;
    VideoFormat::Flags flags;
    bool hd;
    Orvanta::Rect big;
  };
  const Case cases[] = {
      {0x32767579, 36, false, Orvanta::Rect{65, 0, 428 * 1.3333333333333333f, 428}},  // '2vuy', 480i
      {0x64766835, 16, true, Orvanta::Rect{0, 16, 701, 701 * 0.5625f}},              // 'dvh5', 1080
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hd ? "HD" : "SD");
    screen.SetFormat(VideoFormat(config, c.code, c.flags), false);
    Orvanta::TVView& tv = screen.GetTV(c.hd);
    EXPECT_TRUE(tv.IsShown());
    EXPECT_FALSE(screen.GetTV(!c.hd).IsShown());
    Orvanta::PreviewView& preview = screen.GetPreview();
    EXPECT_TRUE(preview.IsShown());
    EXPECT_TRUE(preview.IsPreviewRunning());
    EXPECT_EQ(preview.GetFrameOrigin().x, 11);
    EXPECT_EQ(preview.GetFrameOrigin().y, 7);
    EXPECT_EQ(preview.GetFrameSize().width, tv.GetFrameSize().width - 22);
    EXPECT_EQ(preview.GetFrameSize().height, tv.GetFrameSize().height - 23);
    EXPECT_EQ(tv.GetFrameOrigin().x, 400 - tv.GetFrameSize().width);
    EXPECT_EQ(tv.GetFrameOrigin().y, 19);
    // A click on the TV's picture.
    const Orvanta::Point onTV = tv.ConvertToWindow(Orvanta::Point{4, 4});
    input.Click(static_cast<int>(onTV.x), static_cast<int>(onTV.y));
    Step(0);
    ASSERT_TRUE(screen.IsBig());
    EXPECT_TRUE(screen.GetBigView().IsShown());
    EXPECT_FALSE(tv.IsShown());
    EXPECT_EQ(screen.GetBigView().GetFrameSize().width, 701);
    EXPECT_EQ(screen.GetBigView().GetFrameSize().height, 428);
    EXPECT_EQ(preview.GetFrameOrigin().x, c.big.x);
    EXPECT_EQ(preview.GetFrameOrigin().y, c.big.y);
    EXPECT_FLOAT_EQ(preview.GetFrameSize().width, c.big.width);
    EXPECT_FLOAT_EQ(preview.GetFrameSize().height, c.big.height);
    EXPECT_TRUE(preview.IsPreviewRunning()) << "it runs on in the big view";
    // Escape brings it back into the TV.
    input.Key(Qt::Key_Escape);
    Step(0);
    EXPECT_FALSE(screen.IsBig());
    EXPECT_FALSE(screen.GetBigView().IsShown());
    EXPECT_TRUE(tv.IsShown());
    EXPECT_EQ(preview.GetFrameOrigin().x, 11);
  }
  // A second click in the big view works as Escape.
  const Orvanta::Point onTV = screen.GetTV(true).ConvertToWindow(Orvanta::Point{4, 4});
  input.Click(static_cast<int>(onTV.x), static_cast<int>(onTV.y));
  Step(0);
  ASSERT_TRUE(screen.IsBig());
  input.Click(300, 5);
  Step(0);
  EXPECT_FALSE(screen.IsBig());
}

// The preview in the real window: the unit captures a smooth picture that
// ffmpeg made (uncompressed 480i, the SD preview's '2vuy'), the preview
// draws it, and its rectangle matches the same frame as ffmpeg decodes and
// scales it to the rectangle (one field, as the preview draws).
TEST_F(PreviewViewTest, ThePreviewRectangleShowsTheUnitsFrameAsFfmpegDecodesIt) {
  fwtools::ScratchFolder folder;
  constexpr int kW = 720, kH = 486, kPreviewW = 360, kPreviewH = 243;
  constexpr uint32_t kFrameBytes = kW * kH * 2;
  const std::string source = (folder / "source.uyvy").string();
  const std::string reference = (folder / "reference.bgra").string();
  std::string output;
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=size=720x486,format=yuv444p,"
                           "geq=lum='110+60*sin(X/70)*cos(Y/45)':cb='128+60*sin(Y/60)':cr='128+55*cos(X/80)'\" "
                           "-frames:v 1 -pix_fmt uyvy422 -f rawvideo '" + source + "'",
                           &output))
      << output;
  ASSERT_EQ(fwtools::ReadFile(source).size(), kFrameBytes);
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt uyvy422 -s 720x486 -i '" + source +
                           "' -vf field=top,scale=" + std::to_string(kPreviewW) + ":" + std::to_string(kPreviewH) +
                           ":flags=bilinear -pix_fmt bgra -f rawvideo '" + reference + "'",
                           &output))
      << output;
  const std::vector<uint8_t> want = fwtools::ReadFile(reference);
  ASSERT_EQ(want.size(), size_t{kPreviewW} * kPreviewH * 4);

  // A Quiven4 running its default configuration, locked to its input,
  // sending the file frame after frame.
  SetUpUnit();
  Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0xC30C);
  Start(3);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(0);
  auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  VideoConfigPtr config(window.GetPanel()->GetVideoConfig()->GetLibraryConfig());
  const VideoFormat format(config, 0x32767579, VideoFormat::k525Lines | VideoFormat::kInterlaced);
  ASSERT_EQ(format.BytesPerFrame(), kFrameBytes);
  Node().SetPacketBytes(static_cast<uint32_t>(format.GetFireWireVideoFormat()->GetMaxFWPacketSize(36, 29.97)));
  ASSERT_TRUE(Node().SetFrameSource("lines:" + source));
  Node().SetFrameBytes(4 + kFrameBytes);
  // The unit locks to its input by itself and says so.
  ASSERT_GE(MsUntil([&] { return (config->GetStatus() & VideoConfig::kStatusGenlocked) != 0; }, 3000), 0);

  fPreview = std::make_unique<Orvanta::PreviewView>(config);
  panel->AddSubView(*fPreview, 40, 60);
  fPreview->SetFrameSize(kPreviewW, kPreviewH);
  fPreview->SetFormat(format);
  fPreview->SetVisible(true);
  ASSERT_GE(MsUntil([&] { return fPreview->GetFramesDrawn() >= 2; }, 5000), 0) << "frames sent: " << Node().FramesSent();
  const platform::ui::testing::WindowPixels shot =
      platform::ui::testing::WindowPixels::Capture(window.GetWindow()->GetNativeWindow(), "preview");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point at = fPreview->ConvertToWindow(Orvanta::Point{0, 0});
  // The outline the preview draws round its picture is left out.
  double squared = 0;
  int samples = 0;
  for (int y = 1; y < kPreviewH - 1; ++y)
    for (int x = 1; x < kPreviewW - 1; ++x) {
      const uint32_t got = shot.At(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
      const uint8_t* ref = &want[(static_cast<size_t>(y) * kPreviewW + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>((got >> (8 * c)) & 0xFF) - ref[c];
        squared += d * d;
        ++samples;
      }
    }
  const double mse = squared / samples;
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 40.0) << "mean squared error " << mse;
}

// The same with the HD preview: a Quiven4 capturing 1080 lines sends a
// DVCPRO HD file that ffmpeg made ('dvh5', four channels), the preview
// takes it through the library's capture and the renderer decodes and
// draws it; its rectangle matches ffmpeg's decode of the same frame, one
// field scaled to the rectangle with the HD matrix.
TEST_F(PreviewViewTest, TheHDPreviewRectangleShowsTheUnitsDVCProHDFrameAsFfmpegDecodesIt) {
  fwtools::ScratchFolder folder;
  constexpr int kPreviewW = 480, kPreviewH = 270;
  const std::string source = (folder / "source.dif").string();
  const std::string reference = (folder / "reference.bgra").string();
  std::string output;
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=size=1440x1080:rate=25,format=yuv444p,"
                           "geq=lum='110+60*sin(X/140)*cos(Y/90)':cb='128+60*sin(Y/120)':cr='128+55*cos(X/160)'\" "
                           "-frames:v 1 -c:v dvvideo -pix_fmt yuv422p -f dv '" + source + "'",
                           &output))
      << output;
  ASSERT_EQ(fwtools::ReadFile(source).size(), 576000u) << "one DVCPRO HD 1080i50 frame";
  ASSERT_TRUE(fwtools::Run("ffmpeg -nostdin -v error -y -i '" + source + "' -vf field=top,scale=" +
                           std::to_string(kPreviewW) + ":" + std::to_string(kPreviewH) +
                           ":flags=bilinear:in_color_matrix=bt709 -pix_fmt bgra -f rawvideo '" + reference + "'",
                           &output))
      << output;
  const std::vector<uint8_t> want = fwtools::ReadFile(reference);
  ASSERT_EQ(want.size(), size_t{kPreviewW} * kPreviewH * 4);

  // HD SDI capturing 1080p 23.976, the FPGA running the HD side's
  // compressed capture configuration, locked to its input.
  SetUpUnit();
  Node().SetRegister(hardware::FwVideoNode::kFPGAStatusLow, 0x900C);
  Node().SetRegister(48, 0x40000007);
  Node().SetRegister(52, 0x4000 | 0x40);
  Start(3);
  Orvanta::ConsoleWindow& window = fApp->GetServiceWindow(0);
  auto* panel = dynamic_cast<Orvanta::View*>(window.GetPanel());
  ASSERT_NE(panel, nullptr);
  VideoConfigPtr config(window.GetPanel()->GetVideoConfig()->GetLibraryConfig());
  const VideoFormat format(config, Orvanta::FWFormatMenu::kDvh5, VideoFormat::k1080Lines);
  ASSERT_EQ(format.Width(), 1440);
  ASSERT_EQ(format.Height(), 1080);
  Node().SetPacketBytes(static_cast<uint32_t>(format.GetFireWireVideoFormat()->GetMaxFWPacketSize(36, 23.976)));
  ASSERT_TRUE(Node().SetFrameSource("dv:" + source));
  // The unit locks to its input by itself and says so.
  ASSERT_GE(MsUntil([&] { return (config->GetStatus() & VideoConfig::kStatusGenlocked) != 0; }, 3000), 0);

  fPreview = std::make_unique<Orvanta::PreviewView>(config);
  panel->AddSubView(*fPreview, 40, 60);
  fPreview->SetFrameSize(kPreviewW, kPreviewH);
  fPreview->SetFormat(format);
  fPreview->SetVisible(true);
  ASSERT_GE(MsUntil([&] { return fPreview->GetFramesDrawn() >= 2; }, 5000), 0) << "frames sent: " << Node().FramesSent();
  EXPECT_EQ(static_cast<uint32_t>(fPreview->GetFormat().QTFormat()), Orvanta::FWFormatMenu::kDvh5);
  const platform::ui::testing::WindowPixels shot =
      platform::ui::testing::WindowPixels::Capture(window.GetWindow()->GetNativeWindow(), "hd-preview");
  ASSERT_GT(shot.Width(), 0);
  const Orvanta::Point at = fPreview->ConvertToWindow(Orvanta::Point{0, 0});
  double squared = 0;
  int samples = 0;
  for (int y = 1; y < kPreviewH - 1; ++y)
    for (int x = 1; x < kPreviewW - 1; ++x) {
      const uint32_t got = shot.At(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
      const uint8_t* ref = &want[(static_cast<size_t>(y) * kPreviewW + x) * 4];
      for (int c = 0; c < 3; ++c) {
        const double d = static_cast<double>((got >> (8 * c)) & 0xFF) - ref[c];
        squared += d * d;
        ++samples;
      }
    }
  const double mse = squared / samples;
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 40.0) << "mean squared error " << mse;
}

// The Preview Format menu offers the SD and HD previews the capture
// allows, marks the one the unit's preview bit chooses, and rebuilds on the
// status word that asks for it alone.
TEST_F(PreviewViewTest, ThePreviewFormatMenuOffersWhatTheCaptureAllows) {
  struct Case {
    const char* name;
    uint32_t register48, register52, register792;
    std::vector<std::string> items;
    uint32_t marked;
  };
  const Case cases[] = {
      // SD captures up-converted to 1080i.
      {"SD input, SD preview", 0x40000000, 0x80, 0, {"480i (NTSC)", "1080"}, Orvanta::FWFormatMenu::k2vuy},
      {"SD input, HD preview", 0x40000000, 0x80, 1, {"480i (NTSC)", "1080"}, Orvanta::FWFormatMenu::kFRPr},
      {"PAL input", 0x40000000, 0x90, 0, {"576i (PAL)", "1080"}, Orvanta::FWFormatMenu::k2vuy},
      {"1080i 29.97 on HD SDI", 0x40000007, 0x4000 | 0x80 | 0x300, 1, {"480i (NTSC)", "1080"},
       Orvanta::FWFormatMenu::kFRPr},
      {"1080p 24 on HD SDI", 0x40000007, 0x4000 | 0x40 | 0x100, 0, {"1080"}, Orvanta::FWFormatMenu::kFRPr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUpUnit();
    Node().SetRegister(48, c.register48);
    Node().SetRegister(52, c.register52);
    Node().SetRegister(792, c.register792);
    Open();
    Orvanta::View page;
    fPanel->AddSubView(page, 0, 0);
    page.SetFrameSize(400, 200);
    page.SetVisible(true);
    VideoConfigPtr config = LibraryConfigOfTheUnit();
    Orvanta::Screen screen(page, fPanel.get(), config);
    Orvanta::FWFormatMenu menu(page, config, screen);
    std::vector<std::string> items;
    for (int i = 1; i <= menu.GetItemCount(); ++i) items.push_back(Narrow(menu.GetItemText(i)));
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(menu.GetMarkedCode(), c.marked);
    EXPECT_EQ(static_cast<uint32_t>(screen.GetPreview().GetFormat().QTFormat()), c.marked);
    const int rebuilds = menu.GetRebuildCount();
    menu.StatusChanged(0x400001);
    EXPECT_EQ(menu.GetRebuildCount(), rebuilds);
    menu.StatusChanged(0x400000);
    EXPECT_EQ(menu.GetRebuildCount(), rebuilds + 1);
    fPreview.reset();
  }
}

}  // namespace
}  // namespace videoconsole_test
