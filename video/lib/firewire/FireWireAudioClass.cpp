#include "video/lib/firewire/FireWireAudioClass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/DriverListener.h"
#include "clientapi/fw/FWCnslException.h"
#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "framework/app/TimeBase.h"
#include "platform/win32/clock.h"

namespace {

constexpr const char* kSourceFile = "FireWireAudioClass";
constexpr uint32_t kNameCapacity = 28;
constexpr uint32_t kCycleTimeOffset = 16;
constexpr double kCyclesPerSecond = 8000;
constexpr double kTicksPerSecond = 24'576'000;
// How long AttachReceiver waits for the engine to settle.
constexpr double kSettleSeconds = 15;

// One driver operation; its error is raised as the driver's record.
template <typename Operation>
uint32_t Call(uint32_t line, Operation operation) {
  zarnfw::FWCnslException record(kSourceFile, line);
  const uint32_t result = operation(record.Status());
  zarnfw::ThrowIfDriverError(record);
  return result;
}

// A cycle time (offset and cycle count; the seconds field is not used) in
// seconds within its second.
double CycleSeconds(uint32_t t) {
  return ((t >> 12) & 0x1FFF) / kCyclesPerSecond + (t & 0xFFF) / kTicksPerSecond;
}

}  // namespace

FireWireAudioInputBuffer::FireWireAudioInputBuffer(uint32_t ringLength, uint32_t inputs, uint32_t outputs,
                                                   uint32_t bufferFrames)
    : AudioInputBuffer(ringLength),
      fSourceOffset(outputs * FireWireAudioClass::kGroupFrames),
      fGroupStride((inputs + outputs) * FireWireAudioClass::kGroupFrames),
      fGroups(bufferFrames / FireWireAudioClass::kGroupFrames),
      fOutputs(outputs) {}

void FireWireAudioInputBuffer::Configure(bool enabled, uint32_t deviceChannel) {
  fEnabled = enabled;
  fSourceOffset = (fOutputs + (enabled ? deviceChannel : 0)) * FireWireAudioClass::kGroupFrames;
}

FireWireAudioClass::FireWireAudioClass() = default;

FireWireAudioClass::~FireWireAudioClass() {
  try {
    DrainAndStopDeviceAudio();
  } catch (...) {
  }
  DeleteBuffers();
  try {
    fListener.reset();
  } catch (...) {
  }
  fHistory.clear();
}

uint32_t FireWireAudioClass::GetClientId() const { return fListener ? fListener->ClientId() : 0; }

uint32_t FireWireAudioClass::GetBufferFrames() {
  return Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetBufferSize(s); }) * kGroupFrames;
}

uint32_t FireWireAudioClass::GetUnitValue(uint32_t index) {
  for (uint32_t i = 0;; ++i) {
    uint64_t device = 0;
    Call(__LINE__, [&](StatusBlock* s) { return zarnfw::GetDeviceIdAtIndex(s, &device, sizeof device, i); });
    if (device == 0) return 0;
    const uint32_t model = Call(__LINE__, [&](StatusBlock* s) { return zarnfw::GetDeviceModel(s, device); });
    if (model != kQuiven3ModelCode && model != kQuiven4ModelCode) continue;
    if (!Call(__LINE__, [&](StatusBlock* s) { return zarnfw::IsDeviceConnected(s, device); })) continue;
    return Call(__LINE__, [&](StatusBlock* s) { return zarnfw::GetDeviceFlag(s, device, index % 256); });
  }
}

uint32_t FireWireAudioClass::GetSampleRate() {
  return Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetSampleRate(s); });
}

std::u16string FireWireAudioClass::GetASIODriverDisplayName() { return u"ZARN Audio ASIO"; }
std::u16string FireWireAudioClass::GetASIODriverName() { return u"ZFWAASIO.DRV"; }

void FireWireAudioClass::Open() {
  const ClientTarget target{clientapi::CallbackWord(&FireWireAudioClass::OnDriverEvent), clientapi::ContextWord(this),
                            0};
  fListener = std::make_unique<zarnfw::DriverListener>(target, false);
  fEngineState = static_cast<int32_t>(Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetEngineState(s); }));
  CreateBuffers();
  fUnitValue = GetUnitValue(1);
  const uint32_t client = fListener->ClientId();
  Call(__LINE__, [&](StatusBlock* s) { return zarnfw::StartClientAudio(s, client); });
}

void FireWireAudioClass::SetChannelMode(int) {}

void FireWireAudioClass::DeleteBuffers() {
  for (uint32_t slot = 0; slot < kSlots; ++slot) SetInputBuffer(slot, nullptr);
}

void FireWireAudioClass::CreateBuffers() {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  DeleteBuffers();
  fBufferFrames = std::max<uint32_t>(GetBufferFrames(), 1);
  fSampleRate = std::max<uint32_t>(GetSampleRate(), 1);
  fSecondsPerSample = 1.0 / fSampleRate;
  fHistoryLength = HistoryLength(fSampleRate, fBufferFrames);
  const uint32_t ring = fBufferFrames * fHistoryLength;
  SetRingLength(ring);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    const uint32_t inputs = Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetInputChannelCount(s); });
    const uint32_t outputs = Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetOutputChannelCount(s); });
    SetInputBuffer(slot, std::make_unique<FireWireAudioInputBuffer>(ring, inputs, outputs, fBufferFrames));
  }
  RestoreInputChannels();
  fHistory.clear();
}

uint32_t FireWireAudioClass::GetNumberOfInputs() {
  try {
    return Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetInputChannelCount(s); });
  } catch (const zarnfw::FWCnslException&) {
    return 0;
  }
}

bool FireWireAudioClass::GetInputNames(std::vector<InputName>& names) {
  names.clear();
  try {
    const uint32_t inputs = Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetInputChannelCount(s); });
    for (uint32_t i = 0; i < inputs; ++i) {
      const uint32_t code = Call(__LINE__, [&](StatusBlock* s) { return zarnfw::GetInputChannelCode(s, i); });
      char16_t text[kNameCapacity] = {};
      Call(__LINE__, [&](StatusBlock* s) { return zarnfw::GetInputChannelName(s, code, text, kNameCapacity); });
      text[kNameCapacity - 1] = 0;
      const uint32_t number = Call(__LINE__, [&](StatusBlock* s) { return zarnfw::GetChannelPairPartner(s, 1, code); });
      std::u16string entry(text);
      entry += u" ";
      for (char c : std::to_string(number + 1)) entry += static_cast<char16_t>(c);
      names.push_back({entry, i});
    }
  } catch (const zarnfw::FWCnslException&) {
    names.clear();
    return false;
  }
  return !names.empty();
}

namespace {
int RateBand(uint32_t rate) { return rate <= 48000 ? 0 : rate <= 96000 ? 1 : 2; }
}  // namespace

uint32_t FireWireAudioClass::SetSampleRate(uint32_t rate) {
  const uint32_t current = GetSampleRate();
  if (rate != current && RateBand(rate) == RateBand(current)) {
    const bool running = fDeviceAudioStarted != 0;
    if (running) {
      fDeviceAudioStarted = 0;
      StopDeviceAudio();
    }
    OverrideASIOSampleRate(rate);
    try {
      if (GetSampleRate() != rate &&
          Call(__LINE__, [&](StatusBlock* s) { return zarnfw::SampleRateChangeNeedsRestart(s, rate); }) == 0)
        Call(__LINE__, [&](StatusBlock* s) { return zarnfw::SetSampleRate(s, rate, 0); });
    } catch (const zarnfw::FWCnslException&) {
      // The rate in force stays.
    }
    CreateBuffers();
    if (running) {
      StartDeviceAudio();
      fDeviceAudioStarted = 1;
    }
  }
  return GetSampleRate();
}

void FireWireAudioClass::AttachReceiver(AudioReceiver* receiver, double framesPerSecond) {
  {
    Orvanta::Mutex::WithLock lock(GetAudioLock());
    fUnitValue = GetUnitValue(1);
    fReceiver = receiver;
    fSynchronised = 0;
    fReceiverAttached = 1;
    fSamplesPerFrame = framesPerSecond > 0 ? fSampleRate / framesPerSecond : 0;
    fSamplesDelivered = 0;
    fFramesCounted = 0;
  }
  // Without the lock, so that the callbacks waited for can run.
  const double until = Orvanta::GetCurrentTime() + kSettleSeconds;
  while (!(fEngineState.load() == 0 && fCallbacks.load() > 2) && Orvanta::GetCurrentTime() < until) Sleep(1);
}

void FireWireAudioClass::ApplyInputChannels(const uint32_t[6]) {}

void FireWireAudioClass::ResetSync() {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  fUnitValue = GetUnitValue(1);
  fWriteIndex = 0;
  fHistory.clear();
  fEngineState = static_cast<int32_t>(Call(__LINE__, [](StatusBlock* s) { return zarnfw::GetEngineState(s); }));
}

void FireWireAudioClass::StartDeviceAudio() {
  const uint32_t client = GetClientId();
  const ClientTarget target{clientapi::CallbackWord(&FireWireAudioClass::OnBufferSwitch), clientapi::ContextWord(this),
                            0};
  Call(__LINE__, [&](StatusBlock* s) { return zarnfw::SetClientBufferTarget(s, client, target); });
  Call(__LINE__, [&](StatusBlock* s) { return zarnfw::MapClientBuffers(s, client); });
}

void FireWireAudioClass::StopDeviceAudio() {
  const uint32_t client = GetClientId();
  Call(__LINE__, [&](StatusBlock* s) { return zarnfw::UnmapClientBuffers(s, client); });
  // A block queued before the unmap names memory that is gone: the
  // session drops what waits in its ring.
  zarnfw::Dispatcher().DiscardPendingNotifications();
}

void FireWireAudioClass::OnDriverEvent(uint64_t context, uint32_t flags, uint32_t value, uint32_t) {
  auto* self = reinterpret_cast<FireWireAudioClass*>(static_cast<uintptr_t>(context));
  if (self) self->HandleDriverEvent(flags, value);
}

void FireWireAudioClass::HandleDriverEvent(uint32_t flags, uint32_t value) {
  if (!(flags & kEngineStateChanged)) return;
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  // The engine came up before the first frame was placed: what the history
  // holds was timed by the engine that stopped.
  if (fEngineState.load() == 1 && value == 0 && !fSynchronised) {
    fHistory.clear();
    fCallbacks = 0;
  }
  fEngineState = static_cast<int32_t>(value);
}

void FireWireAudioClass::OnBufferSwitch(uint64_t context, const void* record, uint64_t block, uint64_t) {
  auto* self = reinterpret_cast<FireWireAudioClass*>(static_cast<uintptr_t>(context));
  if (!self || !record || !block) return;
  uint32_t cycleTime = 0;
  std::memcpy(&cycleTime, static_cast<const uint8_t*>(record) + kCycleTimeOffset, sizeof cycleTime);
  self->HandleBufferSwitch(reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(block)), cycleTime);
}

void FireWireAudioClass::HandleBufferSwitch(const int32_t* block, uint32_t cycleTime) {
  ++fCallbacks;
  if (!fDeviceAudioStarted || fEngineState.load() != 0) return;
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  if (!fCapturing) return;
  fHistory.push_back({cycleTime & 0x01FFFFFFu, fWriteIndex});
  while (fHistory.size() > fHistoryLength) fHistory.pop_front();
  if (GetRingLength() == 0) return;
  uint32_t peaks[kSlots] = {};
  uint32_t last = fWriteIndex;
  for (uint32_t slot = 0; slot < GetActiveInputCount() && slot < kSlots; ++slot) {
    auto* buffer = static_cast<FireWireAudioInputBuffer*>(GetInputBuffer(slot));
    if (!buffer || !buffer->IsEnabled()) continue;
    last = CopyToRing(*buffer, block + buffer->GetSourceOffset(), buffer->GetGroups(), kGroupFrames,
                      buffer->GetGroupStride(), fSink ? &peaks[slot] : nullptr);
  }
  if (fSink) UpdateMeters(peaks, fBufferFrames * fSecondsPerSample);
  fWriteIndex = last;
}

bool FireWireAudioClass::FindSampleOfFrame(uint32_t frameTime, uint32_t& index) {
  Orvanta::Mutex::WithLock lock(GetAudioLock());
  if (fHistory.empty() || frameTime == 0xFFFFFFFFu) return false;
  // Every frame time is moved earlier by the unit's value (in samples).
  const double offset = fUnitValue * fSecondsPerSample;
  const double whole = std::floor(offset);
  const double fraction = offset - whole;
  const uint32_t cycles = static_cast<uint32_t>(std::floor(fraction * kCyclesPerSecond)) & 0x1FFF;
  const uint32_t ticks =
      static_cast<uint32_t>((fraction - cycles / kCyclesPerSecond) * kTicksPerSecond) & 0xFFF;
  int32_t t = static_cast<int32_t>(frameTime & 0xFFF) - static_cast<int32_t>(ticks);
  int32_t borrow = 0;
  if (t < 0) {
    t += 3072;
    borrow = 1;
  }
  int32_t c = static_cast<int32_t>((frameTime >> 12) & 0x1FFF) - static_cast<int32_t>(cycles) - borrow;
  if (c < 0) c += 8000;
  const uint32_t shifted = (static_cast<uint32_t>(c) << 12) | static_cast<uint32_t>(t);
  const double block = fBufferFrames * fSecondsPerSample;
  for (auto it = fHistory.rbegin(); it != fHistory.rend(); ++it) {
    double d = CycleSeconds(shifted) - CycleSeconds(it->cycleTime);
    if (d > 0.5) d -= 1.0;
    if (d < -0.5) d += 1.0;
    if (d > 0 && d < block) {
      index = static_cast<uint32_t>(d / fSecondsPerSample + it->writeIndex);
      return true;
    }
  }
  return false;
}

bool FireWireAudioClass::GetDeviceTimeOfFrame(uint32_t frame, uint32_t& time) {
  time = frame;
  return true;
}
