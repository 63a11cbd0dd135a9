// Helpers of the codec tests: aligned buffers, and ffmpeg as an
// independent reading of the pixel formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace codectest {

// 64-byte aligned bytes, filled with `fill`.
class AlignedBytes {
 public:
  explicit AlignedBytes(size_t size, uint8_t fill = 0);
  uint8_t* data() { return fData.get(); }
  const uint8_t* data() const { return fData.get(); }
  size_t size() const { return fSize; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> fData;
  size_t fSize;
};

// Runs ffmpeg with the given arguments (quiet, no prompt) in a fresh
// temporary folder holding `inputName` = `input`; returns the bytes of
// `outputName`. Fails the current test with ffmpeg's message on error.
std::vector<uint8_t> RunFfmpeg(const std::string& arguments, const std::string& inputName,
                               const std::vector<uint8_t>& input, const std::string& outputName);

}  // namespace codectest
