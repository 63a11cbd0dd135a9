// Timecode audio and decoding through libltc, the independent encoder and
// decoder the reader and writer are checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace transport_test {

// One frame as libltc encoded it: its digits, its drop-frame flag and the
// sample at which it begins.
struct LtcFrame {
  int hours, minutes, seconds, frame;
  bool dropFrame;
  int64_t start;
};

struct LtcTrack {
  std::vector<int16_t> samples;
  std::vector<LtcFrame> frames;
};

// LTC from libltc's encoder at `rate` Hz and `fps` (29.97 is drop-frame),
// `count` frames from the given time.
LtcTrack EncodeWithLibltc(uint32_t rate, double fps, int hours, int minutes, int seconds, int frame, int count);

// Every frame libltc's decoder finds in 16-bit samples.
std::vector<LtcFrame> DecodeWithLibltc(const std::vector<int16_t>& samples, uint32_t rate, double fps);

// Runs sox over raw 16-bit mono samples with the given effect arguments
// ("vol -12dB"); false when sox is not there or fails.
bool Sox(const std::vector<int16_t>& in, uint32_t rate, const std::string& effects, std::vector<int16_t>& out);
// Mixes white noise of the given amplitude (0..1) into the samples with sox.
bool SoxAddNoise(const std::vector<int16_t>& in, uint32_t rate, double amplitude, std::vector<int16_t>& out);

}  // namespace transport_test
