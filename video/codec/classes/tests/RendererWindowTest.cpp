// The Renderer in a real window: a view whose Draw renders a DV bars frame,
// read back from the window's screenshot as a person would see it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/View.h"
#include "framework/ui/Window.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "video/codec/CodecTable.h"
#include "video/codec/Renderer.h"
#include "video/codec/classes/tests/ClassTestSupport.h"
#include "video/lib/FireWireVideoFormat.h"

using namespace classtest;

namespace {

class Client : public Orvanta::Window::WindowEventClient {
 public:
  void CloseRequested(Orvanta::Window*) override {}
};

class FrameView : public Orvanta::View {
 public:
  FrameView(Orvanta::Renderer& renderer, const uint8_t* frame, float width, float height)
      : fRenderer(renderer), fFrame(frame), fWidth(width), fHeight(height) {}
  void Draw(Orvanta::DrawingContext& context) override {
    fRenderer.Draw(context, Orvanta::Rect{0, 0, fWidth, fHeight}, Orvanta::Rect{0, 0, fWidth, fHeight}, fFrame);
  }

 private:
  Orvanta::Renderer& fRenderer;
  const uint8_t* fFrame;
  float fWidth;
  float fHeight;
};

struct Case {
  const char* code;
  VideoFormat::Flags flags;
  DVCodecType type;
};

class RendererWindow : public ::testing::TestWithParam<Case> {};

TEST_P(RendererWindow, ADecodedBarsFrameIsWhatTheWindowShows) {
  const Case& c = GetParam();
  platform::ui::EnsureQtWindowSystem();
  RECT monitor{0, 0, 1280, 1024};
  platform::ui::SetMonitorsForTesting(&monitor, 1);
  Orvanta::UsesGdiPlus gdiPlus;

  const VideoFormat format(
      std::make_unique<FireWireVideoFormat>(FourCC(c.code[0], c.code[1], c.code[2], c.code[3]), c.flags));
  const int w = static_cast<int>(format.Width()), h = static_cast<int>(format.Height());
  ASSERT_EQ(w, kDVPictureSizes[c.type].width);
  const Aligned picture = MakePicture(w, h, [&](int x, int y) { return y < h * 5 / 6 ? Bars(x, w) : 0x101010u; });
  const Aligned frame = EncodeArgb(c.type, picture, format.BytesPerFrame());
  const Aligned decoded = Decode(c.type, frame, kDecodeArgb, w * 4);
  // 0xAARRGGBB is the 32-bit pixel's memory order read as a word.
  std::vector<uint32_t> expected(static_cast<size_t>(w) * h);
  std::memcpy(expected.data(), decoded.data(), expected.size() * 4);

  Orvanta::Renderer renderer;
  renderer.SetCompressionFormat(format);
  Client client;
  {
    Orvanta::Window window(&client, UString(u"Bars"), w + 40, h + 20, 0, nullptr);
    FrameView view(renderer, frame.data(), static_cast<float>(w), static_cast<float>(h));
    window.GetRootView().AddSubView(view, 20, 10);
    view.SetFrameSize(static_cast<float>(w), static_cast<float>(h));
    view.SetVisible(true);
    window.Show();
    const auto shot = platform::ui::testing::WindowPixels::Capture(window.GetNativeWindow(),
                                                                   std::string("renderer-bars-") + (c.type == 5 ? "dvc" : "dvhp"));
    ASSERT_EQ(shot.Width(), w + 40);
    ASSERT_GE(shot.Height(), h + 10);
    EXPECT_TRUE(shot.RegionMatches(20, 10, expected, w, 0, 0, w, h, 1)) << shot.File();
    // The bars are there to be seen: the first is light grey, the last blue.
    EXPECT_NEAR(static_cast<int>(shot.At(30, 20) & 0xFF), 191, 3);
    EXPECT_GT(static_cast<int>(shot.At(w + 15, 20) & 0xFF), 170);
    EXPECT_LT(static_cast<int>((shot.At(w + 15, 20) >> 16) & 0xFF), 20);
    view.RemoveFromSuperView();
  }
  platform::ui::SetMonitorsForTesting(nullptr, 0);
}

// DV 525/60 (BT.601) and DVCProHD 720p (BT.709).
INSTANTIATE_TEST_SUITE_P(Formats, RendererWindow,
                         ::testing::Values(Case{"dvc ", 0x024, 5}, Case{"dvhp", 0x008, 0}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.type == 5 ? "dvc" : "dvhp"; });

}  // namespace
