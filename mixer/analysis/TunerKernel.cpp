#include "mixer/analysis/TunerKernel.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace analysis {

FloatBuffer::~FloatBuffer() { Free(); }

void FloatBuffer::Allocate(uint32_t n) {
  Free();
  if (n == 0 || n >= (1u << 30)) return;
  data = new (std::nothrow) float[n];
  if (!data) return;
  count = n;
  bytes = 4 * n;
}

void FloatBuffer::Free() {
  delete[] data;
  data = nullptr;
  count = 0;
  bytes = 0;
}

TunerKernel::TunerKernel(float rate) : sampleRate(rate) { detector.Init(44100.0); }

void TunerKernel::Start() {
  resetPending = true;
  OnStart();
}

void TunerKernel::Stop() {
  resetPending = true;
  OnStop();
}

void TunerKernel::Restart() {
  resetPending = true;
  Reset();
}

void TunerKernel::SetSampleRate(float rate) {
  sampleRate = rate;
  resetPending = true;
  detector.SetSampleRate(rate);
  SampleRateChanged();
}

StereoKernel::StereoKernel(float rate) : TunerKernel(rate) {
  state.Init();
  SetSampleRate(rate);
  blockSize = 1024;
  resetPending = true;
  Prepare();
}

StereoKernel::~StereoKernel() { workBuffer.Free(); }

void StereoKernel::Reset() {
  state.Reset();
  resetPending = true;
}

void StereoKernel::Allocate() {
  Reset();
  if (workBuffer.data) workBuffer.Free();
  if (blockSize != 0) workBuffer.Allocate(blockSize);
}

void StereoKernel::Release() {
  Reset();
  workBuffer.Free();
}

void StereoKernel::Process(const float* const* channels, uint32_t frames, uint32_t offset, const uint8_t* flags) {
  if (frames >= blockSize || !workBuffer.data || frames > workBuffer.count) return;
  if (flags && flags[1] && flags[2]) {
    if (!resetPending) Reset();
    return;
  }
  resetPending = false;
  float* w = workBuffer.data;
  const float* left = channels ? channels[0] : nullptr;
  const float* right = channels ? channels[1] : nullptr;
  const bool l = useLeft && left;
  const bool r = useRight && right;
  if (l && r) {
    for (uint32_t i = 0; i < frames; ++i) w[i] = left[offset + i] + right[offset + i];
  } else if (l) {
    std::memcpy(w, left + offset, sizeof(float) * frames);
  } else if (r) {
    std::memcpy(w, right + offset, sizeof(float) * frames);
  } else {
    std::memset(w, 0, sizeof(float) * workBuffer.count);
  }
  detector.Process(w, frames, state);
}

}  // namespace analysis
