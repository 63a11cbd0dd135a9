// The conversions beside ffmpeg, an independent reading of the formats:
// its scale filter for '2vuy' to 32-bit pixels and its 'v210' encoder for
// the packing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "video/codec/PixelConversion.h"
#include "video/codec/tests/CodecTestSupport.h"

using codectest::AlignedBytes;
using codectest::RunFfmpeg;

namespace {

// Colour bars on the upper half (bar edges on pixel pairs) and ramps of
// luminance and chrominance over the video range on the lower half.
std::vector<uint8_t> BarsAndRamps(int width, int lines, bool hd) {
  const int bars601[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                             {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
  const int bars709[8][3] = {{235, 128, 128}, {219, 16, 138}, {188, 154, 16}, {173, 42, 26},
                             {78, 214, 230},  {63, 102, 240}, {32, 240, 118}, {16, 128, 128}};
  const int(*bars)[3] = hd ? bars709 : bars601;
  std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * lines);
  for (int n = 0; n < lines; ++n)
    for (int p = 0; p < width / 2; ++p) {
      uint8_t* pair = picture.data() + static_cast<size_t>(n) * width * 2 + 4 * p;
      if (n < lines / 2) {
        const int* bar = bars[(2 * p * 8) / width];
        pair[0] = static_cast<uint8_t>(bar[1]);
        pair[1] = pair[3] = static_cast<uint8_t>(bar[0]);
        pair[2] = static_cast<uint8_t>(bar[2]);
      } else {
        pair[0] = static_cast<uint8_t>(16 + (p + n) % 225);
        pair[1] = static_cast<uint8_t>(16 + (2 * p) % 220);
        pair[2] = static_cast<uint8_t>(240 - (p * 3 + n) % 225);
        pair[3] = static_cast<uint8_t>(16 + (2 * p + 1) % 220);
      }
    }
  return picture;
}

}  // namespace

TEST(Ffmpeg, Yuv2ToArgbWithinTwoLevelsOfTheScaleFilter) {
  struct Case {
    int width, lines;
    const char* matrix;
  };
  for (Case c : {Case{720, 576, "bt601"}, Case{1920, 1080, "bt709"}, Case{1280, 720, "bt709"}}) {
    SCOPED_TRACE(c.matrix);
    const bool hd = HDFlagForHeight(c.lines) != 0;
    std::vector<uint8_t> picture = BarsAndRamps(c.width, c.lines, hd);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.lines);
    // Chroma taken from the pixel pair, not interpolated, as the codec does.
    std::vector<uint8_t> theirs =
        RunFfmpeg("-f rawvideo -pixel_format uyvy422 -video_size " + size +
                      " -i in.yuv -vf scale=in_color_matrix=" + c.matrix +
                      ":in_range=tv:out_range=full:flags=neighbor+full_chroma_int+accurate_rnd+bitexact"
                      " -pix_fmt bgra -f rawvideo out.bgra",
                  "in.yuv", picture, "out.bgra");
    ASSERT_EQ(theirs.size(), static_cast<size_t>(c.width) * c.lines * 4);
    AlignedBytes source(picture.size()), ours(theirs.size());
    std::memcpy(source.data(), picture.data(), picture.size());
    ConvertYuv2ToArgb(HDFlagForHeight(c.lines), source.data(), ours.data(), c.width * 4, c.width, c.lines, 0);
    int worst = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
      int d = std::abs(static_cast<int>(ours.data()[i]) - theirs[i]);
      if (d > worst) worst = d;
      ASSERT_LE(d, 2) << "pixel " << i / 4 << " byte " << i % 4;
    }
    RecordProperty(std::string("worst_") + c.matrix, worst);
  }
}

TEST(Ffmpeg, PackV210EqualsTheV210Encoder) {
  std::mt19937 random(210);
  for (int width : {720, 1280, 1920}) {
    SCOPED_TRACE(width);
    const int lines = 8;
    const int rowBytes = (width + 47) / 48 * 128;
    // Planar 10-bit in ffmpeg's order and in the decoder's line layout.
    std::vector<uint16_t> y(static_cast<size_t>(width) * lines), u(static_cast<size_t>(width / 2) * lines),
        v(static_cast<size_t>(width / 2) * lines);
    for (auto& s : y) s = static_cast<uint16_t>(4 + random() % 1016);
    for (auto& s : u) s = static_cast<uint16_t>(4 + random() % 1016);
    for (auto& s : v) s = static_cast<uint16_t>(4 + random() % 1016);
    std::vector<uint8_t> input;
    for (auto* plane : {&y, &u, &v}) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(plane->data());
      input.insert(input.end(), bytes, bytes + plane->size() * 2);
    }
    std::vector<uint8_t> theirs = RunFfmpeg("-f rawvideo -pixel_format yuv422p10le -video_size " +
                                                std::to_string(width) + "x" + std::to_string(lines) +
                                                " -i in.yuv -c:v v210 -f rawvideo out.v210",
                                            "in.yuv", input, "out.v210");
    ASSERT_EQ(theirs.size(), static_cast<size_t>(rowBytes) * lines);
    std::vector<uint16_t> planar(static_cast<size_t>(width) * 2 * lines);
    for (int n = 0; n < lines; ++n)
      for (int x = 0; x < width; ++x) {
        planar[static_cast<size_t>(n) * 2 * width + x] = y[static_cast<size_t>(n) * width + x];
        const auto& chroma = (x & 1) ? v : u;
        planar[static_cast<size_t>(n) * 2 * width + width + x] = chroma[static_cast<size_t>(n) * (width / 2) + x / 2];
      }
    AlignedBytes ours(theirs.size(), 0xEE);
    PackV210(planar.data(), width * 4, ours.data(), rowBytes, width, lines);
    // Every field of a pixel of the picture; the filler past the width is
    // the packer's own.
    for (int n = 0; n < lines; ++n)
      for (int group = 0; group < (width + 5) / 6; ++group)
        for (int s = 0; s < 12; ++s) {
          const bool real = (s & 1) ? 6 * group + (s - 1) / 2 < width : 2 * (3 * group + s / 4) < width;
          if (!real) continue;
          const size_t at = static_cast<size_t>(n) * rowBytes + 16 * group + 4 * (s / 3);
          uint32_t a, b;
          std::memcpy(&a, ours.data() + at, 4);
          std::memcpy(&b, theirs.data() + at, 4);
          const int shift = 10 * (s % 3);
          ASSERT_EQ((a >> shift) & 0x3FF, (b >> shift) & 0x3FF) << "line " << n << " group " << group << " sample " << s;
          ASSERT_EQ(a >> 30, 0u);
        }
  }
}

TEST(PackV210, WritesUpToTheNextMultipleOf24AndLeavesTheRestOfThePadding) {
  for (int width : {1010, 1280, 26, 2}) {
    const int rowBytes = (width + 47) / 48 * 128;
    const int written = (width + 23) / 24 * 64;
    std::vector<uint16_t> planar(static_cast<size_t>(width) * 2, 700);
    for (int x = 0; x < width; ++x) planar[static_cast<size_t>(x)] = static_cast<uint16_t>(64 + x % 900);
    for (auto pack : {PackV210Scalar, PackV210Vector, PackV210}) {
      AlignedBytes out(rowBytes, 0xEE);
      pack(planar.data(), width * 4, out.data(), rowBytes, width, 1);
      for (int i = 0; i < rowBytes; ++i) {
        if (i < written)
          ASSERT_NE(out.data()[i] == 0xEE && out.data()[i ^ 1] == 0xEE, true) << width << " byte " << i;
        else
          ASSERT_EQ(out.data()[i], 0xEE) << width << " byte " << i;
      }
      // The filler repeats the last pixel: the last word of the written part
      // carries it.
      uint32_t last;
      std::memcpy(&last, out.data() + written - 4, 4);
      EXPECT_EQ((last >> 20) & 0x3FF, static_cast<uint32_t>(64 + (width - 1) % 900));
    }
  }
}
