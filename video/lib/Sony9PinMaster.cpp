#include "video/lib/Sony9PinMaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoService.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/pci/PCIVideoConfig.h"

namespace zarn {

namespace {

constexpr char kFrameInfoTag[7] = {'Z', 'A', 'R', 'N', '4', '2', '2'};
// The position is asked for every 50 ms, so a reading is at most two
// frames old; one older is taken as it stands (the card's counter moved
// on at a restart, or the replies stopped).
constexpr int64_t kMostFramesCountedOn = 3;
constexpr uint32_t kFrameInfoBytes = 12;
constexpr uint32_t kReadBytes = 256;
// A reply's parts follow each other within milliseconds; bytes left from
// longer ago belong to no reply still to come.
constexpr double kPartialLifetime = 0.1;

bool Near(double a, double b) { return std::fabs(a - b) < 0.02; }
uint8_t Bcd(uint32_t v) { return static_cast<uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

// ---- the registry ----

class Sony9PinMaster::Registry {
 public:
  static Registry& Get() {
    static Registry registry;
    return registry;
  }
  void Add(Sony9PinMaster* master) {
    Orvanta::Mutex::WithLock lock(fMutex);
    fMasters.push_back(master);
  }
  void Remove(Sony9PinMaster* master) {
    Orvanta::Mutex::WithLock lock(fMutex);
    fMasters.remove(master);
  }
  // The master of the configuration's device with a hold taken, or null.
  Sony9PinMaster* Find(VideoConfigPtr& config) {
    if (!config.get()) return nullptr;
    const VideoService& service = config->GetVideoService();
    Orvanta::Mutex::WithLock lock(fMutex);
    for (Sony9PinMaster* master : fMasters) {
      if (!master->fRemoveLock.Acquire()) continue;
      VideoConfig* own = master->fConfig.get();
      if (own && own->GetVideoService().Get() == service.Get() &&
          own->GetVideoService().GetSoftwareID() == service.GetSoftwareID())
        return master;
      master->fRemoveLock.Release();
    }
    return nullptr;
  }

 private:
  Orvanta::Mutex fMutex;
  std::list<Sony9PinMaster*> fMasters;
};

// A hold on the master of a configuration for one static call.
class Sony9PinMaster::HeldMaster {
 public:
  explicit HeldMaster(Sony9PinMaster* master) : fMaster(master) {}
  ~HeldMaster() {
    if (fMaster) fMaster->fRemoveLock.Release();
  }
  HeldMaster(const HeldMaster&) = delete;
  HeldMaster& operator=(const HeldMaster&) = delete;
  Sony9PinMaster* operator->() const { return fMaster; }
  explicit operator bool() const { return fMaster != nullptr; }
  Sony9PinMaster* fMaster;
};

// ---- the vertical-sync client ----

class Sony9PinMaster::VSyncClient : public FireWireVideoIsoc::VSyncCallbackClient {
 public:
  VSyncClient(VideoIsocPtr isoc, double rate)
      : fIsoc(isoc), fPeriod(rate > 0 ? 1.0 / rate : 1.0 / 29.97), fHalfPeriod(fPeriod / 2) {
    Orvanta::GlobalMutex::WithLock lock;
    if (auto* fireWire = dynamic_cast<FireWireVideoIsoc*>(fIsoc.get())) EnableVSyncCallback(fireWire, true);
  }
  ~VSyncClient() override {
    Orvanta::GlobalMutex::WithLock lock;
    if (FireWireVideoIsoc* isoc = GetAttachedIsoc()) EnableVSyncCallback(isoc, false);
  }

  void VSyncCallback(unsigned long cycleTime) override {
    auto* fireWire = dynamic_cast<FireWireVideoIsoc*>(fIsoc.get());
    if (!fireWire) return;
    const uint32_t now = fireWire->GetCycleTime();
    int32_t cycles = static_cast<int32_t>((now >> 12) & 0x1FFF) - static_cast<int32_t>((cycleTime >> 12) & 0x1FFF);
    if (cycles < 0) cycles += 8000;
    const double mid = Sony9PinMaster::Now() - cycles / 8000.0 + fHalfPeriod;
    fNextMid = mid;
    fWindowEnd = mid + fHalfPeriod;
    fValid = true;
  }

  virtual bool WaitForNextVSync(double& now) {
    if (!fValid) return false;
    double mid = fNextMid, end = fWindowEnd;
    while (end < now) {
      mid += fPeriod;
      end += fPeriod;
    }
    fNextMid = mid;
    fWindowEnd = end;
    if (mid > now) {
      // The machine clock, a millisecond at a time.
      while ((now = Sony9PinMaster::Now()) < mid) Sleep(1);
    }
    return true;
  }

 private:
  VideoIsocPtr fIsoc;
  double fPeriod;
  double fHalfPeriod;
  std::atomic<double> fNextMid{0};
  std::atomic<double> fWindowEnd{0};
  std::atomic<bool> fValid{false};
};

// ---- construction ----

Sony9PinMaster::Sony9PinMaster(uint64_t deviceKindMask) : PreferredDevice::Client(0, deviceKindMask) {
  fNormalShuttle = SpeedToShuttleByte(1.0);
  fSlowShuttle = SpeedToShuttleByte(0.2);
  fFastShuttle = SpeedToShuttleByte(32.0);
  fWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

Sony9PinMaster::~Sony9PinMaster() {
  try {
    Close();
  } catch (...) {
  }
  CloseHandle(fWake);
}

double Sony9PinMaster::Now() {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return ticks / 10'000'000.0 - 12'622'780'800.0;
}

// ---- open and close ----

bool Sony9PinMaster::Open() {
  VideoConfigPtr config = GetConfig();
  if (!config.get()) return false;
  std::unique_ptr<Sony9PinPort> port = config->GetVideoService().CreateSony9PinPort(config);
  if (!port || !port->Open()) return false;
  if (fRemoveLock.IsRemoving()) fRemoveLock.Reset();
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    fPort = port.release();
    fConfig = config;
  }
  Start();
  Registry::Get().Add(this);
  return true;
}

void Sony9PinMaster::Close() {
  if (fRemoveLock.Acquire()) fRemoveLock.ReleaseAndWait(5000);
  Registry::Get().Remove(this);
  if (fTransportState == kCueing) {
    FlushMessages();
    Stop();
    for (int i = 0; i < 500 && !fQueue.IsEmpty() && fPort; ++i) Sleep(10);
  }
  SetEvent(fWake);
  Orvanta::WorkThread::Stop();
  ResetEvent(fWake);
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    delete fVSync;
    fVSync = nullptr;
    delete fPort;
    fPort = nullptr;
  }
  fConfig.reset();
  FlushMessages();
}

void Sony9PinMaster::TimerFired() {
  // A body that ended joins its thread; the transport's Stop is another
  // operation of the same name.
  if (GetState() == kFinished) Orvanta::WorkThread::Stop();
}

// ---- the queue ----

void Sony9PinMaster::FlushMessages() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  delete fPending;
  fPending = nullptr;
  RS422Msg* message = nullptr;
  while (fQueue.PopFront(message)) delete message;
  fNextSendTime = fStatusTime = fNextStatusPoll = 0;
}

void Sony9PinMaster::SendCommand(const uint8_t* bytes, uint32_t count) {
  if (!bytes || count == 0) return;
  // A client's command longer than five bytes goes in as an empty
  // message: nothing of it is sent.
  QueueMessage(bytes, count <= 5 ? count : 0);
}

void Sony9PinMaster::QueueMessage(const uint8_t* bytes, uint32_t count) {
  auto* message = new RS422Msg;
  if (count > 0 && count < sizeof message->bytes) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + (message->bytes[i] = bytes[i]));
    message->bytes[count] = sum;
    message->length = static_cast<uint8_t>(count + 1);
  }
  fQueue.PushBack(message);
}

void Sony9PinMaster::Queue(std::initializer_list<uint8_t> bytes) {
  QueueMessage(bytes.begin(), static_cast<uint32_t>(bytes.size()));
}

// ---- the work thread ----

void Sony9PinMaster::Run() {
  try {
    while (GetState() == kRunning) Pass();
  } catch (...) {
  }
  if (GetState() == kRunning) SetState(kFinished);
}

void Sony9PinMaster::Pass() {
  WaitForSingleObject(fWake, 2);
  if (GetState() != kRunning) return;
  if (!fPort) {
    fTransportState = kIdle;
    return;
  }
  uint8_t bytes[kReadBytes];
  const uint32_t count = fPort->Read(bytes, kReadBytes);
  double now = Now();
  if (count) Parse(bytes, std::min(count, kReadBytes), now);
  if (now <= fNextSendTime) return;
  if (fQueue.IsEmpty()) {
    if (fTransportState == kCueing) {
      CueStep(now);
    } else if (now > fNextStatusPoll) {
      fNextStatusPoll = now + fPollInterval;
      if (IsDeckAvailable()) Queue({0x61, 0x0C, 0x01});
      if (fStatusTime < now) {
        fStatusTime += 0.5;
        Queue({0x61, 0x20, 0x09});
      }
    }
  }
  RS422Msg* message = nullptr;
  bool again = false;
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    if (fPending) {
      message = fPending;
      again = true;
    } else if (!fQueue.PopFront(message)) {
      return;
    }
  }
  bool atFrameEdge = false;
  if (message->length == 3 && message->bytes[0] == 0x20 && (message->bytes[1] & 0xF0) == 0x40) {
    // An edit starts the roll (back by the preroll, then forward): only the
    // readings that move forward from here on tell where the tape goes.
    Orvanta::Mutex::WithLock lock(fFrameLock);
    fForwardSinceEdit = false;
  }
  if (message->length > 2 && message->bytes[0] == 0x61) {
    Orvanta::Mutex::WithLock lock(fStateLock);
    if (message->bytes[1] == 0x0C && fVSyncTracking) {
      if (!fVSync) {
        fSentAtFrameEdge = true;
        atFrameEdge = true;
      } else if (fVSync->WaitForNextVSync(now)) {
        fSentAtFrameEdge = true;
      }
    } else if (message->bytes[1] == 0x20) {
      // Without a deck the status follows the timecode the device reads:
      // playing while it moves, stopped once it stands.
      if (!IsDeckAvailable() && !fStatusReceived) {
        fStatus[0] = 0;
        fStatus[1] = now - fLastPositionChange < 0.25 ? 0x01 : 0x20;
        for (int i = 2; i < 9; ++i) fStatus[i] = 0;
      }
      fStatusReceived = false;
    }
  }
  fNextSendTime = now + 0.05;
  if (message->length) fPort->Write(message->bytes, message->length, atFrameEdge);
  Orvanta::Mutex::WithLock lock(fStateLock);
  if (again) {
    if (fPending == message) fPending = nullptr;
    delete message;
  } else {
    fPending = message;
  }
}

// Frame-info packets and replies as the device hands them over. A reply
// cut off at the end of a read is kept and completed by the next read,
// behind whatever frame-info packet the device put before its rest.
void Sony9PinMaster::Parse(const uint8_t* bytes, uint32_t count, double now) {
  if (!fPartial.empty() && now - fPartialTime > kPartialLifetime) fPartial.clear();
  auto packetAt = [&](uint32_t at) {
    return count - at >= kFrameInfoBytes && std::memcmp(bytes + at, kFrameInfoTag, sizeof kFrameInfoTag) == 0;
  };
  uint32_t at = 0;
  while (at < count) {
    if (packetAt(at)) {
      fFrameInfoType = bytes[at + 7];
      std::memcpy(&fFrameInfoValue, bytes + at + 8, 4);
      at += kFrameInfoBytes;
      continue;
    }
    const uint8_t first = fPartial.empty() ? bytes[at] : fPartial[0];
    const uint32_t length = (first & 0x0F) + 3u;
    uint32_t take = std::min<uint32_t>(length - static_cast<uint32_t>(fPartial.size()), count - at);
    // The device's packets come between the parts of a reply, never
    // inside one part.
    for (uint32_t i = 1; i < take; ++i)
      if (packetAt(at + i)) {
        take = i;
        break;
      }
    fPartial.insert(fPartial.end(), bytes + at, bytes + at + take);
    at += take;
    if (fPartial.size() < length) {
      fPartialTime = now;
      continue;
    }
    uint8_t sum = 0;
    for (uint32_t i = 0; i + 1 < length; ++i) sum = static_cast<uint8_t>(sum + fPartial[i]);
    if (sum == fPartial[length - 1]) {
      HandleReply(fPartial.data(), length, now);
      Orvanta::Mutex::WithLock lock(fStateLock);
      delete fPending;
      fPending = nullptr;
    }
    fPartial.clear();
  }
}

void Sony9PinMaster::HandleReply(const uint8_t* m, uint32_t length, double now) {
  fNextSendTime = 0;
  fLastReply = now;
  fLastError = 0;
  const uint8_t cmd1 = m[0], cmd2 = m[1];
  const uint8_t* data = m + 2;
  if (cmd1 == 0x11 && cmd2 == 0x12 && length >= 4) {
    fLastError = data[0];
    return;
  }
  if (cmd1 == 0x74 && length >= 7) {
    const bool available = IsDeckAvailable();
    if (available == (fFrameInfoType == 2)) return;
    TimeCodeTime time;
    time.hours = static_cast<uint8_t>(((data[3] >> 4) & 0x03) * 10 + (data[3] & 0x0F));
    time.minutes = static_cast<uint8_t>(((data[2] >> 4) & 0x07) * 10 + (data[2] & 0x0F));
    time.seconds = static_cast<uint8_t>(((data[1] >> 4) & 0x07) * 10 + (data[1] & 0x0F));
    time.frames = static_cast<uint8_t>(((data[0] >> 4) & 0x03) * 10 + (data[0] & 0x0F));
    double rate;
    bool dropFrame;
    {
      Orvanta::Mutex::WithLock lock(fStateLock);
      if (available) {
        fDropFrameSeen = true;
        fDropFrame = (data[0] & 0x40) && Near(fFrameRate, 29.97);
      }
      rate = fFrameRate;
      dropFrame = fDropFrame;
    }
    const uint32_t frame = TimeCodeToFrames(rate, dropFrame, time);
    uint32_t current;
    {
      Orvanta::Mutex::WithLock lock(fFrameLock);
      current = fCurrentFrame;
      fReadingStamp = fFrameInfoValue;
    }
    if (frame == current) return;
    bool still = false;
    bool edge;
    {
      Orvanta::Mutex::WithLock lock(fStateLock);
      fLastPositionChange = now;
      const int direction = frame < current ? -1 : 1;
      if (direction != fLastDirection) {
        if (fTransportState == kCueing && ++fReversals > 4) {
          fTransportState = kIdle;
          still = true;
        }
        fLastDirection = direction;
      }
      edge = fSentAtFrameEdge;
    }
    if (still) Still();
    Orvanta::Mutex::WithLock lock(fFrameLock);
    if (frame > current) fForwardSinceEdit = true;
    fCurrentFrame = frame;
    if (edge || !available) fCurrentDeviceFrame = fFrameInfoValue;
    if (frame == fMatchFrame) fMatchDeviceFrame = fFrameInfoValue;
    return;
  }
  if (cmd1 == 0x79 && cmd2 == 0x20 && length >= 12) {
    fStatusReceived = true;
    for (int i = 0; i < 9; ++i) fStatus[i] = data[i];
  }
}

// ---- cueing ----

void Sony9PinMaster::Goto(uint32_t frame) {
  {
    Orvanta::Mutex::WithLock lock(fFrameLock);
    if (frame == fCurrentFrame) return;
  }
  fCueTarget = frame;
  fTransportState = kCueing;
  const double now = Now();
  Orvanta::Mutex::WithLock lock(fStateLock);
  fStepsAtTarget = 0;
  fReversals = 0;
  fLastDirection = 0;
  fLastPositionChange = now;
  fLastReply = now;
}

void Sony9PinMaster::CueStep(double now) {
  uint32_t current;
  {
    Orvanta::Mutex::WithLock lock(fFrameLock);
    current = fCurrentFrame;
  }
  const uint32_t target = fCueTarget;
  double rate;
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    rate = fFrameRate;
  }
  uint32_t distance = target > current ? target - current : current - target;
  // Distances count in frames at 29.97: a slower rate's frames are longer.
  if (rate < 29.97 && !Near(rate, 29.97) && rate > 0) distance = static_cast<uint32_t>(29.97 / rate * distance);
  const bool reverse = target < current;
  uint8_t cmd2 = reverse ? 0x23 : 0x13;
  uint8_t speed = 0;
  if (distance > 5) {
    speed = distance > 600 ? 0x76 : distance > 90 ? 0x57 : distance > 30 ? 0x40 : 0x36;
  } else if (distance > 0) {
    cmd2 = reverse ? 0x21 : 0x11;
    speed = 0x16;
  }
  Queue({0x21, cmd2, speed});
  bool still = false;
  if (target == current) {
    if (++fStepsAtTarget > 4) {
      fTransportState = kIdle;
      still = true;
    }
  } else {
    fStepsAtTarget = 0;
  }
  if (still) Still();
  if (IsDeckAvailable()) Queue({0x61, 0x0C, 0x01});
  Queue({0x61, 0x20, 0x09});
  SetVSyncTracking(speed == 0x40);
  Orvanta::Mutex::WithLock lock(fStateLock);
  if (now - fLastPositionChange > 3.0 && fTransportState == kCueing) fTransportState = kCueStalled;
}

// ---- vertical-sync tracking ----

void Sony9PinMaster::SetVSyncTracking(bool on) {
  // The isoc is looked up and the client made outside the state lock: both
  // take the global mutex, which comes first.
  const bool fireWire = dynamic_cast<FireWireVideoConfig*>(fConfig.get()) != nullptr;
  VSyncClient* made = nullptr;
  if (fireWire && on) {
    bool needed;
    double rate;
    {
      Orvanta::Mutex::WithLock lock(fStateLock);
      needed = !fVSync;
      rate = fFrameRate;
    }
    if (needed) {
      VideoIsocPtr isoc = GetOtherClientIsoc();
      if (dynamic_cast<FireWireVideoIsoc*>(isoc.get())) made = new VSyncClient(isoc, rate);
    }
  }
  VSyncClient* gone = nullptr;
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    fVSyncTracking = on;
    if (fireWire && on && !fVSync) {
      fVSync = made;
      made = nullptr;
      if (!fVSync) fVSyncTracking = false;
    } else if (fireWire && !on) {
      gone = fVSync;
      fVSync = nullptr;
    }
  }
  delete made;
  delete gone;
}

// ---- simple queries ----

uint32_t Sony9PinMaster::GetExportStatus() { return fExportState; }
void Sony9PinMaster::SetPollInterval(double seconds) { fPollInterval = seconds; }
uint32_t Sony9PinMaster::GetTransportState() { return fTransportState; }
uint32_t Sony9PinMaster::GetCurrentFrame() {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  return fCurrentFrame;
}
double Sony9PinMaster::GetFrameRate() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  return fFrameRate;
}
bool Sony9PinMaster::IsDoubleRate() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  return fDoubleRate;
}
bool Sony9PinMaster::IsDropFrame() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  return fDropFrame;
}
bool Sony9PinMaster::IsDeckAvailable() { return AvailableWith(fConfig); }
bool Sony9PinMaster::AvailableWith(VideoConfigPtr& config) {
  return config.get() && config->GetTimecodeSource() == 0;
}
bool Sony9PinMaster::HasRecentReply() { return Now() - fLastReply < 2.0; }

UString Sony9PinMaster::GetStatusText() {
  if (!HasRecentReply()) return UString(u"No Communication");
  if (StatusBit(0, 0)) return UString(u"Local");
  if (StatusBit(0, 5)) return UString(u"No Tape");
  if (StatusBit(8, 4)) return UString(u"End of Tape");
  if (StatusBit(0, 2)) return UString(u"Device Error");
  uint32_t reversals;
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    reversals = fReversals;
  }
  if (fTransportState == kCueStalled || (fTransportState == kCueing && reversals >= 5))
    return UString(u"Timecode Discontinuity");
  return UString();
}

// ---- transport ----

void Sony9PinMaster::Stop() {
  fTransportState = kIdle;
  Queue({0x20, 0x00});
  Queue({0x20, 0x04});
  SetVSyncTracking(false);
}
void Sony9PinMaster::Still() {
  Queue({0x21, 0x13, 0x00});
  SetVSyncTracking(false);
}
void Sony9PinMaster::Play() {
  Queue({0x20, 0x01});
  SetVSyncTracking(true);
}
void Sony9PinMaster::ReversePlay() {
  Queue({0x21, 0x23, 0x40});
  SetVSyncTracking(true);
}
void Sony9PinMaster::Eject() {
  Queue({0x20, 0x0F});
  SetVSyncTracking(false);
}
void Sony9PinMaster::Unused() {}
void Sony9PinMaster::SlowForward() {
  Queue({0x21, 0x13, 0x2A});
  SetVSyncTracking(true);
}
void Sony9PinMaster::SlowReverse() {
  Queue({0x21, 0x23, 0x2A});
  SetVSyncTracking(true);
}
void Sony9PinMaster::FastForward() {
  Queue({0x21, 0x13, 0x70});
  SetVSyncTracking(false);
}
void Sony9PinMaster::Rewind() {
  Queue({0x21, 0x23, 0x70});
  SetVSyncTracking(false);
}
uint8_t Sony9PinMaster::SpeedToShuttleByte(double speed) {
  return static_cast<uint8_t>(std::floor(32 * (std::log10(speed) + 2) + 0.5));
}
void Sony9PinMaster::ShuttleAtSpeed(bool forward, uint8_t speed) {
  Queue({0x21, static_cast<uint8_t>(forward ? 0x13 : 0x23), speed});
  SetVSyncTracking(speed == 0x40);
}
void Sony9PinMaster::StepForward() { Goto(GetCurrentFrame() + 1); }
void Sony9PinMaster::StepBackward() { Goto(GetCurrentFrame() - 1); }

// ---- export to tape ----

template <typename More>
void Sony9PinMaster::WaitWhile(More more) {
  while (more()) Sleep(3);
}

UString Sony9PinMaster::StartExportToTape(uint32_t mode, uint32_t preroll, uint32_t in, uint32_t duration,
                                          ExportToTapeClient* client) {
  UString status = GetStatusText();
  if (!status.empty()) return status;
  fExportState = kExportRunning;
  fExportMode = mode;
  fExportInFrame = in;
  SetVSyncTracking(false);
  for (uint8_t d : {0x00, 0x50, 0x41, 0x42, 0x44, 0x48}) Queue({0x41, 0x30, d});
  for (uint8_t d : {0x01, 0x02, 0x04, 0x08}) Queue({0x42, 0x30, 0x40, d});
  Queue({0x41, 0x30, 0x44});
  Queue({0x41, 0x30, 0x20});
  for (int i = 0; i < 4; ++i) Queue({0x41, 0x30, 0x40});
  Queue({0x41, 0x30, 0x00});
  Queue({0x40, 0x41});
  Queue({0x40, 0x40});
  Queue({0x41, 0x30, 0x00});
  Queue({0x40, 0x20});
  Queue({0x40, 0x21});
  Queue({0x40, 0x41});
  double rate;
  bool dropFrame;
  {
    Orvanta::Mutex::WithLock lock(fStateLock);
    rate = fFrameRate;
    dropFrame = fDropFrame;
  }
  TimeCodeTime inTime{}, outTime{};
  FramesToTimeCode(in, rate, dropFrame, inTime);
  FramesToTimeCode(in + duration, rate, dropFrame, outTime);
  Queue({0x44, 0x14, Bcd(inTime.frames), Bcd(inTime.seconds), Bcd(inTime.minutes), Bcd(inTime.hours)});
  Queue({0x44, 0x15, Bcd(outTime.frames), Bcd(outTime.seconds), Bcd(outTime.minutes), Bcd(outTime.hours)});
  if (mode != 0)
    Queue({0x42, 0x30, 0x50, 0x0F});
  else
    Queue({0x41, 0x30, 0x20});
  const uint32_t seconds = std::max<uint32_t>(rate > 0 ? static_cast<uint32_t>(preroll / rate) : 0, 2);
  Queue({0x44, 0x31, 0x00, Bcd(seconds), 0x00, 0x00});
  Queue({0x21, 0x23, 0x57});
  fTransportState = kRunningCommands;
  // Each wait ends early with the deck's complaint or the client's cancel.
  auto check = [&](UString* answer) {
    if (client && client->ShouldCancel()) CancelExport();
    if (fExportState != kExportRunning) {
      *answer = UString(u"Canceled");
      return true;
    }
    UString text = GetStatusText();
    if (!text.empty()) {
      *answer = text;
      return true;
    }
    return false;
  };
  UString answer;
  while (!fQueue.IsEmpty() && fTransportState == kRunningCommands) {
    if (check(&answer)) return answer;
    Sleep(3);
  }
  fPollInterval = 0.005;
  Goto(in);
  while (fTransportState == kCueing) {
    if (check(&answer)) return answer;
    Sleep(3);
  }
  return UString();
}

void Sony9PinMaster::RunExportEdit(ExportToTapeClient* client) {
  Queue({0x20, static_cast<uint8_t>(fExportMode == 2 ? 0x40 : 0x42)});
  fTransportState = kRunningCommands;
  WaitWhile([&] { return !fQueue.IsEmpty() && fTransportState == kRunningCommands; });
  SetVSyncTracking(true);
  fStatus[1] = 0;
  fStatus[2] = 1;
  fStatus[4] = 1;
  const double start = Now();
  while (fExportState == kExportRunning) {
    const bool started = (fStatus[1] & 0x81) == 0x81 && !(fStatus[2] & 1) && !(fStatus[4] & 1) &&
                         fTransportState == kRunningCommands;
    if (started) return;
    if (client && client->ShouldCancel()) {
      CancelExport();
      return;
    }
    if (Now() - start > 10.0) {
      fExportState = kExportTimedOut;
      Stop();
      return;
    }
    Sleep(3);
  }
}

void Sony9PinMaster::EndExport() {
  SetVSyncTracking(false);
  fTransportState = kIdle;
  Queue({0x20, 0x64});
  Queue({0x21, 0x13, 0x00});
  Queue({0x20, 0x04});
  Queue({0x41, 0x30, 0x00});
  Queue({0x40, 0x40});
  WaitWhile([&] { return !fQueue.IsEmpty() && fPort; });
  fExportState = kExportNone;
}

void Sony9PinMaster::CancelExport() {
  uint32_t running = kExportRunning;
  if (fExportState.compare_exchange_strong(running, kExportCancelled)) Stop();
}

// ---- status bits ----

bool Sony9PinMaster::IsTapeOut() { return StatusBit(0, 5); }
bool Sony9PinMaster::IsHardError() { return StatusBit(0, 2); }
bool Sony9PinMaster::IsLocal() { return StatusBit(0, 0); }
bool Sony9PinMaster::IsStandby() { return StatusBit(1, 7); }
bool Sony9PinMaster::StatusByte1Bit6() { return StatusBit(1, 6); }
bool Sony9PinMaster::IsStopped() { return StatusBit(1, 5); }
bool Sony9PinMaster::IsEjecting() { return StatusBit(1, 4); }
bool Sony9PinMaster::IsRewinding() { return StatusBit(1, 3); }
bool Sony9PinMaster::IsFastForwarding() { return StatusBit(1, 2); }
bool Sony9PinMaster::IsRecording() { return StatusBit(1, 1); }
bool Sony9PinMaster::IsPlaying() { return StatusBit(1, 0); }
bool Sony9PinMaster::IsServoLocked() { return StatusBit(2, 7); }
bool Sony9PinMaster::StatusByte2Bit6() { return StatusBit(2, 6); }
bool Sony9PinMaster::IsShuttling() { return StatusBit(2, 5); }
bool Sony9PinMaster::IsJogging() { return StatusBit(2, 4); }
bool Sony9PinMaster::IsVarSpeed() { return StatusBit(2, 3); }
bool Sony9PinMaster::IsReverse() { return StatusBit(2, 2); }
bool Sony9PinMaster::IsStill() { return StatusBit(2, 1); }
bool Sony9PinMaster::IsCueUpComplete() { return StatusBit(2, 0); }
bool Sony9PinMaster::StatusByte3Bit7() { return StatusBit(3, 7); }
bool Sony9PinMaster::StatusByte3Bit1() { return StatusBit(3, 1); }
bool Sony9PinMaster::StatusByte3Bit0() { return StatusBit(3, 0); }
bool Sony9PinMaster::StatusByte4Bit7() { return StatusBit(4, 7); }
bool Sony9PinMaster::StatusByte4Bit6() { return StatusBit(4, 6); }
bool Sony9PinMaster::StatusByte4Bit4() { return StatusBit(4, 4); }
bool Sony9PinMaster::StatusByte4Bit3() { return StatusBit(4, 3); }
bool Sony9PinMaster::StatusByte4Bit2() { return StatusBit(4, 2); }
bool Sony9PinMaster::StatusByte4Bit1() { return StatusBit(4, 1); }
bool Sony9PinMaster::StatusByte4Bit0() { return StatusBit(4, 0); }
bool Sony9PinMaster::StatusByte5Bit6() { return StatusBit(5, 6); }
bool Sony9PinMaster::StatusByte5Bit5() { return StatusBit(5, 5); }
bool Sony9PinMaster::StatusByte5Bit2() { return StatusBit(5, 2); }
bool Sony9PinMaster::StatusByte8Bit5() { return StatusBit(8, 5); }
bool Sony9PinMaster::IsEndOfTape() { return StatusBit(8, 4); }
bool Sony9PinMaster::StatusByte8Bit0() { return StatusBit(8, 0); }

// ---- the static functions ----

void Sony9PinMaster::SetRateInfo(VideoConfigPtr config, double rate, bool dropFrame) {
  HeldMaster master(Registry::Get().Find(config));
  if (!master) return;
  Sony9PinMaster& m = *master.fMaster;
  bool doubled = false;
  if (rate > 30 && !Near(rate, 30)) {
    rate /= 2;
    doubled = true;
  }
  VSyncClient* old;
  {
    Orvanta::Mutex::WithLock lock(m.fStateLock);
    m.fDoubleRate = doubled;
    m.fFrameRate = rate;
    m.fDropFrame = dropFrame && Near(rate, 29.97);
    old = m.fVSync;
    m.fVSync = nullptr;
  }
  // The client follows the new rate.
  if (old) {
    delete old;
    m.SetVSyncTracking(true);
  }
}

bool Sony9PinMaster::FramesOf(FrameInfoType type, uint32_t& timecodeFrame, uint32_t& deviceFrame) {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  const uint32_t device = type == kCurrentFrame ? fCurrentDeviceFrame : fMatchDeviceFrame;
  if (device == 0xFFFFFFFF) return false;
  timecodeFrame = type == kCurrentFrame ? fCurrentFrame : fMatchFrame;
  deviceFrame = device;
  return true;
}

bool Sony9PinMaster::GetTimecodeInfo(VideoConfigPtr config, FrameInfoType type, uint32_t& timecodeFrame,
                                     uint32_t& deviceFrame) {
  HeldMaster master(Registry::Get().Find(config));
  if (!master) return false;
  const bool known = master->FramesOf(type, timecodeFrame, deviceFrame);
  auto* pci = dynamic_cast<PCIVideoConfig*>(config.get());
  if (!pci) return known;
  // The card's frame numbers and the deck's timecode lag each other by a
  // frame or two, by where the timecode comes from.
  const bool doubled = master->IsDoubleRate();
  switch (config->GetTimecodeSource()) {
    case 0:
      deviceFrame -= 1;
      break;
    case 1:
      timecodeFrame += 1;
      if (doubled) deviceFrame += 2;
      break;
    case 2: {
      timecodeFrame += 1;
      VideoConfig::PCIConfigMode* mode = pci->GetPCIConfigMode();
      const uint32_t resolution = mode ? mode->GetResolutionCode() : 0;
      if (resolution == 512 || resolution == 768) {
        if (doubled) deviceFrame += 2;
      } else {
        deviceFrame -= 1;
      }
      break;
    }
    case 3:
      timecodeFrame += 1;
      deviceFrame -= 1;
      break;
    default:
      break;
  }
  return known;
}

void Sony9PinMaster::SetMatchFrameNumber(VideoConfigPtr config, uint32_t frame) {
  HeldMaster master(Registry::Get().Find(config));
  if (!master) return;
  Orvanta::Mutex::WithLock lock(master->fFrameLock);
  master->fMatchFrame = frame;
  master->fMatchDeviceFrame = 0xFFFFFFFF;
}

void Sony9PinMaster::WaitForNextFrameNumber(VideoConfigPtr config) {
  HeldMaster master(Registry::Get().Find(config));
  if (!master) return;
  Sony9PinMaster& m = *master.fMaster;
  m.SetVSyncTracking(true);
  {
    Orvanta::Mutex::WithLock lock(m.fFrameLock);
    m.fCurrentDeviceFrame = 0xFFFFFFFF;
    Orvanta::Mutex::WithLock state(m.fStateLock);
    m.fSentAtFrameEdge = false;
    m.fNextStatusPoll = 0;
    m.fPollInterval = 0.005;
    m.fStatusTime = Now() + 0.5;
  }
  if (m.HasRecentReply()) {
    for (int i = 0; i < 10; ++i) {
      {
        Orvanta::Mutex::WithLock lock(m.fFrameLock);
        if (m.fCurrentDeviceFrame != 0xFFFFFFFF) break;
      }
      Sleep(25);
    }
  }
  m.fPollInterval = 0.12;
}

bool Sony9PinMaster::IsDetectedTimeCodeDropFrame(VideoConfigPtr config, bool& dropFrame) {
  HeldMaster master(Registry::Get().Find(config));
  if (!master) return false;
  Orvanta::Mutex::WithLock lock(master->fStateLock);
  if (!master->fDropFrameSeen) return false;
  dropFrame = master->fDropFrame;
  return true;
}

bool Sony9PinMaster::GetExportToTapeInfo(VideoConfigPtr config, uint32_t& currentFrame, uint32_t& inFrame) {
  HeldMaster master(Registry::Get().Find(config));
  if (!master) return false;
  uint32_t stamp;
  {
    Orvanta::Mutex::WithLock lock(master->fFrameLock);
    // No forward position yet since the edit command: the deck stands
    // cued, or rolls back by the preroll.
    if (!master->fForwardSinceEdit) return false;
    currentFrame = master->fCurrentFrame;
    stamp = master->fReadingStamp;
  }
  inFrame = master->fExportInFrame;
  auto* pci = dynamic_cast<PCIVideoConfig*>(config.get());
  if (pci && stamp != 0xFFFFFFFF) {
    // Frames of the card since the reply (two fields a frame); a deck
    // frame lasts two card frames at a doubled rate.
    int64_t since = static_cast<int64_t>(pci->GetCurrentFrame()) - static_cast<int64_t>(stamp / 2);
    if (master->IsDoubleRate()) since /= 2;
    if (since > 0 && since <= kMostFramesCountedOn) currentFrame += static_cast<uint32_t>(since);
  }
  return true;
}

uint32_t Sony9PinMaster::GetExportState(VideoConfigPtr config) {
  HeldMaster master(Registry::Get().Find(config));
  return master ? master->fExportState.load() : 0;
}

}  // namespace zarn
