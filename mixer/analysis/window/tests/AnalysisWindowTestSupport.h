// The analysis windows' test bench: a Tavrikmk3 console bench of the
// window's size with empty preferences, a stream-fed analysis controller,
// an owner that records the close and the content size, and Open, which
// makes the window on the bench's content and attaches the device.
// Header only; tests derive their fixture from AnalysisWindowTest<Window>.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "framework/ui/SubView.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

// Pixels of a view's frame on a bench screenshot that pass a test (x, y
// and colour 0xAARRGGBB).
template <class Test>
int CountPixelsIn(ConsoleBench& bench, Orvanta::View& view, const platform::ui::testing::WindowPixels& shot,
                  Test test) {
  const Orvanta::Point o = bench.Origin(view);
  const Orvanta::Size s = view.GetFrameSize();
  int n = 0;
  for (int y = static_cast<int>(o.y); y < static_cast<int>(o.y + s.height); ++y)
    for (int x = static_cast<int>(o.x); x < static_cast<int>(o.x + s.width); ++x)
      if (test(x, y, shot.At(x, y))) ++n;
  return n;
}

inline int PixelRed(uint32_t c) { return (c >> 16) & 0xFF; }
inline int PixelGreen(uint32_t c) { return (c >> 8) & 0xFF; }
inline int PixelBlue(uint32_t c) { return c & 0xFF; }
inline int PixelSum(uint32_t c) { return PixelRed(c) + PixelGreen(c) + PixelBlue(c); }
// Pixels of a view's frame that are brighter on the first screenshot than
// on the second by more than a step (the three channels summed).
inline int BrighterPixelsIn(ConsoleBench& bench, Orvanta::View& view, const platform::ui::testing::WindowPixels& a,
                            const platform::ui::testing::WindowPixels& b, int step) {
  return CountPixelsIn(bench, view, a,
                       [&](int x, int y, uint32_t c) { return PixelSum(c) > PixelSum(b.At(x, y)) + step; });
}
// A colour of the map rather than a grey of the grid, axes or text.
inline bool IsColouredPixel(uint32_t c) {
  const int hi = std::max({PixelRed(c), PixelGreen(c), PixelBlue(c)});
  const int lo = std::min({PixelRed(c), PixelGreen(c), PixelBlue(c)});
  return hi - lo > 40;
}

// Records the window's close and its last content size.
class RecordingWindowOwner : public WindowManagerClient {
 public:
  void WindowClosedNotification(Orvanta::View* view) override { fClosed = view; }
  void ContentSizeChanged(Orvanta::View*, float w, float h) override { fWidth = w, fHeight = h; }
  void ConsoleWidthChanged(ConsoleUI*, int) override {}
  void EndExclusiveWindow() override {}
  Orvanta::View* fClosed = nullptr;
  float fWidth = 0, fHeight = 0;
};

template <class Window>
class AnalysisWindowTest : public Orvanta::testing::ManualClockTest {
 protected:
  // The bench is width x height, titled title, with a model of the device
  // type; a sample rate above 0 is set on the device before the controller
  // is made.
  AnalysisWindowTest(unsigned width, unsigned height, const char16_t* title, float rate = 0, int deviceType = 12)
      : fBenchWidth(width), fBenchHeight(height), fTitle(title), fRate(rate), fDeviceType(deviceType) {}

  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    fBench = std::make_unique<ConsoleBench>(fDeviceType, fBenchWidth, fBenchHeight, fTitle);
    if (fRate > 0) SetRate(fRate);
    fController = std::make_unique<VCEQAnalysisController>(nullptr);
    fController->SetSourceMode(VCEQAnalysisController::kStream);
  }
  void TearDown() override {
    fWindow.reset();
    fController.reset();
    fBench.reset();
  }
  void SetRate(float rate) {
    if (Value* v = fBench->GetDevice().GetDeviceValue(kSampleRate)) v->SetFromHardware(rate);
  }
  void OpenWindow(float w, float h) {
    fWindow = std::make_unique<Window>(nullptr, &fBench->Content(), &fBench->GetDevice(), &fOwner, fController.get(),
                                       w, h);
    fWindow->AttachDevice();
  }
  // The window's audio-not-available notice is shown, centred over `plot`.
  void ExpectNoticeCentredOver(Orvanta::View& plot) {
    auto& notice = *fWindow->fNotice;
    ASSERT_TRUE(notice.fShown);
    EXPECT_TRUE(notice.GetNode().IsVisible());
    const Orvanta::Point n = fBench->Origin(notice), p = fBench->Origin(plot);
    const Orvanta::Size ns = notice.GetFrameSize(), ps = plot.GetFrameSize();
    EXPECT_EQ(n.x - p.x, static_cast<int>((ps.width - ns.width) / 2 + 1));
    EXPECT_EQ(n.y - p.y, static_cast<int>((ps.height - ns.height) / 2 + 1));
  }

  const unsigned fBenchWidth, fBenchHeight;
  const char16_t* const fTitle;
  const float fRate;
  const int fDeviceType;
  // Each test's preferences start empty.
  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<VCEQAnalysisController> fController;
  std::unique_ptr<Window> fWindow;
  RecordingWindowOwner fOwner;
};
