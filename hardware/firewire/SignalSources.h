// Signal sources of a simulated unit's inputs that need more than a
// formula: a WAV file's channel (looped) and an SMPTE linear timecode
// track. Both answer the 24-bit sample of a frame index at the unit's
// nominal rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hardware {

// One channel of a PCM WAV file (8, 16, 24 or 32-bit integer, or 32-bit
// float), as 24-bit samples, played in a loop.
class WavSignal {
 public:
  // False with `error` for a file that cannot be read or is no PCM WAV,
  // or a channel it does not have.
  static std::shared_ptr<WavSignal> Load(const std::string& path, uint32_t channel, std::string* error);
  // The same for a file's bytes; `path` names them in the error.
  static std::shared_ptr<WavSignal> FromBytes(const std::vector<uint8_t>& bytes, const std::string& path,
                                              uint32_t channel, std::string* error);
  int32_t Sample(uint64_t frame) const { return fSamples.empty() ? 0 : fSamples[frame % fSamples.size()]; }
  uint32_t FileRate() const { return fRate; }
  size_t Frames() const { return fSamples.size(); }

 private:
  std::vector<int32_t> fSamples;
  uint32_t fRate = 0;
};

// SMPTE linear timecode: 80 bits a frame, biphase mark (every bit starts
// with a transition, a 1 has a second one in its middle), the time in BCD
// and the sync word 0011 1111 1111 1101 at the end of each frame. Non-drop
// frame counting at 24, 25 or 30 frames a second.
class LtcSignal {
 public:
  // `start`: the first frame's time as hours, minutes, seconds, frames.
  LtcSignal(uint32_t sampleRate, uint32_t framesPerSecond, double level, uint32_t startHours = 1,
            uint32_t startMinutes = 0, uint32_t startSeconds = 0, uint32_t startFrames = 0);
  int32_t Sample(uint64_t frame) const;
  // The signal at a place counted in sample periods from the start (a
  // frame's middle is frame + 0.5): for a unit whose sampling instants
  // leave the grid of the signal's own clock.
  int32_t SampleAt(double position) const;
  // The transition that falls inside sample frame `frame` (from its start
  // to the next frame's), if any, and its place there as a fraction of the
  // frame. A half bit lasts longer than a frame at every rate from 44.1 kHz
  // up, so a frame holds one transition at most.
  bool TransitionIn(uint64_t frame, double* fraction) const;
  // The 80 bits of timecode frame `index` (bit i of the result's word i/64).
  void FrameBits(uint64_t index, uint64_t bits[2]) const;
  uint32_t FramesPerSecond() const { return fFps; }

 private:
  // The signal's level at the start of timecode frame `index` (0 or 1).
  uint32_t LevelAtFrame(uint64_t index) const;
  // The sample of half bit `halfBits` since the start.
  int32_t SampleOfHalfBit(uint64_t halfBits) const;

  uint32_t fRate;
  uint32_t fFps;
  int32_t fAmplitude;
  uint64_t fStart;  // the first frame as a count of frames since 00:00:00:00
  mutable std::vector<uint8_t> fLevels;  // level at the start of each frame so far
};

// The level of a source word: linear, 0 to 1 of full scale ("0.5"), or
// with a minus sign in dBFS ("-12" is 10^(-12/20) of full scale; "-0" is
// full scale). Reads from `text` and leaves `end` after the number; false
// for no number, a level above full scale, or one that is not finite.
bool ParseSourceLevel(const char* text, char** end, double* level);

// Writes the channels' samples (24-bit, sign-extended; a shorter channel
// is padded with silence) as a 24-bit PCM WAV file at `rate`, through a
// temporary name renamed over `path`; false with `error`, the old file
// kept.
bool WriteWav24(const std::string& path, uint32_t rate, const std::vector<std::vector<int32_t>>& channels,
                std::string* error);

}  // namespace hardware
