#include "plugins/avid/ZARNDevice.h"

#include <string>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "framework/items/LocalizedString.h"
#include "platform/win32/clock.h"
#include "plugins/avid/AudioAPI.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoService.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"

namespace AvidPlugIn {

namespace {

constexpr unsigned long kPCIPlaybackMode = 0x40000000;
constexpr unsigned long kFireWirePlaybackMode = 0x80000000;

// The localised text of a key, the key itself when there is none.
UString Localized(const char* key) {
  UString text;
  try {
    text = Orvanta::GetLocalizedString(key);
  } catch (...) {
  }
  return text.IsEmpty() ? UString(key, UString::kUTF8) : text;
}

UString Decimal(uint32_t value) { return UString(std::to_string(value).c_str(), UString::kUTF8); }

}  // namespace

UString FormatVersion(uint32_t version) {
  UString text = Decimal((version >> 20) & 0xF);
  text += UString(u".");
  text += Decimal((version >> 16) & 0xF);
  if ((version >> 12) & 0xF) text += Decimal((version >> 12) & 0xF);
  static const char16_t* const kStages[] = {u"", u"d", u"a", u"b"};
  text += UString(kStages[(version >> 9) & 3]);
  if (version & 0xFF) text += Decimal(version & 0xFF);
  return text;
}

// ---- the base ----

std::unique_ptr<ZARNDevice> ZARNDevice::Create(const VideoService& service, Client* client) {
  VideoConfigPtr config = service.CreateVideoConfig();
  if (!config.get()) return nullptr;
  VideoIsocPtr isoc = service.CreateVideoIsoc(config, 3);
  if (!isoc.get()) return nullptr;
  isoc->AllowConversionMode(false);
  if (ZarnVideoFamily::PCIConfigAccess* pci = ZarnVideoFamily::AsPCI(config.get()))
    return std::make_unique<PCIDevice>(isoc, client, *pci);
  if (ZarnVideoFamily::FireWireConfigAccess* fireWire = ZarnVideoFamily::AsFireWire(config.get()))
    return std::make_unique<FireWireDevice>(isoc, client, *fireWire);
  return nullptr;
}

ZARNDevice::ZARNDevice(const VideoIsocPtr& isoc, Client* client)
    : fIsoc(isoc), fConfig(fIsoc->GetConfig()), fListener(std::make_unique<Listener>(fConfig.get(), client)) {}

ZARNDevice::~ZARNDevice() { fListener.reset(); }

bool ZARNDevice::AcquireHardware() { return fIsoc->Claim(); }
void ZARNDevice::ReleaseHardware() { fIsoc->Unclaim(); }
void ZARNDevice::Poll() {}
bool ZARNDevice::StartMode(VideoMode* mode, const UString&) { return mode && mode->Start(7); }
bool ZARNDevice::GetVideoHolderName(UString&) { return false; }
bool ZARNDevice::GetAudioDriverVersion(UString&, AudioAPI*) { return false; }

bool ZARNDevice::GetDriverVersion(UString& version) {
  version = fConfig->GetDriverVersionString();
  return !version.IsEmpty();
}

bool ZARNDevice::GetFirmwareVersion(UString& version, AudioAPI*) {
  version = FormatVersion(static_cast<uint32_t>(fConfig->GetFirmwareVersion()));
  return true;
}

bool ZARNDevice::IsSegmentedFrameInput() { return false; }
float ZARNDevice::GetPlaybackLatency() { return static_cast<float>(fConfig->GetPlaybackFrameDelay()); }
uint32_t ZARNDevice::GetCaptureLatency() { return static_cast<uint32_t>(fConfig->GetCaptureFrameDelay()); }
uint32_t ZARNDevice::GetCaptureLatencyNominal() { return static_cast<uint32_t>(fConfig->GetFrameDelay()); }
uint32_t ZARNDevice::GetAudioRoutingWord() { return 0; }
bool ZARNDevice::ConfigureAudio(AudioAPI*) { return true; }
uint32_t ZARNDevice::GetInputSignalMask() { return 0xFFFF; }
bool ZARNDevice::AreBanksSwapped(int) { return false; }
bool ZARNDevice::AllowsHighSampleRates() { return true; }

void ZARNDevice::RefreshFrameRate() {
  VideoMode* active = fIsoc->GetActiveMode();
  if (active && active->IsActive()) fFrameRate = active->GetFrameRate();
}

void ZARNDevice::SendConsole(int32_t value) {
  InterAppMsgApi::SendConsoleMessage(InterAppMsgApi::kVideoConsole,
                                     static_cast<uint32_t>(ConsoleMessageType::ShowConsole), value, 0);
}

// ---- PCI ----

PCIDevice::PCIDevice(const VideoIsocPtr& isoc, Client* client, ZarnVideoFamily::PCIConfigAccess& pci)
    : ZARNDevice(isoc, client), fPCI(pci) {}

void PCIDevice::ShowConsole(uint32_t flags) {
  const bool audio = (flags & 4) != 0 || ((flags & 1) != 0 && (flags & 2) == 0);
  SendConsole(static_cast<int32_t>(kConsoleKindPCIVideo) + static_cast<int32_t>(audio ? kConsolePageAudio : kConsolePageSetup));
}

bool PCIDevice::WaitForNextFrame(uint64_t& time) {
  const uint32_t current = fPCI.GetCurrentFrame();
  // A counter that went back or ran ahead by more than two frames is taken
  // as it stands: waiting for a frame long past would never end in time.
  if (current < fLastFrame || current > fLastFrame + 2) fLastFrame = current;
  const uint32_t awaited = fLastFrame + 1;
  fLastFrame = awaited;
  time = fPCI.GetFrameTimeInfo(awaited);
  if (time == 0) return false;
  RefreshFrameRate();
  const uint32_t timeout = static_cast<uint32_t>(2000.0 / fFrameRate);
  fFrameLock.Unlock();
  const bool reached = fPCI.WaitForNthFrame(awaited, timeout);
  fFrameLock.Lock();
  return reached;
}

bool PCIDevice::GetVideoHolderName(UString& name) {
  name = fPCI.GetVideoClientName();
  return !name.IsEmpty();
}

bool PCIDevice::IsSegmentedFrameInput() { return (fPCI.GetInputFlags() & 16) != 0; }

bool PCIDevice::IsReferenceLocked() {
  if (!fIsoc->HasGenLock()) return false;
  if (fConfig->GetOperationMode() == kPCIPlaybackMode) return fConfig->GetPlaybackClockSource() != 0;
  return fPCI.GetCaptureClock() != 0x10000;
}

UString PCIDevice::GetClockSourceText() {
  if (fConfig->GetOperationMode() == kPCIPlaybackMode) {
    switch (fConfig->GetPlaybackClockSource()) {
      case 0: return Localized("PlaybackClock-Internal");
      case 0x8000000: return Localized("PlaybackClock-RefIn");
      case 0x18000000: return Localized("PlaybackClock-Source");
      default: return Localized("Unknown");
    }
  }
  switch (fPCI.GetCaptureClock()) {
    case 0: return Localized("CaptureClock-Source");
    case 0x10000: return Localized("CaptureClock-Internal");
    case 0x20000: return Localized("CaptureClock-RefIn");
    default: return Localized("Unknown");
  }
}

UString PCIDevice::GetVideoInputText() {
  const bool sdiModel = fConfig->GetSoftwareID() == 2;
  switch (fConfig->GetInputSource()) {
    case 0: return Localized("Composite (front)");
    case 1: return Localized("S-Video (front)");
    case 2: return Localized("Component YPbPr");
    case 3: return Localized("Component RGB");
    case 4: return Localized("HDMI");
    case 5: return Localized("SDI");
    case 6: return Localized(sdiModel ? "Composite (BNC)" : "Composite (rear)");
    case 7: return Localized(sdiModel ? "S-Video (BNC)" : "S-Video (rear)");
    default: return Localized("Unknown");
  }
}

bool PCIDevice::SecondPairIsSeparate() {
  if (fConfig->GetSoftwareID() != 2) return false;
  const uint32_t second = fPCI.GetAudioInputRouting(2);
  if (second == 5) return true;
  if (second != 2 && second != 3) return false;
  const unsigned long input = fConfig->GetInputSource();
  return !(input == 4 || (input == 5 && fPCI.GetSampleRate() <= 48000));
}

UString PCIDevice::GetAudioInputText() {
  if (SecondPairIsSeparate()) {
    switch (fPCI.GetAudioInputRouting(1)) {
      case 0: return Localized("Input-AnalogTRS");
      case 1: return Localized("Input-AES/EBU");
      case 2:
      case 3: {
        const unsigned long input = fConfig->GetInputSource();
        return Localized(input == 4 ? "HDMI" : input == 5 ? "SDI" : "Input-SDI/HDMI");
      }
      case 4: return Localized("Input-BNC+RCA-Short");
      default: break;
    }
  }
  return fConfig->GetShortName();
}

bool PCIDevice::HasHardwareFrames() { return fPCI.IsVideoRunning(); }

uint32_t PCIDevice::GetUsableInputs(uint32_t count) { return SecondPairIsSeparate() ? 8 : count; }

uint32_t PCIDevice::GetUsableOutputs(uint32_t) {
  bool second = false;
  for (int bit : {8, 10, 12})
    if (fPCI.GetAudioOutputRouting(bit) == 2) second = true;
  if (fPCI.GetAudioOutputRouting(14) == 2 && fConfig->GetSoftwareID() == 2 && fPCI.GetSampleRate() <= 48000)
    second = true;
  return second ? 16 : 8;
}

uint32_t PCIDevice::DigitalLanes() {
  uint32_t rate = 0;
  const uint32_t deviceRate = fPCI.GetSampleRate();
  if (!fPCI.GetDigitalInputRate(rate) || rate != deviceRate) return 0;
  const uint32_t formatCode = fPCI.GetConfigModeWord() & 0xF00;
  return formatCode > 256 || rate < 88200 ? 0xFF : 0x03;
}

uint32_t PCIDevice::GetInputSignalMask() {
  const unsigned long softwareID = fConfig->GetSoftwareID();
  if (softwareID == 1) return ((DigitalLanes() << 2) | 0x0C03) & 0xFFFF;
  if (softwareID != 2) return 0;
  uint32_t mask = 0;
  for (int pair : {1, 2}) {
    uint32_t lanes = 0;
    switch (fPCI.GetAudioInputRouting(pair)) {
      case 0:
      case 1:
        lanes = 0xFF;
        break;
      case 2:
      case 3: {
        const unsigned long input = fConfig->GetInputSource();
        if (input == 4) {
          lanes = DigitalLanes();
        } else if (input == 5) {
          uint32_t embedded = 0;
          lanes = fPCI.GetEmbeddedAudioRate(embedded) && embedded == fPCI.GetSampleRate() ? 0xFF : 0;
        }
        break;
      }
      case 4:
        lanes = 0x0F;
        break;
      default:
        break;
    }
    mask |= lanes << (pair == 1 ? 0 : 8);
  }
  return mask;
}

// ---- FireWire ----

// Hands the unit's vertical syncs to the adaptor as counter times. It
// listens from construction to destruction; the syncs arrive on the
// library's notification thread.
class FireWireDevice::VSyncClient final : public FireWireVideoIsoc::VSyncCallbackClient {
 public:
  VSyncClient(FireWireVideoIsoc& isoc, FireWireDevice& owner) : fIsoc(isoc), fOwner(owner) {
    Orvanta::GlobalMutex::WithLock lock;
    EnableVSyncCallback(&fIsoc, true);
  }
  ~VSyncClient() override {
    Orvanta::GlobalMutex::WithLock lock;
    if (fHosted) fIsoc.SetVSyncHostClient(nullptr);
    else EnableVSyncCallback(&fIsoc, false);
  }
  VSyncClient(const VSyncClient&) = delete;
  VSyncClient& operator=(const VSyncClient&) = delete;
  void VSyncCallback(unsigned long cycleTime) override { fOwner.VerticalSync(fIsoc.TimestampToSystemTime(cycleTime)); }
  // Hosted: the isoc's host-timing client rather than one of its listed
  // clients; the syncs arrive either way.
  void SetHosted(bool hosted) {
    Orvanta::GlobalMutex::WithLock lock;
    if (hosted == fHosted) return;
    if (hosted) {
      EnableVSyncCallback(&fIsoc, false);
      fIsoc.SetVSyncHostClient(this);
    } else {
      fIsoc.SetVSyncHostClient(nullptr);
      EnableVSyncCallback(&fIsoc, true);
    }
    fHosted = hosted;
  }
  bool IsHosted() const { return fHosted; }

 private:
  FireWireVideoIsoc& fIsoc;
  FireWireDevice& fOwner;
  bool fHosted = false;
};

FireWireDevice::FireWireDevice(const VideoIsocPtr& isoc, Client* client,
                               ZarnVideoFamily::FireWireConfigAccess& fireWire)
    : ZARNDevice(isoc, client), fFireWire(fireWire) {
  fFireWire.SetAvidMode(true);
}

FireWireDevice::~FireWireDevice() {
  fVSyncClient.reset();
  fFireWire.SetAvidMode(false);
}

void FireWireDevice::ReleaseHardware() {
  fVSyncClient.reset();
  {
    Orvanta::Mutex::WithLock lock(fFrameLock);
    fPendingSyncs.clear();
    fSyncsExpected = false;
  }
  ZARNDevice::ReleaseHardware();
}

void FireWireDevice::Poll() {
  if (!fVSyncClient) {
    auto* isoc = dynamic_cast<FireWireVideoIsoc*>(fIsoc.get());
    if (isoc) fVSyncClient = std::make_unique<VSyncClient>(*isoc, *this);
  }
  // Sync timing is wanted for a running playback mode whose format mode
  // asks for it. A mode that was started before the format asked (or
  // still takes host timing after it stopped asking) is stopped, to be
  // started again as the host applies the format; one that agrees has the
  // vertical-sync client become the isoc's host-timing client.
  VideoMode* playback = fIsoc->GetPlaybackMode();
  uint32_t flags = 0;
  const bool active = playback && fIsoc->GetActiveMode() == playback && playback->IsActive();
  const bool wanted = active && fFireWire.GetPlaybackModeFlags(flags) && (flags & 1);
  if (wanted == fVSyncTiming) return;
  if (wanted != (active && playback->UsesHostTiming())) {
    if (active) playback->Stop();
    return;
  }
  fVSyncTiming = wanted;
  if (fVSyncClient) fVSyncClient->SetHosted(wanted);
}

bool FireWireDevice::IsVSyncClientHosted() const { return fVSyncClient && fVSyncClient->IsHosted(); }

bool FireWireDevice::AcquireHardware() {
  if (!ZARNDevice::AcquireHardware()) return false;
  fAcquired = true;
  fDeviceKind = fFireWire.GetDeviceKind();
  return true;
}

void FireWireDevice::ShowConsole(uint32_t flags) {
  if ((flags & 4) && (flags & 2)) {
    SendConsole(kConsoleKindFireWireVideo);
    SendConsole(kConsoleKindAudioSetup);
  } else if (flags & 1) {
    SendConsole(kConsoleKindAudioSetup);
  } else if (flags & 2) {
    SendConsole(kConsoleKindFireWireVideo);
  }
}

bool FireWireDevice::WaitForNextFrame(uint64_t& time) {
  RefreshFrameRate();
  // Syncs that came while the frame clock was between two waits (ticking
  // the host, polling) are its next frames, oldest first: dropping one
  // would make the clock skip a frame. Those older than the queue's span
  // are of a frame clock that was not running: none of them is a frame now.
  while (!fPendingSyncs.empty() && SyncAge(fPendingSyncs.front()) >= kMaxPendingSyncs / fFrameRate)
    fPendingSyncs.pop_front();
  if (!fPendingSyncs.empty()) {
    time = fPendingSyncs.front();
    fPendingSyncs.pop_front();
    TakenNow();
    return true;
  }
  fWaiting = true;
  double timeout = 1.0 / fFrameRate + 0.01;
  if (fVSyncTiming) timeout += 0.02502502502502503;
  // The lock's event may still be set by a sync that came as an earlier
  // wait timed out: wait on until a sync is pending or the time is up.
  LARGE_INTEGER start{}, frequency{};
  QueryPerformanceCounter(&start);
  QueryPerformanceFrequency(&frequency);
  for (;;) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const double waited = frequency.QuadPart > 0 ? static_cast<double>(now.QuadPart - start.QuadPart) /
                                                       static_cast<double>(frequency.QuadPart)
                                                 : timeout;
    if (!fPendingSyncs.empty() || waited >= timeout) break;
    fFrameLock.Wait(timeout - waited);
  }
  fWaiting = false;
  if (fPendingSyncs.empty()) {
    fSyncsExpected = false;
    return false;
  }
  time = fPendingSyncs.front();
  fPendingSyncs.pop_front();
  fLastVSync = time;
  TakenNow();
  return true;
}

void FireWireDevice::TakenNow() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  fLastTaken = static_cast<uint64_t>(now.QuadPart);
  fSyncsExpected = true;
}

double FireWireDevice::SyncAge(uint64_t stamp) {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  double age = frequency.QuadPart > 0
                   ? static_cast<double>(static_cast<int64_t>(now.QuadPart) - static_cast<int64_t>(stamp)) /
                         static_cast<double>(frequency.QuadPart)
                   : 0;
  if (age < 0) age += 1;
  return age;
}

void FireWireDevice::VerticalSync(uint64_t stamp) {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  const double age = SyncAge(stamp);
  RefreshFrameRate();
  // Kept while the frame clock waits, or is between two waits that take
  // syncs (a clock that ticks by itself, or has stopped, is told none).
  const bool expected =
      fWaiting || (fSyncsExpected && SyncAge(fLastTaken) < static_cast<double>(kMaxPendingSyncs) / fFrameRate);
  if (age < 1.0 / fFrameRate && expected) {
    fLastVSync = stamp;
    fPendingSyncs.push_back(stamp);
    // A frame clock that stays away longer loses the oldest.
    while (fPendingSyncs.size() > kMaxPendingSyncs) fPendingSyncs.pop_front();
    if (fWaiting) fFrameLock.Signal();
  }
}

bool FireWireDevice::StartMode(VideoMode* mode, const UString& description) {
  if (!mode) return false;
  if (ZARNDevice::StartMode(mode, description)) return true;
  const VideoIsoc::StartError error = fIsoc->GetStartError();
  if (error == 2) fConfig->SetPlaybackClockSource(0, VideoConfig::kWriteAlways);
  else if (error == 3) fFireWire.SetPlaybackMode(false);
  return mode->Start(3);
}

bool FireWireDevice::GetAudioDriverVersion(UString& version, AudioAPI* api) {
  return api && api->GetVersionText(0, version) && !version.IsEmpty();
}

bool FireWireDevice::GetFirmwareVersion(UString& version, AudioAPI* api) {
  if (api) return api->GetVersionText(1, version) && !version.IsEmpty();
  return ZARNDevice::GetFirmwareVersion(version, api);
}

bool FireWireDevice::IsReferenceLocked() {
  if (!fIsoc->HasGenLock()) return false;
  return fConfig->GetOperationMode() != kFireWirePlaybackMode || fConfig->GetPlaybackClockSource() != 0;
}

UString FireWireDevice::GetClockSourceText() {
  if (fConfig->GetOperationMode() != kFireWirePlaybackMode) return Localized("CaptureClock-Source");
  switch (fConfig->GetPlaybackClockSource()) {
    case 0: return Localized("Internal");
    case 0x10000: return Localized("REF In SD");
    case 0x20000: return Localized("REF In HD");
    case 0x30000: return Localized("Selected Input");
    default: return Localized("Unknown");
  }
}

UString FireWireDevice::GetVideoInputText() {
  static const char* const kInputs[] = {"SD Composite",       "SD S-Video",       "SD Component YPbPr", "SD Component RGB",
                                        "SD SDI",             "HD Component YPbPr", "HD Component RGB", "HD SDI"};
  const unsigned long input = fConfig->GetInputSource();
  return Localized(input < 8 ? kInputs[input] : "Unknown");
}

namespace {
constexpr uint32_t kNoBank = 4;
const char* BankName(uint32_t bank) {
  switch (bank) {
    case 0: return "Bank-Analog";
    case 1: return "Bank-AES/EBU";
    case 2: return "Bank-ADAT";
    case 3: return "Bank-SDI";
    default: return "Unknown";
  }
}
// Analog, AES/EBU, SDI, ADAT.
int Rank(uint32_t bank) {
  static const int kRanks[] = {0, 1, 3, 2};
  return bank < 4 ? kRanks[bank] : 4;
}
}  // namespace

UString FireWireDevice::GetAudioInputText() {
  const Routing routing = ReadRouting(nullptr);
  UString text = Localized(BankName(routing.bank[1][0]));
  if (routing.bank[1][1] != kNoBank) {
    text += UString(u" + ");
    text += Localized(BankName(routing.bank[1][1]));
  }
  return text;
}

bool FireWireDevice::HasHardwareFrames() {
  VideoMode* active = fIsoc->GetActiveMode();
  return fIsoc->HasGenLock() && active && active->IsActive();
}

uint32_t FireWireDevice::GetAudioRoutingWord() { return fFireWire.GetAudioRoutingWord(); }

FireWireDevice::Routing FireWireDevice::ReadRouting(AudioAPI* api) {
  Routing routing{};
  const uint32_t mode = fFireWire.GetAudioRoutingWord() & 0x3000;
  if (mode != 0) {
    for (int direction = 0; direction < 2; ++direction)
      for (int pair = 1; pair <= 2; ++pair) routing.bank[direction][pair - 1] = fFireWire.GetAudioBank(pair, direction);
    return routing;
  }
  for (int direction = 0; direction < 2; ++direction) {
    routing.bank[direction][0] = 0;
    routing.bank[direction][1] = kNoBank;
  }
  if (!api) return routing;
  for (int direction = 0; direction < 2; ++direction) {
    int found = 0;
    for (uint32_t bank = 0; bank < 4 && found < 2; ++bank) {
      if (!api->HasBank(static_cast<int>(bank), direction)) continue;
      if (found == 0) routing.bank[direction][1] = kNoBank;
      routing.bank[direction][found++] = bank;
    }
  }
  for (int direction = 0; direction < 2; ++direction)
    for (int pair = 1; pair <= 2; ++pair)
      fFireWire.SetAudioBank(pair, direction, routing.bank[direction][pair - 1], VideoConfig::kWriteAlways);
  fFireWire.SetAudioRoutingMode(0x1000, VideoConfig::kWriteAlways);
  return routing;
}

bool FireWireDevice::ConfigureAudio(AudioAPI* api) {
  if (!fAcquired) return true;
  if (!api || !api->IsReady()) return false;
  Routing routing = ReadRouting(api);
  const bool hd = fDeviceKind == 768;
  fFireWire.SetHDAudio(hd ? 2 : 1, VideoConfig::kWriteWhenChanged);
  uint32_t masks[2] = {0, 0};
  for (int direction = 0; direction < 2; ++direction) {
    uint32_t& first = routing.bank[direction][0];
    uint32_t& second = routing.bank[direction][1];
    if (!hd) second = kNoBank;
    else if (second == kNoBank && first < 4) second = (first + 1) % 4;
    fSwapped[direction] = hd && second != kNoBank && Rank(second) < Rank(first);
    if (first < 4) masks[direction] |= 1u << first;
    if (second < 4) masks[direction] |= 1u << second;
  }
  api->SetBanks(masks[1], masks[0]);
  fFireWire.SetAudioRoutingMode(0x3000, VideoConfig::kWriteWhenChanged);
  const int32_t selected = api->GetSelectedChannel();
  bool within = false;
  for (int pair = 0; pair < 2; ++pair) {
    const uint32_t bank = routing.bank[0][pair];
    if (bank < 4 && selected >= static_cast<int32_t>(4 * bank + 1) && selected <= static_cast<int32_t>(4 * bank + 4))
      within = true;
  }
  if (!within && routing.bank[0][0] < 4) api->SetSelectedChannel(static_cast<int32_t>(4 * routing.bank[0][0] + 1), selected);
  return true;
}

uint32_t FireWireDevice::GetUsableInputs(uint32_t count) {
  const uint32_t mode = fFireWire.GetAudioRoutingWord() & 0x3000;
  if (mode == 0 || fFireWire.GetAudioBank(2, 1) == kNoBank) return 8;
  return count;
}

uint32_t FireWireDevice::GetUsableOutputs(uint32_t count) {
  const uint32_t mode = fFireWire.GetAudioRoutingWord() & 0x3000;
  if (mode == 0 || fFireWire.GetAudioBank(2, 0) == kNoBank) return 8;
  return count;
}

bool FireWireDevice::AreBanksSwapped(int direction) { return direction == 0 || direction == 1 ? fSwapped[direction] : false; }

bool FireWireDevice::AllowsHighSampleRates() {
  return fAcquired && (fFireWire.GetAudioRoutingWord() & 0x4000) != 0 && fDeviceKind == 768;
}

}  // namespace AvidPlugIn
