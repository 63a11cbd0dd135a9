#include "video/lib/firewire/FireWireCaptureMode.h"

#include <cstring>
#include <iterator>

#include "asio/consolemessage/InterAppMsgApi.h"
#include "platform/win32/clock.h"
#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoLibrary.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/firewire/FireWireConfigMode.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoFrame.h"
#include "video/lib/pci/PipeLock.h"

namespace {

constexpr uint32_t kFourCC2vuy = 0x32767579;
constexpr uint32_t kFourCCv210 = 0x76323130;
constexpr uint32_t kCaptureRefusedPlaybackOnly = 0;

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool IsFullRaster(unsigned long kind) {
  return kind == 0x46523130 || kind == 0x46524C30 || kind == 0x46524D30 || kind == 0x46525072;  // FR10 FRL0 FRM0 FRPr
}

}  // namespace

// ---- the receive program ----

CaptureProgram::CaptureProgram(FireWireVideoIsoc& isoc, const VideoFormat& format, double framesPerSecond,
                               uint32_t flags)
    : fIsoc(isoc),
      fConfig(isoc.VideoIsoc::GetConfig()),
      fFireWireConfig(isoc.GetFireWireConfig()),
      fFormat(format.GetImpl() ? format.GetImpl()->Copy() : nullptr),
      fFrameRate(framesPerSecond),
      fFlags(flags) {}

CaptureProgram::~CaptureProgram() {
  try {
    EnableVSyncCallback(GetAttachedIsoc(), false);
    for (FireWireVideoFrame* frame : fAll.GetList()) delete frame;
    fAll.Clear();
    fFree.Clear();
    fReady.Clear();
    if (fIsoc.GetState() >= zarnfw::kIsocStateReady) fIsoc.Teardown();
  } catch (...) {
    // Nothing leaves a destructor.
  }
}

bool CaptureProgram::Prepare() {
  if (fIsoc.GetState() != zarnfw::kIsocStateOpen || !fFireWireConfig || !fFormat) return false;
  const VideoFormat format(fFormat->Copy());
  const FireWireVideoFormat* fw = format.GetFireWireVideoFormat();
  if (!fw) return false;
  const unsigned long sid = fFireWireConfig->GetSoftwareID();
  const uint32_t packet = static_cast<uint32_t>(fw->GetMaxFWPacketSize(sid, fFrameRate));
  fExpectedFirstWord = 0xA1000000u | ((packet & 0xFF) << 8) | ((packet >> 8) & 0xFF);
  switch (format.QTFormat()) {
    case 0x6476356E:  // 'dv5n'
    case 0x64763570:  // 'dv5p'
    case 0x64766320:  // 'dvc '
    case 0x64766832:  // 'dvh2'
    case 0x64766833:  // 'dvh3'
    case 0x64766835:  // 'dvh5'
    case 0x64766836:  // 'dvh6'
    case 0x64767070:  // 'dvpp'
      fCheckValue = 0x790, fCheckMask = 0xFFFFFF;
      break;
    case 0x64766870:  // 'dvhp'
    case 0x64766871:  // 'dvhq'
      fCheckValue = 0x390, fCheckMask = 0xFFFBFF;
      break;
    default:
      fCheckValue = 0, fCheckMask = 0;
      break;
  }
  fReady.Clear();
  const uint32_t data = static_cast<uint32_t>(fw->GetFWDataSize(sid));
  fIsoc.Setup(this, false, packet, data + 4, kRingEntries);
  if (fIsoc.GetState() != zarnfw::kIsocStateReady) return false;
  EnableVSyncCallback(&fIsoc, true);
  uint8_t* base = fIsoc.GetBufferBase();
  for (uint32_t i = 0; i < kRingEntries; ++i) {
    FireWireVideoFrame* frame =
        FireWireVideoFrame::CreateFrame(sid, format, fFrameRate, 4, base + i * (data + 4), i).release();
    fFree.PushBack(frame);
    fAll.PushBack(frame);
    fIsoc.AttachBuffer(i, 0);
  }
  return true;
}

void CaptureProgram::VSyncCallback(unsigned long cycleTime) {
  fLastVSync.exchange(static_cast<uint32_t>(cycleTime));
}

void CaptureProgram::IsocStateChanged(zarnfw::IsocState, zarnfw::IsocState to) {
  if (to == zarnfw::kIsocStateStarting && fFireWireConfig)
    fFrameDelay = static_cast<uint32_t>(fFireWireConfig->GetFrameDelay());
}

void CaptureProgram::Recycle(FireWireVideoFrame* frame) {
  fIsoc.AttachBuffer(static_cast<uint32_t>(frame->GetIndex()), 0);
  fFree.PushBack(frame);
  frame->SetVSyncTimestamp(kRecycled);
}

void CaptureProgram::BlackenEdgeLines(FireWireVideoFrame& frame) {
  const VideoFormat& format = frame.GetFormat();
  if (format.Height() != 486 || !fFireWireConfig) return;
  if (!fFireWireConfig->IsHDInput() && fFireWireConfig->GetInputSource() != 3) return;
  const uint32_t kind = static_cast<uint32_t>(format.QTFormat());
  const uint32_t width = static_cast<uint32_t>(format.Width());
  uint8_t* picture = frame.GetFramePtr();
  if (!picture || (kind != kFourCC2vuy && kind != kFourCCv210)) return;
  const uint32_t rowBytes = kind == kFourCC2vuy ? width * 2 : ((width + 47) / 48) * 128;
  static const uint16_t k2vuy = 0x1080;
  static const uint32_t kv210[2] = {0x20010200, 0x04080040};
  for (uint32_t line : {0u, 1u, 2u, 3u, 484u, 485u}) {
    uint8_t* row = picture + line * rowBytes;
    if (kind == kFourCC2vuy) {
      for (uint32_t at = 0; at + 2 <= rowBytes; at += 2) std::memcpy(row + at, &k2vuy, 2);
    } else {
      for (uint32_t at = 0; at + 8 <= rowBytes; at += 8) std::memcpy(row + at, kv210, 8);
    }
  }
}

void CaptureProgram::BufferComplete(uint32_t index, uint32_t) {
  // One pass over the frames attached when the completion came: an index
  // that is not among them ends the pass instead of recycling for ever.
  size_t left = fFree.Size();
  while (left-- > 0) {
    FireWireVideoFrame* frame = nullptr;
    if (!fFree.PopFront(frame) || !frame) return;
    frame->SetVSyncTimestamp(fLastVSync.load());
    fLastCompletion = GetTickCount();
    fFramesArrived = true;
    const bool discard = (fFlags & VideoMode::kMute) ||
                         ((fFlags & VideoMode::kClientDoesAudio) && fFireWireConfig &&
                          (fFireWireConfig->GetStatus() & 0x219) != 0x11);
    if (discard) {
      Recycle(frame);
    } else {
      if (fFlags & VideoMode::kDoLowLatency) {
        FireWireVideoFrame* waiting = nullptr;
        while (fReady.PopFront(waiting)) Recycle(waiting);
        fDropPosition = 0;
      }
      BlackenEdgeLines(*frame);
      fReady.PushBack(frame);
      Orvanta::Mutex::WithLock lock(fReady.GetMutex());
      auto& ready = fReady.GetList();
      if (ready.size() >= kMostReady) {
        const uint32_t p = fDropPosition;
        auto victim = ready.begin();
        if (p < kMostReady) {
          fDropPosition = p + 1;
          std::advance(victim, p);
        } else {
          fDropPosition = p - 1;
        }
        FireWireVideoFrame* lost = *victim;
        ready.erase(victim);
        Recycle(lost);
        frame->SetVSyncTimestamp(kRecycled);
      }
    }
    if (frame->GetIndex() == index) return;
  }
}

void CaptureProgram::SetFlags(uint32_t flags) {
  if ((flags & (VideoMode::kMute | VideoMode::kFlush)) || ((flags ^ fFlags) & VideoMode::kRecord)) {
    DebugTrace("CaptureProgram state change %s", (flags & VideoMode::kRecord) ? "Record" : "Preview");
    FireWireVideoFrame* frame = nullptr;
    while (fReady.PopFront(frame)) {
      if (fIsoc.GetState() >= zarnfw::kIsocStateReady) fIsoc.AttachBuffer(static_cast<uint32_t>(frame->GetIndex()), 0);
      fFree.PushBack(frame);
      frame->SetVSyncTimestamp(kRecycled);
    }
  }
  fFlags = flags & ~static_cast<uint32_t>(VideoMode::kFlush);
}

void CaptureProgram::ReturnFrame(bool reattach) {
  if (!fCurrent) return;
  if (reattach) Recycle(fCurrent);
  else fReady.PushBack(fCurrent);
  fCurrent = nullptr;
}

uint32_t CaptureProgram::ReadyCount() { return static_cast<uint32_t>(fReady.Size()); }

FireWireVideoFrame* CaptureProgram::TakeCurrentFrame() {
  if (fCurrent) return nullptr;
  FireWireVideoFrame* frame = nullptr;
  if (!fReady.PopFront(frame)) return nullptr;
  fCurrent = frame;
  if (fDropPosition > 0) --fDropPosition;
  return frame;
}

void CaptureProgram::RequeueCurrentFrame() {
  if (fCurrent) fReady.PushBack(fCurrent);
  fCurrent = nullptr;
}

bool CaptureProgram::HeaderPasses(const FireWireVideoFrame& frame) const {
  const uint8_t* entry = frame.GetPtr();
  if (!entry) return false;
  return (Word(entry) & 0xFF00FFFF) == fExpectedFirstWord && (Word(entry + 4) & fCheckMask) == fCheckValue;
}

bool CaptureProgram::Stalled() const {
  if (!fFramesArrived || fFrameRate <= 0) return false;
  return GetTickCount() - fLastCompletion > static_cast<uint32_t>(5000.0 / fFrameRate);
}

// ---- the mode ----

FireWireCaptureMode::FireWireCaptureMode(VideoIsoc& isoc)
    : FireWireVideoMode(isoc),
      fConfig(isoc.VideoIsoc::GetConfig()),
      fFireWireConfig(fConfig.get() ? fConfig->GetFireWireVideoConfig(false) : nullptr),
      fFormat(std::make_unique<VideoFormat>(fConfig)),
      fPipeLock(std::make_unique<PipeLock>()) {}

FireWireCaptureMode::~FireWireCaptureMode() {
  try {
    Stop();
  } catch (...) {
    // Nothing leaves a destructor.
  }
  fPipeLock.reset();
  fFormat.reset();
  fProgram.reset();
}

zarnfw::NuDCLProgram* FireWireCaptureMode::GetProgram() { return fProgram.get(); }
void FireWireCaptureMode::Reserved() {}

void FireWireCaptureMode::SetFormat(const VideoFormat& format, double framesPerSecond) {
  Orvanta::GlobalMutex::WithLock lock;
  if (fProgram || !fFireWireConfig) return;
  if (&format != fFormat.get()) *fFormat = format;
  VideoConfig::FireWireConfigMode* m = fFireWireConfig->GetFireWireCaptureConfigMode();
  if (!m) return;
  uint32_t code = 0, pal = m->GetPALCode(), res = m->GetResolutionCode();
  ConvertVideoFormat(format, code, pal, res);
  m->SetPALCode(pal);
  m->SetResolutionCode(res);
  m->SetFormatCode(code);
  if (framesPerSecond > 23) m->SetFrameRate(framesPerSecond);
  m->Apply();
  fFireWireConfig->ClearFPGAReplayList();
  const FireWireVideoFormat* fw = format.GetFireWireVideoFormat();
  if (!fw || !IsFullRaster(format.QTFormat())) return;
  const long seg = static_cast<long>(fw->GetFullRasterSegmentSize());
  const long packet = static_cast<long>(fw->GetMaxFWPacketSize(36, framesPerSecond));
  const long data = static_cast<long>(fw->GetFWDataSize(36));
  if (packet <= 0) return;
  const long n = (data + 4 + packet - 1) / packet;
  const long values[6] = {(seg - 1) >> 2,
                          (seg * 8 - 800) >> 5,
                          packet >> 5,
                          (data + 4 - (n - 1) * packet) >> 5,
                          n - 100,
                          0x10 + (format.QTFormat() == 0x46525072 ? 0x80 : 0)};
  for (int i = 0; i < 6; ++i)
    fFireWireConfig->WriteFPGARegister(FireWireVideoConfig::kFPGASpaceVirtex, 42 + i,
                                       static_cast<unsigned long>(values[i]), true);
}

VideoFormat FireWireCaptureMode::GetFormat() { return *fFormat; }

double FireWireCaptureMode::GetFrameRate() {
  VideoConfig::FireWireConfigMode* m = fFireWireConfig ? fFireWireConfig->GetFireWireCaptureConfigMode() : nullptr;
  return m ? m->GetFrameRate() : 0;
}

unsigned long FireWireCaptureMode::GetFrameDelay() { return fProgram ? fProgram->GetFrameDelay() : 0; }
unsigned long FireWireCaptureMode::GetBufferFrameCount() { return CaptureProgram::kMostReady; }

bool FireWireCaptureMode::Start(unsigned flags) {
  Orvanta::GlobalMutex::WithLock lock;
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  isoc.SetStartError(FireWireVideoIsoc::kStartErrorStarting);
  if (isoc.GetActiveMode() && isoc.GetActiveMode() != this) return false;
  if (!isoc.IsClaimed()) return false;
  isoc.SetActiveMode(this);
  if (!isoc.PrepareHardware()) return false;
  if (fFireWireConfig && fFireWireConfig->IsPlaybackOnly()) {
    isoc.SetStartError(FireWireVideoIsoc::kStartErrorPlaybackOnly);
    if (!(flags & FireWireVideoIsoc::kNoMessageBoxes))
      InterAppMsgApi::SendConsoleMessage(InterAppMsgApi::kVideoConsole,
                                         static_cast<uint32_t>(ConsoleMessageType::DeviceNotice),
                                         kCaptureRefusedPlaybackOnly, 0);
    isoc.StopEngine();
    isoc.SetActiveMode(nullptr);
    isoc.ModeReleased();
    return false;
  }
  return isoc.StartEngine(flags) && fProgram != nullptr;
}

bool FireWireCaptureMode::GetPlaybackStatusFlag() { return false; }
bool FireWireCaptureMode::IsActive() { return FireWireVideoMode::IsActive(); }

void FireWireCaptureMode::SetFlags(int flags) {
  Orvanta::GlobalMutex::WithLock lock;
  fFlags = static_cast<uint32_t>(flags);
  if (GetFireWireDevice().GetActiveMode() == this && fProgram) fProgram->SetFlags(fFlags);
}

int FireWireCaptureMode::GetFlags() { return static_cast<int>(fFlags); }

unsigned long FireWireCaptureMode::GetNumFramesReady() {
  Orvanta::GlobalMutex::WithLock lock;
  if (GetFireWireDevice().GetActiveMode() != this || !fProgram) return 0;
  return fProgram->ReadyCount();
}

std::unique_ptr<VideoMode::AutoFrame> FireWireCaptureMode::GetFrame() {
  Orvanta::GlobalMutex::WithLock lock;
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  if (isoc.GetActiveMode() != this || !fProgram) return nullptr;
  fDropped = false;
  bool recover = false;
  if (FireWireVideoFrame* frame = fProgram->TakeCurrentFrame()) {
    if (fProgram->HeaderPasses(*frame)) {
      auto out = std::make_unique<AutoFrame>(this, frame, fProgram->ReadyCount() + 1);
      if (frame->GetVSyncTimestamp() == CaptureProgram::kRecycled) fDropped = true;
      return out;
    }
    recover = true;
  } else {
    recover = fProgram->Stalled();
  }
  if (!recover) return nullptr;
  // A wrong entry or a stalled stream: start the stream again.
  fProgram->RequeueCurrentFrame();
  if (isoc.GetActiveMode() == this) {
    isoc.StopEngine();
    isoc.StartEngine(FireWireVideoIsoc::kWaitForGenlock);
  }
  return nullptr;
}

bool FireWireCaptureMode::CanGetFrame() { return false; }
bool FireWireCaptureMode::WasFrameDropped() { return fDropped; }
bool FireWireCaptureMode::IsCapture() { return true; }

bool FireWireCaptureMode::PrepareStart(unsigned) {
  fProgram.reset();
  FireWireVideoIsoc& isoc = GetFireWireDevice();
  VideoConfig::FireWireConfigMode* m = fFireWireConfig ? fFireWireConfig->GetFireWireCaptureConfigMode() : nullptr;
  fProgram = std::make_unique<CaptureProgram>(isoc, *fFormat, m ? m->GetFrameRate() : 29.97, fFlags);
  fPipeLock->Open();
  return fPipeLock->Take();
}

void FireWireCaptureMode::Stopped() {
  fProgram.reset();
  if (fPipeLock && fPipeLock->IsOpen()) fPipeLock->Close();
}

bool FireWireCaptureMode::InsertingPulldown() { return false; }

bool FireWireCaptureMode::DoReleaseFrame(VideoFrame&, bool enable, uint64_t*) {
  Orvanta::GlobalMutex::WithLock lock;
  if (!fProgram) return false;
  fProgram->ReturnFrame(enable);
  return true;
}
