#include "asio/pennaplex/PennaplexASIO.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "asio/kit/KitDriver.h"
#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"
#include "platform/win32/clock.h"

namespace zarnasio {

namespace {

constexpr uint32_t kPropertyModel = 4;
constexpr uint32_t kPropertyRate = 6;
constexpr uint32_t kPropertyBufferUnit = 7;
constexpr uint32_t kPropertyBufferMultiple = 8;
constexpr uint32_t kDefaultRate = 48000;
constexpr int32_t kDriverVersion = 2;
constexpr int32_t kNoConnectionSafety = 96;

const char* const kSecondModelInputs[] = {"Mic-Guitar 1-2", "Line 1-2", "Return 1-2"};
const char* const kSecondModelOutputs[] = {"Main 1-2", "Line 1-2", "Phones 1-2", "Aux 1-2"};

using zarnkit::DriverLock;
using zarnkit::Split;

}  // namespace

IUnknown* PennaplexASIO::Create(IUnknown* outer) {
  auto* driver = new (std::nothrow) PennaplexASIO(outer);
  return driver ? driver->NonDelegatingUnknown() : nullptr;
}

PennaplexASIO::PennaplexASIO(IUnknown* outer) : KitUnknown(kPennaplexObjectName, outer) {
  InitializeCriticalSection(&fLock);
  ServiceList().AddListener(this);
}

PennaplexASIO::~PennaplexASIO() {
  // No service-list change reaches a driver on its way out.
  ServiceList().RemoveListener(this);
  stop();
  disposeBuffers();
  if (fConnection) {
    fConnection->StopAudio();
    fConnection->Close();
    fConnection.reset();
  }
  DeleteCriticalSection(&fLock);
}

HRESULT PennaplexASIO::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == kPennaplexClassID) return GetInterface(static_cast<IASIO*>(this), object);
  return KitUnknown::NonDelegatingQueryInterface(iid, object);
}

ASIOBool PennaplexASIO::init(void* sysHandle) {
  fHostWindow = sysHandle;
  if (!fConnection) {
    PennaplexServiceFactory factory;
    factory.EnumerateServices();
    if (factory.Count() > 0) {
      auto connection =
          std::make_unique<PennaplexAudioUserClient>(factory.ServiceAt(0), this, &PennaplexASIO::OnServiceNotification);
      if (connection->Open()) fConnection = std::move(connection);
    }
  }
  if (fConnection) {
    uint32_t model = 0;
    if (fConnection->CallSelector5(kPropertyModel, &model)) fModel = model;
    if (fModel == kModelSecond) {
      fInputs = 6;
      fOutputs = 8;
    }
    uint32_t multiple = 2, unit = 2;
    const bool readMultiple = fConnection->CallSelector5(kPropertyBufferMultiple, &multiple);
    const bool readUnit = fConnection->CallSelector5(kPropertyBufferUnit, &unit);
    if (readMultiple && readUnit) {
      fMinimumFrames = ServiceRate() / 1000 * unit;
      fBufferMultiple = multiple;
      fBufferFrames = fMinimumFrames * fBufferMultiple;
    }
    fTime.timeInfo.sampleRate = ServiceRate();
  }
  // Without a service the driver stays loaded and answers "not present"
  // where it needs one.
  return ASIOTrue;
}

void PennaplexASIO::getDriverName(char* name) {
  if (name) std::snprintf(name, 32, "%s", kPennaplexDriverName);
}

int32_t PennaplexASIO::getDriverVersion() { return kDriverVersion; }

void PennaplexASIO::getErrorMessage(char* text) {
  zarnkit::CopyErrorText(text, fErrorText);
}

ASIOError PennaplexASIO::start() {
  DriverLock lock(&fLock);
  if (!fConnection) return ASE_NotPresent;
  if (fStarted || !fCallbacks) return ASE_InvalidMode;
  fSamplePosition = 0;
  fStarted = true;
  fConnection->StartAudio();
  return ASE_OK;
}

ASIOError PennaplexASIO::stop() {
  DriverLock lock(&fLock);
  fStarted = false;
  if (fConnection) fConnection->StopAudio();
  return ASE_OK;
}

ASIOError PennaplexASIO::getChannels(int32_t* inputs, int32_t* outputs) {
  if (!fConnection) return ASE_NotPresent;
  if (inputs) *inputs = fInputs;
  if (outputs) *outputs = fOutputs;
  return ASE_OK;
}

ASIOError PennaplexASIO::getLatencies(int32_t* input, int32_t* output) {
  const int32_t frames = static_cast<int32_t>(fBufferFrames);
  // Two milliseconds of samples of safety on the way out.
  const int32_t safety = fConnection ? static_cast<int32_t>(ServiceRate() / 500) : kNoConnectionSafety;
  if (input) *input = frames;
  if (output) *output = safety + 2 * frames;
  return ASE_OK;
}

ASIOError PennaplexASIO::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred,
                                       int32_t* granularity) {
  const auto least = static_cast<int32_t>(fMinimumFrames);
  if (minimum) *minimum = least;
  if (maximum) *maximum = 10 * least;
  if (preferred) *preferred = static_cast<int32_t>(fBufferMultiple) * least;
  if (granularity) *granularity = least;
  return ASE_OK;
}

ASIOError PennaplexASIO::canSampleRate(ASIOSampleRate rate) {
  if (rate == 44100 || rate == 48000) return ASE_OK;
  if (fModel == kModelSecond && (rate == 88200 || rate == 96000)) return ASE_OK;
  return ASE_NoClock;
}

ASIOError PennaplexASIO::getSampleRate(ASIOSampleRate* rate) {
  if (!fConnection) return ASE_NotPresent;
  if (rate) *rate = ServiceRate();
  return ASE_OK;
}

ASIOError PennaplexASIO::setSampleRate(ASIOSampleRate rate) {
  if (!fConnection) return ASE_NotPresent;
  if (canSampleRate(rate) != ASE_OK) return ASE_NoClock;
  const auto wanted = static_cast<uint32_t>(std::floor(rate));
  if (ServiceRate() == wanted) {
    fTime.timeInfo.flags |= kSampleRateChanged;
    fTime.timeInfo.sampleRate = rate;
    return ASE_OK;
  }
  fConnection->CallSelector4(kPropertyRate, wanted);
  return ServiceRate() == wanted ? ASE_OK : ASE_InvalidMode;
}

ASIOError PennaplexASIO::getClockSources(ASIOClockSource* clocks, int32_t* count) {
  if (clocks) zarnkit::DescribeOnlyClock(clocks, "Internal");
  if (count) *count = 1;
  return ASE_OK;
}

ASIOError PennaplexASIO::setClockSource(int32_t reference) {
  if (reference != 0) return ASE_NotPresent;
  fTime.timeInfo.flags |= kClockSourceChanged;
  return ASE_OK;
}

ASIOError PennaplexASIO::getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) {
  if (position) *position = Split(fSamplePosition);
  if (time) *time = Split(static_cast<uint64_t>(fPeriodTime) * 1'000'000);
  return ASE_OK;
}

ASIOError PennaplexASIO::getChannelInfo(ASIOChannelInfo* info) {
  if (!info) return ASE_InvalidParameter;
  const int32_t count = info->isInput ? fInputs : fOutputs;
  if (info->channel < 0 || info->channel >= count) return ASE_InvalidParameter;
  info->type = ASIOSTInt32LSB;
  info->channelGroup = 0;
  info->isActive = ASIOFalse;
  const int32_t pair = info->channel & ~1;
  if (fModel == kModelFirst) {
    std::snprintf(info->name, sizeof info->name, info->isInput ? "Input %d-%d" : "Output %d-%d", pair + 1, pair + 2);
  } else if (fModel == kModelSecond) {
    const char* name =
        info->isInput ? kSecondModelInputs[info->channel / 2] : kSecondModelOutputs[info->channel / 2];
    std::snprintf(info->name, sizeof info->name, "%s", name);
  } else {
    return ASE_OK;
  }
  const uint32_t* active = info->isInput ? fInputActive : fOutputActive;
  info->isActive = active[info->channel] == 1 ? ASIOTrue : ASIOFalse;
  return ASE_OK;
}

ASIOError PennaplexASIO::createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize,
                                       ASIOCallbacks* callbacks) {
  fBufferFrames = static_cast<uint32_t>(bufferSize);
  if (!fConnection) return ASE_NotPresent;
  // The whole block's size is a 32-bit word of the registration: a size
  // past it would wrap and hand the host halves outside the block.
  const uint64_t blockBytes = static_cast<uint64_t>(fInputs + fOutputs) * fBufferFrames * 8;
  const uint32_t bytesPerChannel = fBufferFrames * 8;
  fConnection->SetBufferCallback(&PennaplexASIO::OnBuffer, this);
  if (bufferSize <= 0 || blockBytes > UINT32_MAX ||
      !fConnection->RegisterBuffers(static_cast<uint32_t>(fInputs), static_cast<uint32_t>(fOutputs), bytesPerChannel)) {
    disposeBuffers();
    return ASE_NotPresent;
  }
  uint8_t* block = fConnection->BufferBlock();
  const uint32_t halfBytes = fBufferFrames * 4;
  for (int32_t i = 0; i < channels && infos; ++i) {
    ASIOBufferInfo& info = infos[i];
    const int32_t count = info.isInput ? fInputs : fOutputs;
    if (info.channelNum < 0 || info.channelNum >= count) {
      disposeBuffers();
      return ASE_InvalidParameter;
    }
    const auto slot = static_cast<uint32_t>(info.isInput ? info.channelNum : fInputs + info.channelNum);
    info.buffers[0] = block + slot * bytesPerChannel;
    info.buffers[1] = block + slot * bytesPerChannel + halfBytes;
    (info.isInput ? fInputActive : fOutputActive)[info.channelNum] = 1;
  }
  fCallbacks = callbacks;
  if (callbacks && callbacks->asioMessage && callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr)) {
    fHostTakesTimeInfo = true;
    fTime.timeInfo.speed = 1.0;
    fTime.timeCode.speed = 1.0;
    fTime.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
    fTime.timeInfo.systemTime = {0, 0};
    fTime.timeInfo.samplePosition = {0, 0};
    // The record says its rate is valid: it carries the service's.
    fTime.timeInfo.sampleRate = ServiceRate();
    fTime.timeCode.timeCodeSamples = {0, 0};
    fTime.timeCode.flags = kTcValid | kTcRunning;
  } else {
    fHostTakesTimeInfo = false;
  }
  return ASE_OK;
}

ASIOError PennaplexASIO::disposeBuffers() {
  stop();
  {
    DriverLock lock(&fLock);
    fCallbacks = nullptr;
  }
  std::memset(fInputActive, 0, sizeof fInputActive);
  std::memset(fOutputActive, 0, sizeof fOutputActive);
  // A block the buffer thread or the service host may still write into is
  // kept by the connection; the next release tries again.
  if (fConnection) fConnection->ReleaseBuffers();
  return ASE_OK;
}

ASIOError PennaplexASIO::future(int32_t, void*) { return ASE_NotPresent; }

ASIOError PennaplexASIO::outputReady() { return ASE_OK; }

void PennaplexASIO::OnBuffer(PennaplexAudioUserClient* connection, void* driver, uint32_t index) {
  auto* self = static_cast<PennaplexASIO*>(driver);
  if (!self || connection != self->fConnection.get()) return;
  self->Buffer(index);
}

void PennaplexASIO::Buffer(uint32_t index) {
  DriverLock lock(&fLock);
  if (!fStarted || !fCallbacks) return;
  fSamplePosition += fBufferFrames;
  fPeriodTime = timeGetTime();
  if (fHostTakesTimeInfo) {
    fTime.timeInfo.samplePosition = Split(fSamplePosition);
    fTime.timeInfo.systemTime = Split(static_cast<uint64_t>(fPeriodTime) * 1'000'000);
    if (fCallbacks->bufferSwitchTimeInfo) fCallbacks->bufferSwitchTimeInfo(&fTime, static_cast<int32_t>(index), ASIOFalse);
    fTime.timeInfo.flags &= ~(kSampleRateChanged | kClockSourceChanged);
  } else if (fCallbacks->bufferSwitch) {
    fCallbacks->bufferSwitch(static_cast<int32_t>(index), ASIOTrue);
  }
}

void PennaplexASIO::OnServiceNotification(void* driver, uint32_t kind, uint32_t value) {
  if (driver) static_cast<PennaplexASIO*>(driver)->ServiceNotification(kind, value);
}

void PennaplexASIO::ServiceNotification(uint32_t kind, uint32_t value) {
  switch (kind) {
    case 0:
      HostMessage(kAsioResetRequest, 0);
      break;
    case 1: {
      // The time record is the buffer thread's too.
      DriverLock lock(&fLock);
      if (static_cast<double>(value) == fTime.timeInfo.sampleRate) break;
      fTime.timeInfo.flags |= kSampleRateChanged;
      fTime.timeInfo.sampleRate = value;
      if (fCallbacks && fCallbacks->sampleRateDidChange) fCallbacks->sampleRateDidChange(value);
      HostMessage(kAsioResetRequest, 0);
      break;
    }
    case 2:
      HostMessage(kAsioLatenciesChanged, 0);
      HostMessage(kAsioResetRequest, 0);
      break;
    default:
      break;
  }
}

void PennaplexASIO::OnServiceCountChanged(uint32_t) { HostMessage(kAsioResetRequest, 0); }

int32_t PennaplexASIO::HostMessage(int32_t selector, int32_t value) {
  DriverLock lock(&fLock);
  if (!fCallbacks || !fCallbacks->asioMessage) return 0;
  return fCallbacks->asioMessage(selector, value, nullptr, nullptr);
}

uint32_t PennaplexASIO::ServiceRate() const {
  uint32_t rate = kDefaultRate;
  if (!fConnection || !fConnection->CallSelector5(kPropertyRate, &rate)) return kDefaultRate;
  return rate;
}

}  // namespace zarnasio
