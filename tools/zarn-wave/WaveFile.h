// The .wav files zarn-wave plays and writes: PCM, plain or extensible.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winmm/wave.h"

namespace zarnwave {

struct Wave {
  WAVEFORMATEX format{};
  std::vector<uint8_t> data;
};

// The file's format and its data chunk; false with `error` (naming `name`)
// for bytes that are no RIFF WAVE file, whose chunks run past the end, that
// lack a format or data chunk, whose format is not PCM, or whose format's
// channels, sample size and block size disagree (a block is one sample of
// each channel, of 8 to 32 bits in whole bytes).
bool ParseWave(const std::vector<uint8_t>& bytes, const std::string& name, Wave* wave, std::string* error);
bool ReadWave(const std::string& path, Wave* wave, std::string* error);
// A plain PCM file of the format's channels, rate and sample size, written
// to a temporary name and renamed, so a failed write keeps the old file.
bool WriteWave(const std::string& path, const WAVEFORMATEX& format, const std::vector<uint8_t>& data,
               std::string* error);
// The bytes WriteWave writes.
std::vector<uint8_t> WaveBytes(const WAVEFORMATEX& format, const std::vector<uint8_t>& data);

}  // namespace zarnwave
