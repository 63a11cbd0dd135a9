#include "hardware/firewire/SignalSources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hardware {

namespace {

uint32_t Le32(const uint8_t* b) { return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24); }
uint16_t Le16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }

int32_t Clamp24(double v) {
  const double s = std::lround(v * 8388607.0);
  return static_cast<int32_t>(s > 8388607 ? 8388607 : s < -8388608 ? -8388608 : s);
}

}  // namespace

std::shared_ptr<WavSignal> WavSignal::Load(const std::string& path, uint32_t channel, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = path + ": cannot be read";
    return nullptr;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return FromBytes(bytes, path, channel, error);
}

std::shared_ptr<WavSignal> WavSignal::FromBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                                                uint32_t channel, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return nullptr;
  };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4))
    return fail("not a WAV file");
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataBytes = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Le32(bytes.data() + at + 4);
    const uint8_t* body = bytes.data() + at + 8;
    const size_t room = bytes.size() - at - 8;
    if (!std::memcmp(bytes.data() + at, "fmt ", 4) && size >= 16 && room >= 16) {
      format = Le16(body);
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      bits = Le16(body + 14);
      if (format == 0xFFFE && size >= 26 && room >= 26) format = Le16(body + 24);  // the extensible sub-format
    } else if (!std::memcmp(bytes.data() + at, "data", 4)) {
      data = body;
      dataBytes = size < room ? size : room;
    }
    // In 64 bits: a size near 2^32 must not wrap the step to 0.
    at += 8 + size_t{size} + (size & 1);
  }
  if (!data || channels == 0) return fail("no format or no data");
  const bool integer = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floating = format == 3 && bits == 32;
  if (!integer && !floating) return fail("not 8/16/24/32-bit PCM or 32-bit float");
  if (channel >= channels) return fail("has no channel " + std::to_string(channel));
  auto signal = std::make_shared<WavSignal>();
  signal->fRate = rate;
  const size_t stride = size_t{channels} * (bits / 8);
  for (size_t at = size_t{channel} * (bits / 8); at + bits / 8 <= dataBytes && at < dataBytes; at += stride) {
    const uint8_t* s = data + at;
    int32_t v = 0;
    if (floating) {
      float f;
      std::memcpy(&f, s, 4);
      v = std::isfinite(f) ? Clamp24(f) : 0;
    } else if (bits == 8) {
      v = (static_cast<int32_t>(s[0]) - 128) << 16;
    } else if (bits == 16) {
      v = static_cast<int16_t>(Le16(s)) * 256;
    } else if (bits == 24) {
      v = static_cast<int32_t>((uint32_t{s[0]} << 8) | (uint32_t{s[1]} << 16) | (uint32_t{s[2]} << 24)) >> 8;
    } else {
      v = static_cast<int32_t>(Le32(s)) >> 8;
    }
    signal->fSamples.push_back(v);
  }
  return signal;
}

LtcSignal::LtcSignal(uint32_t rate, uint32_t fps, double level, uint32_t h, uint32_t m, uint32_t s, uint32_t f)
    : fRate(rate), fFps(fps == 24 || fps == 25 ? fps : 30), fAmplitude(Clamp24(level < 0 ? 0 : level > 1 ? 1 : level)) {
  fStart = ((uint64_t{h} * 60 + m) * 60 + s) * fFps + f;
  fLevels.push_back(0);
}

void LtcSignal::FrameBits(uint64_t index, uint64_t bits[2]) const {
  const uint64_t count = (fStart + index) % (uint64_t{24} * 3600 * fFps);
  const uint32_t frame = static_cast<uint32_t>(count % fFps);
  const uint32_t seconds = static_cast<uint32_t>(count / fFps % 60);
  const uint32_t minutes = static_cast<uint32_t>(count / fFps / 60 % 60);
  const uint32_t hours = static_cast<uint32_t>(count / fFps / 3600);
  bits[0] = bits[1] = 0;
  auto put = [&](uint32_t at, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
      if (value >> i & 1) bits[(at + i) / 64] |= uint64_t{1} << ((at + i) % 64);
  };
  put(0, frame % 10, 4);
  put(8, frame / 10, 2);
  put(16, seconds % 10, 4);
  put(24, seconds / 10, 3);
  put(32, minutes % 10, 4);
  put(40, minutes / 10, 3);
  put(48, hours % 10, 4);
  put(56, hours / 10, 2);
  put(64, 0xBFFC, 16);  // 0011 1111 1111 1101 from bit 64 on
}

uint32_t LtcSignal::LevelAtFrame(uint64_t index) const {
  // Every bit makes one transition, a 1 a second: the level flips with
  // the parity of 80 + the ones of each frame.
  while (fLevels.size() <= index) {
    const uint64_t k = fLevels.size() - 1;
    uint64_t bits[2];
    FrameBits(k, bits);
    const uint32_t ones = static_cast<uint32_t>(__builtin_popcountll(bits[0]) + __builtin_popcountll(bits[1]));
    fLevels.push_back(static_cast<uint8_t>(fLevels.back() ^ (ones & 1)));
  }
  return fLevels[index];
}

int32_t LtcSignal::Sample(uint64_t frame) const {
  // Bit positions in exact integer arithmetic: bit b of timecode frame k
  // spans samples [(k 80 + b) rate / (80 fps), ...).
  const uint64_t bitRate = uint64_t{80} * fFps;
  return SampleOfHalfBit((frame * 2 + 1) * bitRate / fRate);  // the half bit the sample's middle lies in
}

int32_t LtcSignal::SampleAt(double position) const {
  if (!(position > 0)) return SampleOfHalfBit(0);
  const double bitRate = 80.0 * fFps;
  return SampleOfHalfBit(static_cast<uint64_t>(std::floor(position * 2 * bitRate / fRate)));
}

int32_t LtcSignal::SampleOfHalfBit(uint64_t halfBits) const {
  const uint64_t bitIndex = halfBits / 2;
  const bool secondHalf = halfBits & 1;
  const uint64_t k = bitIndex / 80;
  const uint32_t b = static_cast<uint32_t>(bitIndex % 80);
  uint64_t bits[2];
  FrameBits(k, bits);
  auto below = [](uint64_t word, uint32_t n) { return n >= 64 ? word : word & ((uint64_t{1} << n) - 1); };
  const uint32_t ones = static_cast<uint32_t>(__builtin_popcountll(below(bits[0], b)) +
                                              (b > 64 ? __builtin_popcountll(below(bits[1], b - 64)) : 0));
  // Before bit b a 0 flipped the level once, a 1 twice; then the
  // transition that starts bit b, and a 1's second one in its middle.
  uint32_t level = LevelAtFrame(k) ^ ((b - ones) & 1) ^ 1;
  if (secondHalf && (bits[b / 64] >> (b % 64) & 1)) level ^= 1;
  return level ? fAmplitude : -fAmplitude;
}

bool LtcSignal::TransitionIn(uint64_t frame, double* fraction) const {
  // Half bit h starts at sample h rate / (160 fps): the first start at or
  // after the frame's, when it comes before the next frame's.
  const uint64_t halfRate = uint64_t{160} * fFps;
  const uint64_t h = (frame * halfRate + fRate - 1) / fRate;
  if (h * fRate >= (frame + 1) * halfRate) return false;
  // Every bit starts with a transition; a 1 has a second one in its middle.
  if (h & 1) {
    const uint64_t bit = h / 2;
    uint64_t bits[2];
    FrameBits(bit / 80, bits);
    const uint32_t b = static_cast<uint32_t>(bit % 80);
    if (!(bits[b / 64] >> (b % 64) & 1)) return false;
  }
  if (fraction) *fraction = static_cast<double>(h * fRate - frame * halfRate) / static_cast<double>(halfRate);
  return true;
}

bool ParseSourceLevel(const char* text, char** end, double* level) {
  char* after = nullptr;
  const double value = std::strtod(text, &after);
  if (end) *end = after;
  if (after == text || !std::isfinite(value)) return false;
  // A sign says decibels: a linear level is never negative.
  const bool decibels = *text == '-';
  const double linear = decibels ? std::pow(10.0, value / 20.0) : value;
  if (!(linear >= 0 && linear <= 1)) return false;
  *level = linear;
  return true;
}

bool WriteWav24(const std::string& path, uint32_t rate, const std::vector<std::vector<int32_t>>& channelSamples,
                std::string* error) {
  const uint32_t channels = static_cast<uint32_t>(channelSamples.size());
  size_t frames = 0;
  for (const auto& c : channelSamples) frames = std::max(frames, c.size());
  if (channels == 0 || channels > 0xFFFF / 3) {
    if (error) *error = "a WAV file holds 1 to 21845 channels of 24 bits";
    return false;
  }
  const uint64_t dataBytes = static_cast<uint64_t>(frames) * channels * 3;
  if (dataBytes > 0xFFFFFFFFull - 36) {
    if (error) *error = "the capture is too long for a WAV file";
    return false;
  }
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  u32(static_cast<uint32_t>(36 + dataBytes));
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(rate);
  u32(rate * channels * 3);
  u16(static_cast<uint16_t>(channels * 3));
  u16(24);
  tag("data");
  u32(static_cast<uint32_t>(dataBytes));
  out.reserve(out.size() + dataBytes);
  for (size_t f = 0; f < frames; ++f)
    for (const auto& c : channelSamples) {
      const uint32_t v = f < c.size() ? static_cast<uint32_t>(c[f]) : 0;
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v >> 16));
    }
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    file.close();
    if (!file) {
      std::remove(temporary.c_str());
      if (error) *error = "cannot write " + temporary;
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    if (error) *error = "cannot rename " + temporary + " to " + path;
    return false;
  }
  return true;
}

}  // namespace hardware
