#include "drivers/pcicard/tests/LtcCapture.h"

extern "C" {
#include <ltc.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pcicard_test {

std::vector<Time> DecodeWav(const std::string& path, int fps, uint32_t* rate, std::string* why) {
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return v;
  };
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVEfmt ", 8) != 0 ||
      le(20, 2) != 1 || le(22, 2) != 1 || le(34, 2) != 16 || std::memcmp(&bytes[36], "data", 4) != 0 ||
      le(40, 4) + 44 != bytes.size() || le(4, 4) + 8 != bytes.size()) {
    *why = "not a whole 16-bit mono PCM WAV file: " + path;
    return {};
  }
  *rate = le(24, 4);
  std::vector<short> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), &bytes[44], samples.size() * 2);
  LTCDecoder* decoder = ltc_decoder_create(static_cast<int>(*rate / fps), 64);
  std::vector<Time> frames;
  LTCFrameExt frame;
  for (size_t at = 0; at < samples.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, samples.size() - at);
    ltc_decoder_write_s16(decoder, samples.data() + at, n, static_cast<ltc_off_t>(at));
    while (ltc_decoder_read(decoder, &frame)) {
      SMPTETimecode t;
      ltc_frame_to_time(&t, &frame.ltc, 0);
      frames.push_back({t.hours, t.mins, t.secs, t.frame, frame.off_start, frame.ltc.dfbit != 0});
    }
  }
  ltc_decoder_free(decoder);
  return frames;
}

}  // namespace pcicard_test
