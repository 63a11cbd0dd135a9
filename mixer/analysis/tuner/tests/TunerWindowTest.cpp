// The tuner window opened by the console's window manager as the Window
// menu's "Tuner" entry does (kind 5): its title and size, the kernel handed
// to the device's analysis controller, the position kept over a reopen and
// moved back onto a monitor, a sample-rate change, a second opening, the
// close command, and the controller's slot cleared before the kernel goes.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/app/CommandRecord.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "mixer/controls/panes/IconPanes.h"
#include "platform/ui/testing/WindowPixels.h"
#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/tuner/NoteDisplay.h"
#include "mixer/analysis/tuner/TunerPlugin.h"
#include "mixer/analysis/tuner/TunerView.h"
#include "mixer/analysis/tuner/TuningAssist.h"
#include "mixer/analysis/views/ScopeStatusNotification.h"
#include "mixer/console/WindowManagerFactory.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/model/device/Device.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The device's analysis controller, recording every kernel it is handed.
class RecordingAnalysis : public VCEQAnalysisController {
 public:
  using VCEQAnalysisController::VCEQAnalysisController;
  void SetTunerKernel(analysis::TunerKernel* kernel) override {
    fKernels.push_back(kernel);
    VCEQAnalysisController::SetTunerKernel(kernel);
  }
  std::vector<analysis::TunerKernel*> fKernels;
};

class AnalysisController : public console_test::RecordingController {
 public:
  using RecordingController::RecordingController;
  VCEQAnalysisController* GetAnalysisController() override { return fAnalysis.get(); }
  std::unique_ptr<RecordingAnalysis> fAnalysis = std::make_unique<RecordingAnalysis>(this);
};

// Bright pixels (the channels' sum above 300) of a rectangle of a capture.
int BrightPixels(const platform::ui::testing::WindowPixels& shot, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint32_t c = shot.At(x, y);
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 300) ++n;
    }
  return n;
}

class TunerWindowTest : public console_test::ConsoleTest {
 protected:
  void SetUp() override {
    console_test::ConsoleTest::SetUp();
    fBench = std::make_unique<ConsoleBench>(12, 100, 100, u"Manager bench", console_test::FreshUID());
    fController = std::make_unique<AnalysisController>(&fBench->GetDevice());
    fController->fAnalysis->SetSourceMode(VCEQAnalysisController::kStream);
    fManager = MakeWindowManager(fController.get(), nullptr, &fBench->GetDevice());
    ASSERT_NE(fManager, nullptr);
  }
  void TearDown() override {
    fManager.reset();
    fController.reset();
    fBench.reset();
  }
  WindowManagerWithAnalysisWindows& Manager() { return *static_cast<WindowManagerWithAnalysisWindows*>(fManager.get()); }
  TunerPlugin* Tuner() { return Manager().Tuner(); }
  void Feed(double frequency, double seconds, float rate) {
    const int total = static_cast<int>(seconds * rate);
    std::vector<float> buffer(256);
    for (int done = 0; done < total; done += 256) {
      for (int i = 0; i < 256; ++i)
        buffer[i] = static_cast<float>(0.5 * std::sin(2 * kPi * frequency * (done + i) / rate));
      fController->fAnalysis->ProcessSamples(buffer.data(), buffer.data(), 256);
    }
  }
  RECT Outer() {
    RECT r{};
    GetWindowRect(Manager().WindowOfKind(kWindowTuner)->GetWindow()->GetNativeWindow(), &r);
    return r;
  }

  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<AnalysisController> fController;
  std::unique_ptr<WindowManager> fManager;
};

TEST_F(TunerWindowTest, OpensFromTheWindowMenuAndShowsAToneThroughTheController) {
  if (Value* rate = fBench->GetDevice().GetDeviceValue(kSampleRate)) rate->SetFromHardware(48000.0f);
  Manager().MakeActive(true, kWindowTuner);
  ConsoleWindow* w = Manager().WindowOfKind(kWindowTuner);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->GetWindow(), nullptr);
  auto* view = dynamic_cast<TunerView*>(w->GetContentView());
  ASSERT_NE(view, nullptr);
  char16_t title[96] = {};
  GetWindowTextW(w->GetWindow()->GetNativeWindow(), title, 96);
  EXPECT_EQ(std::u16string(title),
            fBench->GetDevice().GetName().Units() + u" - " + Orvanta::GetLocalizedString("Tuner").Units());
  const Orvanta::Size size = w->GetWindow()->GetWindowData()->GetContentSize();
  EXPECT_EQ(size.width, 490);
  EXPECT_EQ(size.height, 150);
  analysis::StereoKernel* kernel = Tuner()->GetKernel();
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(kernel->blockSize, 1024u);
  EXPECT_FLOAT_EQ(kernel->sampleRate, 48000.0f);
  EXPECT_TRUE(fController->fAnalysis->IsRunning());
  // The chain's target is the tuner's handler.
  EXPECT_EQ(w->GetRequestHandler(), Tuner());

  Feed(446.0, 0.6, 48000);
  ASSERT_TRUE(kernel->HasPitch());
  view->UpdateDisplay();
  EXPECT_EQ(view->fNote->fLetter->fIndex, 5);
  EXPECT_NEAR(view->fMeter->fLastCents, 23.448223674773544, 0.5);  // numpy: 1200*log2(446/440)
  EXPECT_GT(view->fMeter->fCentreTick, 50);
  // The 490 x 150 view with the tone: the lit trail right of centre
  // (tick 73 at 67 degrees: (245 + 273.57 cos, 293 - 273.57 sin)).
  auto shot = platform::ui::testing::WindowPixels::Capture(w->GetWindow()->GetNativeWindow(), "tuner-446");
  ASSERT_GT(shot.Width(), 0);
  const int x = static_cast<int>(245 + 273.57 * std::cos(67 * kPi / 180));
  const int y = static_cast<int>(293 - 273.57 * std::sin(67 * kPi / 180));
  const uint32_t lit = shot.At(x, y);
  const uint32_t mirrored = shot.At(490 - x, y);
  EXPECT_GT(((lit >> 8) & 0xFF) + ((lit >> 16) & 0xFF), ((mirrored >> 8) & 0xFF) + ((mirrored >> 16) & 0xFF) + 100)
      << std::hex << lit << " " << mirrored;

  // The lit letter A over its cell (213, 44, 58 x 80; the columns left of
  // the sharp sign), the sharp sign's cell (267, 43, 21 x 42) unlit: against
  // the blank display the letter is brighter, the sign the same.
  const int letterLit = BrightPixels(shot, 213, 44, 52, 80), sharpUnlit = BrightPixels(shot, 272, 43, 16, 42);
  // Blank: the kernel forgets its pitch (the view's own timer refreshes on
  // the real clock and must find the same state).
  kernel->Reset();
  ASSERT_FALSE(kernel->HasPitch());
  view->UpdateDisplay();
  auto blank = platform::ui::testing::WindowPixels::Capture(w->GetWindow()->GetNativeWindow(), "tuner-blank");
  const int letterBlank = BrightPixels(blank, 213, 44, 52, 80);
  EXPECT_GT(letterLit, letterBlank + 100) << letterLit << " " << letterBlank;
  EXPECT_NEAR(BrightPixels(blank, 272, 43, 16, 42), sharpUnlit, 3);
  // A sharp (A#4, 466.16 Hz) lights the sign.
  Feed(466.16, 0.6, 48000);
  ASSERT_TRUE(kernel->HasPitch());
  view->UpdateDisplay();
  ASSERT_TRUE(view->fNote->fSharp->GetNode().IsVisible());
  auto sharp = platform::ui::testing::WindowPixels::Capture(w->GetWindow()->GetNativeWindow(), "tuner-sharp");
  EXPECT_GT(BrightPixels(sharp, 272, 43, 16, 42), sharpUnlit + 40);
  EXPECT_GT(BrightPixels(sharp, 213, 44, 52, 80), letterBlank + 100);
}

TEST_F(TunerWindowTest, PositionSampleRateReopenAndClose) {
  Manager().MakeActive(true, kWindowTuner);
  ASSERT_NE(Tuner(), nullptr);
  analysis::StereoKernel* kernel = Tuner()->GetKernel();
  TunerView* view = Tuner()->GetView();
  const float rate = kernel->sampleRate;
  // Opening again keeps one window, one listener and the kernel's rate.
  Orvanta::Window* first = Tuner()->GetWindow();
  Value* heard = fBench->GetDevice().GetDeviceValue(kSampleRate);
  ASSERT_NE(heard, nullptr);
  const int listeners = heard->ListenerCount();
  Manager().MakeActive(true, kWindowTuner);
  Tuner()->Open();
  Tuner()->Open();
  EXPECT_EQ(heard->ListenerCount(), listeners);
  EXPECT_EQ(Tuner()->GetWindow(), first);
  EXPECT_EQ(Tuner()->GetKernel(), kernel);
  EXPECT_FLOAT_EQ(kernel->sampleRate, rate);

  // A sample-rate change re-rates the kernel and blanks the display.
  Value* rateValue = fBench->GetDevice().GetDeviceValue(kSampleRate);
  ASSERT_NE(rateValue, nullptr);
  Feed(440.0, 0.6, rate);
  ASSERT_TRUE(kernel->HasPitch());
  view->UpdateDisplay();
  ASSERT_TRUE(view->fNote->showing);
  console_test::FromHardware(rateValue, 96000.0f);
  EXPECT_FLOAT_EQ(kernel->sampleRate, 96000.0f);
  EXPECT_FALSE(kernel->HasPitch());
  view->UpdateDisplay();
  EXPECT_EQ(view->fMeter->fValueState, 0);
  EXPECT_FALSE(view->fNote->fSharp->GetNode().IsVisible());
  // Started again at the new rate: a tone at 96 kHz reads its own pitch.
  Feed(440.0, 0.6, 96000);
  ASSERT_TRUE(kernel->HasPitch());
  EXPECT_NEAR(kernel->sampleRate / kernel->GetPeriod(), 440.0, 0.5);
  view->UpdateDisplay();
  EXPECT_EQ(view->fNote->fLetter->fIndex, 5);
  EXPECT_EQ(view->fNote->fOctave->fIndex, 4);

  // The close command closes through the manager and stores the corner.
  const RECT outer = Outer();
  EXPECT_TRUE(Tuner()->HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_FALSE(Tuner()->HandleCommand(Orvanta::CommandRecord{2, 3}));
  EXPECT_EQ(Manager().WindowOfKind(kWindowTuner), nullptr);
  EXPECT_EQ(Tuner()->GetWindow(), nullptr);
  EXPECT_EQ(Tuner()->GetKernel(), kernel);  // the kernel stays
  int32_t top = -1, left = -1;
  ASSERT_TRUE(console_test::Read(fBench->GetDevice(), u"TunerWindowTop", &top));
  ASSERT_TRUE(console_test::Read(fBench->GetDevice(), u"TunerWindowLeft", &left));
  EXPECT_EQ(top, std::min(outer.top, outer.bottom));
  EXPECT_EQ(left, std::min(outer.left, outer.right));
  // After a rate change while closed nothing listens any more.
  console_test::FromHardware(rateValue, 44100.0f);
  EXPECT_FLOAT_EQ(kernel->sampleRate, 96000.0f);

  // Reopened at the stored corner; a place off every monitor comes back.
  console_test::Store(fBench->GetDevice(), u"TunerWindowTop", 120);
  console_test::Store(fBench->GetDevice(), u"TunerWindowLeft", 140);
  Manager().MakeActive(true, kWindowTuner);
  ASSERT_NE(Manager().WindowOfKind(kWindowTuner), nullptr);
  EXPECT_EQ(Tuner()->GetKernel(), kernel);
  RECT again = Outer();
  EXPECT_EQ(again.left, 140);
  EXPECT_EQ(again.top, 120);
  Manager().CloseRequested(Tuner()->GetWindow());
  console_test::Store(fBench->GetDevice(), u"TunerWindowTop", -30000);
  console_test::Store(fBench->GetDevice(), u"TunerWindowLeft", 50000);
  Manager().MakeActive(true, kWindowTuner);
  again = Outer();
  EXPECT_LT(again.left, 50000);
  EXPECT_GT(again.top, -30000);
  EXPECT_GE(again.top, -200);
}

// Deleting the window takes the kernel out of the controller first: a
// delivery afterwards reaches no freed kernel.
TEST_F(TunerWindowTest, DeletingClearsTheControllersTunerSlot) {
  Manager().MakeActive(true, kWindowTuner);
  ASSERT_NE(Tuner(), nullptr);
  analysis::TunerKernel* kernel = Tuner()->GetKernel();
  const std::vector<analysis::TunerKernel*>& handed = fController->fAnalysis->fKernels;
  ASSERT_FALSE(handed.empty());
  EXPECT_EQ(handed.back(), kernel);
  // Closing keeps the kernel in the controller.
  Manager().CloseRequested(Tuner()->GetWindow());
  EXPECT_EQ(handed.back(), kernel);
  fManager.reset();
  ASSERT_GE(handed.size(), 2u);
  EXPECT_EQ(handed.back(), nullptr);
  Feed(440.0, 0.1, 44100);
}

// The audio notice lies over the tuner exactly when the device offers no
// analysis audio at its rate: a model without either feature shows it, the
// effects mixer does not.
TEST_F(TunerWindowTest, TheNoticeFollowsTheDevicesAnalysisFeatures) {
  Manager().MakeActive(true, kWindowTuner);
  ASSERT_NE(Tuner()->GetView(), nullptr);
  ScopeStatusNotification& fx = *Tuner()->GetView()->fNotice;
  ASSERT_TRUE(fBench->GetDevice().SupportsFeatureAtRate(5) || fBench->GetDevice().SupportsFeatureAtRate(6));
  EXPECT_EQ(fx.fDevice, &fBench->GetDevice());
  EXPECT_FALSE(fx.fShown);
  EXPECT_FALSE(fx.GetNode().IsVisible());

  ConsoleBench legacy(4, 100, 100, u"Ostrel bench", console_test::FreshUID());
  ASSERT_FALSE(legacy.GetDevice().SupportsFeatureAtRate(5) || legacy.GetDevice().SupportsFeatureAtRate(6));
  console_test::RecordingController client(&legacy.GetDevice());
  TunerPlugin plugin(nullptr, &client, &legacy, UString(u"Ostrel"), UString());
  plugin.Open();
  ASSERT_NE(plugin.GetView(), nullptr);
  ScopeStatusNotification& notice = *plugin.GetView()->fNotice;
  EXPECT_TRUE(notice.fShown);
  EXPECT_TRUE(notice.GetNode().IsVisible());
  EXPECT_EQ(notice.GetNode().GetParent(), &plugin.GetView()->GetNode());
  // Centred over the 490 x 150 view by whole pixels.
  const Orvanta::Size size = notice.GetFrameSize();
  EXPECT_EQ(notice.GetFrameOrigin().x, static_cast<int>((490 - size.width) / 2 + 1));
  EXPECT_EQ(notice.GetFrameOrigin().y, static_cast<int>((150 - size.height) / 2 + 1));
  plugin.Close();
}

}  // namespace
