#include "video/lib/testing/TestAudioClass.h"

#include <cstdlib>

namespace {

class TestAudioInputBuffer : public AudioInputBuffer {
 public:
  using AudioInputBuffer::AudioInputBuffer;
  void Configure(bool enabled, uint32_t deviceChannel) override {
    fEnabled = enabled;
    fChannel = deviceChannel;
  }
  uint32_t fChannel = AudioClass::kNoChannel;
};

}  // namespace

TestAudioClass::TestAudioClass(uint32_t ringLength, uint32_t sampleRate, int* deletions)
    : fSampleRate(sampleRate), fDeletions(deletions) {
  SetRingLength(ringLength);
  for (uint32_t slot = 0; slot < kSlots; ++slot) SetInputBuffer(slot, std::make_unique<TestAudioInputBuffer>(ringLength));
}

TestAudioClass::~TestAudioClass() {
  if (fDeletions) ++*fDeletions;
}

uint32_t TestAudioClass::GetBufferFrames() { return 256; }
uint32_t TestAudioClass::GetUnitValue(uint32_t) { return 0; }
uint32_t TestAudioClass::GetSampleRate() { return fSampleRate; }
std::u16string TestAudioClass::GetASIODriverDisplayName() { return u"ZARN PCI Video ASIO"; }
void TestAudioClass::Open() {}
uint32_t TestAudioClass::GetNumberOfInputs() { return 8; }

bool TestAudioClass::GetInputNames(std::vector<InputName>& names) {
  names.clear();
  for (uint32_t i = 0; i < GetNumberOfInputs(); ++i) names.push_back({u"Input " + std::u16string(1, u'1' + i), i});
  return !names.empty();
}

uint32_t TestAudioClass::SetSampleRate(uint32_t rate) {
  OverrideASIOSampleRate(rate);
  fSampleRate = rate;
  return fSampleRate;
}

void TestAudioClass::AttachReceiver(AudioReceiver* receiver, double framesPerSecond) {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  fReceiver = receiver;
  fSamplesPerFrame = framesPerSecond > 0 ? fSampleRate / framesPerSecond : 0;
  fFramesCounted = 0;
  fSamplesDelivered = 0;
  fSynchronised = 0;
  fReceiverAttached = receiver ? 1 : 0;
}

std::u16string TestAudioClass::GetASIODriverName() { return u"ZARNPCIVIDEOASIO.DRV"; }

void TestAudioClass::ResetSync() {
  // The next block starts the ring.
  fWriteIndex = GetRingLength() - 1;
}

void TestAudioClass::StartDeviceAudio() { ++fDeviceStarts; }
void TestAudioClass::StopDeviceAudio() { ++fDeviceStops; }

bool TestAudioClass::FindSampleOfFrame(uint32_t, uint32_t& index) {
  if (!fFindsFrame) return false;
  index = fFrameIndex;
  return true;
}

bool TestAudioClass::GetDeviceTimeOfFrame(uint32_t frame, uint32_t& time) {
  fTimedFrame = frame;
  if (!fTimesFrame) return false;
  time = fFrameTime;
  return true;
}

uint32_t TestAudioClass::ChannelOf(uint32_t slot) {
  auto* buffer = static_cast<TestAudioInputBuffer*>(GetInputBuffer(slot));
  return buffer && buffer->IsEnabled() ? buffer->fChannel : kNoChannel;
}

void TestAudioClass::PushCounting(uint32_t samples) { Push(samples, 0, true); }
void TestAudioClass::PushLevel(uint32_t samples, int32_t value) { Push(samples, value, false); }

void TestAudioClass::Push(uint32_t samples, int32_t value, bool counting) {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  const uint32_t length = GetRingLength();
  uint32_t at = fWriteIndex;
  for (uint32_t i = 0; i < samples; ++i) {
    at = (at + 1) % length;
    const int32_t sample = counting ? fNextSample++ : value;
    for (uint32_t slot = 0; slot < kSlots; ++slot)
      if (AudioInputBuffer* buffer = GetInputBuffer(slot); buffer && buffer->IsEnabled()) buffer->GetRing()[at] = sample;
  }
  fWriteIndex = at;
  if (fSink && !counting) {
    uint32_t peaks[kSlots] = {};
    for (uint32_t slot = 0; slot < GetActiveInputCount(); ++slot) peaks[slot] = static_cast<uint32_t>(std::abs(value));
    UpdateMeters(peaks, static_cast<double>(samples) / fSampleRate);
  }
}
