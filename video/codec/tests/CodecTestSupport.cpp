#include "video/codec/tests/CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/win32/testing/TestSupport.h"

namespace codectest {

AlignedBytes::AlignedBytes(size_t size, uint8_t fill)
    : fSize(size) {
  // Exactly `size` bytes, so the address sanitizer sees a read one past them.
  void* p = nullptr;
  if (posix_memalign(&p, 64, size ? size : 1) != 0) std::abort();
  fData.reset(static_cast<uint8_t*>(p));
  std::fill(fData.get(), fData.get() + size, fill);
}

std::vector<uint8_t> RunFfmpeg(const std::string& arguments, const std::string& inputName,
                               const std::vector<uint8_t>& input, const std::string& outputName) {
  std::string folder = platform::testing::MakeTempFolder("ffmpeg");
  {
    std::ofstream out(folder + "/" + inputName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  }
  std::string command = "cd '" + folder + "' && ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments +
                        " > ffmpeg.log 2>&1";
  int status = std::system(command.c_str());
  std::ifstream log(folder + "/ffmpeg.log");
  std::string message((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << "ffmpeg " << arguments << " failed (is the ffmpeg package installed?): " << message;
  std::ifstream result(folder + "/" + outputName, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
}

}  // namespace codectest
