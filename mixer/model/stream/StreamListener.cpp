#include "mixer/model/stream/StreamListener.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/asio/asio.h"

namespace {

constexpr uint32_t kChannelNameParameter = 2;
constexpr double kFallbackRate = 44100.0;
constexpr double kHighestRate = 96000.0;
constexpr int32_t kTargetBufferSize = 1024;

}  // namespace

// The stream state shared with the driver's thread.
class StreamListener::Data {
 public:
  explicit Data(StreamListener* listener) : fListener(listener) {}
  virtual ~Data() = default;

  StreamListener* fListener;
  int fState = 0;
  IASIO* fDriver = nullptr;
  int fDriverIndex = -1;
  int fSlot = -1;
  int32_t fLeftRing[kRingSize] = {};
  int32_t fRightRing[kRingSize] = {};
  std::atomic<int32_t> fBufferHalf{1};
  std::atomic<int32_t> fWrite{0};
  std::atomic<int32_t> fRead{0};
  ASIODriverInfo fDriverInfo{};
  int32_t fInputs = 0;
  int32_t fOutputs = 0;
  int32_t fMinimumSize = 0;
  int32_t fMaximumSize = 0;
  int32_t fBufferSize = 0;
  int32_t fGranularity = 0;
  double fSampleRate = 0;
  bool fOutputReady = false;
  int32_t fInputLatency = 0;
  int32_t fOutputLatency = 0;
  int32_t fUsedInputs = 0;
  int32_t fUsedOutputs = 0;
  ASIOBufferInfo fBuffers[kMaxChannels * 2] = {};
  ASIOChannelInfo fChannels[kMaxChannels * 2] = {};
  // What the driver's thread reads of the sources: channel + 1 of each
  // source, 0 while unusable (left in the high half).
  std::atomic<uint64_t> fSources{0};
  // A reset the driver asked for; the UI thread's timer re-opens.
  std::atomic<bool> fResetRequested{false};

  void PublishSources(const ChannelInfo& left, const ChannelInfo& right) {
    const uint64_t l = left.fUnusable ? 0 : static_cast<uint32_t>(left.fChannel[0]) + 1ull;
    const uint64_t r = right.fUnusable ? 0 : static_cast<uint32_t>(right.fChannel[0]) + 1ull;
    fSources.store(left.fUnusable || right.fUnusable ? 0 : (l << 32) | r);
  }

  ASIOTime* BufferSwitchTimeInfo(int32_t index, ASIOBool) {
    fBufferHalf = index;
    // Outside input: only the two halves exist.
    if (index == 0 || index == 1) CopySources(index);
    if (fOutputReady) fDriver->outputReady();
    return nullptr;
  }

  void BufferSwitch(int32_t index, ASIOBool direct) {
    ASIOTime time{};
    if (fDriver->getSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
      time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    BufferSwitchTimeInfo(index, direct);
  }

  int32_t Message(int32_t selector) {
    if (selector == kAsioResetRequest) fResetRequested = true;
    return 0;
  }

 private:
  void CopySources(int32_t index) {
    const uint64_t sources = fSources.load();
    if (sources == 0) return;
    const int32_t left = static_cast<int32_t>(sources >> 32) - 1;
    const int32_t right = static_cast<int32_t>(sources & 0xFFFFFFFFu) - 1;
    if (left < 0 || right < 0 || left >= fUsedInputs || right >= fUsedInputs) return;
    if (fChannels[left].type != ASIOSTInt32LSB || fChannels[right].type != ASIOSTInt32LSB) return;
    const int32_t n = std::min<int32_t>(fBufferSize, kRingSize);
    const int32_t w = fWrite.load();
    CopyInto(fLeftRing, static_cast<const int32_t*>(fBuffers[left].buffers[index]), w, n);
    CopyInto(fRightRing, static_cast<const int32_t*>(fBuffers[right].buffers[index]), w, n);
    int32_t next = w + static_cast<int32_t>(n);
    if (next >= kRingSize) next -= kRingSize;
    fWrite.exchange(next);
  }

  static void CopyInto(int32_t* ring, const int32_t* from, int32_t w, int32_t n) {
    if (!from) return;
    const int32_t first = std::min<int32_t>(n, kRingSize - w);
    std::memcpy(ring + w, from, static_cast<size_t>(first) * sizeof(int32_t));
    if (n > first) std::memcpy(ring, from + first, static_cast<size_t>(n - first) * sizeof(int32_t));
  }
};

namespace {

// Four slots, each with its own fixed set of host callbacks.
std::atomic<StreamListener::Data*> gSlots[StreamListener::kDispatchSlots];

template <int N>
struct SlotCallbacks {
  static void BufferSwitch(int32_t index, ASIOBool direct) {
    if (auto* data = gSlots[N].load()) data->BufferSwitch(index, direct);
  }
  static void SampleRateDidChange(ASIOSampleRate) {}
  static int32_t AsioMessage(int32_t selector, int32_t, void*, double*) {
    auto* data = gSlots[N].load();
    return data ? data->Message(selector) : 0;
  }
  static ASIOTime* BufferSwitchTimeInfo(ASIOTime*, int32_t index, ASIOBool direct) {
    auto* data = gSlots[N].load();
    return data ? data->BufferSwitchTimeInfo(index, direct) : nullptr;
  }
  static inline ASIOCallbacks callbacks{&BufferSwitch, &SampleRateDidChange, &AsioMessage, &BufferSwitchTimeInfo};
};

ASIOCallbacks* SlotCallbackSet(int slot) {
  switch (slot) {
    case 0: return &SlotCallbacks<0>::callbacks;
    case 1: return &SlotCallbacks<1>::callbacks;
    case 2: return &SlotCallbacks<2>::callbacks;
    default: return &SlotCallbacks<3>::callbacks;
  }
}

int TakeSlot(StreamListener::Data* data) {
  for (int i = 0; i < StreamListener::kDispatchSlots; ++i) {
    StreamListener::Data* expected = nullptr;
    if (gSlots[i].compare_exchange_strong(expected, data)) return i;
  }
  return -1;
}

void FreeSlot(int slot) {
  if (slot >= 0 && slot < StreamListener::kDispatchSlots) gSlots[slot] = nullptr;
}

// A driver's channel name: at most its 32 bytes, terminated or not.
UString ChannelName(const char (&name)[32]) {
  const size_t length = strnlen(name, sizeof name);
  return Orvanta::BytesToUString(name, length, UString::kASCII);
}

}  // namespace

bool StreamListener::ChannelInfo::SameChannel(const ChannelInfo& other) const {
  return fGroup[0] == other.fGroup[0] && fGroup[1] == other.fGroup[1] && fChannel[0] == other.fChannel[0] &&
         fChannel[1] == other.fChannel[1] && fName == other.fName;
}

StreamListener::StreamListener(Device* device)
    : fDevice(device), fLeftFloats(kRingSize), fRightFloats(kRingSize), fData(new Data(this)) {
  // The listener's own hold, given back with the initial one on removal.
  fRemoveLock.Acquire();
  ScanDrivers();
  if (!fDrivers.empty()) {
    fCurrentDriver = fDrivers.front();
    BuildChannelList();
    PublishChannelNames();
  }
}

StreamListener::~StreamListener() {
  fRemoveLock.ReleaseAndWait();
  Close();
  if (fLeftSelector) fLeftSelector->RemoveListener(this);
  if (fRightSelector) fRightSelector->RemoveListener(this);
  delete fData;
}

int StreamListener::State() const { return fData->fState; }
long StreamListener::BufferSize() const { return fData->fBufferSize; }
double StreamListener::SampleRate() const { return fData->fSampleRate; }

int StreamListener::BusySlots() {
  int busy = 0;
  for (auto& slot : gSlots) busy += slot.load() != nullptr;
  return busy;
}

void StreamListener::ScanDrivers() {
  fDrivers.clear();
  QRFX_Asio* list = QRFX_Asio::Shared();
  if (!list) return;
  for (const std::string& name : list->DriverNames()) {
    DeviceInfo info;
    info.fName = Orvanta::BytesToUString(name.data(), name.size(), UString::kASCII);
    info.fUniqueID = info.fName;
    info.fDeviceType = 0;
    info.fFound = -1;
    fDrivers.push_back(info);
  }
}

bool StreamListener::Open(const DeviceInfo& driver) {
  Close();
  Orvanta::Mutex::WithLock hold(fMutex);
  fLeft.fUnusable = 1;
  fRight.fUnusable = 1;
  Data& d = *fData;
  d.PublishSources(fLeft, fRight);
  d.fResetRequested = false;

  auto found = std::find_if(fDrivers.begin(), fDrivers.end(),
                            [&](const DeviceInfo& info) { return info.fName == driver.fName; });
  if (found == fDrivers.end()) return false;
  fCurrentDriver = *found;
  QRFX_Asio* list = QRFX_Asio::Shared();
  if (!list) return false;
  const int index = list->IndexOf(fCurrentDriver.fName.ToBytes(UString::kASCII, '?'));
  // A stream driver serves one client: a driver another listener has open
  // stays that listener's (sharing it would re-create the buffers under it
  // and free the driver under it when the first of the two closes).
  if (list->IsLoaded(index)) return false;
  d.fDriverIndex = index;
  d.fDriver = list->LoadDriver(d.fDriverIndex);
  if (!d.fDriver) return false;
  d.fState = 1;
  d.fDriverInfo = ASIODriverInfo{};
  if (d.fDriver->init(&d.fDriverInfo) != ASIOTrue) return false;
  d.fState = 2;

  if (d.fDriver->getChannels(&d.fInputs, &d.fOutputs) != ASE_OK) return false;
  int32_t preferred = 0;
  if (d.fDriver->getBufferSize(&d.fMinimumSize, &d.fMaximumSize, &preferred, &d.fGranularity) != ASE_OK) return false;
  int32_t size = preferred;
  const int32_t g = d.fGranularity;
  if (g > 0 && preferred != d.fMinimumSize) {
    int32_t b = g * (kTargetBufferSize / g);
    if (d.fMinimumSize < b) {
      while (b > preferred) b -= g;
      size = b;
    }
  }
  d.fBufferSize = size;
  if (d.fDriver->getSampleRate(&d.fSampleRate) != ASE_OK) return false;
  if (!(d.fSampleRate > 0) || d.fSampleRate > kHighestRate) {
    if (d.fDriver->setSampleRate(kFallbackRate) != ASE_OK) return false;
    if (d.fDriver->getSampleRate(&d.fSampleRate) != ASE_OK) return false;
  }
  d.fOutputReady = d.fDriver->outputReady() == ASE_OK;
  std::printf("ASIOOutputReady(); - %s\n", d.fOutputReady ? "Supported" : "Not supported");

  d.fSlot = TakeSlot(&d);
  if (d.fSlot < 0) return false;
  d.fUsedInputs = std::clamp<int32_t>(d.fInputs, 0, kMaxChannels);
  d.fUsedOutputs = std::clamp<int32_t>(d.fOutputs, 0, kMaxChannels);
  const int32_t records = d.fUsedInputs + d.fUsedOutputs;
  for (int32_t i = 0; i < records; ++i) {
    const bool input = i < d.fUsedInputs;
    d.fBuffers[i] = ASIOBufferInfo{input ? ASIOTrue : ASIOFalse, input ? i : i - d.fUsedInputs, {nullptr, nullptr}};
  }
  if (d.fDriver->createBuffers(d.fBuffers, records, d.fBufferSize, SlotCallbackSet(d.fSlot)) != ASE_OK) {
    // A failed creation gives its slot back, or four failures would block
    // every stream of the process.
    FreeSlot(d.fSlot);
    d.fSlot = -1;
    return false;
  }
  for (int32_t i = 0; i < records; ++i) {
    d.fChannels[i] = ASIOChannelInfo{};
    d.fChannels[i].channel = d.fBuffers[i].channelNum;
    d.fChannels[i].isInput = d.fBuffers[i].isInput;
    d.fDriver->getChannelInfo(&d.fChannels[i]);
  }
  d.fDriver->getLatencies(&d.fInputLatency, &d.fOutputLatency);
  d.fState = 3;

  BuildChannelList();
  if (fChannels.size() >= 2) {
    fLeft = fChannels[0];
    fRight = fChannels[1];
    RestoreSources();
  }
  if (fSelector) fSelector->ChannelListChanged(fChannels);
  PublishChannelNames();
  d.fBufferHalf = 1;
  d.PublishSources(fLeft, fRight);

  SetInterval(1.0 / 60.0);
  Start();
  if (d.fDriver->start() != ASE_OK) return false;
  d.fState = 4;
  return true;
}

bool StreamListener::Close() {
  Orvanta::Mutex::WithLock hold(fMutex);
  Stop();
  Data& d = *fData;
  if (d.fState == 4) {
    d.fDriver->stop();
    d.fState = 3;
  }
  if (d.fState == 3) {
    FreeSlot(d.fSlot);
    d.fSlot = -1;
    d.fDriver->disposeBuffers();
    d.fState = 2;
  }
  if (d.fState == 2) {
    if (d.fDriverIndex != -1) QRFX_Asio::Shared()->ReleaseDriver(d.fDriverIndex);
    d.fDriverIndex = -1;
    d.fDriver = nullptr;
    d.fState = 1;
  }
  if (d.fState == 1) {
    if (d.fDriverIndex != -1) QRFX_Asio::Shared()->ReleaseDriver(d.fDriverIndex);
    d.fDriverIndex = -1;
    d.fDriver = nullptr;
    d.fState = 0;
  }
  return false;
}

void StreamListener::BuildChannelList() {
  fChannels.clear();
  const int32_t records = fData->fState >= 3 ? fData->fUsedInputs + fData->fUsedOutputs : 0;
  for (int32_t i = 0; i < records; ++i) {
    const ASIOChannelInfo& record = fData->fChannels[i];
    if (!record.isInput) continue;
    ChannelInfo info;
    info.fGroup[0] = info.fGroup[1] = static_cast<int32_t>(record.channelGroup);
    info.fChannel[0] = info.fChannel[1] = static_cast<int32_t>(record.channel);
    info.fName = ChannelName(record.name);
    fChannels.push_back(info);
  }
}

bool StreamListener::SetLeftSource(const ChannelInfo& info, bool store) {
  auto it = std::find_if(fChannels.begin(), fChannels.end(), [&](const ChannelInfo& c) { return c.SameChannel(info); });
  if (it == fChannels.end()) return false;
  fLeft = info;
  fData->PublishSources(fLeft, fRight);
  if (store) StoreSourceIndex(fLeft, true);
  return true;
}

bool StreamListener::SetRightSource(const ChannelInfo& info, bool store) {
  auto it = std::find_if(fChannels.begin(), fChannels.end(), [&](const ChannelInfo& c) { return c.SameChannel(info); });
  if (it == fChannels.end()) return false;
  fRight = info;
  fData->PublishSources(fLeft, fRight);
  if (store) StoreSourceIndex(fRight, false);
  return true;
}

bool StreamListener::SetLeftSourceByName(const UString& name) {
  for (const ChannelInfo& c : fChannels)
    if (c.fName == name) {
      fLeft = c;
      fData->PublishSources(fLeft, fRight);
      StoreSourceIndex(fLeft, true);
      return true;
    }
  return false;
}

bool StreamListener::SetRightSourceByName(const UString& name) {
  for (const ChannelInfo& c : fChannels)
    if (c.fName == name) {
      fRight = c;
      fData->PublishSources(fLeft, fRight);
      StoreSourceIndex(fRight, false);
      return true;
    }
  return false;
}

void StreamListener::StoreSourceIndex(const ChannelInfo& source, bool left) {
  for (size_t i = 0; i < fChannels.size(); ++i) {
    if (!fChannels[i].SameChannel(source)) continue;
    Value* value = fDevice ? fDevice->GetValue(kDeviceProperty, 0, 0, left ? kScopeLHostInID : kScopeRHostInID)
                           : nullptr;
    if (value) value->SetFromControl(static_cast<float>(i), 0, nullptr);
    return;
  }
}

void StreamListener::RestoreSources() {
  if (!fDevice) return;
  for (bool left : {true, false}) {
    Value* value = fDevice->GetValue(kDeviceProperty, 0, 0, left ? kScopeLHostInID : kScopeRHostInID);
    if (!value) continue;
    const float v = value->GetValue();
    if (!(v >= 0)) continue;
    const auto index = static_cast<uint32_t>(v);
    if (index >= fChannels.size()) continue;
    (left ? fLeft : fRight) = fChannels[index];
  }
  fData->PublishSources(fLeft, fRight);
}

void StreamListener::AttachSelectorValues() {
  if (!fDevice) return;
  fLeftSelector = fDevice->GetValue(kDeviceProperty, 0, 0, kScopeLHostInID);
  fRightSelector = fDevice->GetValue(kDeviceProperty, 0, 0, kScopeRHostInID);
  if (fLeftSelector) fLeftSelector->AddListener(this);
  if (fRightSelector) fRightSelector->AddListener(this);
}

void StreamListener::PositionChanged(Value* value, float position) {
  if (!value || !(position >= 0)) return;
  const auto index = static_cast<uint32_t>(position);
  if (index >= fChannels.size()) return;
  if (value == fLeftSelector) fLeft = fChannels[index];
  else if (value == fRightSelector) fRight = fChannels[index];
  else return;
  fData->PublishSources(fLeft, fRight);
}

void StreamListener::PublishChannelNames() {
  if (!fDevice) return;
  const size_t count = std::min<size_t>(fChannels.size(), fDevice->HostInputStripCount());
  for (size_t i = 0; i < count; ++i) {
    Value* text = fDevice->GetValue(kHostInputProperty, static_cast<uint32_t>(i), 0, kChannelNameParameter);
    if (!text) continue;
    text->SetStringSilently(fChannels[i].fName);
    // The OSC server, the control surfaces and the text listeners.
    text->Broadcast();
  }
}

void StreamListener::TimerFired() {
  Data& d = *fData;
  if (d.fResetRequested.exchange(false)) {
    // The driver asked for a reset from its own thread; the stream is
    // opened again here, outside the driver's callback.
    Open(fCurrentDriver);
    return;
  }
  const int32_t r = d.fRead.load();
  const int32_t w = d.fWrite.load();
  int32_t available = w - r;
  if (available < 0) available += kRingSize;
  if (available < kMinimumDelivery) return;
  constexpr float kScale = 1.0f / 2147483648.0f;
  int32_t at = r;
  for (int32_t i = 0; i < available; ++i) {
    fLeftFloats[static_cast<size_t>(i)] = static_cast<float>(d.fLeftRing[at]) * kScale;
    fRightFloats[static_cast<size_t>(i)] = static_cast<float>(d.fRightRing[at]) * kScale;
    if (++at == kRingSize) at = 0;
  }
  d.fRead.exchange(w);
  Orvanta::RemoveLock::AutoLock hold(fRemoveLock);
  if (hold.IsGranted() && fProcessor)
    fProcessor->Process(fLeftFloats.data(), fRightFloats.data(), fLeft.fUnusable == 0, fRight.fUnusable == 0, 2, 0,
                        available);
}
