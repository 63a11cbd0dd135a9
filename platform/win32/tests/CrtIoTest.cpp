// The run-time library's wide-path file I/O: mapping, share modes between
// opens, seeks and writes, and the text-mode byte stream.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/crtio.h"
#include "platform/win32/files.h"

namespace {

std::string ReadHost(const char16_t* windowsPath) {
  std::ifstream in(platform::HostPath(windowsPath), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class CrtIo : public ::testing::Test {
 protected:
  void SetUp() override { CreateDirectoryW(u"C:\\crt", nullptr); }
};

TEST_F(CrtIo, WritesSeeksAndClosesThroughTheWidePath) {
  int fd = _wsopen(u"C:\\CRT\\Clip.bin", _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_write(fd, "abcdef", 6), 6);
  EXPECT_EQ(_lseeki64(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(_write(fd, "XY", 2), 2);
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), 6);
  EXPECT_EQ(_close(fd), 0);
  // Case-insensitive mapping: the folder made as "crt" is the one used.
  EXPECT_EQ(ReadHost(u"c:\\crt\\clip.bin"), "abXYef");

  fd = _wsopen(u"C:\\crt\\Clip.bin", _O_RDONLY | _O_BINARY, _SH_DENYNO);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_close(fd), 0);
}

TEST_F(CrtIo, ShareModesHoldBetweenOpensOfOneFile) {
  int first = _wsopen(u"C:\\crt\\locked.mxf", _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYRW);
  ASSERT_GE(first, 0);
  ASSERT_EQ(_write(first, "essence", 7), 7);
  // Denied: neither a second writer (which would truncate) nor a reader.
  errno = 0;
  EXPECT_EQ(_wsopen(u"C:\\crt\\LOCKED.MXF", _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(_wsopen(u"C:\\crt\\locked.mxf", _O_RDONLY | _O_BINARY, _SH_DENYNO), -1);
  EXPECT_EQ(ReadHost(u"C:\\crt\\locked.mxf"), "essence");
  ASSERT_EQ(_close(first), 0);

  // Shared opens live side by side, and deny one that wants the file alone.
  int a = _wsopen(u"C:\\crt\\locked.mxf", _O_RDWR | _O_BINARY, _SH_DENYNO);
  int b = _wsopen(u"C:\\crt\\locked.mxf", _O_RDONLY | _O_BINARY, _SH_DENYNO);
  EXPECT_GE(a, 0);
  EXPECT_GE(b, 0);
  EXPECT_EQ(_wsopen(u"C:\\crt\\locked.mxf", _O_RDWR | _O_BINARY, _SH_DENYRW), -1);
  _close(a);
  _close(b);
  int alone = _wsopen(u"C:\\crt\\locked.mxf", _O_RDWR | _O_BINARY, _SH_DENYRW);
  EXPECT_GE(alone, 0);
  _close(alone);
}

TEST_F(CrtIo, RefusedOpens) {
  errno = 0;
  EXPECT_EQ(_wsopen(u"C:\\no such folder\\x.mxf", _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYRW), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_wsopen(u"C:\\crt\\missing.mxf", _O_RDONLY | _O_BINARY, _SH_DENYNO), -1);
  errno = 0;
  EXPECT_EQ(_wsopen(u"C:\\crt\\x.mxf", _O_RDWR | _O_CREAT | _O_BINARY, 0x99), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(CrtIo, ATextModeStreamStoresEveryLineFeedAsCarriageReturnLineFeed) {
  std::string big(20000, 'x');
  big[8191] = '\n';  // across the stream's buffer boundary
  {
    platform::FileOutputStream text(u"C:\\crt\\clip.xml", true);
    ASSERT_TRUE(text.is_open());
    text << "<a>\n\t<b/>\n</a>\n" << big;
    EXPECT_TRUE(text.close());
  }
  std::string stored = ReadHost(u"C:\\crt\\clip.xml");
  std::string expectedBig = big;
  expectedBig.insert(8191, "\r");
  EXPECT_EQ(stored, "<a>\r\n\t<b/>\r\n</a>\r\n" + expectedBig);
  {
    platform::FileOutputStream binary(u"C:\\crt\\clip.xml", false);
    binary << "a\nb\r\n";
  }
  EXPECT_EQ(ReadHost(u"C:\\crt\\clip.xml"), "a\nb\r\n");

  platform::FileOutputStream nowhere(u"C:\\no such folder\\clip.xml", true);
  EXPECT_FALSE(nowhere.is_open());
  EXPECT_FALSE(nowhere.good());
  // A stream that denies sharing keeps a second one out.
  platform::FileOutputStream alone(u"C:\\crt\\alone.xml", true, _SH_DENYRW);
  platform::FileOutputStream second(u"C:\\crt\\alone.xml", true);
  EXPECT_TRUE(alone.good());
  EXPECT_FALSE(second.good());
}

}  // namespace
