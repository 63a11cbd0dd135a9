// The Renderer on a GDI+ bitmap target: the rectangles each mode draws
// with, one field drawn into a shorter destination without the rows it did
// not convert, the bitmap kept for the same format, a source rectangle
// clamped to the bitmap, and codes it has no codec for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/app/UsesGdiPlus.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/GdiPlusGraphics.h"
#include "framework/ui/Geometry.h"
#include "platform/ui/qt/gdiplus_classes.h"
#include "video/codec/CodecTable.h"
#include "video/codec/Renderer.h"
#include "video/codec/classes/tests/ClassTestSupport.h"
#include "video/codec/classes/tests/RendererTarget.h"
#include "video/lib/FireWireVideoFormat.h"

using namespace classtest;
using Orvanta::Rect;
using Orvanta::Renderer;

namespace {

VideoFormat FireWire(unsigned long code, VideoFormat::Flags flags) {
  return VideoFormat(std::make_unique<FireWireVideoFormat>(code, flags));
}

// '2vuy' lines, each of one luma from `luma(line)`.
template <class Fn>
std::vector<uint8_t> Lines2vuy(int width, int lines, Fn&& luma) {
  std::vector<uint8_t> frame(static_cast<size_t>(width) * 2 * lines);
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < width; ++x) {
      frame[(static_cast<size_t>(y) * width + x) * 2] = 128;
      frame[(static_cast<size_t>(y) * width + x) * 2 + 1] = static_cast<uint8_t>(luma(y));
    }
  return frame;
}

using RendererTest = RendererTargetTest;

TEST_F(RendererTest, ModesAndRectanglesReachTheDrawingCall) {
  MakeTarget(720, 480);
  const std::vector<uint8_t> frame = Lines2vuy(720, 480, [](int) { return 128; });
  struct Case {
    Renderer::Mode mode;
    Rect destination;
    Rect source;
    Gdiplus::Rect drawnDestination;
    Gdiplus::Rect drawnSource;
  };
  const Case cases[] = {
      {Renderer::FullFrame, {10, 20, 360, 240}, {0, 0, 720, 480}, {10, 20, 360, 240}, {0, 0, 720, 480}},
      // A taller source than destination: one field, drawn at twice the
      // destination's height.
      {Renderer::FieldIfReduced, {10, 20, 360, 240}, {0, 0, 720, 480}, {10, 20, 360, 480}, {0, 0, 720, 480}},
      {Renderer::FieldIfReduced, {0, 0, 720, 480}, {0, 0, 720, 480}, {0, 0, 720, 480}, {0, 0, 720, 480}},
      {Renderer::FieldAlways, {0, 0, 720, 480}, {0, 0, 720, 480}, {0, 0, 720, 960}, {0, 0, 720, 480}},
      // Fractions truncated; a negative width moves the left edge.
      {Renderer::FullFrame, {100.7f, 0, -50.5f, 240}, {0, 0, 720.9f, 480}, {50, 0, -50, 240}, {0, 0, 720, 480}},
      // A source beyond the bitmap is clamped to it, the destination
      // shrunk alike, so the picture keeps its scale and place.
      {Renderer::FullFrame, {0, 0, 1440, 960}, {0, 0, 1440, 960}, {0, 0, 720, 480}, {0, 0, 720, 480}},
      {Renderer::FullFrame, {0, 0, 720, 480}, {360, 240, 720, 480}, {0, 0, 360, 240}, {360, 240, 360, 240}},
      {Renderer::FullFrame, {100, 100, 200, 200}, {-100, 0, 200, 480}, {200, 100, 100, 200}, {0, 0, 100, 480}},
  };
  Renderer renderer;
  renderer.SetCompressionFormat(FireWire(kFourCC2vuy, 0x024));
  for (const Case& c : cases) {
    renderer.SetMode(c.mode);
    platform::ui::StartRecordingDrawImage();
    renderer.Draw(fContext, c.destination, c.source, frame.data());
    const auto calls = platform::ui::StopRecordingDrawImage();
    ASSERT_EQ(calls.size(), 1u);
    const auto& d = calls[0].destination;
    const auto& s = calls[0].source;
    EXPECT_EQ((std::vector<int>{d.X, d.Y, d.Width, d.Height}),
              (std::vector<int>{c.drawnDestination.X, c.drawnDestination.Y, c.drawnDestination.Width,
                                c.drawnDestination.Height}))
        << "mode " << c.mode << " destination x " << c.destination.x;
    EXPECT_EQ((std::vector<int>{s.X, s.Y, s.Width, s.Height}),
              (std::vector<int>{c.drawnSource.X, c.drawnSource.Y, c.drawnSource.Width, c.drawnSource.Height}))
        << "mode " << c.mode << " source x " << c.source.x;
    EXPECT_EQ(calls[0].status, Gdiplus::Ok);
  }
  // Wholly outside the bitmap: nothing to draw.
  platform::ui::StartRecordingDrawImage();
  renderer.Draw(fContext, Rect{0, 0, 100, 100}, Rect{800, 0, 100, 100}, frame.data());
  EXPECT_TRUE(platform::ui::StopRecordingDrawImage().empty());
  EXPECT_EQ(fGraphics.status, Gdiplus::Ok);
}

TEST_F(RendererTest, FieldIfReducedConvertsOneFieldForAHalfHeightDestination) {
  MakeTarget(1920, 1200);
  // Even lines white, odd lines black.
  const std::vector<uint8_t> frame = Lines2vuy(1920, 1080, [](int y) { return y % 2 ? 16 : 235; });
  Renderer renderer;
  renderer.SetCompressionFormat(FireWire(kFourCC2vuy, 0x410));
  renderer.SetMode(Renderer::FieldIfReduced);
  renderer.Draw(fContext, Rect{0, 0, 1920, 540}, Rect{0, 0, 1920, 1080}, frame.data());
  // The field fills the destination; the bitmap's lower half, drawn
  // below it, holds nothing: only 540 rows were converted.
  for (int y : {0, 1, 2, 269, 538, 539}) EXPECT_EQ(Pixel(100, y), 0xFFFFFFFFu) << y;
  for (int y : {540, 541, 800, 1079, 1199}) EXPECT_EQ(Pixel(100, y), kBlue) << y;
  // So too drawn 1:1.
  renderer.SetMode(Renderer::FullFrame);
  renderer.Draw(fContext, Rect{0, 600, 1920, 540}, Rect{0, 540, 1920, 540}, frame.data());
  for (int y : {600, 601, 900, 1139}) EXPECT_EQ(Pixel(100, y), kBlue) << y;

  // Into a 1080-line destination every line is converted.
  Clear();
  renderer.SetMode(Renderer::FieldIfReduced);
  renderer.Draw(fContext, Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, frame.data());
  for (int y : {0, 2, 540, 1078}) EXPECT_EQ(Pixel(100, y), 0xFFFFFFFFu) << y;
  for (int y : {1, 3, 541, 1079}) EXPECT_EQ(Pixel(100, y), 0xFF000000u) << y;
  EXPECT_EQ(Pixel(100, 1080), kBlue);
}

TEST_F(RendererTest, TheSameFormatKeepsTheBitmapAnotherRebuildsIt) {
  MakeTarget(720, 480);
  const std::vector<uint8_t> white = Lines2vuy(720, 480, [](int) { return 235; });
  const std::vector<uint8_t> black = Lines2vuy(720, 480, [](int) { return 16; });
  Renderer renderer;
  renderer.SetCompressionFormat(FireWire(kFourCC2vuy, 0x024));
  renderer.Draw(fContext, Rect{0, 0, 720, 480}, Rect{0, 0, 720, 480}, white.data());
  // An equal format (another copy): the lower half still holds the white
  // frame while the black one converts only into the upper half.
  renderer.SetCompressionFormat(FireWire(kFourCC2vuy, 0x024));
  Clear();
  renderer.Draw(fContext, Rect{0, 0, 720, 240}, Rect{0, 240, 720, 240}, black.data());
  EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(700, 230), 0xFFFFFFFFu);
  // Another format: a new, empty bitmap.
  renderer.SetCompressionFormat(FireWire(kFourCCV210, 0x024));
  renderer.SetCompressionFormat(FireWire(kFourCC2vuy, 0x024));
  Clear();
  renderer.Draw(fContext, Rect{0, 0, 720, 240}, Rect{0, 240, 720, 240}, black.data());
  EXPECT_EQ(Pixel(10, 10), kBlue);
}

TEST_F(RendererTest, TheSameDVFormatKeepsItsBitmapAndItsCodec) {
  MakeTarget(720, 480);
  const Aligned bars = EncodeArgb(5, MakePicture(720, 480, [](int x, int) { return Bars(x, 720); }), 120000);
  const Aligned grey = EncodeArgb(5, MakePicture(720, 480, [](int, int) { return 0x606060u; }), 120000);
  const Aligned barsDecoded = Decode(5, bars, kDecodeArgb, 720 * 4);
  const Aligned greyDecoded = Decode(5, grey, kDecodeArgb, 720 * 4);
  auto decoded = [](const Aligned& picture, int x, int y) {
    uint32_t v;
    std::memcpy(&v, picture.data() + (static_cast<size_t>(y) * 720 + x) * 4, 4);
    return v;
  };
  const int columns[] = {51, 154, 257, 360, 463, 566, 669};  // the bars' middles
  Renderer renderer;
  renderer.SetCompressionFormat(FireWire(FourCC('d', 'v', 'c', ' '), 0x024));
  renderer.Draw(fContext, Rect{0, 0, 720, 480}, Rect{0, 0, 720, 480}, bars.data());
  // An equal format (another copy). One field of the grey frame fills the
  // bitmap's upper half; its lower half, drawn here, still holds the bars.
  renderer.SetCompressionFormat(FireWire(FourCC('d', 'v', 'c', ' '), 0x024));
  renderer.SetMode(Renderer::FieldAlways);
  Clear();
  renderer.Draw(fContext, Rect{0, 0, 720, 240}, Rect{0, 240, 720, 240}, grey.data());
  for (int x : columns)
    for (int y : {10, 200, 470}) EXPECT_EQ(Pixel(x, y), decoded(barsDecoded, x, 240 + y / 2)) << x << "," << y;
  // And its codec still decodes: the whole grey frame.
  renderer.SetMode(Renderer::FullFrame);
  renderer.Draw(fContext, Rect{0, 0, 720, 480}, Rect{0, 0, 720, 480}, grey.data());
  for (int x : columns)
    for (int y : {0, 240, 479}) EXPECT_EQ(Pixel(x, y), decoded(greyDecoded, x, y)) << x << "," << y;
}

TEST_F(RendererTest, ANarrowSourceStillReadsTheFramesOwnLines) {
  MakeTarget(720, 480);
  // Each line its own luma: a row read from the wrong line shows.
  const std::vector<uint8_t> frame = Lines2vuy(720, 480, [](int y) { return 16 + y * 219 / 479; });
  Renderer renderer;
  renderer.SetCompressionFormat(FireWire(kFourCC2vuy, 0x024));
  renderer.Draw(fContext, Rect{0, 0, 360, 480}, Rect{0, 0, 360, 480}, frame.data());
  for (int y : {0, 1, 100, 240, 479}) {
    const int grey = static_cast<int>(Pixel(200, y) & 0xFF);
    EXPECT_NEAR(grey, (y * 219 / 479) * 255 / 219, 1) << y;
  }
}

TEST_F(RendererTest, DVFramesDecodeWholeIntoTheBitmap) {
  MakeTarget(720, 480);
  const Aligned picture = MakePicture(720, 480, [](int x, int) { return Bars(x, 720); });
  const Aligned frame = EncodeArgb(5, picture, 120000);
  const Aligned decoded = Decode(5, frame, kDecodeArgb, 720 * 4);
  Renderer renderer;
  renderer.SetCompressionFormat(FireWire(FourCC('d', 'v', 'c', ' '), 0x024));
  // The whole frame is decoded whatever the source rectangle.
  renderer.Draw(fContext, Rect{0, 0, 360, 240}, Rect{360, 240, 360, 240}, frame.data());
  for (int y : {0, 100, 239})
    for (int x : {0, 50, 200, 359}) {
      uint32_t want;
      std::memcpy(&want, decoded.data() + (static_cast<size_t>(240 + y) * 720 + 360 + x) * 4, 4);
      EXPECT_EQ(Pixel(x, y), want) << x << "," << y;
    }
}

TEST_F(RendererTest, CodesWithoutACodecDrawThePreviousPicture) {
  MakeTarget(720, 480);
  const Aligned frame(120000, 0x40);
  Renderer renderer;
  // No format yet, or no frame: nothing is drawn.
  platform::ui::StartRecordingDrawImage();
  renderer.Draw(fContext, Rect{0, 0, 720, 480}, Rect{0, 0, 720, 480}, frame.data());
  renderer.SetCompressionFormat(MakeFormat(FourCC('a', 'b', 'c', 'd'), 720, 480, 120000));
  renderer.Draw(fContext, Rect{0, 0, 720, 480}, Rect{0, 0, 720, 480}, nullptr);
  EXPECT_TRUE(platform::ui::StopRecordingDrawImage().empty());
  // A code outside the table: the bitmap as it was (still empty) is drawn.
  platform::ui::StartRecordingDrawImage();
  renderer.Draw(fContext, Rect{0, 0, 720, 480}, Rect{0, 0, 720, 480}, frame.data());
  EXPECT_EQ(platform::ui::StopRecordingDrawImage().size(), 1u);
  EXPECT_EQ(Pixel(10, 10), kBlue);
  EXPECT_EQ(Pixel(719, 479), kBlue);
}

}  // namespace
