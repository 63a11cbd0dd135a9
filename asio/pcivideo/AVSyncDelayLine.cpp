#include "asio/pcivideo/AVSyncDelayLine.h"

#include <algorithm>
#include <cstring>

AVSyncDelayLine::AVSyncDelayLine(uint32_t size, uint32_t bufferFrames)
    : fSize(std::max<uint32_t>(size, 1)), fBufferFrames(bufferFrames), fSamples(fSize, 0) {}

void AVSyncDelayLine::Write(const int32_t* samples, uint32_t n) {
  // In pieces that end at the ring's end: a period longer than the ring
  // (a rate far below the buffer's) keeps its last samples and overruns
  // nothing.
  while (n > 0) {
    const uint32_t piece = std::min(n, fSize - fWrite);
    std::memcpy(fSamples.data() + fWrite, samples, piece * sizeof(int32_t));
    samples += piece;
    n -= piece;
    fWrite = (fWrite + piece) % fSize;
  }
}

void AVSyncDelayLine::Read(int32_t* destination, uint32_t n) {
  while (n > 0) {
    const uint32_t piece = std::min(n, fSize - fRead);
    std::memcpy(destination, fSamples.data() + fRead, piece * sizeof(int32_t));
    destination += piece;
    n -= piece;
    fRead = (fRead + piece) % fSize;
  }
}

void AVSyncDelayLine::SetDelay(int64_t delay) {
  const int64_t kept = std::clamp<int64_t>(delay, 0, MaximumDelay());
  int64_t read = static_cast<int64_t>(fWrite) - kept;
  if (read < 0) read += fSize;
  fRead = static_cast<uint32_t>(read);
}
