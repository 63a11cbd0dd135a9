// Frames and outside readings for the DV encoder tests: ffmpeg's lavfi
// sources at a type's size, ffprobe's and ffmpeg's reading of a raw DIF
// file, ffmpeg's own dvvideo encoder, and libdv's decoder (linked into the
// tests only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dvtest {

struct SDType {
  int type;
  int width;
  int lines;
  const char* rate;
  const char* pixelFormat;
  size_t frameBytes;
};
extern const SDType kSDTypes[4];  // 5, 6, 3, 4
extern const SDType kHDTypes[4];  // 2, 1, 0, 9
const SDType& TypeInfo(int type);

// The six pictures, two frames each, as '2vuy' at the size and rate.
extern const char* const kSourceNames[6];
std::vector<uint8_t> MakeSource(const char* name, int width, int lines, const char* rate);

// A shell command in `folder`; fails the test with its output on error.
std::string Run(const std::string& folder, const std::string& command);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// PSNR of plane 0 Y, 1 Cb, 2 Cr of '2vuy' frames.
double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t bytes, int plane);

// libdv's decoding of one frame to '2vuy', with its reading of the
// header; empty when it could not.
struct LibdvFrame {
  std::vector<uint8_t> picture;
  int width = 0;
  int height = 0;
  int system = 0;    // 0 525/60, 1 625/50
  int sampling = 0;  // e_dv_sample_411 and so on
  int apt = -1;
};
extern const int kLibdvSample411;
LibdvFrame DecodeWithLibdv(const uint8_t* frame, size_t bytes);

// libdv's encoding of one 720 x 480 '2vuy' frame (type 5's system), at
// its best setting; empty when it failed.
std::vector<uint8_t> EncodeWithLibdv(const uint8_t* picture);

}  // namespace dvtest
