// The test support's window pixels: a capture reads its own screenshot, so
// a picture of the same name that another test program is writing (or has
// left) in the temporary folder does not meet it, and nothing of the
// capture stays behind unless a person asked for the pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/messages.h"
#include "platform/ui/qt/gdiplus_flat.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using platform::ui::testing::WindowPixels;

// Paints its client area green.
LRESULT CALLBACK GreenProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    GpGraphics* g = nullptr;
    if (dc && GdipCreateFromHDC(dc, &g) == Gdiplus::Ok) {
      GpSolidFill* brush = nullptr;
      GdipCreateSolidFill(0xFF00C000, &brush);
      GdipFillRectangle(g, reinterpret_cast<GpBrush*>(brush), 0, 0, 64, 48);
      GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
      GdipDeleteGraphics(g);
    }
    EndPaint(hwnd, &paint);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class WindowPixelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &GreenProc;
    wc.lpszClassName = u"ZarnWindowPixelsTest";
    RegisterClassExW(&wc);
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&fToken, &input, nullptr);
    fWindow = CreateWindowExW(0, u"ZarnWindowPixelsTest", u"Pixels", WS_OVERLAPPED, 0, 0, 64, 48, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(fWindow, nullptr);
    ShowWindow(fWindow, SW_SHOW);
    if (const char* shots = std::getenv("ZARN_SCREENSHOT")) fScreenshots = shots;
    unsetenv("ZARN_SCREENSHOT");
  }
  void TearDown() override {
    if (fWindow) DestroyWindow(fWindow);
    Gdiplus::GdiplusShutdown(fToken);
    if (!fScreenshots.empty()) setenv("ZARN_SCREENSHOT", fScreenshots.c_str(), 1);
    else unsetenv("ZARN_SCREENSHOT");
  }
  // Files of this process's captures in the temporary folder.
  static int LeftBehind() {
    const std::string mine = "zarn-window-" + std::to_string(getpid()) + "-";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
      if (entry.path().filename().string().rfind(mine, 0) == 0) ++count;
    return count;
  }

  ULONG_PTR fToken = 0;
  HWND fWindow = nullptr;
  std::string fScreenshots;
};

TEST_F(WindowPixelsTest, ACaptureReadsItsOwnPictureWhateverStandsUnderItsNameInTheTemporaryFolder) {
  // Another program's capture of the same name holds the name (here a
  // folder, which no picture can be written over).
  const std::string name = "pixels-" + std::to_string(getpid());
  const std::filesystem::path taken = std::filesystem::temp_directory_path() / (name + ".png");
  std::filesystem::create_directory(taken);
  const WindowPixels shot = WindowPixels::Capture(fWindow, name);
  std::filesystem::remove(taken);
  ASSERT_EQ(shot.Width(), 64);
  EXPECT_EQ(shot.Height(), 48);
  EXPECT_EQ(shot.At(10, 10), 0xFF00C000u);
  EXPECT_EQ(shot.At(63, 47), 0xFF00C000u);
  EXPECT_EQ(LeftBehind(), 0) << "the screenshot read is removed";
  // Two captures one after the other under one name read each their own.
  EXPECT_EQ(WindowPixels::Capture(fWindow, name).At(1, 1), 0xFF00C000u);
  EXPECT_EQ(LeftBehind(), 0);
}

TEST_F(WindowPixelsTest, WithScreenshotsAskedForTheCaptureIsLeftUnderItsName) {
  const std::string folder = platform::testing::MakeTempFolder("pixels");
  setenv("ZARN_SCREENSHOT", folder.c_str(), 1);
  const WindowPixels shot = WindowPixels::Capture(fWindow, "kept");
  ASSERT_EQ(shot.Width(), 64);
  EXPECT_EQ(shot.File(), folder + "/kept.png");
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(WindowPixels::LoadPng(folder + "/kept.png", &pixels, &width, &height));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(pixels[10 * 64 + 10], 0xFF00C000u);
  EXPECT_EQ(LeftBehind(), 0);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u) << "no partial copy left";
}

}  // namespace
