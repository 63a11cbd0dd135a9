// One output's delay line for A/V sync: a ring of a quarter second of
// samples that the output's played half is written into and the card's
// half is read from, the read index trailing the write index by the delay.
// Made only when A/V sync is enabled, so the period path allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

class AVSyncDelayLine {
 public:
  // `size` samples (the rate / 4 at enabling), zeroed, both indexes at 0.
  AVSyncDelayLine(uint32_t size, uint32_t bufferFrames);

  // Appends `n` samples at the write index, wrapping at the end.
  void Write(const int32_t* samples, uint32_t n);
  // Takes `n` samples from the read index, wrapping at the end.
  void Read(int32_t* destination, uint32_t n);
  // The read index `delay` samples behind the write index, the delay held
  // to 0 .. size - buffer frames: a longer one would read what the next
  // period's write overwrites.
  void SetDelay(int64_t delay);

  uint32_t Size() const { return fSize; }
  uint32_t BufferFrames() const { return fBufferFrames; }
  uint32_t WriteIndex() const { return fWrite; }
  uint32_t ReadIndex() const { return fRead; }
  // The longest delay SetDelay keeps.
  uint32_t MaximumDelay() const { return fSize > fBufferFrames ? fSize - fBufferFrames : 0; }

 private:
  uint32_t fSize;
  uint32_t fBufferFrames;
  uint32_t fWrite = 0;
  uint32_t fRead = 0;
  std::vector<int32_t> fSamples;
};
