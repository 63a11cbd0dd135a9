#include "asio/pcivideo/PCIVideoASIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "asio/kit/KitDriver.h"
#include "asio/consolemessage/InterAppMsgApi.h"
#include "asio/pcivideo/AVSyncDelayLine.h"
#include "asio/pcivideo/AVSyncExports.h"
#include "asio/pcivideo/AVSyncTiming.h"
#include "platform/win32/clock.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceFactory.h"

namespace zarnasio {

namespace {

constexpr uint32_t kPropertyInputMask = 2;
constexpr uint32_t kPropertyOutputMask = 3;
constexpr uint32_t kPropertyBufferFrames = 6;
constexpr uint32_t kPropertyInputLatency = 7;
constexpr uint32_t kPropertyOutputLatency = 8;
// Property notifications of the connection.
constexpr uint32_t kNotifyConfigurationChanged = 7;
constexpr uint32_t kNotifyRateChanged = 8;
constexpr uint32_t kNotificationSize = 32;
constexpr int32_t kDriverVersion = 1;
constexpr double kRates[] = {44100, 48000, 88200, 96000};
// The PCI video console's audio page.
constexpr int32_t kConsoleValue = static_cast<int32_t>(uint32_t{kConsoleKindPCIVideo} | uint32_t{kConsolePageAudio});

using zarnkit::DriverLock;
using zarnkit::Split;

// The process's live driver: the exports act on it. The mutex is held
// while an export runs, so the destructor's unregistering waits for it.
std::mutex& LiveDriverMutex() {
  static std::mutex mutex;
  return mutex;
}

PCIVideoASIO*& LiveDriver() {
  static PCIVideoASIO* driver = nullptr;
  return driver;
}

template <typename F>
void WithLiveDriver(F&& work) {
  try {
    std::lock_guard<std::mutex> hold(LiveDriverMutex());
    if (PCIVideoASIO* driver = LiveDriver()) work(*driver);
  } catch (...) {
    // The exports never fail towards the video library.
  }
}

// Performance-counter ticks per device-clock tick, once per process.
double CounterTicksPerDeviceTick() {
  static const double factor = [] {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart) / static_cast<double>(avsync::kDeviceClockHz);
  }();
  return factor;
}

bool IsSupportedRate(ASIOSampleRate rate) {
  return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// A gain in 8.24 fixed point, truncated toward zero; one past the 32-bit
// range is held at its end, a gain that is no number is silence.
uint32_t FixedGain(float gain) {
  const double scaled = std::trunc(static_cast<double>(gain) * 16777216.0);
  if (std::isnan(scaled)) return 0;
  const double held = std::clamp(scaled, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                 static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<uint32_t>(static_cast<int32_t>(held));
}

}  // namespace

PCIVideoASIO::OutputDelayRecord::OutputDelayRecord() = default;
PCIVideoASIO::OutputDelayRecord::~OutputDelayRecord() = default;
PCIVideoASIO::OutputDelayRecord::OutputDelayRecord(OutputDelayRecord&&) noexcept = default;
PCIVideoASIO::OutputDelayRecord& PCIVideoASIO::OutputDelayRecord::operator=(OutputDelayRecord&&) noexcept = default;

IUnknown* PCIVideoASIO::Create(IUnknown* outer) {
  auto* driver = new (std::nothrow) PCIVideoASIO(outer);
  return driver ? driver->NonDelegatingUnknown() : nullptr;
}

PCIVideoASIO::PCIVideoASIO(IUnknown* outer) : KitUnknown(kPCIVideoObjectName, outer) {
  InitializeCriticalSection(&fLock);
  std::lock_guard<std::mutex> hold(LiveDriverMutex());
  LiveDriver() = this;
}

PCIVideoASIO::~PCIVideoASIO() {
  {
    // A second driver of the process may have taken the place since.
    std::lock_guard<std::mutex> hold(LiveDriverMutex());
    if (LiveDriver() == this) LiveDriver() = nullptr;
  }
  stop();
  disposeBuffers();
  fClient.reset();
  DeleteCriticalSection(&fLock);
}

HRESULT PCIVideoASIO::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == kPCIVideoClassID) return GetInterface(static_cast<IASIO*>(this), object);
  if (iid == kASIOExtensionsID) return GetInterface(static_cast<ZARNAsio::ASIOExtensions*>(this), object);
  return KitUnknown::NonDelegatingQueryInterface(iid, object);
}

ASIOBool PCIVideoASIO::init(void* sysHandle) {
  fHostWindow = sysHandle;
  if (fClient) return ASIOTrue;
  try {
    PCIVideoServiceFactory factory(nullptr);
    if (factory.GetNumServices() > 0) {
      const VideoService service = factory.GetNthService(0);
      auto client = std::make_unique<PCIVideoAudioClient>(static_cast<uint32_t>(service.Get()), this);
      if (client->OpenedSuccessfully()) fClient = std::move(client);
    }
  } catch (...) {
    fClient.reset();
  }
  if (fClient) {
    uint32_t value = 0;
    if (fClient->GetProperty(kPropertyBufferFrames, value) && value > 0) fBufferFrames = value;
    // The block is laid out for the card's counts; the flags and the
    // channel masks cover the first 16 and 32 of them.
    fInputs = static_cast<int32_t>(std::min<uint32_t>(fClient->GetNumberOfInputs(), INT32_MAX));
    fOutputs = static_cast<int32_t>(std::min<uint32_t>(fClient->GetNumberOfOutputs(), INT32_MAX));
    if (fClient->GetProperty(kPropertyInputLatency, value)) fExtraInputLatency = value;
    if (fClient->GetProperty(kPropertyOutputLatency, value)) fExtraOutputLatency = value;
    fTime.timeInfo.sampleRate = fClient->GetSampleRate();
  }
  return ASIOTrue;
}

void PCIVideoASIO::getDriverName(char* name) {
  if (name) std::snprintf(name, 32, "%s", kPCIVideoDriverName);
}

int32_t PCIVideoASIO::getDriverVersion() { return kDriverVersion; }

void PCIVideoASIO::getErrorMessage(char* text) {
  zarnkit::CopyErrorText(text, fErrorText);
}

ASIOError PCIVideoASIO::start() {
  DriverLock lock(&fLock);
  if (!fClient) return ASE_NotPresent;
  if (fStarted || !fCallbacks) return ASE_InvalidMode;
  fSamplePosition = 0;
  fStarted = true;
  fClient->Start();
  return ASE_OK;
}

ASIOError PCIVideoASIO::stop() {
  DriverLock lock(&fLock);
  fStarted = false;
  if (fClient) fClient->Stop();
  return ASE_OK;
}

ASIOError PCIVideoASIO::getChannels(int32_t* inputs, int32_t* outputs) {
  if (inputs) *inputs = fInputs;
  if (outputs) *outputs = fOutputs;
  return ASE_OK;
}

ASIOError PCIVideoASIO::getLatencies(int32_t* input, int32_t* output) {
  if (input) *input = static_cast<int32_t>(fExtraInputLatency + fBufferFrames);
  if (output) *output = static_cast<int32_t>(fExtraOutputLatency + 2 * fBufferFrames);
  return ASE_OK;
}

ASIOError PCIVideoASIO::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) {
  const auto frames = static_cast<int32_t>(fBufferFrames);
  if (minimum) *minimum = frames;
  if (maximum) *maximum = frames;
  if (preferred) *preferred = frames;
  if (granularity) *granularity = 0;
  return ASE_OK;
}

ASIOError PCIVideoASIO::canSampleRate(ASIOSampleRate rate) { return IsSupportedRate(rate) ? ASE_OK : ASE_NoClock; }

ASIOError PCIVideoASIO::getSampleRate(ASIOSampleRate* rate) {
  if (!fClient) return ASE_NotPresent;
  const uint32_t current = fClient->GetSampleRate();
  {
    // The time record is the buffer thread's too.
    DriverLock lock(&fLock);
    fTime.timeInfo.sampleRate = current;
  }
  if (rate) *rate = current;
  return ASE_OK;
}

ASIOError PCIVideoASIO::setSampleRate(ASIOSampleRate rate) {
  if (!fClient) return ASE_NotPresent;
  if (!IsSupportedRate(rate)) return ASE_NoClock;
  const auto wanted = static_cast<uint32_t>(std::floor(rate));
  if (fClient->GetSampleRate() == wanted) return ASE_OK;
  {
    DriverLock lock(&fLock);
    fTime.timeInfo.sampleRate = rate;
  }
  const uint32_t set = fClient->SetSampleRate(wanted);
  DriverLock lock(&fLock);
  fTime.timeInfo.sampleRate = set;
  if (set != wanted) return ASE_InvalidMode;
  fTime.timeInfo.flags |= kSampleRateValid | kSampleRateChanged;
  return ASE_OK;
}

ASIOError PCIVideoASIO::getClockSources(ASIOClockSource* clocks, int32_t* count) {
  if (clocks) zarnkit::DescribeOnlyClock(clocks, "Video");
  if (count) *count = 1;
  return ASE_OK;
}

ASIOError PCIVideoASIO::setClockSource(int32_t) { return ASE_OK; }

ASIOError PCIVideoASIO::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) {
  if (position) *position = Split(fSamplePosition);
  if (time) *time = Split(static_cast<uint64_t>(fPeriodTime) * 1'000'000);
  return ASE_OK;
}

ASIOError PCIVideoASIO::getChannelInfo(ASIOChannelInfo* info) {
  if (!info) return ASE_InvalidParameter;
  const int32_t count = info->isInput ? fInputs : fOutputs;
  if (info->channel < 0 || info->channel >= count) return ASE_InvalidParameter;
  if (!fClient) return ASE_NotPresent;
  info->type = ASIOSTInt32LSB;
  info->channelGroup = 0;
  const uint32_t* active = info->isInput ? fInputActive : fOutputActive;
  info->isActive = info->channel < kMaxChannels && active[info->channel] == 1 ? ASIOTrue : ASIOFalse;
  char name[32] = {};
  uint32_t number = 0;
  if (info->isInput) {
    if (!fClient->GetChannelInfo(true, static_cast<uint32_t>(info->channel), name, 30, number)) {
      std::snprintf(name, sizeof name, "Input");
      number = static_cast<uint32_t>(info->channel);
    }
    std::snprintf(info->name, sizeof info->name, "%s %d", name, static_cast<int>(number + 1));
  } else {
    const auto pair = static_cast<uint32_t>(info->channel & ~1);
    if (!fClient->GetChannelInfo(false, pair, name, 28, number)) {
      std::snprintf(name, sizeof name, "Output");
      number = pair;
    }
    std::snprintf(info->name, sizeof info->name, "%s %d-%d", name, static_cast<int>(number + 1),
                  static_cast<int>(number + 2));
  }
  return ASE_OK;
}

ASIOError PCIVideoASIO::createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize,
                                      ASIOCallbacks* callbacks) {
  if (!fClient) return ASE_NotPresent;
  if (bufferSize <= 0 || static_cast<uint32_t>(bufferSize) != fBufferFrames) return ASE_InvalidParameter;
  if (channels < 0 || (channels > 0 && !infos)) return ASE_InvalidParameter;
  const uint32_t frames = fBufferFrames;
  uint8_t* block = nullptr;
  if (!fClient->CreateAudioBuffer(static_cast<uint32_t>(fInputs), static_cast<uint32_t>(fOutputs), frames * 8, &block) ||
      !block) {
    disposeBuffers();
    return ASE_NotPresent;
  }
  auto* samples = reinterpret_cast<int32_t*>(block);
  uint32_t inputMask = 0, outputMask = 0;
  {
    DriverLock lock(&fLock);
    fBlock = block;
    std::vector<OutputDelayRecord> records(static_cast<size_t>(fOutputs));
    fOutputRecords.swap(records);
  }
  for (int32_t i = 0; i < channels; ++i) {
    ASIOBufferInfo& info = infos[i];
    const int32_t count = info.isInput ? fInputs : fOutputs;
    if (info.channelNum < 0 || info.channelNum >= count) {
      disposeBuffers();
      return ASE_InvalidParameter;
    }
    const auto channel = static_cast<uint32_t>(info.channelNum);
    if (info.isInput) {
      int32_t* area = samples + size_t{channel} * frames * 2;
      info.buffers[0] = area;
      info.buffers[1] = area + frames;
      if (channel < kMaxChannels) fInputActive[channel] = 1;
      if (channel < 32) inputMask |= 1u << channel;
    } else {
      // Made before the lock is taken: the period path waits for nothing
      // but the copying.
      std::unique_ptr<int32_t[]> made;
      if (!fOutputRecords[channel].doubleBuffer) {
        made.reset(new (std::nothrow) int32_t[size_t{frames} * 2]());
        if (!made) {
          disposeBuffers();
          return ASE_InvalidParameter;
        }
      }
      DriverLock lock(&fLock);
      OutputDelayRecord& record = fOutputRecords[channel];
      if (made) record.doubleBuffer = std::move(made);
      record.cardOutput = samples + (size_t{static_cast<uint32_t>(fInputs)} + channel) * frames * 2;
      info.buffers[0] = record.doubleBuffer.get();
      info.buffers[1] = record.doubleBuffer.get() + frames;
      if (channel < kMaxChannels) fOutputActive[channel] = 1;
      if (channel < 32) outputMask |= 1u << channel;
    }
  }
  fClient->SetProperty(kPropertyInputMask, inputMask);
  fClient->SetProperty(kPropertyOutputMask, outputMask);

  DriverLock lock(&fLock);
  fCallbacks = callbacks;
  const int32_t answer =
      callbacks && callbacks->asioMessage ? callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) : 0;
  fExtendedTime = answer == kExtendedTimeAnswer;
  if (answer != 0) {
    fHostTakesTimeInfo = true;
    fTime.timeInfo.speed = 1.0;
    fTime.timeCode.speed = 1.0;
    fTime.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    fTime.timeInfo.systemTime = {0, 0};
    fTime.timeInfo.samplePosition = {0, 0};
    fTime.timeCode.timeCodeSamples = {0, 0};
    fTime.timeCode.flags = kTcValid | kTcRunning;
  } else {
    fHostTakesTimeInfo = false;
  }
  return ASE_OK;
}

ASIOError PCIVideoASIO::disposeBuffers() {
  stop();
  {
    DriverLock lock(&fLock);
    fCallbacks = nullptr;
    std::memset(fInputActive, 0, sizeof fInputActive);
    std::memset(fOutputActive, 0, sizeof fOutputActive);
  }
  // The buffer thread ends here; it may be waiting for the lock.
  if (fClient) fClient->FreeAudioBuffer();
  DriverLock lock(&fLock);
  fBlock = nullptr;
  fOutputRecords.clear();
  return ASE_OK;
}

ASIOError PCIVideoASIO::controlPanel() {
  InterAppMsgApi::SendConsoleMessage(InterAppMsgApi::kVideoConsole,
                                     static_cast<uint32_t>(ConsoleMessageType::ShowConsole), kConsoleValue, 0);
  return ASE_OK;
}

ASIOError PCIVideoASIO::future(int32_t, void*) { return ASE_NotPresent; }

ASIOError PCIVideoASIO::outputReady() {
  DriverLock lock(&fLock);
  const uint32_t frames = fBufferFrames;
  // The host half other than the one of the latest period.
  const uint32_t offset = fCurrentHalf != 0 ? 0 : frames;
  for (OutputDelayRecord& record : fOutputRecords) {
    if (!record.doubleBuffer || !record.cardOutput) continue;
    const int32_t* source = record.doubleBuffer.get() + offset;
    int32_t* destination = record.cardOutput + offset;
    switch (fAVSyncMode) {
      case kAVSyncOff:
        std::memcpy(destination, source, size_t{frames} * sizeof(int32_t));
        break;
      case kAVSyncEnabled:
      case kAVSyncStarted:
        if (record.delayLine) record.delayLine->Write(source, frames);
        std::memset(destination, 0, size_t{frames} * sizeof(int32_t));
        break;
      case kAVSyncDelaying:
        if (record.delayLine) {
          record.delayLine->Write(source, frames);
          record.delayLine->Read(destination, frames);
        }
        break;
      default:
        break;
    }
  }
  return ASE_OK;
}

ASIOError PCIVideoASIO::SetMixMatrix(int32_t inputs, int32_t outputs, const float* gains) {
  if (inputs < 0 || outputs < 0 || inputs > kMaxChannels || outputs > kMaxChannels) return ASE_InvalidParameter;
  if (!gains && inputs * outputs > 0) return ASE_InvalidParameter;
  if (!fClient) return ASE_NotPresent;
  uint32_t matrix[kMaxChannels * kMaxChannels] = {};
  for (int32_t j = 0; j < outputs; ++j)
    for (int32_t i = 0; i < inputs; ++i) matrix[i + inputs * j] = FixedGain(gains[i + inputs * j]);
  return fClient->SetMixMatrix(static_cast<uint32_t>(inputs), static_cast<uint32_t>(outputs), matrix)
             ? ASE_OK
             : ASE_HWMalfunction;
}

void PCIVideoASIO::Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) {
  OnServiceNotification(message, size);
}

void PCIVideoASIO::OnServiceNotification(const void* record, uint32_t size) {
  if (!record || size != kNotificationSize) return;
  try {
    uint32_t property = 0;
    uint64_t value = 0;
    std::memcpy(&property, static_cast<const uint8_t*>(record) + 4, sizeof property);
    std::memcpy(&value, static_cast<const uint8_t*>(record) + 16, sizeof value);
    if (property < 4) return;
    DriverLock lock(&fLock);
    if (property == kNotifyConfigurationChanged) {
      HostMessage(kAsioResetRequest, 0);
    } else if (property == kNotifyRateChanged) {
      const auto rate = static_cast<double>(value);
      if (rate == fTime.timeInfo.sampleRate) return;
      fTime.timeInfo.sampleRate = rate;
      fTime.timeInfo.flags |= kSampleRateValid | kSampleRateChanged;
      if (fCallbacks && fCallbacks->sampleRateDidChange) fCallbacks->sampleRateDidChange(rate);
      HostMessage(kAsioResetRequest, 0);
    }
  } catch (...) {
  }
}

void PCIVideoASIO::BufferReady(PCIVideoAudioClient* client, const PCIAudioPositionRecord* record) {
  if (!record || client != fClient.get() || fMuted) return;
  {
    // The delay lines the count sets may be going: the step is taken
    // under the lock that Enable holds while it makes and frees them.
    DriverLock lock(&fLock);
    if (fAVSyncMode == kAVSyncEnabled) fDelayCount += fBufferFrames;
    else if (fAVSyncMode == kAVSyncStarted) CountAVSyncDelay(record->deviceClock);
  }
  OnBuffer(*record);
}

void PCIVideoASIO::CountAVSyncDelay(uint32_t clockTime) {
  const uint32_t latency = fExtraOutputLatency + fExtraInputLatency + fBufferFrames;
  const avsync::DelayStep step =
      avsync::CountDelay(fTargetTime, clockTime, latency, fBufferFrames, fTime.timeInfo.sampleRate);
  if (!step.reached) {
    fDelayCount += fBufferFrames;
    return;
  }
  fAVSyncMode = kAVSyncDelaying;
  fDelayCount += step.frames;
  for (OutputDelayRecord& record : fOutputRecords)
    if (record.delayLine) record.delayLine->SetDelay(fDelayCount);
}

void PCIVideoASIO::OnBuffer(const PCIAudioPositionRecord& record) {
  DriverLock lock(&fLock);
  if (!fStarted || !fCallbacks) return;
  fSamplePosition += fBufferFrames;
  fPeriodTime = timeGetTime();
  fCurrentHalf = record.readyHalf;
  const auto index = static_cast<int32_t>(record.readyHalf);
  if (fHostTakesTimeInfo) {
    if (fExtendedTime) {
      const auto sinceReference = static_cast<int32_t>(record.deviceClock - record.last);
      const double counter =
          static_cast<double>(record.value) + static_cast<double>(sinceReference) * CounterTicksPerDeviceTick();
      fTime.timeInfo.systemTime = Split(static_cast<uint64_t>(static_cast<int64_t>(counter)));
    } else {
      fTime.timeInfo.systemTime = Split(static_cast<uint64_t>(fPeriodTime) * 1'000'000);
    }
    fTime.timeInfo.samplePosition = Split(fSamplePosition);
    if (fCallbacks->bufferSwitchTimeInfo) fCallbacks->bufferSwitchTimeInfo(&fTime, index, ASIOFalse);
    fTime.timeInfo.flags &= ~(kSampleRateChanged | kClockSourceChanged);
  } else if (fCallbacks->bufferSwitch) {
    fCallbacks->bufferSwitch(index, ASIOTrue);
  }
}

int32_t PCIVideoASIO::HostMessage(int32_t selector, int32_t value) {
  if (!fCallbacks || !fCallbacks->asioMessage) return 0;
  return fCallbacks->asioMessage(selector, value, nullptr, nullptr);
}

void PCIVideoASIO::EnableAVSyncDelay(bool on) {
  DriverLock lock(&fLock);
  fAVSyncMode = on ? kAVSyncEnabled : kAVSyncOff;
  const auto size = static_cast<uint32_t>(fTime.timeInfo.sampleRate) / 4;
  for (OutputDelayRecord& record : fOutputRecords) {
    const bool wanted = on && record.doubleBuffer && record.cardOutput;
    if (wanted && !record.delayLine) record.delayLine = std::make_unique<AVSyncDelayLine>(size, fBufferFrames);
    else if (!wanted) record.delayLine.reset();
  }
  fMuted = false;
}

void PCIVideoASIO::PrepareAVSyncDelay(int32_t buffers) {
  DriverLock lock(&fLock);
  fDelayCount = static_cast<int64_t>(fBufferFrames) * (static_cast<int64_t>(buffers) - 1);
}

void PCIVideoASIO::StartAVSyncDelay(uint32_t time, uint32_t frames) {
  DriverLock lock(&fLock);
  fMuted = false;
  fTargetTime = avsync::TargetTime(time, frames, static_cast<uint32_t>(fTime.timeInfo.sampleRate));
  fAVSyncMode = kAVSyncStarted;
}

void PCIVideoASIO::MuteCallbacks(bool mute) {
  DriverLock lock(&fLock);
  fMuted = mute;
}

void PCIVideoASIO::OverrideSampleRate(int32_t rate) {
  if (!fClient || rate <= 0 || fClient->GetSampleRate() == static_cast<uint32_t>(rate)) return;
  setSampleRate(rate);
  DriverLock lock(&fLock);
  if (fCallbacks && fCallbacks->sampleRateDidChange) fCallbacks->sampleRateDidChange(rate);
}

}  // namespace zarnasio

using zarnasio::PCIVideoASIO;

ZARN_AVSYNC_EXPORT int IsASIOInUse() {
  int inUse = 0;
  zarnasio::WithLiveDriver([&](PCIVideoASIO&) { inUse = 1; });
  return inUse;
}

ZARN_AVSYNC_EXPORT void EnableASIOAVSyncDelay(int on) {
  zarnasio::WithLiveDriver([&](PCIVideoASIO& driver) { driver.EnableAVSyncDelay((on & 0xFF) != 0); });
}

ZARN_AVSYNC_EXPORT void PrepareASIOAVSyncDelay(int buffers) {
  zarnasio::WithLiveDriver([&](PCIVideoASIO& driver) { driver.PrepareAVSyncDelay(buffers); });
}

ZARN_AVSYNC_EXPORT void StartASIOAVSyncDelay(uint32_t time, uint32_t frames) {
  zarnasio::WithLiveDriver([&](PCIVideoASIO& driver) { driver.StartAVSyncDelay(time, frames); });
}

ZARN_AVSYNC_EXPORT void MuteCallbacksForASIOAVSyncDelay(int mute) {
  zarnasio::WithLiveDriver([&](PCIVideoASIO& driver) { driver.MuteCallbacks((mute & 0xFF) != 0); });
}

ZARN_AVSYNC_EXPORT void OverrideASIOSampleRate(int rate) {
  zarnasio::WithLiveDriver([&](PCIVideoASIO& driver) { driver.OverrideSampleRate(rate); });
}
