// A capture past the first gigabyte: 450 frames of 1080-line 'v210'
// (5,529,600 bytes each, about 2.5 GB) go on in 'AVIX' parts, and ffprobe
// counts every frame across them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/win32/files.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/mxf/tests/Tools.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace clipwriters_test {
namespace {

TEST(LargeAVI, FourHundredFiftyFramesOfV210GoOnInAVIXParts) {
  RequireTool("ffprobe");
  constexpr uint32_t kFrame = 5529600;
  ASSERT_TRUE(MakeFolder(u"C:\\Long"));
  auto writer = Orvanta::VideoFileWriter::Create(u"C:\\Long\\big.avi", 29.97, true,
                                                 MakeFormat("v210", 1920, 1080, kFrame), false, true, 48000, 2, 24);
  ASSERT_NE(writer, nullptr);
  std::vector<uint8_t> frame(kFrame, 0x40);
  SampleSource source;
  source.channels.assign(2, std::vector<int32_t>(1602, 1 << 20));
  for (int n = 0; n < 450; ++n) {
    frame[0] = uint8_t(n);
    writer->WriteAudio(&source, (n % 5) % 2 ? 1602 : 1601);
    writer->WriteVideoFrame(frame.data(), kFrame);
    ASSERT_FALSE(writer->IsFlushed()) << n;
  }
  writer.reset();
  std::string file = platform::HostPath(u"C:\\Long\\big.avi");
  // The parts: the RIFF headers of the 'AVIX' parts, read at their places.
  FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int parts = 0;
  uint64_t at = 0;
  for (;;) {
    unsigned char header[12];
    if (fseeko(f, off_t(at), SEEK_SET) != 0 || std::fread(header, 1, 12, f) != 12) break;
    uint32_t size = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                    uint32_t(header[7]) << 24;
    if (std::string(reinterpret_cast<char*>(header), 4) != "RIFF") break;
    parts += std::string(reinterpret_cast<char*>(header) + 8, 4) == "AVIX";
    EXPECT_LE(size, (1u << 30));
    at += 8 + uint64_t(size);
  }
  std::fclose(f);
  EXPECT_GE(parts, 2);
  int status;
  std::string listing = RunTool("ffprobe -v error -count_packets -show_streams '" + file + "'", status);
  ASSERT_EQ(status, 0) << listing;
  std::vector<std::string> streams = StreamBlocks(listing);
  ASSERT_EQ(streams.size(), 2u) << listing;
  EXPECT_EQ(Field(streams[0], "codec_name"), "v210");
  EXPECT_EQ(Field(streams[0], "nb_read_packets"), "450");
  EXPECT_EQ(Field(streams[0], "r_frame_rate"), "30000/1001");
  std::remove(file.c_str());
}

}  // namespace
}  // namespace clipwriters_test
