#include "video/lib/AudioClass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/app/RemoveLock.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/clock.h"

AudioClassClient::~AudioClassClient() = default;
AudioReceiver::~AudioReceiver() = default;
AudioClass::LevelMeterSink::~LevelMeterSink() = default;

AudioInputBuffer::AudioInputBuffer(uint32_t ringLength)
    : fRingLength(ringLength), fRing(std::make_unique<int32_t[]>(ringLength)) {}

AudioInputBuffer::~AudioInputBuffer() = default;

// The A/V-sync exports of the device's ASIO driver, found by name in the
// driver's module once that module is in the process. The driver is never
// loaded from here: until it is there, every call looks for it again.
struct AudioClass::ASIOBinding {
  using IsInUse = int (*)();
  using Flag = void (*)(int);
  using Start = uint32_t (*)(uint32_t, int);

  explicit ASIOBinding(std::u16string name) : moduleName(std::move(name)) {}

  bool Bind() {
    if (bound) return true;
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, reinterpret_cast<LPCWSTR>(moduleName.c_str()), &module))
      return false;
    isInUse = reinterpret_cast<IsInUse>(GetProcAddress(module, "IsASIOInUse"));
    enable = reinterpret_cast<Flag>(GetProcAddress(module, "EnableASIOAVSyncDelay"));
    mute = reinterpret_cast<Flag>(GetProcAddress(module, "MuteCallbacksForASIOAVSyncDelay"));
    prepare = reinterpret_cast<Flag>(GetProcAddress(module, "PrepareASIOAVSyncDelay"));
    start = reinterpret_cast<Start>(GetProcAddress(module, "StartASIOAVSyncDelay"));
    overrideRate = reinterpret_cast<Flag>(GetProcAddress(module, "OverrideASIOSampleRate"));
    bound = true;
    return true;
  }

  bool bound = false;
  std::u16string moduleName;
  IsInUse isInUse = nullptr;
  Flag enable = nullptr;
  Flag mute = nullptr;
  Flag prepare = nullptr;
  Start start = nullptr;
  Flag overrideRate = nullptr;
};

AudioClass::AudioClass() = default;

AudioClass::~AudioClass() = default;

const int32_t* AudioClass::GetInputSamples(uint32_t slot) {
  if (slot >= kSlots || !fInputs[slot] || !fInputs[slot]->IsEnabled()) return nullptr;
  return fInputs[slot]->GetRing() + fReadIndex;
}

void AudioClass::SetChannelMode(int) {}
void AudioClass::ApplyInputChannels(const uint32_t*) {}
void AudioClass::ResetSync() {}

void AudioClass::SetInputBuffer(uint32_t slot, std::unique_ptr<AudioInputBuffer> buffer) {
  if (slot < kSlots) fInputs[slot] = std::move(buffer);
}

// ---- capture ----

void AudioClass::SetInputChannels(const uint32_t (&channels)[6]) {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  uint32_t active = 0;
  for (uint32_t channel : channels)
    if (channel != kNoChannel) fSlotChannels[active++] = channel;
  fActiveInputs = active;
  for (uint32_t slot = active; slot < kSlots; ++slot) fSlotChannels[slot] = kNoChannel;
  RestoreInputChannels();
  ApplyInputChannels(channels);
}

void AudioClass::RestoreInputChannels() {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    if (!fInputs[slot]) continue;
    if (fSlotChannels[slot] == kNoChannel)
      fInputs[slot]->Configure(false, kNoChannel);
    else
      fInputs[slot]->Configure(true, fSlotChannels[slot]);
  }
}

void AudioClass::StartCapture(LevelMeterSink* sink) {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  fSecondsToReport = 0;
  std::fill(std::begin(fLevel), std::end(fLevel), 0.0f);
  std::fill(std::begin(fPeak), std::end(fPeak), 0.0f);
  fSink = sink;
  if (!fDeviceAudioStarted) {
    StartDeviceAudio();
    fDeviceAudioStarted = 1;
  }
  fReadIndex = 0;
  fCapturing = 1;
  ResetSync();
}

void AudioClass::StopCapture() {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  fCapturing = 0;
  if (fDeviceAudioStarted) {
    fDeviceAudioStarted = 0;
    StopDeviceAudio();
  }
  if (fSink) {
    std::fill(std::begin(fLevel), std::end(fLevel), 0.0f);
    std::fill(std::begin(fPeak), std::end(fPeak), 0.0f);
    fSink->Report(fActiveInputs, fLevel, fPeak);
  }
  fSink = nullptr;
}

bool AudioClass::WriteAudioFrame(uint32_t frame) {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  if (!fDeviceAudioStarted) return false;
  uint32_t index = 0;
  if (!fSynchronised && FindSampleOfFrame(frame, index)) {
    fReadIndex = index < fRingLength ? index : 0;
    fSynchronised = 1;
  }
  if (fSynchronised && fReceiverAttached && fReceiver) {
    ++fFramesCounted;
    Deliver();
  }
  return fSynchronised != 0;
}

void AudioClass::Deliver() {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  if (!fReceiver || fRingLength == 0) return;
  const auto total = static_cast<uint64_t>(std::ceil(fFramesCounted * fSamplesPerFrame));
  const uint64_t due = total > fSamplesDelivered ? total - fSamplesDelivered : 0;
  const uint32_t available = fWriteIndex - fReadIndex + (fWriteIndex < fReadIndex ? fRingLength : 0);
  uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, due));
  auto hand = [&](uint32_t count) {
    fReceiver->ReceiveAudio(this, count);
    fReadIndex = (fReadIndex + count) % fRingLength;
    fSamplesDelivered += count;
  };
  if (fReadIndex + n > fRingLength) {
    const uint32_t first = fRingLength - fReadIndex;
    hand(first);
    n -= first;
  }
  hand(n);
}

void AudioClass::DetachReceiver() {
  // The device's last block of the capture may still be on its way.
  Sleep(50);
  Orvanta::Mutex::WithLock lock(fAudioLock);
  if (fSynchronised && fReceiverAttached && fReceiver) Deliver();
  fReceiverAttached = 0;
  fReceiver = nullptr;
}

uint32_t AudioClass::HistoryLength(uint32_t rate, uint32_t bufferFrames) {
  if (bufferFrames == 0) return 0;
  return static_cast<uint32_t>(std::ceil(rate * kRingSeconds / bufferFrames));
}

void AudioClass::DrainAndStopDeviceAudio() {
  Orvanta::RemoveLock& lock = GetRemoveLock();
  if (!lock.IsRemoving() && lock.Acquire()) lock.ReleaseAndWait(5000);
  if (fDeviceAudioStarted) {
    fDeviceAudioStarted = 0;
    StopDeviceAudio();
  }
}

uint32_t AudioClass::CopyToRing(AudioInputBuffer& buffer, const int32_t* from, uint32_t runs, uint32_t runSamples,
                                uint32_t stride, uint32_t* peak) const {
  const uint32_t ring = fRingLength;
  int32_t* to = buffer.GetRing();
  uint32_t at = fWriteIndex;
  uint32_t largest = 0;
  for (uint32_t r = 0; r < runs; ++r, from += stride) {
    for (uint32_t i = 0; i < runSamples; ++i) {
      at = at + 1 == ring ? 0 : at + 1;
      to[at] = from[i];
      if (peak) largest = std::max<uint32_t>(largest, static_cast<uint32_t>(std::llabs(from[i])));
    }
  }
  if (peak) *peak = largest;
  return at;
}

void AudioClass::UpdateMeters(const uint32_t peaks[6], double blockSeconds) {
  Orvanta::Mutex::WithLock lock(fAudioLock);
  if (blockSeconds != fLastBlockSeconds) {
    fDecay = std::pow(1.0 / 6000.0, blockSeconds);
    fLastBlockSeconds = blockSeconds;
  }
  for (uint32_t i = 0; i < fActiveInputs && i < kSlots; ++i) {
    const float v = static_cast<float>(peaks[i] * std::ldexp(1.0, -31));
    fLevel[i] = std::max(v, static_cast<float>(fLevel[i] * fDecay));
    fPeak[i] = std::max(fPeak[i], fLevel[i]);
  }
  fSecondsToReport -= blockSeconds;
  if (fSecondsToReport <= 0) {
    fSecondsToReport += 1.0 / 32;
    if (fSink) fSink->Report(fActiveInputs, fLevel, fPeak);
    std::fill(std::begin(fPeak), std::end(fPeak), 0.0f);
  }
}

// ---- A/V sync ----

AudioClass::ASIOBinding* AudioClass::GetASIOBinding() {
  if (!fBinding) fBinding = std::make_unique<ASIOBinding>(GetASIODriverName());
  return fBinding->Bind() ? fBinding.get() : nullptr;
}

bool AudioClass::IsASIOInUse() {
  ASIOBinding* binding = GetASIOBinding();
  return binding && binding->isInUse && binding->isInUse() != 0;
}

void AudioClass::EnableASIOAVSyncDelay(bool enable) {
  ASIOBinding* binding = GetASIOBinding();
  if (binding && binding->enable) binding->enable(enable ? 1 : 0);
}

void AudioClass::MuteCallbacksForASIOAVSyncDelay(bool mute) {
  ASIOBinding* binding = GetASIOBinding();
  if (binding && binding->mute) binding->mute(mute ? 1 : 0);
}

void AudioClass::PrepareASIOAVSyncDelay(uint32_t buffers) {
  ASIOBinding* binding = GetASIOBinding();
  if (binding && binding->prepare) binding->prepare(static_cast<int>(buffers));
}

void AudioClass::StartASIOAVSyncDelay(uint32_t frame, uint32_t delaySamples) {
  uint32_t deviceTime = 0;
  if (!GetDeviceTimeOfFrame(frame, deviceTime)) {
    EnableASIOAVSyncDelay(false);
    return;
  }
  ASIOBinding* binding = GetASIOBinding();
  if (binding && binding->start) binding->start(deviceTime, static_cast<int>(delaySamples));
}

void AudioClass::OverrideASIOSampleRate(uint32_t rate) {
  ASIOBinding* binding = GetASIOBinding();
  if (binding && binding->overrideRate) binding->overrideRate(static_cast<int>(rate));
}
