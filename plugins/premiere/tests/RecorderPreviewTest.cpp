// The recorder's preview in a window of the editor harness: the off-screen
// bitmap per preview rectangle, the status texts of each device family and
// reference source, and the drawing during a recording, read back from the
// window's pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/tests/RecorderTestAccess.h"
#include "plugins/premiere/tests/RecorderTestFamily.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/VideoConfig.h"

using namespace premiere_host;
using premiere_test::Family;
using premiere_test::RecorderDevice;
using premiere_test::RecorderDevices;
using zarn::Recorder;
using Access = zarn::RecorderTestAccess;

namespace {

class RecorderPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    premiere_test::PrepareSettingsWindows();
    fApp = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
  }
  void TearDown() override {
    fRecorder.reset();
    fDevices.reset();
    Orvanta::Preference::ForgetTree();
    fApp.reset();
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  Recorder& Make(Family family, uint32_t id, int32_t preset) {
    fRecorder.reset();
    fDevices.reset();
    fState = std::make_shared<RecorderDevice>(family, id);
    fDevices = std::make_unique<RecorderDevices>(std::vector<std::shared_ptr<RecorderDevice>>{fState});
    fRecorder = std::make_unique<Recorder>(family == Family::kPCI ? kPCIFamilyMask : kFireWireFamilyMask, preset);
    fRecorder->Open(&fHost.GetStandardParms(), nullptr);
    fRecorder->SetActive(true);
    fRecorder->Idle(nullptr);
    EXPECT_TRUE(fRecorder->IsActive());
    return *fRecorder;
  }
  RecordOpenRecord Rect(int32_t left, int32_t top, int32_t width, int32_t height) {
    RecordOpenRecord record{};
    record.fPreviewWindow = fHost.GetMainWindow();
    record.fPreviewLeft = left;
    record.fPreviewTop = top;
    record.fPreviewWidth = width;
    record.fPreviewHeight = height;
    return record;
  }

  platform::testing::ScopedMachineRoot fRoot;
  Orvanta::UsesGdiPlus fGdiPlus;
  PremiereHost fHost;
  std::unique_ptr<Orvanta::Application> fApp;
  std::shared_ptr<RecorderDevice> fState;
  std::unique_ptr<RecorderDevices> fDevices;
  std::unique_ptr<Recorder> fRecorder;
};

UINT BitmapWidth(GpBitmap* bitmap) {
  UINT width = 0;
  GdipGetImageWidth(reinterpret_cast<GpImage*>(bitmap), &width);
  return width;
}

// The mean red level of a rectangle of the window's pixels.
double MeanRed(const platform::ui::testing::WindowPixels& pixels, int x, int y, int w, int h) {
  double sum = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) sum += (pixels.At(i, j) >> 16) & 0xFF;
  return sum / (w * h);
}

}  // namespace

TEST_F(RecorderPreviewTest, TheSameRectangleKeepsTheBitmapAndAnotherMakesANewOne) {
  Recorder recorder(kPCIFamilyMask, 1);
  const RecordOpenRecord first = Rect(10, 20, 320, 240);
  recorder.SetPreviewRect(&first);
  GpBitmap* bitmap = recorder.GetPreviewBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(BitmapWidth(bitmap), 320u);
  Gdiplus::REAL dpi = 0;
  GdipGetImageHorizontalResolution(reinterpret_cast<GpImage*>(bitmap), &dpi);
  EXPECT_NEAR(dpi, 72, 0.05);
  recorder.SetPreviewRect(&first);
  EXPECT_EQ(recorder.GetPreviewBitmap(), bitmap);
  const RecordOpenRecord wider = Rect(10, 20, 400, 240);
  recorder.SetPreviewRect(&wider);
  ASSERT_NE(recorder.GetPreviewBitmap(), nullptr);
  EXPECT_EQ(BitmapWidth(recorder.GetPreviewBitmap()), 400u);
}

TEST_F(RecorderPreviewTest, APCIDeviceWithoutGenlockSaysWhyFromItsReferenceAndInput) {
  struct Case {
    const char* name;
    uint32_t clock;
    uint32_t input;
    double rate;
    bool hasInput;
    uint32_t inputCode;
    bool hasReference;
    uint32_t referenceCode;
    const char16_t* text;
  };
  const Case cases[] = {
      {"input, another format", 0, 1, 29.97, true, 0x3400, false, 0, u"Format 1080i 29.97 does not match"},
      {"input, the mode's format", 0, 1, 29.97, true, 0x3200, false, 0, u"Acquiring Preview"},
      {"input, none", 0, 1, 29.97, false, 0, false, 0, u"No input detected"},
      {"internal", 0x10000, 1, 29.97, false, 0, false, 0, u"Master mode - Genlock OFF"},
      {"REF, none", 0x20000, 5, 29.97, true, 0x3200, false, 0, u"No REF input detected"},
      {"REF 25 for 720p 50", 0x20000, 5, 50, true, 0x5200, true, 0x2000, u"Acquiring Preview"},
      {"REF 29.97 for 720p 50", 0x20000, 5, 50, true, 0x5200, true, 0x3000, u"REF format incompatible"},
      {"REF, input not SDI", 0x20000, 1, 29.97, true, 0x3200, true, 0x3000, u"Capture REF In not SDI"},
      {"an unknown clock", 0x30000, 1, 29.97, false, 0, false, 0, u"Acquiring Preview"},
  };
  Recorder& recorder = Make(Family::kPCI, 2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fState->pci.captureClock = c.clock;
    fState->pci.modeWord = 0x200;
    fState->pci.hasInput = c.hasInput;
    fState->pci.inputCode = c.inputCode;
    fState->pci.hasReference = c.hasReference;
    fState->pci.referenceCode = c.referenceCode;
    fState->config->SetInputSource(c.input, VideoConfig::kStoreOnly);
    fState->config->GetCaptureConfigMode()->SetFrameRate(c.rate);
    EXPECT_EQ(recorder.GetPreviewStatus().Units(), std::u16string(c.text));
  }
  // Genlocked, nothing is compared.
  fState->pci.captureClock = 0;
  fState->pci.inputCode = 0x3400;
  fState->config->GetCaptureConfigMode()->SetFrameRate(29.97);
  fState->device->statusBits = VideoConfig::kStatusGenlocked;
  fState->config->Update();
  EXPECT_EQ(recorder.GetPreviewStatus().Units(), u"Acquiring Preview");
  recorder.SetActive(false);
  EXPECT_EQ(recorder.GetPreviewStatus().Units(), u"Device not found");
}

TEST_F(RecorderPreviewTest, AFireWireDeviceNeverShowsTheReferenceOrFormatTexts) {
  Recorder& recorder = Make(Family::kFireWire, 20, 4);
  EXPECT_EQ(recorder.GetPreviewStatus().Units(), u"Acquiring Preview");
  recorder.SetActive(false);
  EXPECT_EQ(recorder.GetPreviewStatus().Units(), u"Device not found");
}

TEST_F(RecorderPreviewTest, ARecordingDrawsTheFrameStraightToTheWindowWithoutTheDescription) {
  Recorder& recorder = Make(Family::kPCI, 2, 1);
  // The host's capture window: it paints nothing of its own.
  platform::ui::EnsureQtWindowSystem();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_PAINT) {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  windowClass.lpszClassName = u"ZarnCaptureWindow";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, u"ZarnCaptureWindow", u"Capture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 640,
                                480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_GT(platform::ui::testing::WindowPixels::Capture(window, "shown").Width(), 600);
  RecordOpenRecord rect = Rect(100, 60, 360, 243);
  rect.fPreviewWindow = window;
  recorder.SetPreviewRect(&rect);
  Access::Description(recorder) = UString(u"SDI 8-bit 720x486 29.97 Stereo 48000 and a long tail of words");
  const VideoFormat& format = recorder.GetHardwareFormat();
  ASSERT_EQ(format.QTFormat(), 0x32767579u);
  // A white frame: luma 235, chroma 128.
  std::vector<uint8_t> frame(format.BytesPerFrame());
  for (size_t i = 0; i + 1 < frame.size(); i += 2) {
    frame[i] = 0x80;
    frame[i + 1] = 0xEB;
  }
  auto draw = [&](bool recording) {
    Access::Started(recorder) = recording;
    Access::RecordVideo(recorder) = recording;
    Access::SetPreviewFrame(recorder, frame.data());
    recorder.DrawPreview();
    EXPECT_EQ(Access::PreviewFrame(recorder), nullptr) << "the frame was taken";
    return platform::ui::testing::WindowPixels::Capture(window, recording ? "recording" : "overlay");
  };
  const auto recording = draw(true);
  ASSERT_GT(recording.Width(), 0);
  EXPECT_GT(MeanRed(recording, 110, 120, 100, 50), 200) << "the frame is white";
  const double plain = MeanRed(recording, 106, 66, 100, 10);
  EXPECT_GT(plain, 200) << "no description box while recording";
  const auto overlay = draw(false);
  EXPECT_GT(MeanRed(overlay, 110, 120, 100, 50), 200);
  EXPECT_LT(MeanRed(overlay, 106, 66, 100, 10), plain - 15) << "the description's box darkens the corner";
  // No new frame: black, with the status text centred.
  recorder.DrawPreview();
  const auto waiting = platform::ui::testing::WindowPixels::Capture(window, "waiting");
  EXPECT_LT(MeanRed(waiting, 110, 200, 100, 40), 30);
  int x = 0, y = 0;
  EXPECT_TRUE(waiting.FirstBrighter(100, 60 + 100, 360, 40, 150, &x, &y)) << "the status text";
  DestroyWindow(window);
  UnregisterClassW(u"ZarnCaptureWindow", nullptr);
}
