// The simulated "ZARN Audio ASIO" driver module. One driver object per
// CoCreateInstance; its buffer thread waits on the machine clock for each
// buffer period, fills the current half of every input with its ramp and
// calls the host's bufferSwitchTimeInfo.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/asio/asio.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/win32/dispatcher.h"

#define ZARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex gConfigLock;
simasio::Config gConfig;
std::atomic<int32_t> gInstances{0};
std::atomic<int32_t> gSwitches{0};
std::atomic<int32_t> gCreateBuffers{0};
std::atomic<int32_t> gDisposeBuffers{0};
std::atomic<int32_t> gOutputReady{0};
std::atomic<int32_t> gSetRate{0};
std::atomic<int32_t> gStarts{0};
std::atomic<int32_t> gLastSize{0};
std::atomic<double> gLastRate{0};
std::atomic<ASIOCallbacks*> gLastCallbacks{nullptr};

simasio::Config CurrentConfig() {
  std::lock_guard<std::mutex> lock(gConfigLock);
  return gConfig;
}

class Driver final : public IASIO {
 public:
  Driver() : fConfig(CurrentConfig()), fRate(fConfig.sampleRate) { ++gInstances; }
  ~Driver() {
    Stop();
    --gInstances;
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == simasio::kClassID)) return E_NOINTERFACE;
    *object = static_cast<IASIO*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    ULONG left = --fRefs;
    if (left == 0) delete this;
    return left;
  }

  ASIOBool init(void*) override { return ASIOTrue; }
  void getDriverName(char* name) override { std::snprintf(name, 32, "%s", simasio::kDriverName); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { std::snprintf(text, 124, "%s", fError); }

  ASIOError start() override {
    if (!fCallbacks) return ASE_InvalidMode;
    Stop();
    ++gStarts;
    fStop = false;
    fStopEvent.Reset();
    fThread = std::thread([this] { Run(); });
    return ASE_OK;
  }
  ASIOError stop() override {
    Stop();
    return ASE_OK;
  }
  ASIOError getChannels(int32_t* inputs, int32_t* outputs) override {
    *inputs = fConfig.inputs;
    *outputs = fConfig.outputs;
    return ASE_OK;
  }
  ASIOError getLatencies(int32_t* input, int32_t* output) override {
    *input = fSize;
    *output = fSize * 2;
    return ASE_OK;
  }
  ASIOError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override {
    *minimum = fConfig.minimumSize;
    *maximum = fConfig.maximumSize;
    *preferred = fConfig.preferredSize;
    *granularity = fConfig.granularity;
    return ASE_OK;
  }
  ASIOError canSampleRate(ASIOSampleRate rate) override { return rate > 0 ? ASE_OK : ASE_NoClock; }
  ASIOError getSampleRate(ASIOSampleRate* rate) override {
    *rate = fRate;
    return ASE_OK;
  }
  ASIOError setSampleRate(ASIOSampleRate rate) override {
    ++gSetRate;
    if (rate <= 0) return ASE_InvalidParameter;
    fRate = rate;
    gLastRate = rate;
    return ASE_OK;
  }
  ASIOError getClockSources(ASIOClockSource* clocks, int32_t* count) override {
    if (!clocks || !count) return ASE_InvalidParameter;
    clocks[0] = ASIOClockSource{0, -1, -1, ASIOTrue, "Internal"};
    *count = 1;
    return ASE_OK;
  }
  ASIOError setClockSource(int32_t) override { return ASE_OK; }
  ASIOError getSamplePosition(ASIOSamples* position, ASIOTimeStamp* time) override {
    const uint64_t samples = fFrames.load();
    position->hi = static_cast<uint32_t>(samples >> 32);
    position->lo = static_cast<uint32_t>(samples);
    const uint64_t ns = static_cast<uint64_t>(platform::Clock::Now()) * 100;
    time->hi = static_cast<uint32_t>(ns >> 32);
    time->lo = static_cast<uint32_t>(ns);
    return ASE_OK;
  }
  ASIOError getChannelInfo(ASIOChannelInfo* info) override {
    const int32_t count = info->isInput ? fConfig.inputs : fConfig.outputs;
    if (info->channel < 0 || info->channel >= count) return ASE_InvalidParameter;
    info->isActive = ASIOFalse;
    for (const Buffer& b : fBuffers)
      if (b.isInput == (info->isInput != 0) && b.channel == info->channel) info->isActive = ASIOTrue;
    info->channelGroup = 0;
    info->type = fConfig.otherTypeFrom >= 0 && info->channel >= fConfig.otherTypeFrom ? fConfig.otherType
                                                                                        : fConfig.sampleType;
    char name[40];
    std::snprintf(name, sizeof name, "%s%d", info->isInput ? fConfig.inputNamePrefix : "Output ",
                  info->channel + 1);
    std::memset(info->name, 0, sizeof info->name);
    std::memcpy(info->name, name, std::min(std::strlen(name), sizeof info->name - 1));
    if (info->isInput && info->channel == 0 && fConfig.unterminatedFirstName) std::memset(info->name, 'N', 32);
    return ASE_OK;
  }
  ASIOError createBuffers(ASIOBufferInfo* infos, int32_t channels, int32_t bufferSize, ASIOCallbacks* callbacks) override {
    ++gCreateBuffers;
    if (fConfig.failCreateBuffers) return ASE_NoMemory;
    if (!infos || !callbacks || channels <= 0 || bufferSize <= 0) return ASE_InvalidParameter;
    fBuffers.clear();
    for (int32_t i = 0; i < channels; ++i) {
      const int32_t count = infos[i].isInput ? fConfig.inputs : fConfig.outputs;
      if (infos[i].channelNum < 0 || infos[i].channelNum >= count) {
        fBuffers.clear();
        return ASE_InvalidParameter;
      }
      Buffer b;
      b.isInput = infos[i].isInput != 0;
      b.channel = infos[i].channelNum;
      b.halves = std::make_unique<int32_t[]>(static_cast<size_t>(bufferSize) * 2);
      infos[i].buffers[0] = b.halves.get();
      infos[i].buffers[1] = b.halves.get() + bufferSize;
      fBuffers.push_back(std::move(b));
    }
    fSize = bufferSize;
    gLastSize = static_cast<int32_t>(bufferSize);
    gLastRate = fRate;
    fCallbacks = callbacks;
    gLastCallbacks = callbacks;
    return ASE_OK;
  }
  ASIOError disposeBuffers() override {
    ++gDisposeBuffers;
    Stop();
    fBuffers.clear();
    fCallbacks = nullptr;
    return ASE_OK;
  }
  ASIOError controlPanel() override { return ASE_OK; }
  ASIOError future(int32_t, void*) override { return ASE_InvalidParameter; }
  ASIOError outputReady() override {
    ++gOutputReady;
    return fConfig.outputReadySupported ? ASE_OK : ASE_NotPresent;
  }

 private:
  struct Buffer {
    bool isInput = true;
    int32_t channel = 0;
    std::unique_ptr<int32_t[]> halves;
  };

  void Stop() {
    if (!fThread.joinable()) return;
    fStop = true;
    fStopEvent.Set();
    // Asked from inside a callback: the thread ends by itself.
    if (fThread.get_id() == std::this_thread::get_id()) {
      fThread.detach();
      return;
    }
    fThread.join();
  }

  void Run() {
    const platform::Ticks begin = platform::Clock::Now();
    int64_t done = 0;
    const int64_t frames = fSize;
    bool resetAsked = false;
    platform::DispatcherObject* stop = &fStopEvent;
    for (;;) {
      const platform::Ticks due =
          begin + static_cast<platform::Ticks>(static_cast<double>((done + 1) * frames) * 1e7 / fRate);
      if (platform::Dispatcher::Wait(&stop, 1, false, due).result != platform::WaitResult::Timeout || fStop) return;
      const int32_t index = fConfig.forcedBufferIndex >= 0 ? fConfig.forcedBufferIndex : static_cast<int32_t>(done & 1);
      const int32_t half = done & 1;
      for (Buffer& b : fBuffers) {
        if (!b.isInput) continue;
        int32_t* out = b.halves.get() + half * frames;
        const uint32_t base = static_cast<uint32_t>(fConfig.rampStart) +
                              static_cast<uint32_t>(b.channel) * static_cast<uint32_t>(fConfig.rampChannelStep);
        for (int64_t k = 0; k < frames; ++k)
          out[k] = static_cast<int32_t>(base + static_cast<uint32_t>(done * frames + k) *
                                                   static_cast<uint32_t>(fConfig.rampStep));
      }
      ++done;
      fFrames = static_cast<uint64_t>(done * frames);
      ASIOTime time{};
      time.timeInfo.samplePosition.lo = static_cast<uint32_t>(fFrames.load());
      time.timeInfo.samplePosition.hi = static_cast<uint32_t>(fFrames.load() >> 32);
      time.timeInfo.sampleRate = fRate;
      time.timeInfo.flags = kSamplePositionValid | kSampleRateValid;
      ++gSwitches;
      fCallbacks->bufferSwitchTimeInfo(&time, index, ASIOTrue);
      if (fConfig.resetAfterSwitches > 0 && !resetAsked && done >= fConfig.resetAfterSwitches) {
        resetAsked = true;
        fCallbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
      }
      if (fStop) return;
    }
  }

  const simasio::Config fConfig;
  std::atomic<ULONG> fRefs{1};
  ASIOSampleRate fRate;
  int32_t fSize = 0;
  std::vector<Buffer> fBuffers;
  ASIOCallbacks* fCallbacks = nullptr;
  std::atomic<uint64_t> fFrames{0};
  std::atomic<bool> fStop{false};
  platform::DispatcherObject fStopEvent{platform::DispatcherObject::Kind::NotificationEvent};
  std::thread fThread;
  const char* fError = "";
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* driver = new Driver;
    HRESULT hr = driver->QueryInterface(iid, object);
    driver->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

Factory gFactory;

}  // namespace

ZARN_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!(clsid == simasio::kClassID)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(iid, object);
}

ZARN_EXPORT HRESULT DllCanUnloadNow() { return gInstances == 0 ? S_OK : S_FALSE; }

// Drivers created from now on take this configuration.
ZARN_EXPORT void ZarnSimAsioConfigure(const simasio::Config* config) {
  std::lock_guard<std::mutex> lock(gConfigLock);
  gConfig = config ? *config : simasio::Config{};
  if (gConfig.inputs > simasio::kMaxChannels) gConfig.inputs = simasio::kMaxChannels;
  if (gConfig.outputs > simasio::kMaxChannels) gConfig.outputs = simasio::kMaxChannels;
}

ZARN_EXPORT void ZarnSimAsioCounters(simasio::Counters* counters) {
  counters->instances = gInstances;
  counters->bufferSwitches = gSwitches;
  counters->createBuffersCalls = gCreateBuffers;
  counters->disposeBuffersCalls = gDisposeBuffers;
  counters->outputReadyCalls = gOutputReady;
  counters->setSampleRateCalls = gSetRate;
  counters->starts = gStarts;
  counters->sampleRate = gLastRate;
  counters->bufferSize = gLastSize;
}

// The host callbacks of the last buffers created (for benchmarks that
// drive the host's buffer switch without the buffer thread).
ZARN_EXPORT ASIOCallbacks* ZarnSimAsioLastCallbacks() { return gLastCallbacks.load(); }
