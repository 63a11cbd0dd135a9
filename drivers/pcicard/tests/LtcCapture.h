// The card's timecode output as a user's tools read it: a captured WAV
// file of LTC decoded by libltc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcicard_test {

struct Time {
  int hours, minutes, seconds, frame;
  int64_t start;  // the sample where libltc saw the frame begin
  bool dropFrame = false;  // the frame's drop-frame flag
};

// Every frame libltc finds in a 16-bit mono WAV file of timecode at `fps`;
// the file's rate. Empty, with `why`, for a file that is no whole WAV.
std::vector<Time> DecodeWav(const std::string& path, int fps, uint32_t* rate, std::string* why);

}  // namespace pcicard_test
