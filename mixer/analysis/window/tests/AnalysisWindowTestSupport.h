// The analysis windows' test bench: a Tavrikmk3 console bench of the
// window's size with empty preferences, a stream-fed analysis controller,
// an owner that records the close and the content size, and Open, which
// makes the window on the bench's content and attaches the device.
// Header only; tests derive their fixture from AnalysisWindowTest<Window>.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "framework/app/tests/AppTestSupport.h"
#include "framework/items/Preference.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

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
  // The bench is width x height, titled title; a sample rate above 0 is
  // set on the device before the controller is made.
  AnalysisWindowTest(unsigned width, unsigned height, const char16_t* title, float rate = 0)
      : fBenchWidth(width), fBenchHeight(height), fTitle(title), fRate(rate) {}

  void SetUp() override {
    Orvanta::Preference::ForgetTree();
    fBench = std::make_unique<ConsoleBench>(12, fBenchWidth, fBenchHeight, fTitle);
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

  const unsigned fBenchWidth, fBenchHeight;
  const char16_t* const fTitle;
  const float fRate;
  // Each test's preferences start empty.
  platform::testing::ScopedMachineRoot fRoot;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<VCEQAnalysisController> fController;
  std::unique_ptr<Window> fWindow;
  RecordingWindowOwner fOwner;
};
