// PCI frames over slots in memory: black in each sample layout, the dense
// 10-bit repacking (against an unpacker of the test's own), the field
// layouts of capture and playback slots, and ancillary caption packets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "video/lib/PCIVideoFormat.h"
#include "video/lib/pci/PCIVideoFrame.h"

namespace {

VideoFormat Format(const char (&code)[5], uint32_t flags) {
  return VideoFormat(std::unique_ptr<VideoFormatImpl>(new PCIVideoFormat(FourCC(code), flags)));
}

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The samples of 'v210' bytes, three per word.
std::vector<uint16_t> V210Samples(const uint8_t* p, size_t bytes) {
  std::vector<uint16_t> s;
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    const uint32_t w = Word(p + i);
    for (int k = 0; k < 3; ++k) s.push_back(static_cast<uint16_t>((w >> (10 * k)) & 0x3FF));
  }
  return s;
}

// The samples of a dense little-end 10-bit stream.
std::vector<uint16_t> DenseSamples(const uint8_t* p, size_t bytes) {
  std::vector<uint16_t> s;
  for (size_t bit = 0; bit + 10 <= bytes * 8; bit += 10) {
    uint32_t v = 0;
    for (int b = 0; b < 10; ++b) v |= ((p[(bit + b) / 8] >> ((bit + b) % 8)) & 1u) << b;
    s.push_back(static_cast<uint16_t>(v));
  }
  return s;
}

std::vector<uint8_t> RandomV210(size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; i += 4) {
    const uint32_t w = random() & 0x3FFFFFFF;
    std::memcpy(&v[i], &w, 4);
  }
  return v;
}

TEST(PCIVideoFrame, PackingTurnsEvery64BytesInto60WithTheSamplesInOrder) {
  const std::vector<uint8_t> group = RandomV210(64, 1);
  uint8_t dense[60];
  EXPECT_EQ(PackV210To10Bit(dense, group.data(), 64), 60u);
  EXPECT_EQ(DenseSamples(dense, 60), V210Samples(group.data(), 64));

  const std::vector<uint8_t> line = RandomV210(5120, 2);
  std::vector<uint8_t> packed(4800 + 8, 0xEE);
  EXPECT_EQ(PackV210To10Bit(packed.data(), line.data(), line.size()), 4800u);
  EXPECT_EQ(DenseSamples(packed.data(), 4800), V210Samples(line.data(), 5120));
  EXPECT_EQ(packed[4800], 0xEE) << "nothing past the packed line";
  EXPECT_EQ(PackV210To10Bit(packed.data(), line.data(), 63), 0u) << "a partial group packs nothing";
}

TEST(PCIVideoFrame, BlackInEachLayoutCoversEveryLineOfTheSlot) {
  struct Case {
    const char* code;
    uint32_t flags;
    std::vector<uint16_t> samples;  // the first samples of a line
  };
  const Case cases[] = {{"v210", 0x110 | 0x080, {512, 64, 512, 64, 512, 64}},
                        {"v210", 0x004, {512, 64, 512, 64, 512, 64}},
                        {"2vuy", 0x024, {128, 16, 128, 16}}};
  for (const Case& c : cases) {
    const PCIVideoFormat format(FourCC(*reinterpret_cast<const char(*)[5]>(c.code)), c.flags);
    const unsigned long L = format.BytesPerLine();
    std::vector<uint8_t> slot(format.GetMaxBytesPerFrame(0) + 16, 0x55);
    format.ClearFrameToBlack(slot.data());
    const unsigned long last = (format.GetTotalNumberOfLines() - 1) * L;
    std::vector<uint16_t> got;
    if (std::string(c.code) == "2vuy") {
      for (int i = 0; i < 4; ++i) got.push_back(slot[last + i]);
    } else if (L == 4800) {
      got = DenseSamples(&slot[last], 8);
      got.resize(6);
    } else {
      got = V210Samples(&slot[last], 8);
    }
    EXPECT_EQ(got, c.samples) << c.code << " " << c.flags;
    EXPECT_EQ(slot[format.GetMaxBytesPerFrame(0)], 0x55) << "nothing past the slot";
  }
}

TEST(PCIVideoFrame, TheFrameOfA480LineSlotStartsFiveLinesDown) {
  const VideoFormat format = Format("v210", 0x024);
  const PCIVideoFormat* pci = format.GetPCIVideoFormat();
  EXPECT_EQ(pci->GetTotalNumberOfLines(), 487u);
  EXPECT_EQ(format.GetMaxBytesPerFrame(0), 487u * 1920);
  std::vector<uint8_t> slot(format.GetMaxBytesPerFrame(0));
  const PCIVideoFrame frame(format, slot.data(), 0, nullptr);
  EXPECT_EQ(frame.GetFramePtr() - slot.data(), 9600);
  EXPECT_EQ(PCIVideoFrame(Format("2vuy", 0x004), slot.data(), 0, nullptr).GetFramePtr() - slot.data(), 1440);
  EXPECT_EQ(PCIVideoFrame(Format("2vuy", 0x110), slot.data(), 0, nullptr).GetFramePtr(), slot.data());
}

TEST(PCIVideoFrame, A1080iV210PictureIntoTheDenseSlotRepacksEachLineEvenLinesFirst) {
  const VideoFormat format = Format("v210", 0x110 | 0x080);
  const size_t line = 5120, h = 1080;
  const std::vector<uint8_t> picture = RandomV210(line * h, 3);
  std::vector<uint8_t> slot(format.GetMaxBytesPerFrame(0));
  PCIVideoFrame frame(format, slot.data(), 0, nullptr);
  frame.ReadFromBuffer(picture.data(), static_cast<unsigned long>(picture.size()), 1920);
  for (size_t l : {size_t{0}, size_t{1}, size_t{2}, size_t{539}, size_t{540}, size_t{1079}}) {
    const size_t source = l < 540 ? 2 * l : 2 * (l - 540) + 1;
    EXPECT_EQ(DenseSamples(&slot[l * 4800], 4800), V210Samples(&picture[source * line], line)) << l;
  }
  // A client buffer short of the whole picture is refused.
  std::vector<uint8_t> before = slot;
  frame.ReadFromBuffer(picture.data(), static_cast<unsigned long>(4800 * h), 1920);
  EXPECT_EQ(slot, before) << "the repack would read past the client's buffer";
}

TEST(PCIVideoFrame, CaptureFieldsInterleaveAndA525LinePictureStartsWithTheSecondStoredField) {
  struct Case {
    const char* code;
    uint32_t flags;
    unsigned long first, second;  // stored field starts, in lines
    bool secondFirst;
  };
  const Case cases[] = {{"2vuy", 0x004, 1, 244, true},
                        {"2vuy", 0x024, 3, 246, true},
                        {"2vuy", 0x002, 0, 288, false},
                        {"2vuy", 0x042, 0, 289, false},
                        {"v210", 0x110, 0, 540, false}};
  for (const Case& c : cases) {
    const VideoFormat format = Format(*reinterpret_cast<const char(*)[5]>(c.code), c.flags);
    const PCIVideoFormat* pci = format.GetPCIVideoFormat();
    const unsigned long L = pci->BytesPerLine(), h = static_cast<unsigned long>(format.Height());
    EXPECT_EQ(PCIVideoFrame::FirstFieldLine(*pci), c.first) << c.flags;
    EXPECT_EQ(PCIVideoFrame::SecondFieldLine(*pci), c.second) << c.flags;
    // Each slot line carries its own number.
    std::vector<uint8_t> slot(format.GetMaxBytesPerFrame(0));
    for (unsigned long l = 0; l < pci->GetTotalNumberOfLines(); ++l)
      std::memset(&slot[l * L], static_cast<int>(l & 0xFF), L);
    std::vector<uint8_t> client(L * h, 0);
    PCIVideoFrame frame(format, slot.data(), 0, nullptr);
    frame.WriteToBuffer(client.data(), static_cast<unsigned long>(client.size()), 0, false, 0);
    for (unsigned long k : {0ul, 1ul, 2ul, 3ul, h - 2, h - 1}) {
      const bool fromFirst = (k % 2 == 0) != c.secondFirst;
      const unsigned long stored = (fromFirst ? c.first : c.second) + k / 2;
      EXPECT_EQ(client[k * L], stored & 0xFF) << c.flags << " line " << k;
      EXPECT_EQ(client[k * L + L - 1], stored & 0xFF) << c.flags << " line " << k;
    }
    std::vector<uint8_t> small(L * h - 1, 7);
    frame.WriteToBuffer(small.data(), static_cast<unsigned long>(small.size()), 0, false, 0);
    EXPECT_EQ(small[0], 7) << "a buffer short of the picture is left alone";
  }
}

TEST(PCIVideoFrame, ACaptionPacketOfTwoBytesTakesThreeWordPairs) {
  const VideoFormat format = Format("v210", 0x210);
  std::vector<uint8_t> vanc(1024, 0xAA);
  std::vector<uint8_t> slot(format.GetMaxBytesPerFrame(0));
  PCIVideoFrame frame(format, slot.data(), 1024, vanc.data());
  const uint8_t data[2] = {0x94, 0x2C};
  frame.WriteVANCCaption(0x61, 0x02, 2, 0, data);
  auto luma = [&](size_t pair) {
    const uint32_t a = Word(&vanc[8 * pair]), b = Word(&vanc[8 * pair + 4]);
    EXPECT_EQ(a & 0x3FF, 0x200u);
    EXPECT_EQ((a >> 20) & 0x3FF, 0x200u);
    EXPECT_EQ((b >> 10) & 0x3FF, 0x200u);
    return std::vector<uint32_t>{(a >> 10) & 0x3FF, b & 0x3FF, (b >> 20) & 0x3FF};
  };
  // Parity: 0x61 has three ones (bit 8 set), 0x02 one, 0x02 (count) one,
  // 0x94 three, 0x2C three.
  const uint32_t did = 0x161, sdid = 0x102, count = 0x102, d0 = 0x194, d1 = 0x12C;
  const uint32_t sum = did + sdid + count + d0 + d1;
  const uint32_t checksum = (sum & 0x1FF) | (((sum >> 8) & 1) ^ 1) << 9;
  EXPECT_EQ(luma(0), (std::vector<uint32_t>{0x000, 0x3FF, 0x3FF}));
  EXPECT_EQ(luma(1), (std::vector<uint32_t>{did, sdid, count}));
  EXPECT_EQ(luma(2), (std::vector<uint32_t>{d0, d1, checksum}));
  EXPECT_EQ(vanc[24], 0xAA) << "three pairs, nothing more";

  frame.WriteVANCCaption(0x61, 0x02, 3, 0, (const uint8_t[]){1, 2, 3});
  EXPECT_EQ(luma(3)[1], 0x040u) << "after the checksum, padding";
  EXPECT_EQ(luma(3)[2], 0x040u);
  PCIVideoFrame none(format, slot.data(), 0, nullptr);
  none.WriteVANCCaption(0x61, 0x02, 2, 0, data);  // no area: nothing, and no crash
  EXPECT_EQ(none.GetVANC(), nullptr);
}

}  // namespace
