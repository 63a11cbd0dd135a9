// The audio engine: the device's audio between the host's audio client and
// the device's stream driver, as interleaved 32-bit floats. Playback is held
// back (silent) until a sample position derived from the frame clock; levels
// and the card's input-to-output mix go through. WinAudio hosts the driver.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/Thread.h"
#include "plugins/avid/AvidPlugInModule.h"

class UString;

namespace AvidPlugIn {

class ZARNDevice;

// The conversions of one buffer half: host floats (interleaved) to the
// driver's 32-bit integers (one buffer per channel) and back. Samples at or
// beyond full scale clamp at either end; a sample that is not a number
// gives silence.
void FloatsToInt32(const float* interleaved, uint32_t frames, uint32_t channels, int32_t* const* channelBuffers,
                   uint32_t offset);
void Int32ToFloats(const int32_t* const* channelBuffers, uint32_t offset, uint32_t frames, uint32_t channels,
                   float* interleaved);

class Audio {
 public:
  static constexpr uint32_t kMaxChannels = 16;

  explicit Audio(ZARNDevice& adaptor);
  virtual ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // ---- virtual operations, in slot order ----
  virtual bool Initialize() = 0;
  virtual void Unused() {}
  virtual uint32_t GetInputCount();
  virtual uint32_t GetOutputCount();
  virtual uint32_t GetBufferSize() = 0;
  virtual double GetSampleRate() = 0;
  virtual ACFRESULT SetSampleRate(double rate) = 0;
  virtual ACFRESULT SetExtensionFlag(int32_t first, int32_t second, int32_t third) = 0;
  virtual UString GetName();
  virtual bool IsCallbackThread() = 0;
  virtual uint32_t GetDriverInputCount() = 0;
  virtual uint32_t GetDriverOutputCount() = 0;
  virtual ACFRESULT StartDriver() = 0;
  virtual void StopDriver() = 0;
  virtual ACFRESULT SendMixMatrix(uint32_t rows, uint32_t columns, const float* gains) = 0;

  // Buffers and the driver's start; inputs too when asked.
  ACFRESULT Prepare(bool inputs);
  void Stop();
  // Starts playing at the counter time (0: now).
  void StartAt(uint64_t time);
  // Frames played since the start position, at least 1 once it is known.
  int64_t GetSamplePosition();
  void GetLevels(float* inputs, float* outputs);
  // values[row + rows x column]: rows are inputs, columns outputs.
  ACFRESULT SetMixMatrix(const float* values, uint32_t rows, uint32_t columns);
  // The stored matrix, bounded to the given counts.
  void GetMixMatrix(float* values, uint32_t rows, uint32_t columns);
  // Sends an empty matrix and then the stored one again (the driver may
  // have forgotten it).
  void ResendMixMatrix();

  void SetClient(acf::HostAudioClient* client);
  // The channel set-up: counts of 0 disable a direction.
  void SetChannels(uint32_t outputs, uint32_t inputs);
  Orvanta::Mutex& Lock() { return fLock; }
  // Under the lock: stop playing and forget the start.
  void ClearRunning();
  bool IsStarted();

 protected:
  // One buffer half: the time info's position, time and flags, and the
  // driver's channel buffers of this half (inputs, outputs).
  void ProcessBuffer(int64_t position, uint64_t time, uint32_t flags, double speed,
                     const int32_t* const* inputs, int32_t* const* outputs);
  int64_t PositionOfTime(uint64_t time) const;
  virtual void FreeBuffers();
  // Waits for a stop handed to the stop thread.
  void JoinStopThread();

  ZARNDevice& fAdaptor;
  Orvanta::Mutex fLock;
  acf::HostAudioClient* fClient = nullptr;
  bool fOutputsEnabled = false, fInputsEnabled = false;
  uint32_t fOutputs = 0, fInputs = 0;
  bool fInputBuffersMade = false;
  bool fStarted = false;
  double fRate = 0;
  uint32_t fBufferSize = 0;
  std::vector<float> fOutputBuffer, fInputBuffer, fOutputLevels, fInputLevels;
  bool fRunning = false;
  bool fStopRequested = false;
  class StopThread;
  std::unique_ptr<StopThread> fStopThread;
  int64_t fLastPosition = 0;
  uint64_t fLastTime = 0;
  double fSpeed = 1.0;
  bool fValid = false;
  uint64_t fStartTime = 0;
  int64_t fStartPosition = 0;
  bool fStartComputed = false;
  bool fPlaying = false;
  uint32_t fMatrixRows = 0, fMatrixColumns = 0;
  float fMatrix[256] = {};
  bool fMatrixSwap[2] = {false, false};
};

}  // namespace AvidPlugIn
