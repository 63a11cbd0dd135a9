#include "video/lib/firewire/FireWireVideoIsoc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <typeinfo>

#include "framework/app/RemoveLock.h"
#include "framework/items/ResourceAccess.h"
#include "platform/ui/messagebox.h"
#include "platform/win32/clock.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/firewire/FPGAConfigurations.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoMode.h"

namespace {

constexpr uint32_t kSpeedS400 = 512;
constexpr uint32_t kSpeedS800 = 768;
constexpr uint32_t kIdleConfiguration = 0xC3;
constexpr unsigned long kRestartBits = 0x400008;
constexpr uint32_t kDeviceRunning = 0x2;
constexpr uint32_t kDeviceStatusBit4 = 0x10;
constexpr uint32_t kSoftwareIDQuiven3 = 20;
constexpr uint32_t kVSyncRegister = 8;
constexpr uint32_t kThreeCycles = 0x3000;

// One start message at a time in the process; one wanted meanwhile is
// skipped.
std::atomic<bool> gMessageShowing{false};

const char16_t kSpeedText[] =
    u"The Quiven4 is not compatible with the current FireWire connection.\n\n"
    u"The FireWire adapter may be too slow or a slower device may be connected.\n\n"
    u"Windows XP SP2 requires hotfix 885222, http://support.example.com/kb/885222";
const char16_t kBandwidthText[] =
    u"There isn't enough FireWire bandwidth available for Quiven4 Video and the current configuration.";

// The capture and playback bits of a format code's group.
bool FormatBits(uint32_t code, uint32_t* capture, uint32_t* playback) {
  switch (code) {
    case 0x2000:
    case 0x3000:
      *capture = 0x001, *playback = 0x002;
      return true;
    case 0:
    case 0x1000:
      *capture = 0x004, *playback = 0x008;
      return true;
    case 0x4000:
    case 0x5000:
    case 0x6000:
      *capture = 0x010, *playback = 0x020;
      return true;
    case 0x7000:
      *capture = 0x100, *playback = 0x200;
      return true;
    default:
      return false;
  }
}

// Seconds within the second of a cycle time.
double WithinSecond(uint32_t t) {
  return static_cast<double>((t >> 12) & 0x1FFF) / 8000.0 + static_cast<double>(t & 0xFFF) / 3072.0 / 8000.0;
}

}  // namespace

FireWireVideoIsoc::VSyncCallbackClient::~VSyncCallbackClient() = default;
FireWireVideoIsoc::FrameClock::~FrameClock() = default;

void FireWireVideoIsoc::VSyncCallbackClient::EnableVSyncCallback(FireWireVideoIsoc* isoc, bool on) {
  Orvanta::GlobalMutex::WithLock lock;
  if (on) {
    if (!isoc) return;
    fIsoc = isoc;
    isoc->fVSyncClients.push_back(this);
    return;
  }
  if (!fIsoc) return;
  auto& list = fIsoc->fVSyncClients;
  auto at = std::find(list.begin(), list.end(), this);
  if (at != list.end()) list.erase(at);
  fIsoc = nullptr;
}

void FireWireVideoIsoc::VSyncCallbackClient::DeviceRemoved(FireWireVideoIsoc* isoc) {
  if (fIsoc == isoc) fIsoc = nullptr;
}

FireWireVideoIsoc::FireWireVideoIsoc(VideoConfigPtr config, unsigned long priority)
    : VideoDriverClientBase(typeid(FireWireVideoIsoc)),
      VideoIsoc(config, priority),
      VideoConfig::Listener(config.get()),
      fConfigHold(config) {
  fFireWireConfig = fConfigHold.get() ? fConfigHold->GetFireWireVideoConfig(false) : nullptr;
  // Registered once whole: notifications reach only a finished isoc.
  Register();
}

FireWireVideoIsoc::~FireWireVideoIsoc() {
  try {
    Unregister();
    if (fCaptureMode) fCaptureMode->Stop();
    if (fPlaybackMode) fPlaybackMode->Stop();
    if (!fAllowConversionMode) ResetToIdle();
    Orvanta::GlobalMutex::WithLock lock;
    StopEngine();
    Teardown();
    for (VSyncCallbackClient* client : fVSyncClients)
      if (client->fIsoc == this) client->fIsoc = nullptr;
  } catch (...) {
    // Nothing leaves a destructor.
  }
  fVSyncClients.clear();
  fVSyncHostClient = nullptr;
  fConfigHold.reset();
  Close();
  EndListening();
}

// ---- claiming ----

bool FireWireVideoIsoc::Claim() {
  if (fClaimed) return true;
  if (!fFireWireConfig) return false;
  if (fFireWireConfig->GetIsochPriority() >= fIsochPriority) return false;
  for (unsigned failed = 0;;) {
    const unsigned long answer = fFireWireConfig->SetIsochPriority(fIsochPriority);
    if (answer == 0) {
      int32_t node = zarnfw::FindFireWireNodeOfType(35);
      if (!node) node = zarnfw::FindFireWireNodeOfType(19);
      if (!node) return false;
      Init(node);
      fFireWireConfig->SetOperationMode(0, VideoConfig::kWriteAlways);
      fClaimed = true;
      return true;
    }
    // Taken over from a lower priority: its holder is being told; the
    // next request of ours is answered once it has let go.
    if (answer != 1) return false;
    if (++failed > 7) return false;
    Sleep(failed <= 4 ? 50 : 200);
  }
}

unsigned long FireWireVideoIsoc::GetSpeed() { return IsocDevice::GetSpeed(); }

void FireWireVideoIsoc::SetVSyncHostClient(VSyncCallbackClient* client) {
  Orvanta::GlobalMutex::WithLock lock;
  fVSyncHostClient = client;
}

uint32_t FireWireVideoIsoc::GetDeviceKind() {
  GetSpeed();
  return fFireWireConfig ? fFireWireConfig->GetDeviceKind() : 0;
}

void FireWireVideoIsoc::SetFrameClock(FrameClock* clock) {
  Orvanta::GlobalMutex::WithLock lock;
  fFrameClock = clock;
}

// ---- the engine ----

void FireWireVideoIsoc::ShowStartMessage(const char16_t* caption, unsigned flags) {
  if (flags & kNoMessageBoxes) return;
  bool expected = false;
  if (!gMessageShowing.compare_exchange_strong(expected, true)) return;
  const char16_t* text = std::u16string(caption) == u"FireWire Speed" ? kSpeedText : kBandwidthText;
  MessageBoxW(nullptr, text, caption, MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR);
  gMessageShowing = false;
}

bool FireWireVideoIsoc::StartEngine(unsigned flags) {
  fStartError = kStartErrorStarting;
  StopEngine();
  {
    // The frame holds of the last run are over: one hold again.
    Orvanta::GlobalMutex::WithLock lock;
    fFamilyLock->Reset();
  }
  VideoMode* mode = fActiveMode;
  if (!mode) {
    fStartError = kStartErrorNone;
    return true;
  }
  // A node that cannot be opened (another client streams) or a set-up
  // that never gets ready leaves nothing streaming: a failed start, not a
  // completed one.
  auto notStarted = [this] {
    StopEngine();
    return false;
  };
  try {
    Open();
    if (GetState() != zarnfw::kIsocStateOpen) return notStarted();
    mode->PrepareStart(flags);
    auto* fireWireMode = dynamic_cast<FireWireVideoMode*>(mode);
    zarnfw::NuDCLProgram* program = fireWireMode ? fireWireMode->GetProgram() : nullptr;
    if (!program) throw kVideoParameterError;
    if (GetState() != zarnfw::kIsocStateOpen) return notStarted();
    const VideoFormat format = mode->GetFormat();
    const uint32_t speed = static_cast<uint32_t>(GetSpeed());
    DebugTrace("Setting Box format type = %4.4s, w = %ld, h = %ld", &format);
    if (speed != kSpeedS400 && speed != kSpeedS800) {
      fStartError = kStartErrorFireWireConnection;
      ShowStartMessage(u"FireWire Speed", flags);
      StopEngine();
      return false;
    }
    const FireWireVideoFormat* fireWireFormat = format.GetFireWireVideoFormat();
    const unsigned long packet =
        fireWireFormat ? fireWireFormat->GetMaxFWPacketSize(fFireWireConfig->GetSoftwareID(), mode->GetFrameRate()) : 0;
    if (fFireWireConfig->CheckFireWireBandwidth(speed, packet) || !program->Prepare()) {
      fStartError = kStartErrorFireWireConnection;
      ShowStartMessage(u"FireWire Bandwidth", flags);
      StopEngine();
      return false;
    }
    if (GetState() != zarnfw::kIsocStateReady || GetChannel() < 0 || GetChannel() >= 64) return notStarted();
    fFireWireConfig->SetOperationMode(mode->IsCapture() ? 0x40000000u : 0x80000000u, VideoConfig::kWriteAlways);
    fFireWireConfig->SetIsochChannel(static_cast<unsigned long>(GetChannel()), speed, VideoConfig::kWriteAlways);
    Start();
    fFireWireConfig->SetStreamControl(0x10);
    if (WaitForDevice(flags)) fFireWireConfig->SetStreamControl(1);
  } catch (...) {
    StopEngine();
    return false;
  }
  fStartError = kStartErrorNone;
  return true;
}

bool FireWireVideoIsoc::WaitForDevice(unsigned flags) {
  if (flags == 0) return true;
  if (!Orvanta::GlobalMutex::IsHeldByCurrentThread()) return false;
  const ULONGLONG start = GetTickCount64();
  while (GetTickCount64() - start < 5000 && fActiveMode) {
    if (GetState() != zarnfw::kIsocStateRunning) return false;
    {
      // The poll and the driver's notifications need the mutex meanwhile.
      Orvanta::GlobalMutex::WithoutOneLevel unlocked;
      Sleep(5);
    }
    if (!fFireWireConfig) return false;
    fFireWireConfig->Update();
    const unsigned long status = fFireWireConfig->GetStatus();
    if ((status & kDeviceRunning) && (!(flags & kWaitForGenlock) || (status & VideoConfig::kStatusGenlocked)) &&
        (!(flags & kWaitForStatusBit4) || (status & kDeviceStatusBit4)))
      return true;
  }
  return false;
}

void FireWireVideoIsoc::StopEngine() {
  if (!fActiveMode) return;
  try {
    if (GetState() == zarnfw::kIsocStateRunning && fFireWireConfig) {
      fFireWireConfig->SetStreamControl(2);
      Stop();
      Teardown();
      if (fAllowConversionMode) fFireWireConfig->SetOperationMode(0, VideoConfig::kWriteAlways);
    }
    fActiveMode->Stopped();
  } catch (...) {
    // A stop always ends.
  }
}

bool FireWireVideoIsoc::PrepareHardware() { return EnsureFPGAConfig(true); }

void FireWireVideoIsoc::ModeReleased() {
  if (fClaimed && fAllowConversionMode) EnsureFPGAConfig(false);
}

void FireWireVideoIsoc::ResetToIdle() {
  if (!fClaimed || !fFireWireConfig) return;
  fFireWireConfig->SetOperationMode(0, VideoConfig::kWriteWhenChanged);
  EnsureFPGAConfig(false);
}

void FireWireVideoIsoc::TeardownHardware() { Teardown(); }

// ---- the FPGA ----

uint32_t FireWireVideoIsoc::WantedFPGAConfig() {
  VideoMode* mode = fActiveMode;
  if (!mode || !fFireWireConfig) return kIdleConfiguration;
  const bool capture = mode->IsCapture();
  VideoConfig::FireWireConfigMode* configMode =
      capture ? fFireWireConfig->GetFireWireCaptureConfigMode() : fFireWireConfig->GetFireWirePlaybackConfigMode();
  if (!configMode) throw kVideoParameterError;
  const uint32_t code = configMode->GetFormatCode();
  uint32_t captureBit = 0, playbackBit = 0;
  if (!FormatBits(code, &captureBit, &playbackBit)) throw kVideoParameterError;
  const bool hdSide = capture ? fFireWireConfig->IsHDInput() : (code & 0x4000) != 0;
  return (capture ? captureBit : playbackBit) | (hdSide ? 0x80u : 0x40u);
}

bool FireWireVideoIsoc::EnsureFPGAConfig(bool forMode) {
  if (!fFireWireConfig) return false;
  static const uint8_t kZeros[8] = {};
  if (forMode) fFireWireConfig->UploadConfig(kUploadCancelDefault, kZeros, sizeof kZeros);
  const uint32_t wanted = WantedFPGAConfig();
  const uint32_t status = static_cast<uint32_t>(fFireWireConfig->ReadFPGAStatus());
  // A device version below 10 reports no configuration loaded.
  const uint32_t loaded = (status & 0xFF) < 10 ? 0 : (status >> 8) & 0xFFFF;
  if ((loaded & wanted) == wanted) return true;
  const int row = FindFPGAConfiguration(wanted);
  if (row < 0) return false;
  return UploadFPGAConfig(FPGAConfigurations()[row], forMode);
}

std::vector<uint8_t> FireWireVideoIsoc::LoadFPGAImage(const FPGAConfiguration& row) {
  std::vector<uint8_t> data;
  const bool quiven3 = fFireWireConfig && fFireWireConfig->GetSoftwareID() == kSoftwareIDQuiven3;
  Orvanta::ResourceAccess::LoadResourceFile(data, row.name, UString(u"bin"), 0x7FFFFFFF,
                                            UString(quiven3 ? u"Quiven3" : u"Quiven4"));
  return data;
}

bool FireWireVideoIsoc::UploadFPGAConfig(const FPGAConfiguration& row, bool forMode) {
  static const uint8_t kZeros[8] = {};
  if (row.marked) {
    if (forMode) return UploadFPGAWithRetry(kUploadDefault, row, kZeros, sizeof kZeros);
    // The driver streams its stored default a second later.
    return fFireWireConfig->UploadConfig(kUploadDefaultLater, kZeros, sizeof kZeros) == 0;
  }
  const std::vector<uint8_t> data = LoadFPGAImage(row);
  if (data.empty()) return false;
  return UploadFPGAWithRetry(kUploadImage, row, data.data(), static_cast<unsigned long>(data.size()));
}

bool FireWireVideoIsoc::UploadFPGAWithRetry(unsigned long target, const FPGAConfiguration& row, const void* data,
                                            unsigned long size) {
  if (!data || size == 0 || !fFireWireConfig) return false;
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (attempt == 4) {
      // The last try follows a bus reset of the device.
      fFireWireConfig->UploadConfig(kUploadBusReset, data, size);
      Sleep(250);
    }
    const unsigned long c = fFireWireConfig->UploadConfig(target, data, size);
    if (c == kUploadNoDefault) {
      if (!SendDefaultFPGAConfig()) {
        std::printf("Failed to send default Virtex config\n");
        return false;
      }
      continue;
    }
    if (c != 0) {
      std::printf("Error %d from UploadVirtexConfig\n", static_cast<int>(c));
      continue;
    }
    Sleep(10);
    if (((fFireWireConfig->ReadFPGAStatus() >> 8) & 0xFFFF) == row.mask) {
      // The new configuration starts from its reset state: the remembered
      // registers go back in.
      const auto replay = fFireWireConfig->GetFPGAReplayList();
      for (const auto& [reg, value] : replay)
        fFireWireConfig->WriteFPGARegister(FireWireVideoConfig::kFPGASpaceVirtex, reg, value, false);
      return true;
    }
    std::printf("Attempt failed to upload virtex config, trying again\n");
  }
  std::printf("Could not to upload virtex config %lx\n", static_cast<unsigned long>(row.mask));
  return false;
}

bool FireWireVideoIsoc::SendDefaultFPGAConfig() {
  const FPGAConfiguration& row = FPGAConfigurations()[0];
  const std::vector<uint8_t> data = LoadFPGAImage(row);
  if (data.empty()) return false;
  return fFireWireConfig->UploadConfig(kUploadStoreDefault, data.data(), static_cast<unsigned long>(data.size())) == 0;
}

// ---- time ----

uint64_t FireWireVideoIsoc::TimestampToSystemTime(unsigned long deviceTime) {
  if (deviceTime == 0xFFFFFFFFul) return 0;
  const uint32_t c = GetCycleTime();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const uint64_t now = static_cast<uint64_t>(counter.QuadPart);
  double d = WithinSecond(static_cast<uint32_t>(deviceTime)) - WithinSecond(c);
  if (d > 0.5) d -= 1.0;
  if (d < -0.5) d += 1.0;
  const int64_t n = static_cast<int64_t>(d * 1e9);
  if (n < 0) return now - NanosecondsToPerformanceTicks(static_cast<uint64_t>(-n));
  return now + NanosecondsToPerformanceTicks(static_cast<uint64_t>(n));
}

void FireWireVideoIsoc::QuadletWritten(uint32_t address, uint32_t value) {
  if (address != kVSyncRegister || (fVSyncClients.empty() && !fVSyncHostClient) || !fFireWireConfig) return;
  if (!(fFireWireConfig->GetStatus() & VideoConfig::kStatusGenlocked)) return;
  // The device reports the sync three cycles late.
  const uint32_t sync = zarnfw::SubTimestamp(value & 0x1FFFFFF, kThreeCycles) & 0x1FFFFFF;
  for (VSyncCallbackClient* client : std::vector<VSyncCallbackClient*>(fVSyncClients)) client->VSyncCallback(sync);
  if (fVSyncHostClient) fVSyncHostClient->VSyncCallback(sync);
}

// ---- restarts ----

void FireWireVideoIsoc::DrainFrameHolds() {
  Orvanta::RemoveLock& lock = *fFamilyLock;
  if (lock.IsRemoving()) return;
  if (!lock.Acquire()) return;
  lock.ReleaseAndWait(5000);
}

void FireWireVideoIsoc::StatusChanged(unsigned long s) {
  const bool running = fActiveMode && GetState() == zarnfw::kIsocStateRunning;
  if ((s & kRestartBits) && running && !fBusReset) {
    DrainFrameHolds();
    Orvanta::GlobalMutex::WithLock lock;
    StopEngine();
    EnsureFPGAConfig(true);
    StartEngine(0);
  }
  if ((s & FireWireVideoConfig::kStatusReenumerating) && !fBusReset) {
    if (fActiveMode && GetState() == zarnfw::kIsocStateRunning) {
      DrainFrameHolds();
      Orvanta::GlobalMutex::WithLock lock;
      StopEngine();
    }
    fBusReset = true;
  }
  if ((s & FireWireVideoConfig::kStatusReenumerating) && fBusReset && (s & FireWireVideoConfig::kStatusBack)) {
    DebugTrace("Bus reset isoc completed %p", fActiveMode);
    Orvanta::GlobalMutex::WithLock lock;
    if (fFireWireConfig) {
      VideoConfig::RegisterMirror* mirrors[3] = {fFireWireConfig->GetModeRegister(),
                                                 fFireWireConfig->GetFireWireCaptureConfigMode(),
                                                 fFireWireConfig->GetFireWirePlaybackConfigMode()};
      for (VideoConfig::RegisterMirror* mirror : mirrors) {
        if (!mirror) continue;
        mirror->Take(mirror->GetValue());
        fFireWireConfig->WriteRegister(mirror->GetAddress(), mirror->GetValue());
      }
    }
    // Once the device is back, a later reset or format change is handled
    // afresh.
    fBusReset = false;
    if (VideoMode* mode = fActiveMode) {
      mode->Stop();
      mode->Start(0);
    }
  }
}
