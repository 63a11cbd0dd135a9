// The Compressor: the source kind and search its flags hand the encoder,
// a codec rebuilt on every SetFormat, bottom-up sources, the uncompressed
// codes, and the calls that must leave the buffers alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/codec/CodecTable.h"
#include "video/codec/Compressor.h"
#include "video/codec/classes/tests/ClassTestSupport.h"
#include "video/lib/FireWireVideoFormat.h"

using namespace classtest;
using Orvanta::Compressor;

namespace {

// 'dvhp': its encoder takes every source kind.
constexpr DVCodecType kType = 0;
constexpr int kWidth = 960, kLines = 720;
constexpr int32_t kRowBytes = kWidth * 4;
constexpr size_t kFrameBytes = 240000;

VideoFormat Dvhp() { return VideoFormat(std::make_unique<FireWireVideoFormat>(FourCC("dvhp"), 0x008)); }

// Bytes that read as a textured picture in every layout.
Aligned Texture() {
  Aligned source(static_cast<size_t>(kRowBytes) * kLines);
  uint32_t seed = 12345;
  for (int y = 0; y < kLines; ++y)
    for (int x = 0; x < kRowBytes; ++x) {
      seed = seed * 1103515245u + 12345u;
      source.data()[static_cast<size_t>(y) * kRowBytes + x] =
          static_cast<uint8_t>(((x / 16 + y / 16) % 2 ? 160 : 80) + ((seed >> 16) % 48));
    }
  return source;
}

// The rows of `source`, last first.
Aligned Flipped(const Aligned& source) {
  Aligned flipped(source.size());
  for (int y = 0; y < kLines; ++y)
    std::memcpy(flipped.data() + static_cast<size_t>(y) * kRowBytes,
                source.data() + static_cast<size_t>(kLines - 1 - y) * kRowBytes, kRowBytes);
  return flipped;
}

std::vector<uint8_t> Direct(int32_t kind, int32_t search, const uint8_t* source, int32_t step) {
  Aligned frame(kFrameBytes, 0xEE);
  ChannelCompressor compressor(kind, kType);
  compressor.EncodeFrame(search, source, step, frame.data(), kFrameBytes);
  return frame.Bytes();
}

std::vector<uint8_t> Compress(Compressor& compressor, const uint8_t* source, int32_t rowBytes) {
  Aligned frame(kFrameBytes, 0xEE);
  compressor.CompressFrame(frame.data(), source, rowBytes);
  return frame.Bytes();
}

TEST(Compressor, FlagsGiveTheSourceKindAndTheInvertedSearchOnEverySetFormat) {
  const Aligned source = Texture();
  std::vector<uint8_t> byKind[5];
  for (int kind = 0; kind < 5; ++kind) byKind[kind] = Direct(kind, 1, source.data(), kRowBytes);
  for (int a = 0; a < 5; ++a)
    for (int b = a + 1; b < 5; ++b) ASSERT_NE(byKind[a], byKind[b]) << a << " " << b;
  const std::vector<uint8_t> simple = Direct(0, 0, source.data(), kRowBytes);
  ASSERT_NE(simple, byKind[0]);

  const struct {
    uint32_t flags;
    int32_t kind;
  } cases[] = {{0x00, 0}, {0x04, 1}, {0x08, 2}, {0x0C, 2}, {0x10, 3}, {0x14, 3}, {0x20, 4}, {0x3C, 4}, {0x00, 0}};
  Compressor compressor;  // one object: every SetFormat makes its codec anew
  for (const auto& c : cases) {
    compressor.SetFormat(Dvhp(), c.flags);
    EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), byKind[c.kind]) << "flags " << c.flags;
  }
  compressor.SetFormat(Dvhp(), Compressor::kSimpleSearch);
  EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), simple);
}

TEST(Compressor, BottomUpReadsTheLastClientRowFirst) {
  const Aligned source = Texture();
  const Aligned flipped = Flipped(source);
  Compressor compressor;
  compressor.SetFormat(Dvhp(), Compressor::kBottomUp);
  EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), Direct(0, 1, flipped.data(), kRowBytes));

  // The uncompressed codes too: white rows over one black last row, whose
  // '2vuy' (Y 16, Cb = Cr = 128) comes first.
  const Aligned picture = MakePicture(720, 480, [](int, int y) { return y == 479 ? 0u : 0xFFFFFFu; });
  compressor.SetFormat(VideoFormat(std::make_unique<FireWireVideoFormat>(FourCC("2vuy"), 0x024)), Compressor::kBottomUp);
  std::vector<uint8_t> out(720 * 2 * 480, 0xEE);
  compressor.CompressFrame(out.data(), picture.data(), 720 * 4);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 16);
  EXPECT_EQ(out[2], 128);
  EXPECT_EQ(out[3], 16);
  EXPECT_EQ(out[720 * 2 + 1], 235);
  EXPECT_EQ(out[720 * 2 * 480 - 1], 235);
}

TEST(Compressor, ASetFormatWithTheSameFormatAndFlagsStillStartsAfresh) {
  // Stored dimensions below the format's, then the very same format and
  // flags again: the Compressor starts from the format's own size, where
  // one that kept its record would still read 100 rows (bottom-up) or
  // convert 10 ('2vuy').
  const Aligned source = Texture();
  const Aligned flipped = Flipped(source);
  Compressor compressor;
  compressor.SetFormat(Dvhp(), Compressor::kBottomUp);
  compressor.SetDimensions(kWidth, 100);
  const std::vector<uint8_t> shortFrame = Compress(compressor, source.data(), kRowBytes);
  compressor.SetFormat(Dvhp(), Compressor::kBottomUp);
  const std::vector<uint8_t> whole = Direct(0, 1, flipped.data(), kRowBytes);
  EXPECT_NE(shortFrame, whole);
  EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), whole);

  const VideoFormat uncompressed(std::make_unique<FireWireVideoFormat>(FourCC("2vuy"), 0x024));
  const Aligned picture = MakePicture(720, 480, [](int, int) { return 0xFFFFFFu; });
  compressor.SetFormat(uncompressed, 0);
  compressor.SetDimensions(720, 10);
  compressor.SetFormat(uncompressed, 0);
  std::vector<uint8_t> out(720 * 2 * 480, 0xEE);
  compressor.CompressFrame(out.data(), picture.data(), 720 * 4);
  for (int y : {0, 9, 10, 479}) EXPECT_EQ(out[static_cast<size_t>(y) * 720 * 2 + 1], 235) << "row " << y;
}

TEST(Compressor, BottomUpReadsNoRowAboveTheStoredHeight) {
  // 100 stored rows after rows of another picture: the frame is those rows,
  // last first, with the last one repeated down to the picture's height.
  constexpr int kStored = 100;
  const Aligned texture = Texture();
  Aligned buffer(static_cast<size_t>(kRowBytes) * kLines, 0x00);
  uint8_t* rows = buffer.data() + static_cast<size_t>(kLines - kStored) * kRowBytes;
  std::memcpy(rows, texture.data(), static_cast<size_t>(kStored) * kRowBytes);
  Aligned expected(static_cast<size_t>(kRowBytes) * kLines);
  for (int y = 0; y < kLines; ++y) {
    const int client = kStored - 1 - (y < kStored ? y : kStored - 1);
    std::memcpy(expected.data() + static_cast<size_t>(y) * kRowBytes, rows + static_cast<size_t>(client) * kRowBytes,
                kRowBytes);
  }
  Compressor compressor;
  compressor.SetFormat(Dvhp(), Compressor::kBottomUp);
  compressor.SetDimensions(kWidth, kStored);
  const std::vector<uint8_t> got = Compress(compressor, rows, kRowBytes);
  EXPECT_EQ(got, Direct(0, 1, expected.data(), kRowBytes));
  // Reading on above the stored rows would have taken the black ones.
  compressor.SetDimensions(kWidth, kLines);
  EXPECT_NE(got, Compress(compressor, buffer.data(), kRowBytes));
}

TEST(Compressor, NothingIsWrittenWithoutACodecBuffersOrARowStep) {
  const Aligned source = Texture();
  const std::vector<uint8_t> sourceBefore = source.Bytes();
  const std::vector<uint8_t> untouched(kFrameBytes, 0xEE);
  Compressor compressor;
  EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), untouched);  // no format yet
  compressor.SetFormat(MakeFormat(FourCC('a', 'b', 'c', 'd'), kWidth, kLines, kFrameBytes), 0);
  EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), untouched);
  compressor.SetFormat(Dvhp(), 0);
  EXPECT_EQ(Compress(compressor, source.data(), 0), untouched);
  EXPECT_EQ(Compress(compressor, nullptr, kRowBytes), untouched);
  compressor.CompressFrame(nullptr, source.data(), kRowBytes);
  // A bottom-up source of no rows has no last row to start from.
  compressor.SetFormat(Dvhp(), Compressor::kBottomUp);
  compressor.SetDimensions(kWidth, 0);
  EXPECT_EQ(Compress(compressor, source.data(), kRowBytes), untouched);
  EXPECT_EQ(source.Bytes(), sourceBefore);
  compressor.SetFormat(Dvhp(), 0);
  EXPECT_NE(Compress(compressor, source.data(), kRowBytes), untouched);
}

}  // namespace
