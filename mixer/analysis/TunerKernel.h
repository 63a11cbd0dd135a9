// The tuner's pitch-detection engine: takes the analysis stream in chunks
// on the UI thread, feeds the chosen channel (or the sum of both) to its
// pitch detector, and answers the tuner view's polls.
#pragma once

#include <cstdint>

#include "mixer/analysis/PitchDetector.h"

namespace analysis {

class FloatBuffer {
 public:
  FloatBuffer() = default;
  ~FloatBuffer();
  FloatBuffer(const FloatBuffer&) = delete;
  FloatBuffer& operator=(const FloatBuffer&) = delete;

  // Leaves the record empty when the allocation fails or count >= 2^30.
  void Allocate(uint32_t count);
  void Free();

  float* data = nullptr;
  uint32_t count = 0;
  uint32_t bytes = 0;
};

class TunerKernel {
 public:
  explicit TunerKernel(float sampleRate);
  virtual ~TunerKernel() = default;
  TunerKernel(const TunerKernel&) = delete;
  TunerKernel& operator=(const TunerKernel&) = delete;

  // channels: {left, right}; flags: per-channel flag bytes 1 and 2 set mean
  // "no analysis audio" for both.
  virtual void Process(const float* const* channels, uint32_t frames, uint32_t offset, const uint8_t* flags) = 0;
  virtual bool IsRunning() const = 0;
  virtual bool HasPitch() const = 0;
  virtual bool IsLost() const = 0;
  virtual bool IsSearching() const = 0;
  virtual double GetPeriod() const = 0;
  virtual double GetSpread() const = 0;
  virtual void Start();
  virtual void Stop();
  virtual void Restart();
  virtual void Prepare() {}
  virtual void SampleRateChanged() {}
  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void Reset() {}

  void SetSampleRate(float sampleRate);

  float sampleRate;
  uint32_t blockSize = 1024;
  float referenceFrequency = 440.0f;
  bool resetPending = true;
  PitchDetector detector;
  bool useLeft = true;
  bool useRight = true;
};

class StereoKernel : public TunerKernel {
 public:
  explicit StereoKernel(float sampleRate);
  ~StereoKernel() override;

  void Process(const float* const* channels, uint32_t frames, uint32_t offset, const uint8_t* flags) override;
  bool IsRunning() const override { return !resetPending; }
  bool HasPitch() const override { return !(state.period == 0.0); }
  bool IsLost() const override { return state.mode == 4; }
  bool IsSearching() const override { return state.hasData && state.mode == 0; }
  double GetPeriod() const override { return state.period; }
  double GetSpread() const override { return PitchSpread(state.variance, state.period); }
  void Prepare() override { Allocate(); }
  void OnStart() override { Allocate(); }
  void OnStop() override { Release(); }
  void Reset() override;

  void Allocate();
  void Release();

  PitchDetectorState state;
  FloatBuffer workBuffer;
};

}  // namespace analysis
