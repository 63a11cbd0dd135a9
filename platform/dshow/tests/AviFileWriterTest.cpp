// The platform's AVI file writer and media types: streams in the order
// added with their chunk names, samples in time order across streams, the
// compatibility index only when asked, a file that cannot be made, and
// media types that own and compare their format blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dshow/aviwriter.h"
#include "platform/dshow/mediatypes.h"
#include "platform/win32/files.h"

namespace platform::dshow {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Wave16Stereo() {
  // WAVEFORMATEX of 16-bit stereo at 48 kHz, no extension.
  return {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 2, 0, 4, 0, 16, 0, 0, 0};
}

TEST(AviFileWriter, SamplesOfAllStreamsGoInTimeOrder) {
  AviFileWriter mux;
  int video = mux.AddVideoStream({0x59565955, 4, 2, 16, 16, 400000});
  int audio = mux.AddAudioStream(Wave16Stereo());
  EXPECT_EQ(video, 0);
  EXPECT_EQ(audio, 1);
  ASSERT_TRUE(mux.Open(u"C:\\order.avi"));
  std::vector<uint8_t> frame(16, 'V'), sound(8, 'A');
  // Audio arrives late, frames early: the file interleaves by start.
  ASSERT_TRUE(mux.Write(video, frame.data(), 16, 0));
  ASSERT_TRUE(mux.Write(video, frame.data(), 16, 400000));
  ASSERT_TRUE(mux.Write(video, frame.data(), 16, 800000));
  ASSERT_TRUE(mux.Write(audio, sound.data(), 8, 200000));
  ASSERT_TRUE(mux.Write(audio, sound.data(), 8, 900000));
  ASSERT_TRUE(mux.Close());
  std::string file = ReadAll(platform::HostPath(u"C:\\order.avi"));
  std::string order;
  for (size_t at = file.find("movi") + 4; at + 8 <= file.size();) {
    std::string id = file.substr(at, 4);
    uint32_t size = uint8_t(file[at + 4]) | uint8_t(file[at + 5]) << 8 | uint8_t(file[at + 6]) << 16 |
                    uint32_t(uint8_t(file[at + 7])) << 24;
    if (id == "00dc" || id == "01wb") order += id == "00dc" ? 'V' : 'A';
    if (id.substr(0, 2) == "ix" || id == "idx1") break;
    at += 8 + size + (size % 2);
  }
  EXPECT_EQ(order, "VAVVA");
  EXPECT_EQ(file.find("idx1"), std::string::npos);
  EXPECT_NE(file.find("indx"), std::string::npos);
  EXPECT_NE(file.find("odmldmlh"), std::string::npos);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(size_t(uint8_t(file[4]) | uint8_t(file[5]) << 8 | uint8_t(file[6]) << 16) + 8, file.size());
}

TEST(AviFileWriter, TheCompatibilityIndexListsEveryChunkOfTheFirstPart) {
  AviFileWriter mux;
  int video = mux.AddVideoStream({0x59565955, 4, 2, 16, 16, 333667});
  mux.SetCompatibilityIndex(true);
  ASSERT_TRUE(mux.Open(u"C:\\index.avi"));
  std::vector<uint8_t> frame(16, 'V');
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(mux.Write(video, frame.data(), 16, n * 333667));
  ASSERT_TRUE(mux.Close());
  std::string file = ReadAll(platform::HostPath(u"C:\\index.avi"));
  size_t idx1 = file.find("idx1");
  ASSERT_NE(idx1, std::string::npos);
  EXPECT_EQ(uint8_t(file[idx1 + 4]), 5 * 16);
  EXPECT_EQ(file.substr(idx1 + 8, 4), "00dc");
}

TEST(AviFileWriter, AFileThatCannotBeMadeIsRefused) {
  AviFileWriter mux;
  mux.AddVideoStream({0x59565955, 4, 2, 16, 16, 333667});
  EXPECT_FALSE(mux.Open(u"C:\\no\\such\\folder.avi"));
  EXPECT_FALSE(mux.IsOpen());
  uint8_t byte = 0;
  EXPECT_FALSE(mux.Write(0, &byte, 1, 0));
  EXPECT_FALSE(mux.Close());
}

TEST(MediaTypes, CopiesOwnTheirFormatBlocksAndCompareByContent) {
  CMediaType a;
  a.majortype = MEDIATYPE_Video;
  a.formattype = FORMAT_VideoInfo;
  BYTE* format = a.AllocFormatBuffer(88);
  ASSERT_NE(format, nullptr);
  format[40] = 7;
  CMediaType b(a);
  EXPECT_NE(b.pbFormat, a.pbFormat);
  EXPECT_TRUE(b == a);
  b.pbFormat[40] = 8;
  EXPECT_FALSE(b == a);
  b = a;
  EXPECT_TRUE(b == a);
  AM_MEDIA_TYPE* c = CreateMediaType(&a);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cbFormat, 88u);
  EXPECT_EQ(c->pbFormat[40], 7);
  DeleteMediaType(c);
  EXPECT_EQ(CopyMediaType(nullptr, &a), E_POINTER);
}

}  // namespace
}  // namespace platform::dshow

#include "platform/dshow/avimux.h"

namespace platform::dshow {
namespace {

TEST(AviMultiplexer, ItsThreadWritesEachSampleAndHandsItBack) {
  auto* allocator = new CMemAllocator();
  ALLOCATOR_PROPERTIES request{2, 16, 1, 0}, actual{};
  ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  AviMultiplexer mux;
  int video = mux.File().AddVideoStream({0x59565955, 4, 2, 16, 16, 400000});
  ASSERT_TRUE(mux.Start(u"C:\\mux.avi"));
  // Two buffers in the pool and twenty frames: each frame waits for one the
  // streaming thread has written.
  for (int n = 0; n < 20; ++n) {
    IMediaSample* sample = nullptr;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, 'a' + n, 16);
    REFERENCE_TIME start = n * 400000, stop = start + 400000;
    sample->SetTime(&start, &stop);
    ASSERT_EQ(mux.Receive(video, sample), S_OK);
    sample->Release();
  }
  EXPECT_TRUE(mux.Stop());
  EXPECT_EQ(allocator->FreeCount(), 2);
  IMediaSample* late = nullptr;
  ASSERT_EQ(allocator->GetBuffer(&late, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(mux.Receive(video, late), VFW_E_NOT_COMMITTED);
  late->Release();
  allocator->Release();
  std::string file = ReadAll(platform::HostPath(u"C:\\mux.avi"));
  for (int n = 0; n < 20; ++n) EXPECT_NE(file.find(std::string("00dc\x10\0\0\0", 8) + std::string(16, char('a' + n))), std::string::npos) << n;
}

}  // namespace
}  // namespace platform::dshow
