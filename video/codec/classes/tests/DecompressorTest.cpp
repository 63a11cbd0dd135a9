// The Decompressor: the code table and the output mode of its flags, a
// rebuilt codec for an equal format with other flags, bottom-up pictures
// with line doubling, rows kept within the stored height, and codes it has
// no codec for.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "video/codec/CodecTable.h"
#include "video/codec/Decompressor.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/classes/tests/ClassTestSupport.h"
#include "video/lib/FireWireVideoFormat.h"

using namespace classtest;
using Orvanta::Decompressor;

namespace {

VideoFormat FireWire(const char (&code)[5], VideoFormat::Flags flags) {
  return VideoFormat(std::make_unique<FireWireVideoFormat>(FourCC(code), flags));
}

uint32_t Gray(int level) { return static_cast<uint32_t>(level) * 0x010101u; }

// A vertical ramp: every line its own grey.
Aligned Ramp(DVCodecType type) {
  const int w = kDVPictureSizes[type].width, h = kDVPictureSizes[type].lines;
  return MakePicture(w, h, [h](int, int y) { return Gray(16 + y * 220 / h); });
}

constexpr int32_t kRowBytes = 720 * 4;

TEST(Decompressor, EveryCodeOfTheTableDecodesAsItsType) {
  struct Case {
    const char* code;
    VideoFormat::Flags flags;
    DVCodecType type;
  };
  const Case cases[] = {
      {"dvhp", 0x008, 0}, {"dvh5", 0x010, 1}, {"dvh2", 0x010, 1}, {"dvh6", 0x010, 2}, {"dvh3", 0x010, 2},
      {"dv5n", 0x024, 3}, {"dv5p", 0x002, 4}, {"dvc ", 0x024, 5}, {"dvpp", 0x002, 6}, {"FRL0", 0x008, 7},
      {"FRM0", 0x008, 7}, {"FR10", 0x008, 7}, {"FRPr", 0x008, 7}, {"FRL0", 0x010, 8}, {"FR10", 0x010, 8},
      {"FRPr", 0x010, 8}, {"dvhq", 0x008, 9},
  };
  for (const Case& c : cases) {
    char code[5] = {};
    std::memcpy(code, c.code, 4);
    const VideoFormat format(std::make_unique<FireWireVideoFormat>(FourCC(code[0], code[1], code[2], code[3]),
                                                                    c.flags));
    ASSERT_TRUE(format.IsValid()) << c.code;
    ASSERT_EQ(format.Width(), kDVPictureSizes[c.type].width) << c.code;
    const int w = kDVPictureSizes[c.type].width, h = kDVPictureSizes[c.type].lines;
    // A picture whose type shows: other types place these macroblocks
    // elsewhere or not at all.
    const Aligned picture = MakePicture(w, h, [&](int x, int y) { return Bars(x, w) ^ Gray((y * 4 / h) * 16); });
    const Aligned frame = EncodeArgb(c.type, picture, format.BytesPerFrame());
    const int32_t pitch = w * 2;
    const Aligned expected = Decode(c.type, frame, kDecode2vuy, pitch);
    Aligned out(expected.size(), 0x33);
    Decompressor decompressor;
    decompressor.SetFormat(format, Decompressor::kOutput2vuy);
    decompressor.DecompressFrame(out.data(), pitch, frame.data());
    EXPECT_EQ(out.Bytes(), expected.Bytes()) << c.code << " " << c.flags;
  }
}

TEST(Decompressor, FlagsChooseTheOutputAndAnEqualFormatWithOtherFlagsRebuilds) {
  const VideoFormat format = FireWire("dvc ", 0x024);
  const Aligned frame = EncodeArgb(5, MakePicture(720, 480, [](int, int) { return Gray(128); }), 120000);
  std::map<int32_t, std::vector<uint8_t>> byMode;
  for (int32_t mode : {kDecodeArgb, kDecode2vuy, kDecodeV210}) byMode[mode] = Decode(5, frame, mode, kRowBytes, 0xCD).Bytes();
  EXPECT_NE(byMode[0], byMode[1]);
  EXPECT_NE(byMode[1], byMode[2]);
  // The SD type in 'v210' gives the picture: mid grey is 10-bit luma
  // about 4 x 126 (the second sample of the first word), nothing of an
  // unwritten buffer.
  uint32_t first;
  std::memcpy(&first, byMode[2].data(), 4);
  EXPECT_NEAR(static_cast<int>((first >> 10) & 0x3FF), 504, 12);
  EXPECT_NEAR(static_cast<int>(first & 0x3FF), 512, 12);

  const struct {
    uint32_t flags;
    int32_t mode;
  } cases[] = {{0x00, 0}, {0x04, 1}, {0x08, 2}, {0x0C, 1}, {0x10, 0}, {0x08, 2}, {0x00, 0}};
  Decompressor decompressor;  // one object: each change of flags rebuilds its codec
  for (const auto& c : cases) {
    decompressor.SetFormat(format, c.flags);
    Aligned out(static_cast<size_t>(kRowBytes) * 480, 0xCD);
    decompressor.DecompressFrame(out.data(), kRowBytes, frame.data());
    EXPECT_EQ(out.Bytes(), byMode[c.mode]) << "flags " << c.flags;
  }
}

TEST(Decompressor, BottomUpSingleFieldCopiesEveryProducedRowIntoTheRowBelow) {
  const Aligned frame = EncodeArgb(5, Ramp(5), 120000);
  const Aligned reference = Decode(5, frame, kDecodeArgb, kRowBytes);
  Decompressor decompressor;
  decompressor.SetFormat(FireWire("dvc ", 0x024), Decompressor::kBottomUp | Decompressor::kSingleFieldDoubled);
  Aligned out(static_cast<size_t>(kRowBytes) * 480, 0xCD);
  decompressor.DecompressFrame(out.data(), kRowBytes, frame.data());
  auto row = [&](const Aligned& a, int r) { return std::vector<uint8_t>(a.data() + r * kRowBytes, a.data() + (r + 1) * kRowBytes); };
  // The buffer's last row is the picture's first line; the field's lines
  // fill it upwards two rows at a time.
  for (int i = 0; i < 240; ++i) {
    ASSERT_EQ(row(out, 479 - 2 * i), row(reference, 2 * i)) << i;
    ASSERT_EQ(row(out, 478 - 2 * i), row(reference, 2 * i)) << i;
  }
  EXPECT_NE(row(out, 479), row(out, 379));
}

TEST(Decompressor, BottomUpRowsStayWithinTheStoredHeight) {
  const Aligned frame = EncodeArgb(5, Ramp(5), 120000);
  const Aligned reference = Decode(5, frame, kDecodeArgb, kRowBytes);
  for (uint32_t flags : {Decompressor::kBottomUp, Decompressor::kBottomUp | Decompressor::kSingleFieldDoubled}) {
    for (int stored : {100, 101}) {
      constexpr size_t kGuard = 4 * kRowBytes;
      Aligned buffer(kGuard + static_cast<size_t>(stored) * kRowBytes + kGuard, 0xA5);
      uint8_t* rows = buffer.data() + kGuard;
      Decompressor decompressor;
      decompressor.SetFormat(FireWire("dvc ", 0x024), flags);
      decompressor.SetDimensions(720, stored);
      decompressor.DecompressFrame(rows, kRowBytes, frame.data());
      for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(buffer.data()[i], 0xA5) << "before the buffer, flags " << flags << " height " << stored;
        ASSERT_EQ(rows[static_cast<size_t>(stored) * kRowBytes + i], 0xA5) << "after, flags " << flags;
      }
      // Upwards from the last stored row: the picture's first lines, each
      // odd one a copy of the line above it in single-field mode.
      for (int r = 0; r < stored; ++r) {
        const int line = (flags & Decompressor::kSingleFieldDoubled) ? r & ~1 : r;
        ASSERT_EQ(std::memcmp(rows + static_cast<size_t>(stored - 1 - r) * kRowBytes,
                              reference.data() + static_cast<size_t>(line) * kRowBytes, kRowBytes),
                  0)
            << "row " << r << " flags " << flags << " height " << stored;
      }
    }
  }
}

TEST(Decompressor, UncompressedFramesConvertBottomUpAtTheStoredSize) {
  // '2vuy' lines of a ramp, converted to 32-bit pixels in the client's size.
  const int w = 720, h = 480;
  std::vector<uint8_t> source(static_cast<size_t>(w) * 2 * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      source[(y * w + x) * 2] = 128;
      source[(y * w + x) * 2 + 1] = static_cast<uint8_t>(16 + y * 219 / h);
    }
  Aligned reference(static_cast<size_t>(kRowBytes) * h);
  ConvertYuv2ToArgb(0, source.data(), reference.data(), kRowBytes, w, h, 0);
  Decompressor decompressor;
  decompressor.SetFormat(FireWire("2vuy", 0x024), Decompressor::kBottomUp);
  Aligned out(static_cast<size_t>(kRowBytes) * h, 0xCD);
  decompressor.DecompressFrame(out.data(), kRowBytes, source.data());
  for (int r = 0; r < h; ++r)
    ASSERT_EQ(std::memcmp(out.data() + static_cast<size_t>(h - 1 - r) * kRowBytes,
                          reference.data() + static_cast<size_t>(r) * kRowBytes, kRowBytes),
              0)
        << r;
  // Half the size, one field with doubled lines: only those rows change.
  decompressor.SetFormat(FireWire("2vuy", 0x024), Decompressor::kSingleFieldDoubled);
  decompressor.SetDimensions(360, 240);
  Aligned half(static_cast<size_t>(kRowBytes) * h, 0xCD);
  decompressor.DecompressFrame(half.data(), kRowBytes, source.data());
  Aligned field(static_cast<size_t>(kRowBytes) * 120);
  ConvertYuv2ToArgb(0, source.data(), field.data(), kRowBytes, 360, 120, 1);
  for (int r = 0; r < 240; ++r)
    ASSERT_EQ(std::memcmp(half.data() + static_cast<size_t>(r) * kRowBytes,
                          field.data() + static_cast<size_t>(r / 2) * kRowBytes, 360 * 4),
              0)
        << r;
  EXPECT_EQ(half.data()[240 * kRowBytes], 0xCD);
  EXPECT_EQ(half.data()[360 * 4], 0xCD);
}

TEST(Decompressor, WithoutACodecOrABufferNothingIsTouched) {
  const Aligned frame = EncodeArgb(5, Ramp(5), 120000);
  const std::vector<uint8_t> before = frame.Bytes();
  Aligned out(static_cast<size_t>(kRowBytes) * 480, 0x5A);
  const std::vector<uint8_t> untouched = out.Bytes();
  Decompressor decompressor;
  decompressor.DecompressFrame(out.data(), kRowBytes, frame.data());  // no format yet
  EXPECT_EQ(out.Bytes(), untouched);
  decompressor.SetFormat(MakeFormat(FourCC('a', 'b', 'c', 'd'), 720, 480, 120000), 0);
  decompressor.DecompressFrame(out.data(), kRowBytes, frame.data());
  EXPECT_EQ(out.Bytes(), untouched);
  decompressor.SetFormat(FireWire("dvc ", 0x024), 0);
  decompressor.DecompressFrame(nullptr, kRowBytes, frame.data());
  decompressor.DecompressFrame(out.data(), kRowBytes, nullptr);
  EXPECT_EQ(out.Bytes(), untouched);
  EXPECT_EQ(frame.Bytes(), before);
  // And the same object decodes once it has both.
  decompressor.DecompressFrame(out.data(), kRowBytes, frame.data());
  EXPECT_NE(out.Bytes(), untouched);
}

}  // namespace
