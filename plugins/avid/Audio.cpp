#include "plugins/avid/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/UString.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/ZARNDevice.h"

namespace AvidPlugIn {

namespace {

constexpr const char* kSource = "AvidPlugInAudio";
// The largest float below 2^31.
constexpr float kTop = 2147483392.0f;
constexpr float kBottom = -2147483648.0f;

// Selects rather than branches.
inline int32_t ToInt32(float sample) {
  const float scaled = sample * 2147483648.0f;
  // Below the bottom clamps there; not a number fails both tests: silence.
  const float low = scaled >= kBottom ? scaled : (scaled < kBottom ? kBottom : 0.0f);
  const float bounded = low > kTop ? kTop : low;
  const int32_t value = static_cast<int32_t>(bounded);
  return low > kTop ? INT32_MAX : value;
}

void ChannelToInt32(const float* in, uint32_t stride, uint32_t frames, int32_t* out) {
  for (uint32_t f = 0; f < frames; ++f) out[f] = ToInt32(in[static_cast<size_t>(f) * stride]);
}

#if defined(__SSE2__)
// Four samples as ToInt32 converts them: the top step 0x7FFFFF00 becomes
// 0x7FFFFFFF above it, and not a number is 0 (the maximum answers its
// second operand for one, the bottom).
inline __m128i ToInt32x4(__m128 sample) {
  const __m128 top = _mm_set1_ps(kTop);
  const __m128 scaled = _mm_mul_ps(sample, _mm_set1_ps(2147483648.0f));
  const __m128i value = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(kBottom)), top));
  const __m128i above = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(scaled, top)), _mm_set1_epi32(0xFF));
  return _mm_and_si128(_mm_or_si128(value, above), _mm_castps_si128(_mm_cmpord_ps(scaled, scaled)));
}
#endif

}  // namespace

void FloatsToInt32(const float* interleaved, uint32_t frames, uint32_t channels, int32_t* const* channelBuffers,
                   uint32_t offset) {
  uint32_t c = 0;
#if defined(__SSE2__)
  // Four channels of four frames at a time: each frame's four samples are
  // one load, and the converted block is turned so that each channel gets
  // its four frames in one store.
  for (; c + 4 <= channels; c += 4) {
    int32_t* out[4];
    bool all = true;
    for (uint32_t k = 0; k < 4; ++k) {
      out[k] = channelBuffers[c + k] ? channelBuffers[c + k] + offset : nullptr;
      all = all && out[k];
    }
    if (!all) {
      for (uint32_t k = 0; k < 4; ++k)
        if (out[k]) ChannelToInt32(interleaved + c + k, channels, frames, out[k]);
      continue;
    }
    const float* in = interleaved + c;
    const size_t stride = channels;
    uint32_t f = 0;
    for (; f + 4 <= frames; f += 4, in += 4 * stride) {
      const __m128i r0 = ToInt32x4(_mm_loadu_ps(in));
      const __m128i r1 = ToInt32x4(_mm_loadu_ps(in + stride));
      const __m128i r2 = ToInt32x4(_mm_loadu_ps(in + 2 * stride));
      const __m128i r3 = ToInt32x4(_mm_loadu_ps(in + 3 * stride));
      const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
      const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0] + f), _mm_unpacklo_epi64(t0, t1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1] + f), _mm_unpackhi_epi64(t0, t1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2] + f), _mm_unpacklo_epi64(t2, t3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[3] + f), _mm_unpackhi_epi64(t2, t3));
    }
    for (uint32_t k = 0; k < 4; ++k) ChannelToInt32(in + k, channels, frames - f, out[k] + f);
  }
#endif
  for (; c < channels; ++c)
    if (int32_t* out = channelBuffers[c]) ChannelToInt32(interleaved + c, channels, frames, out + offset);
}

void Int32ToFloats(const int32_t* const* channelBuffers, uint32_t offset, uint32_t frames, uint32_t channels,
                   float* interleaved) {
  constexpr float kScale = 1.0f / 2147483648.0f;
  for (uint32_t c = 0; c < channels; ++c) {
    const int32_t* in = channelBuffers[c];
    float* out = interleaved + c;
    if (!in) {
      for (uint32_t f = 0; f < frames; ++f) out[static_cast<size_t>(f) * channels] = 0;
      continue;
    }
    in += offset;
    for (uint32_t f = 0; f < frames; ++f) out[static_cast<size_t>(f) * channels] = static_cast<float>(in[f]) * kScale;
  }
}

// Performs a stop asked for on the driver's own thread, which the driver's
// stop would wait for.
class Audio::StopThread final : public Orvanta::Thread::RunHandler {
 public:
  explicit StopThread(Audio& engine) : fEngine(engine), fThread(this) {}
  void Run() override { fEngine.Stop(); }

 private:
  Audio& fEngine;
  Orvanta::Thread fThread;
};

Audio::Audio(ZARNDevice& adaptor) : fAdaptor(adaptor) {}

Audio::~Audio() { fStopThread.reset(); }

uint32_t Audio::GetInputCount() { return fAdaptor.GetUsableInputs(GetDriverInputCount()); }
uint32_t Audio::GetOutputCount() { return fAdaptor.GetUsableOutputs(GetDriverOutputCount()); }
UString Audio::GetName() { return UString(); }

void Audio::SetClient(acf::HostAudioClient* client) {
  Orvanta::Mutex::WithLock lock(fLock);
  fClient = client;
}

void Audio::SetChannels(uint32_t outputs, uint32_t inputs) {
  Orvanta::Mutex::WithLock lock(fLock);
  fOutputs = std::min(outputs, kMaxChannels);
  fInputs = std::min(inputs, kMaxChannels);
  fOutputsEnabled = fOutputs != 0;
  fInputsEnabled = fInputs != 0;
}

bool Audio::IsStarted() {
  Orvanta::Mutex::WithLock lock(fLock);
  return fStarted;
}

void Audio::ClearRunning() {
  fRunning = false;
  fPlaying = false;
  fStartComputed = false;
}

void Audio::JoinStopThread() {
  std::unique_ptr<StopThread> stopper;
  {
    Orvanta::Mutex::WithLock lock(fLock);
    stopper = std::move(fStopThread);
  }
  stopper.reset();  // waits for it
}

ACFRESULT Audio::Prepare(bool inputs) {
  JoinStopThread();
  Orvanta::Mutex::WithLock lock(fLock);
  if (fStarted) return acf::kOK;
  fBufferSize = GetBufferSize();
  fRate = GetSampleRate();
  if (fOutputsEnabled) {
    fOutputBuffer.assign(static_cast<size_t>(fBufferSize) * fOutputs, 0.0f);
    fOutputLevels.assign(fOutputs, 0.0f);
  }
  if (!fInputsEnabled && inputs) fInputs = std::min(GetInputCount(), kMaxChannels);
  if (fInputsEnabled || inputs) {
    fInputBuffer.assign(static_cast<size_t>(fBufferSize) * fInputs, 0.0f);
    fInputLevels.assign(fInputs, 0.0f);
    fInputBuffersMade = true;
  }
  fValid = false;
  const ACFRESULT started = StartDriver();
  if (started != acf::kOK) return started;
  fStarted = true;
  return acf::kOK;
}

void Audio::FreeBuffers() {
  fOutputBuffer.clear();
  fInputBuffer.clear();
  fOutputLevels.clear();
  fInputLevels.clear();
}

void Audio::Stop() {
  if (IsCallbackThread()) {
    Orvanta::Mutex::WithLock lock(fLock);
    if (fStopRequested) return;
    fStopRequested = true;
    fStopThread = std::make_unique<StopThread>(*this);
    return;
  }
  Orvanta::Mutex::WithLock lock(fLock);
  if (fStarted) {
    fStarted = false;
    StopDriver();
  }
  fInputBuffersMade = false;
  FreeBuffers();
  fStopRequested = false;
}

void Audio::StartAt(uint64_t time) {
  if (!IsStarted()) {
    const ACFRESULT prepared = Prepare(true);
    if (prepared != acf::kOK) ReportError(prepared, kSource, __LINE__, "Error Code: err");
  }
  Orvanta::Mutex::WithLock lock(fLock);
  fRunning = true;
  if (time) {
    fStartTime = time;
    fPlaying = false;
  } else {
    fStartTime = CounterNow();
    fPlaying = true;
  }
  fStartComputed = false;
}

int64_t Audio::PositionOfTime(uint64_t time) const {
  const double seconds = TicksToSeconds(static_cast<int64_t>(time - fLastTime));
  return fLastPosition + static_cast<int64_t>(static_cast<int64_t>(seconds * fRate) * fSpeed);
}

int64_t Audio::GetSamplePosition() {
  Orvanta::Mutex::WithLock lock(fLock);
  if (!fStartComputed && fRunning && fValid) {
    fStartPosition = PositionOfTime(fStartTime);
    fStartComputed = true;
  }
  if (!fStartComputed) return 0;
  return std::max<int64_t>(1, PositionOfTime(CounterNow()) - fStartPosition);
}

void Audio::GetLevels(float* inputs, float* outputs) {
  Orvanta::Mutex::WithLock lock(fLock);
  if (inputs) {
    std::fill(inputs, inputs + kMaxChannels, 0.0f);
    std::copy(fInputLevels.begin(), fInputLevels.end(), inputs);
  }
  if (outputs) {
    std::fill(outputs, outputs + kMaxChannels, 0.0f);
    std::copy(fOutputLevels.begin(), fOutputLevels.end(), outputs);
  }
}

void Audio::ProcessBuffer(int64_t position, uint64_t time, uint32_t flags, double speed,
                          const int32_t* const* inputs, int32_t* const* outputs) {
  fLock.Lock();
  if (fStopRequested) {
    fLock.Unlock();
    return;
  }
  fLastPosition = position;
  fLastTime = time;
  fSpeed = speed;
  fValid = (flags & 3) == 3;
  const uint32_t frames = fBufferSize;
  uint32_t skip = 0;
  if (!fPlaying) {
    if (fRunning && fValid && !fStartComputed) {
      fStartPosition = PositionOfTime(fStartTime);
      fStartComputed = true;
    }
    if (!fStartComputed || fStartPosition - position >= static_cast<int64_t>(frames)) {
      for (uint32_t c = 0; c < fOutputs; ++c)
        if (outputs[c]) std::memset(outputs[c], 0, frames * sizeof(int32_t));
      fLock.Unlock();
      return;
    }
    fPlaying = true;
    skip = static_cast<uint32_t>(std::max<int64_t>(0, fStartPosition - position));
  }
  acf::HostAudioClient* client = fClient;
  const bool outputsOn = fOutputsEnabled && !fOutputBuffer.empty();
  const bool inputsOn = (fInputsEnabled || fInputBuffersMade) && !fInputBuffer.empty();
  const uint32_t outputCount = fOutputs, inputCount = fInputs;
  const bool inputsToHost = fInputsEnabled;
  fLock.Unlock();

  const uint32_t wanted = frames - skip;
  if (outputsOn) {
    uint32_t given = client ? client->Exchange(false, fOutputBuffer.data(), wanted, outputCount) : 0;
    given = std::min(given, wanted);
    if (client) client->Levels(fOutputBuffer.data(), given, outputCount, fOutputLevels.data());
    for (uint32_t c = 0; c < outputCount; ++c) {
      if (!outputs[c]) continue;
      std::memset(outputs[c], 0, skip * sizeof(int32_t));
      std::memset(outputs[c] + skip + given, 0, (wanted - given) * sizeof(int32_t));
    }
    FloatsToInt32(fOutputBuffer.data(), given, outputCount, outputs, skip);
  }
  if (inputsOn) {
    Int32ToFloats(inputs, skip, wanted, inputCount, fInputBuffer.data());
    if (client) client->Levels(fInputBuffer.data(), wanted, inputCount, fInputLevels.data());
    if (client && inputsToHost) client->Exchange(true, fInputBuffer.data(), wanted, inputCount);
  }
}

ACFRESULT Audio::SetMixMatrix(const float* values, uint32_t rows, uint32_t columns) {
  if (rows % 4 || columns % 4 || rows > kMaxChannels || columns > kMaxChannels || (!values && rows && columns))
    return ReportError(acf::kInvalidArg, kSource, __LINE__, "Error Code: result");
  auto at = [&](uint32_t row, uint32_t column) { return values[row + rows * column]; };
  // Trailing groups of four rows, then of four columns, that are all zero
  // are dropped.
  uint32_t r = rows, c = columns;
  while (r > 0) {
    bool zero = true;
    for (uint32_t row = r - 4; row < r && zero; ++row)
      for (uint32_t column = 0; column < c && zero; ++column) zero = at(row, column) == 0.0f;
    if (!zero) break;
    r -= 4;
  }
  while (c > 0) {
    bool zero = true;
    for (uint32_t column = c - 4; column < c && zero; ++column)
      for (uint32_t row = 0; row < r && zero; ++row) zero = at(row, column) == 0.0f;
    if (!zero) break;
    c -= 4;
  }
  if (r == 0 || c == 0) r = c = 0;
  float reduced[256] = {};
  for (uint32_t column = 0; column < c; ++column)
    for (uint32_t row = 0; row < r; ++row) reduced[row + r * column] = at(row, column);
  const bool swap[2] = {fAdaptor.AreBanksSwapped(1), fAdaptor.AreBanksSwapped(0)};
  {
    Orvanta::Mutex::WithLock lock(fLock);
    if (r == fMatrixRows && c == fMatrixColumns && swap[0] == fMatrixSwap[0] && swap[1] == fMatrixSwap[1] &&
        std::equal(reduced, reduced + r * c, fMatrix))
      return acf::kOK;
    fMatrixRows = r;
    fMatrixColumns = c;
    std::copy(reduced, reduced + 256, fMatrix);
    fMatrixSwap[0] = swap[0];
    fMatrixSwap[1] = swap[1];
  }
  if ((swap[0] || swap[1]) && c) {
    // The driver's channels follow the swapped banks: spread the matrix
    // over all 16 with the swapped halves exchanged.
    float spread[256] = {};
    for (uint32_t column = 0; column < c; ++column)
      for (uint32_t row = 0; row < r; ++row) {
        const uint32_t i = swap[0] ? row ^ 8 : row, j = swap[1] ? column ^ 8 : column;
        spread[i + 16 * j] = reduced[row + r * column];
      }
    return SendMixMatrix(16, 16, spread);
  }
  return SendMixMatrix(r, c, reduced);
}

void Audio::GetMixMatrix(float* values, uint32_t rows, uint32_t columns) {
  if (!values) return;
  Orvanta::Mutex::WithLock lock(fLock);
  for (uint32_t column = 0; column < columns; ++column)
    for (uint32_t row = 0; row < rows; ++row)
      values[row + rows * column] =
          row < fMatrixRows && column < fMatrixColumns ? fMatrix[row + fMatrixRows * column] : 0.0f;
}

void Audio::ResendMixMatrix() {
  uint32_t r, c;
  float matrix[256];
  {
    Orvanta::Mutex::WithLock lock(fLock);
    r = fMatrixRows;
    c = fMatrixColumns;
    std::copy(fMatrix, fMatrix + 256, matrix);
    fMatrixRows = fMatrixColumns = 0;
  }
  SendMixMatrix(0, 0, nullptr);
  if (r && c) SetMixMatrix(matrix, r, c);
}

}  // namespace AvidPlugIn
