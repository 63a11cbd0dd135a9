#include "drivers/interface/transports/tests/LtcTestSupport.h"

#include <gtest/gtest.h>
#include <ltc.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace transport_test {

namespace {

LTC_TV_STANDARD StandardFor(double fps) {
  if (std::fabs(fps - 25.0) < 0.01) return LTC_TV_625_50;
  if (std::fabs(fps - 24.0) < 0.01) return LTC_TV_FILM_24;
  return LTC_TV_525_60;
}

LtcFrame FromFrame(const LTCFrame& f, int64_t start) {
  LtcFrame out;
  out.hours = f.hours_tens * 10 + f.hours_units;
  out.minutes = f.mins_tens * 10 + f.mins_units;
  out.seconds = f.secs_tens * 10 + f.secs_units;
  out.frame = f.frame_tens * 10 + f.frame_units;
  out.dropFrame = f.dfbit != 0;
  out.start = start;
  return out;
}

bool WriteRaw(const std::string& path, const std::vector<int16_t>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const size_t written = std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file);
  std::fclose(file);
  return written == samples.size();
}

bool ReadRaw(const std::string& path, std::vector<int16_t>& samples) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  samples.clear();
  int16_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, sizeof(int16_t), 4096, file)) > 0) samples.insert(samples.end(), buffer, buffer + got);
  std::fclose(file);
  return true;
}

bool RunSox(const std::string& arguments) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) return false;
  return std::system(("sox " + arguments + " 2>/dev/null").c_str()) == 0;
}

std::string Raw(uint32_t rate) { return "-t raw -r " + std::to_string(rate) + " -e signed -b 16 -c 1 "; }

}  // namespace

LtcTrack EncodeWithLibltc(uint32_t rate, double fps, int hours, int minutes, int seconds, int frame, int count) {
  LtcTrack track;
  LTCEncoder* encoder = ltc_encoder_create(rate, fps, StandardFor(fps), LTC_BGF_DONT_TOUCH);
  SMPTETimecode time{};
  std::strcpy(time.timezone, "+0000");
  time.years = 26;
  time.months = 1;
  time.days = 1;
  time.hours = static_cast<unsigned char>(hours);
  time.mins = static_cast<unsigned char>(minutes);
  time.secs = static_cast<unsigned char>(seconds);
  time.frame = static_cast<unsigned char>(frame);
  ltc_encoder_set_timecode(encoder, &time);
  for (int i = 0; i < count; ++i) {
    LTCFrame encoded;
    ltc_encoder_get_frame(encoder, &encoded);
    track.frames.push_back(FromFrame(encoded, static_cast<int64_t>(track.samples.size())));
    ltc_encoder_encode_frame(encoder);
    ltcsnd_sample_t* buffer = nullptr;
    const int n = ltc_encoder_get_bufferptr(encoder, &buffer, 1);
    for (int k = 0; k < n; ++k) track.samples.push_back(static_cast<int16_t>((int(buffer[k]) - 128) * 256));
    ltc_encoder_inc_timecode(encoder);
  }
  ltc_encoder_free(encoder);
  return track;
}

std::vector<LtcFrame> DecodeWithLibltc(const std::vector<int16_t>& samples, uint32_t rate, double fps) {
  std::vector<LtcFrame> frames;
  LTCDecoder* decoder = ltc_decoder_create(static_cast<int>(rate / fps), 32);
  std::vector<short> chunk;
  for (size_t at = 0; at < samples.size(); at += 1024) {
    const size_t n = std::min<size_t>(1024, samples.size() - at);
    chunk.assign(samples.begin() + at, samples.begin() + at + n);
    ltc_decoder_write_s16(decoder, chunk.data(), n, static_cast<ltc_off_t>(at));
    LTCFrameExt frame;
    while (ltc_decoder_read(decoder, &frame)) frames.push_back(FromFrame(frame.ltc, frame.off_start));
  }
  ltc_decoder_free(decoder);
  return frames;
}

bool Sox(const std::vector<int16_t>& in, uint32_t rate, const std::string& effects, std::vector<int16_t>& out) {
  const std::string a = ::testing::TempDir() + "/ltc_in.raw", b = ::testing::TempDir() + "/ltc_out.raw";
  if (!WriteRaw(a, in)) return false;
  if (!RunSox(Raw(rate) + a + " " + Raw(rate) + b + " " + effects)) return false;
  return ReadRaw(b, out);
}

bool SoxAddNoise(const std::vector<int16_t>& in, uint32_t rate, double amplitude, std::vector<int16_t>& out) {
  const std::string a = ::testing::TempDir() + "/ltc_in.raw", n = ::testing::TempDir() + "/ltc_noise.raw",
                    b = ::testing::TempDir() + "/ltc_out.raw";
  if (!WriteRaw(a, in)) return false;
  const double seconds = static_cast<double>(in.size()) / rate;
  char length[32];
  std::snprintf(length, sizeof length, "%.6f", seconds);
  if (!RunSox("-n " + Raw(rate) + n + " synth " + length + " whitenoise vol " + std::to_string(amplitude))) {
    return false;
  }
  // -m sums the inputs scaled by 1/2; the volume brings the signal back.
  if (!RunSox("-m -v 2 " + Raw(rate) + a + " -v 2 " + Raw(rate) + n + " " + Raw(rate) + b)) return false;
  if (!ReadRaw(b, out)) return false;
  if (out.size() > in.size()) out.resize(in.size());
  return true;
}

}  // namespace transport_test
