#include "video/lib/firewire/FireWirePlaybackMode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "framework/app/RemoveLock.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/version.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/firewire/CycleTime.h"
#include "video/lib/firewire/FireWireConfigMode.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/pci/PipeLock.h"

namespace {

constexpr uint32_t k25Bits = 0x1FFFFFF;
constexpr int32_t kPlaybackRefusedByInput = 1;
constexpr unsigned long kSelectedInput = 0x30000;

uint32_t Cycles(uint32_t t) { return (t >> 12) & 0x1FFF; }
uint32_t Offset(uint32_t t) { return t & 0xFFF; }

}  // namespace

// ---- the transmit program ----

uint32_t PlaybackProgram::NominalInterval(double framesPerSecond, bool pulldown, bool highRateOutput) {
  double f = framesPerSecond > 0 ? 8000.0 / framesPerSecond : 0;
  if (pulldown) f = highRateOutput ? f / 2.5 : f / 1.25;
  const double whole = std::floor(f);
  return ((static_cast<uint32_t>(whole) & 0x1FFF) << 12) |
         (static_cast<uint32_t>(std::floor((f - whole) * 3072.0)) & 0xFFF);
}

uint32_t PlaybackProgram::ScalePeriod(uint32_t d, bool highRateOutput) {
  const uint32_t k = highRateOutput ? 2 : 4;
  const uint32_t c = Cycles(d), o = Offset(d);
  uint32_t cycles = (c * 5) / k;
  uint32_t offset = (o * 5) / k + ((c * 5) % k) * 3072 / k;
  // 3072 ticks are a whole cycle: an offset of 3072 or more carries.
  while (offset >= 3072) {
    offset -= 3072;
    cycles += 1;
  }
  return ((cycles & 0x1FFF) << 12) | (offset & 0xFFF);
}

PlaybackProgram::PlaybackProgram(FireWireVideoIsoc& isoc, const VideoFormat& format, double framesPerSecond,
                                 bool pulldown, bool highRateOutput, PipeLock* pipeLock)
    : fIsoc(isoc),
      fFormat(format.GetImpl() ? format.GetImpl()->Copy() : nullptr),
      fFrameRate(framesPerSecond),
      fPulldown(pulldown),
      fHighRate(highRateOutput),
      fInterval(NominalInterval(framesPerSecond, pulldown, highRateOutput)),
      fPipeLock(pipeLock) {}

PlaybackProgram::~PlaybackProgram() {
  try {
    EnableVSyncCallback(GetAttachedIsoc(), false);
  } catch (...) {
    // Nothing leaves a destructor.
  }
  for (FireWireVideoFrame* frame : fAll) delete frame;
}

bool PlaybackProgram::Prepare() {
  FireWireVideoConfig* config = fIsoc.GetFireWireConfig();
  if (fIsoc.GetState() != zarnfw::kIsocStateOpen || !config || !fFormat) return false;
  const VideoFormat format(fFormat->Copy());
  const FireWireVideoFormat* fw = format.GetFireWireVideoFormat();
  if (!fw) return false;
  const unsigned long sid = config->GetSoftwareID();
  const uint32_t packet = static_cast<uint32_t>(fw->GetMaxFWPacketSize(sid, fFrameRate));
  const uint32_t data = static_cast<uint32_t>(fw->GetFWDataSize(sid));
  fIsoc.Setup(this, true, packet, data + 4, kRingEntries);
  if (fIsoc.GetState() != zarnfw::kIsocStateReady) return false;
  uint8_t* base = fIsoc.GetBufferBase();
  for (uint32_t i = 0; i < kRingEntries; ++i)
    fAll.push_back(FireWireVideoFrame::CreateFrame(sid, format, fFrameRate, 4, base + i * (data + 4), i).release());
  fFree.assign(fAll.begin(), fAll.end());
  fQueued.clear();
  EnableVSyncCallback(&fIsoc, true);
  return true;
}

void PlaybackProgram::IsocStateChanged(zarnfw::IsocState, zarnfw::IsocState) {}

void PlaybackProgram::VSyncCallback(unsigned long cycleTime) {
  const uint32_t t = static_cast<uint32_t>(cycleTime);
  uint32_t prev = fLastVSync;
  fLastVSync = t;
  if (fFirstVSync) {
    fFirstVSync = false;
    return;
  }
  // Vertical syncs the device did not report are filled in from the
  // nominal rate.
  if (fInterval) {
    const int64_t m = static_cast<int64_t>(((zarnfw::SubTimestamp(t, prev) & k25Bits) + fInterval / 2) / fInterval) - 1;
    for (int64_t k = 1; k <= std::min<int64_t>(m, 15); ++k) {
      prev = zarnfw::AddTimestamp(prev, fInterval);
      ProcessSlot(prev);
    }
  }
  ProcessSlot(t);
  if (fQueued.empty()) fNextDue = zarnfw::AddTimestamp(fSlotTime, fPeriod) & 0xFFFFF000u;
}

void PlaybackProgram::ProcessSlot(uint32_t t) {
  if (fCountdown != 0) {
    if (--fCountdown != 0) return;
    fPulldownRunning = true;
    fPhase = fHighRate ? 2 : 1;
  }
  if (fPulldownRunning) {
    if (!Cadence(t)) return;
    if (FireWireVideoIsoc::FrameClock* clock = fIsoc.GetFrameClock()) clock->FrameScheduled(t);
  }
  const uint32_t d = zarnfw::SubTimestamp(t, fSlotTime);
  fSlotTime = t;
  if ((d & 0x1FFF000) < 0x190000) fPeriod = d & k25Bits;
}

bool PlaybackProgram::Cadence(uint32_t& t) {
  fPhase += 1;
  const uint32_t base = fCadenceBase;
  fCadenceBase = t;
  if (fPhase == (fHighRate ? 10u : 5u)) fPhase = 0;
  uint32_t phase = fPhase;
  if (fHighRate) {
    if (phase & 1) return false;
    phase /= 2;
  }
  if (phase == 1) return true;
  if (phase == 2) return false;
  t = zarnfw::AddTimestamp(fSlotTime, ScalePeriod(zarnfw::SubTimestamp(t, base) & k25Bits)) & k25Bits;
  return true;
}

bool PlaybackProgram::NextSlot(uint32_t& due) {
  if (fSlotTime == 0) return false;
  const uint32_t P = fPeriod, T = fSlotTime;
  const uint32_t h = (P >> 1) & 0x1FFF000;
  uint32_t x = zarnfw::AddTimestamp(
                   zarnfw::SubTimestamp(zarnfw::AddTimestamp(fNextDue, P) & k25Bits, T) & k25Bits, h) & k25Bits;
  uint32_t s = T;
  while (P != 0 && x > P) {
    x = zarnfw::SubTimestamp(x, P) & k25Bits;
    s = zarnfw::AddTimestamp(s, P);
  }
  uint32_t d = zarnfw::SubTimestamp(s, fNextDue) & k25Bits;
  if (d < h) d = zarnfw::AddTimestamp(d, P);
  if (fPulldown && !fPulldownRunning && fCountdown == 0) {
    const uint32_t v = zarnfw::AddTimestamp(fNextDue, d) & k25Bits;
    fSlotTime = v;
    fCadenceBase = v;
    fPeriod = ScalePeriod(fPeriod);
    fCountdown = 3;
  }
  fNextDue = zarnfw::AddTimestamp(fNextDue, d);
  due = zarnfw::AddTimestamp(fNextDue, d) & 0xFFFFF000u;
  return true;
}

FireWireVideoFrame* PlaybackProgram::PopFreeFrame() {
  if (fIsoc.GetState() != zarnfw::kIsocStateRunning || fFree.empty()) return nullptr;
  FireWireVideoFrame* frame = fFree.front();
  fFree.pop_front();
  return frame;
}

bool PlaybackProgram::QueueFrame(FireWireVideoFrame* frame, bool enable, bool twoTries) {
  if (fIsoc.GetState() == zarnfw::kIsocStateRunning && enable) {
    int tries = twoTries ? 2 : 1;
    uint32_t due = 0;
    while (fPeriod != 0 && NextSlot(due) && tries > 0) {
      if (fIsoc.AttachBuffer(static_cast<uint32_t>(frame->GetIndex()), due)) {
        fLastQueued = frame;
        frame->SetVSyncTimestamp(due);
        fQueued.push_back(frame);
        return true;
      }
      tries -= 1;
    }
  }
  fFree.push_front(frame);
  return false;
}

void PlaybackProgram::BufferComplete(uint32_t index, uint32_t cycleTime) {
  while (!fQueued.empty()) {
    FireWireVideoFrame* frame = fQueued.front();
    fQueued.pop_front();
    frame->SetVSyncTimestamp(cycleTime);
    fFree.push_back(frame);
    if (frame->GetIndex() == index) break;
  }
  if (fQueued.empty() && fPipeLock) fPipeLock->GiveBack();
}

// ---- the mode ----

FireWirePlaybackMode::FireWirePlaybackMode(VideoIsoc& isoc)
    : FireWireVideoMode(isoc),
      VideoConfig::Listener(isoc.GetConfig().get()),
      fConfig(isoc.GetConfig()),
      fFireWireConfig(fConfig.get() ? fConfig->GetFireWireVideoConfig(false) : nullptr),
      fFormat(std::make_unique<VideoFormat>(fConfig)),
      fPipeLock(std::make_unique<PipeLock>()) {}

FireWirePlaybackMode::~FireWirePlaybackMode() {
  try {
    Stop();
  } catch (...) {
    // Nothing leaves a destructor.
  }
  EndListening();
  fProgram.reset();
  fPipeLock.reset();
  fFormat.reset();
}

zarnfw::NuDCLProgram* FireWirePlaybackMode::GetProgram() { return fProgram.get(); }

void FireWirePlaybackMode::SetFormat(const VideoFormat& format, double framesPerSecond) {
  Orvanta::GlobalMutex::WithLock lock;
  if (!fFireWireConfig) return;
  fFireWireConfig->ClearFPGAReplayList();
  if (fProgram) return;
  if (&format != fFormat.get()) *fFormat = format;
  FireWireVideoConfig& c = *fFireWireConfig;
  VideoConfig::FireWireConfigMode* mode = c.GetNTSCPlaybackMode();
  uint32_t code = 0;
  switch (format.QTFormat()) {
    case 0x32767579:  // '2vuy'
      mode = format.IsNTSC() ? c.GetNTSCPlaybackMode() : c.GetPALPlaybackMode(), code = 0x2000;
      break;
    case 0x76323130:  // 'v210'
      mode = format.IsNTSC() ? c.GetNTSCPlaybackMode() : c.GetPALPlaybackMode(), code = 0x3000;
      break;
    case 0x6476356E:  // 'dv5n'
      mode = c.GetNTSCPlaybackMode(), code = 0x1000;
      break;
    case 0x64763570:  // 'dv5p'
      mode = c.GetPALPlaybackMode(), code = 0x1000;
      break;
    case 0x64767070:  // 'dvpp'
      mode = c.GetPALPlaybackMode(), code = 0;
      break;
    case 0x64766870:  // 'dvhp'
    case 0x64766871:  // 'dvhq'
      mode = c.Get720pPlaybackMode(), code = 0x4000;
      break;
    case 0x64766832:  // 'dvh2'
    case 0x64766835:  // 'dvh5'
      mode = c.Get1080iPlaybackMode(), code = 0x5000;
      break;
    case 0x64766833:  // 'dvh3'
    case 0x64766836:  // 'dvh6'
      mode = c.Get1080iPlaybackMode(), code = 0x6000;
      break;
    case 0x46523130:  // 'FR10'
    case 0x46524C30:  // 'FRL0'
    case 0x46524D30: {  // 'FRM0'
      mode = format.Height() == 720 ? c.Get720pPlaybackMode() : c.Get1080iPlaybackMode(), code = 0x7000;
      const FireWireVideoFormat* fw = format.GetFireWireVideoFormat();
      if (fw) c.WriteFPGARegister(FireWireVideoConfig::kFPGASpaceVirtex, 42,
                                  (static_cast<long>(fw->GetFullRasterSegmentSize()) - 1) >> 2, true);
      break;
    }
    default:  // 'dvc ' and the rest
      mode = c.GetNTSCPlaybackMode(), code = 0;
      break;
  }
  if (!mode) return;
  mode->SetFormatCode(code);
  if (framesPerSecond > 23) mode->SetFrameRate(framesPerSecond);
  c.SetPlaybackConfigMode(mode);
  mode->Apply();
}

VideoFormat FireWirePlaybackMode::GetFormat() { return *fFormat; }

double FireWirePlaybackMode::GetFrameRate() {
  VideoConfig::FireWireConfigMode* m = fFireWireConfig ? fFireWireConfig->GetFireWirePlaybackConfigMode() : nullptr;
  return m ? m->GetFrameRate() : 0;
}

unsigned long FireWirePlaybackMode::GetFrameDelay() { return 0; }
unsigned long FireWirePlaybackMode::GetBufferFrameCount() { return PlaybackProgram::kRingEntries; }

bool FireWirePlaybackMode::InputSuitsPlayback() {
  if (!fFireWireConfig || fFireWireConfig->GetPlaybackClockSource() != kSelectedInput) return true;
  VideoConfig::FireWireConfigMode* cm = fFireWireConfig->GetFireWireCaptureConfigMode();
  VideoConfig::FireWireConfigMode* pm = fFireWireConfig->GetFireWirePlaybackConfigMode();
  if (!cm || !pm) return true;
  bool formats = true;
  const uint32_t f = pm->GetFormatCode();
  if (fFireWireConfig->IsSDInput()) {
    if (f == 0 || f == 0x1000 || f == 0x2000 || f == 0x3000) formats = cm->IsNTSC() == pm->IsNTSC();
  } else if (f == 0x5000) {
    formats = cm->GetResolutionCode() != 512;
  }
  const uint32_t a = cm->GetFrameRateCode(), b = pm->GetFrameRateCode();
  bool rates = true;
  auto in = [](uint32_t v, std::initializer_list<uint32_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
  };
  if (in(a, {0, 0x3000, 0x6000})) rates = in(b, {0, 0x3000, 0x6000});
  else if (in(a, {0x1000, 0x4000, 0x7000})) rates = b == a;
  else if (in(a, {0x2000, 0x5000})) rates = in(b, {0x2000, 0x5000});
  return formats && rates;
}

bool FireWirePlaybackMode::Start(unsigned flags) {
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  bool started = false;
  {
    Orvanta::GlobalMutex::WithLock lock;
    isoc.SetStartError(FireWireVideoIsoc::kStartErrorStarting);
    if (isoc.GetActiveMode() && isoc.GetActiveMode() != this) return false;
    if (!isoc.IsClaimed()) return false;
    isoc.SetActiveMode(this);
    if (!isoc.PrepareHardware()) return false;
    if (!InputSuitsPlayback()) {
      isoc.SetStartError(FireWireVideoIsoc::kStartErrorInputMismatch);
      if (!(flags & FireWireVideoIsoc::kNoMessageBoxes))
        InterAppMsgApi::SendConsoleMessage(InterAppMsgApi::kVideoConsole,
                                           static_cast<uint32_t>(ConsoleMessageType::DeviceNotice),
                                           kPlaybackRefusedByInput, 0);
      isoc.StopEngine();
      isoc.SetActiveMode(nullptr);
      isoc.ModeReleased();
      return false;
    }
    started = isoc.StartEngine(flags);
  }
  if (!started) return false;
  // The first slot is known once the device has reported its vertical
  // syncs; half a second at most.
  const ULONGLONG start = GetTickCount64();
  while (GetTickCount64() - start < 500) {
    {
      Orvanta::GlobalMutex::WithLock lock;
      uint32_t due = 0;
      if (fProgram && fProgram->GetPeriod() != 0 && fProgram->NextSlot(due)) return true;
    }
    Sleep(1);
  }
  return true;
}

void FireWirePlaybackMode::Stop() {
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  isoc.DrainFrameHolds();
  {
    Orvanta::GlobalMutex::WithLock lock;
    if (isoc.GetActiveMode() == this) {
      isoc.StopEngine();
      isoc.SetActiveMode(nullptr);
      isoc.ModeReleased();
    }
  }
  Stopped();
}

bool FireWirePlaybackMode::GetPlaybackStatusFlag() {
  Orvanta::GlobalMutex::WithLock lock;
  return fProgram && fProgram->GetSettingsChanged();
}

bool FireWirePlaybackMode::IsActive() { return FireWireVideoMode::IsActive(); }

void FireWirePlaybackMode::SetFlags(int flags) {
  fFlags = static_cast<uint32_t>(flags);
  GetFireWireDevice().SetContinuousPlayback((fFlags & 1) != 0);
}

int FireWirePlaybackMode::GetFlags() { return static_cast<int>(fFlags); }

unsigned long FireWirePlaybackMode::GetNumFramesReady() {
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  if (isoc.GetActiveMode() != this || !fProgram || isoc.GetState() != zarnfw::kIsocStateRunning) return 0;
  return static_cast<unsigned long>(fProgram->QueuedCount());
}

std::unique_ptr<VideoMode::AutoFrame> FireWirePlaybackMode::GetFrame() {
  Orvanta::RemoveLock& holds = GetFireWireDevice().GetFrameHoldLock();
  if (!holds.Acquire()) return nullptr;
  {
    Orvanta::GlobalMutex::WithLock lock;
    if (fProgram) {
      if (FireWireVideoFrame* frame = fProgram->PopFreeFrame()) {
        frame->ClearLine21Caption();
        return std::make_unique<AutoFrame>(this, frame, 1);
      }
    }
  }
  holds.Release();
  return nullptr;
}

bool FireWirePlaybackMode::CanGetFrame() {
  Orvanta::GlobalMutex::WithLock lock;
  return fProgram && GetFireWireDevice().GetState() == zarnfw::kIsocStateRunning && !fProgram->FreeFrames().empty();
}

bool FireWirePlaybackMode::WasFrameDropped() { return false; }
bool FireWirePlaybackMode::IsCapture() { return false; }

bool FireWirePlaybackMode::PrepareStart(unsigned) {
  fProgram.reset();
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  static const bool workaround = NeedsIsochTxWorkaround();
  isoc.EnableIsochTxWorkaround(workaround);
  if (!fFireWireConfig) return false;
  fFireWireConfig->CommitPlaybackMode();
  VideoConfig::FireWireConfigMode* pm = fFireWireConfig->GetFireWirePlaybackConfigMode();
  if (!pm) return false;
  uint32_t modeFlags = 0;
  fHostTiming = fFireWireConfig->GetPlaybackModeFlags(modeFlags) && (modeFlags & 1) != 0;
  const bool pulldown = (pm->GetPulldown() & 1) && pm->IsHDFormat();
  if (!fPipeLock->IsOpen()) fPipeLock->Open();
  fProgram = std::make_unique<PlaybackProgram>(isoc, *fFormat, pm->GetFrameRate(), pulldown,
                                               pm->GetFrameRateCode() > 0x4000, fPipeLock.get());
  return true;
}

void FireWirePlaybackMode::Stopped() { fProgram.reset(); }

bool FireWirePlaybackMode::UsesHostTiming() {
  Orvanta::GlobalMutex::WithLock lock;
  return fProgram && fHostTiming;
}

bool FireWirePlaybackMode::InsertingPulldown() {
  Orvanta::GlobalMutex::WithLock lock;
  return fProgram && fProgram->IsPulldown();
}

bool FireWirePlaybackMode::DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t*) {
  return ReleaseFrame(frame, enable, nullptr);
}

bool FireWirePlaybackMode::ReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) {
  auto* fw = dynamic_cast<FireWireVideoFrame*>(&frame);
  if (!fw) return false;
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  if (enable && isoc.GetState() == zarnfw::kIsocStateRunning) fPipeLock->Take();
  Orvanta::GlobalMutex::WithLock lock;
  const bool queued = fProgram && fProgram->QueueFrame(fw, enable, (fFlags & 1) == 0);
  isoc.GetFrameHoldLock().Release();
  if (queued && vsync) *vsync = fw->GetVSyncTimestamp();
  return queued;
}

void FireWirePlaybackMode::StatusChanged(unsigned long) {}

void FireWirePlaybackMode::ConfigChanged() {
  if (fProgram) fProgram->SetSettingsChanged();
}

void FireWirePlaybackMode::AudioStarted() {}

// ---- the host controller's driver ----

bool FireWirePlaybackMode::NeedsIsochTxWorkaround() {
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&info))) return true;
  // Only Windows 7 without a service pack has the transmit fault.
  if (!(info.dwMajorVersion == 6 && info.dwMinorVersion == 1 && info.wServicePackMajor == 0)) return false;
  uint64_t version = 0;
  if (!GetOhciDriverVersion(version)) return true;
  return version < 0x000600011DB050BFull;  // 6.1.7600.20671
}

bool FireWirePlaybackMode::GetOhciDriverVersion(uint64_t& version) {
  WCHAR folder[260] = {};
  const UINT n = GetSystemDirectoryW(folder, 260);
  if (n == 0 || n >= 260) return false;
  std::u16string path(reinterpret_cast<const char16_t*>(folder), n);
  if (!SystemPathForDrivers(path)) return false;
  path += u"\\drivers\\1394ohci.sys";
  const LPCWSTR file = reinterpret_cast<LPCWSTR>(path.c_str());
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (size == 0) return false;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(file, handle, size, block.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), reinterpret_cast<LPCWSTR>(u"\\"), reinterpret_cast<LPVOID*>(&fixed), &length) ||
      !fixed || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  version = uint64_t{fixed->dwFileVersionMS} << 32 | fixed->dwFileVersionLS;
  return true;
}

bool FireWirePlaybackMode::SystemPathForDrivers(std::u16string& path) {
  using IsWow64ProcessFunction = BOOL (*)(HANDLE, BOOL*);
  BOOL wow64 = FALSE;
  if (HMODULE kernel = GetModuleHandleW(reinterpret_cast<LPCWSTR>(u"kernel32"))) {
    if (auto query = reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(kernel, "IsWow64Process"))) {
      if (!query(GetCurrentProcess(), &wow64)) return false;
    }
  }
  if (!wow64) return true;
  // A 32-bit process reaches the native system folder through its alias.
  const size_t length = std::min<size_t>(path.size(), 260);
  if (length < 8) return true;
  std::u16string tail = path.substr(length - 8, 8);
  for (char16_t& ch : tail)
    if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
  if (tail == u"system32") path = path.substr(0, length - 8) + u"Sysnative" + path.substr(length);
  return true;
}
