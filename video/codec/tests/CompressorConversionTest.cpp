// The Compressor's converters from 32-bit pixels to '2vuy' and 'v210':
// black and white at their studio levels, bottom-up sources, the plain and
// vector twins giving the same bytes, rows that end at a guard page read
// nothing past their width, and ffmpeg's own 'v210' packing of our 10-bit
// samples word for word.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "video/codec/CodecCpu.h"
#include "video/codec/CompressorConversion.h"
#include "video/codec/tests/CodecTestSupport.h"

namespace {

uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
int Field(const uint8_t* row, int n) { return static_cast<int>((Word(row + 4 * (n / 3)) >> (10 * (n % 3))) & 0x3FF); }
int V210Bytes(int width) { return (width + 47) / 48 * 128; }

std::vector<uint8_t> Pixels(int width, int height, uint32_t seed) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
  for (auto& b : p) {
    seed = seed * 1664525 + 1013904223;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return p;
}

std::vector<uint8_t> Flat(int width, int height, uint8_t level) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4, level);
  return p;
}

TEST(CompressorConversion, BlackAndWhiteAtStudioLevels) {
  for (int hd : {0, 1}) {
    const int w = 48, h = 2;
    std::vector<uint8_t> yuv(static_cast<size_t>(w) * 2 * h), v210(static_cast<size_t>(V210Bytes(w)) * h);
    const std::vector<uint8_t> black = Flat(w, h, 0);
    ConvertArgbTo2vuy(hd, black.data(), w * 4, yuv.data(), w, h);
    for (size_t i = 0; i < yuv.size(); ++i) ASSERT_EQ(yuv[i], i % 2 ? 16 : 128) << "hd " << hd << " byte " << i;
    ConvertArgbToV210(hd, black.data(), w * 4, v210.data(), w, h);
    for (int n = 0; n < 2 * w; ++n) ASSERT_EQ(Field(v210.data(), n), n % 2 ? 64 : 512) << "hd " << hd << " n " << n;
  }
  const int w = 16;
  std::vector<uint8_t> yuv(static_cast<size_t>(w) * 2);
  const std::vector<uint8_t> white = Flat(w, 1, 255);
  ConvertArgbTo2vuy(0, white.data(), w * 4, yuv.data(), w, 1);
  for (size_t i = 0; i < yuv.size(); ++i) {
    if (i % 2)
      EXPECT_EQ(yuv[i], 235) << "byte " << i;
    else
      EXPECT_NEAR(yuv[i], 128, 1) << "byte " << i;
  }
  // Any HD flag but 0 and 1 converts nothing.
  std::vector<uint8_t> untouched(yuv.size(), 0x5A);
  ConvertArgbTo2vuy(2, white.data(), w * 4, untouched.data(), w, 1);
  for (uint8_t v : untouched) EXPECT_EQ(v, 0x5A);
}

TEST(CompressorConversion, NegativeRowStepPutsTheLastClientRowFirst) {
  const int w = 24, h = 3;
  const std::vector<uint8_t> pixels = Pixels(w, h, 7);
  std::vector<uint8_t> up(static_cast<size_t>(w) * 2 * h), down(up.size());
  ConvertArgbTo2vuy(0, pixels.data(), w * 4, down.data(), w, h);
  ConvertArgbTo2vuy(0, pixels.data() + static_cast<size_t>(h - 1) * w * 4, -w * 4, up.data(), w, h);
  for (int r = 0; r < h; ++r)
    EXPECT_EQ(std::memcmp(up.data() + r * w * 2, down.data() + (h - 1 - r) * w * 2, w * 2), 0) << "row " << r;
}

// Plain and vector twins give the same bytes, for the widths in use and odd
// ones; what lies past the words that carry the width's pixels is left.
TEST(CompressorConversion, TwinsAgreeAndStopAtTheWidth) {
  if (!CodecCpu::VectorUnits()) GTEST_FAIL() << "this processor has no SSSE3; the vector twins cannot be checked";
  for (int width : {720, 960, 1280, 1440, 1920, 30, 13}) {
    for (int hd : {0, 1}) {
      const int h = 3;
      const std::vector<uint8_t> pixels = Pixels(width, h, static_cast<uint32_t>(width + hd));
      std::vector<uint8_t> a(static_cast<size_t>(width) * 2 * h, 0xEE), b(a.size(), 0xEE);
      ConvertArgbTo2vuyScalar(hd, pixels.data(), width * 4, a.data(), width, h);
      ConvertArgbTo2vuyVector(hd, pixels.data(), width * 4, b.data(), width, h);
      ASSERT_EQ(a, b) << "2vuy width " << width << " hd " << hd;
      const int line = V210Bytes(width);
      std::vector<uint8_t> c(static_cast<size_t>(line) * h, 0xEE), d(c.size(), 0xEE);
      ConvertArgbToV210Scalar(hd, pixels.data(), width * 4, c.data(), width, h);
      ConvertArgbToV210Vector(hd, pixels.data(), width * 4, d.data(), width, h);
      ASSERT_EQ(c, d) << "v210 width " << width << " hd " << hd;
      const int words = (width / 6) * 4 + ((width % 6) ? (2 * (width % 6) + 2) / 3 : 0);
      for (int r = 0; r < h; ++r)
        for (int k = 4 * words; k < line; ++k) ASSERT_EQ(c[static_cast<size_t>(r) * line + k], 0xEE) << width;
    }
  }
}

// A 1280-wide source row that ends where a page no one may read begins:
// neither twin reads a pixel past the row.
TEST(CompressorConversion, RowsEndingAtAGuardPageReadNothingPastThem) {
  const long page = sysconf(_SC_PAGESIZE);
  const int width = 1280;
  const size_t bytes = static_cast<size_t>(width) * 4;
  const size_t span = (bytes + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) * static_cast<size_t>(page);
  void* map = mmap(nullptr, span + static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                   0);
  ASSERT_NE(map, MAP_FAILED);
  uint8_t* base = static_cast<uint8_t*>(map);
  ASSERT_EQ(mprotect(base + span, static_cast<size_t>(page), PROT_NONE), 0);
  uint8_t* row = base + span - bytes;
  std::memset(row, 0x80, bytes);
  std::vector<uint8_t> v210(static_cast<size_t>(V210Bytes(width))), yuv(static_cast<size_t>(width) * 2);
  ConvertArgbToV210Vector(1, row, 0, v210.data(), width, 1);
  ConvertArgbToV210RowHD(row, v210.data(), width);
  ConvertArgbToV210Scalar(1, row, 0, v210.data(), width, 1);
  ConvertArgbTo2vuyVector(1, row, 0, yuv.data(), width, 1);
  EXPECT_EQ(Field(v210.data(), 2 * width - 1), Field(v210.data(), 1));
  munmap(map, span + static_cast<size_t>(page));
}

// ffmpeg's 'v210' encoder fed our 10-bit samples packs the same words as
// ours, on the words that carry the width's pixels.
TEST(CompressorConversion, V210WordsEqualFfmpegsPackingOfOurSamples) {
  for (int width : {720, 1280}) {
    const int hd = width >= 1280 ? 1 : 0;
    const int h = 4;
    const std::vector<uint8_t> pixels = Pixels(width, h, 99);
    std::vector<uint8_t> ours(static_cast<size_t>(V210Bytes(width)) * h);
    ConvertArgbToV210(hd, pixels.data(), width * 4, ours.data(), width, h);
    // yuv422p10le planes of the samples our converter computes.
    std::vector<uint8_t> planes;
    auto put = [&](int v) {
      planes.push_back(static_cast<uint8_t>(v));
      planes.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < width; ++x) put(ArgbToV210Samples(hd, pixels.data() + (r * width + x) * 4).y);
    for (int plane = 0; plane < 2; ++plane)
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < width; x += 2) {
          const V210Samples s = ArgbToV210Samples(hd, pixels.data() + (r * width + x) * 4);
          put(plane == 0 ? s.cb : s.cr);
        }
    const std::string size = std::to_string(width) + "x" + std::to_string(h);
    const std::vector<uint8_t> theirs = codectest::RunFfmpeg(
        "-f rawvideo -pix_fmt yuv422p10le -s " + size + " -i in.yuv -c:v v210 -f rawvideo out.v210", "in.yuv", planes,
        "out.v210");
    ASSERT_EQ(theirs.size(), ours.size()) << width;
    const int words = (width / 6) * 4 + ((width % 6) ? (2 * (width % 6) + 2) / 3 : 0);
    for (int r = 0; r < h; ++r)
      for (int k = 0; k < words; ++k) {
        const size_t at = static_cast<size_t>(r) * V210Bytes(width) + 4 * k;
        ASSERT_EQ(Word(ours.data() + at), Word(theirs.data() + at)) << "width " << width << " row " << r << " word " << k;
      }
  }
}

}  // namespace
