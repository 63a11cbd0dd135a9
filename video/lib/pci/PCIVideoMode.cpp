#include "video/lib/pci/PCIVideoMode.h"

#include <algorithm>

#include "platform/win32/memory.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/PCIVideoFrame.h"
#include "video/lib/pci/PCIVideoIsoc.h"

// ---- the ring ----

uint8_t* PCIVideoMode::AllocatePageAlignedBuffer(uint64_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX) return nullptr;
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void PCIVideoMode::FreePageAlignedBuffer(uint8_t* buffer) {
  if (buffer) VirtualFree(buffer, 0, MEM_RELEASE);
}

PCIVideoMode::PCIVideoMode(VideoIsoc& isoc) : VideoMode(isoc) {}

// The ring is shared, not duplicated.
PCIVideoMode::PCIVideoMode(const PCIVideoMode& other)
    : VideoMode(other), fActive(other.fActive), fRing(other.fRing), fSlots(other.fSlots), fFrameSize(other.fFrameSize) {}

PCIVideoMode::~PCIVideoMode() {
  try {
    // The engine stops before the ring it reads goes.
    if (PCIVideoIsoc* isoc = GetPCIIsoc()) isoc->ReleaseMode(this);
  } catch (...) {
  }
  FreePageAlignedBuffer(fRing);
  fRing = nullptr;
}

void PCIVideoMode::AllocateVideoBuffer(uint32_t slots, uint32_t frameSize) {
  FreeVideoBuffer();
  fSlots = slots;
  fFrameSize = frameSize;
  fRing = AllocatePageAlignedBuffer(uint64_t{slots} * frameSize);
  if (!fRing) throw kVideoParameterError;
}

void PCIVideoMode::FreeVideoBuffer() {
  FreePageAlignedBuffer(fRing);
  fRing = nullptr;
  fSlots = 0;
}

PCIVideoIsoc* PCIVideoMode::GetPCIIsoc() const { return dynamic_cast<PCIVideoIsoc*>(&GetIsoc()); }

void PCIVideoMode::ConvertVideoFormat(PCIVideoConfig*, const VideoFormat& format, unsigned long& code, double) {
  switch (format.Height()) {
    case 576: code = 0x100; break;
    case 720: code = 0x200; break;
    case 1080: {
      const uint32_t scan = format.GetFlags() & VideoFormat::kScanMask;
      code = scan == VideoFormat::kProgressive ? 0x300 : scan == VideoFormat::kSegmentedFrame ? 0x500 : 0x400;
      break;
    }
    default: code = 0; break;
  }
}

void PCIVideoMode::ApplyFormat(PCIVideoConfig* config, const VideoFormat& format, double fps) {
  if (!config) return;
  VideoConfig::PCIConfigMode* mode = config->GetPCIConfigMode();
  if (fps == 0) fps = mode->GetFrameRate();
  unsigned long code = 0;
  ConvertVideoFormat(config, format, code, fps);
  mode->SetResolutionCode(static_cast<uint32_t>(code));
  if (fps > 23) mode->SetFrameRate(fps);
  mode->Apply();
}

VideoFormat PCIVideoMode::CurrentHardwareFormat(PCIVideoConfig* config) {
  uint32_t resolution = 0;
  bool eight = true;
  if (config) {
    resolution = config->GetPCIConfigMode()->GetResolutionCode();
    eight = (config->GetRingFormat() & 0x18) == 0x18;
  }
  static constexpr VideoFormat::Flags kFlags[6] = {0x004, 0x002, 0x008, 0x210, 0x110, 0x310};
  const VideoFormat::Flags flags = kFlags[std::min<uint32_t>(resolution >> 8, 5)];
  return VideoFormat(std::unique_ptr<VideoFormatImpl>(new PCIVideoFormat(eight ? FourCC("2vuy") : FourCC("v210"), flags)));
}

// ---- capture ----

PCICaptureMode::PCICaptureMode(VideoIsoc& isoc)
    : PCIVideoMode(isoc),
      fConfig(isoc.GetConfig()),
      fPCIConfig(fConfig.get() ? fConfig->GetPCIVideoConfig(false) : nullptr),
      fFormat(CurrentHardwareFormat(fPCIConfig)) {}

PCICaptureMode::~PCICaptureMode() {
  try {
    if (PCIVideoIsoc* isoc = GetPCIIsoc()) isoc->ReleaseMode(this);
    if ((fFlags & kRecord) && fPCIConfig) fPCIConfig->SetRecordIndicator(false);
    Stopped();
  } catch (...) {
    // Nothing leaves a destructor.
  }
}

bool PCICaptureMode::IsStreamingMode() { return GetIsoc().GetActiveMode() == this && IsActive(); }

void PCICaptureMode::SetFormat(const VideoFormat& format, double framesPerSecond) {
  Orvanta::GlobalMutex::WithLock lock;
  if (IsActive()) return;
  fFormat = format;
  ApplyFormat(fPCIConfig, format, framesPerSecond);
}

VideoFormat PCICaptureMode::GetFormat() { return fFormat; }
double PCICaptureMode::GetFrameRate() {
  return fPCIConfig ? fPCIConfig->GetCaptureConfigMode()->GetFrameRate() : 29.97;
}
unsigned long PCICaptureMode::GetFrameDelay() { return 0; }
unsigned long PCICaptureMode::GetBufferFrameCount() { return kBufferFrames; }
bool PCICaptureMode::GetPlaybackStatusFlag() { return false; }

void PCICaptureMode::SetFlags(int flags) {
  Orvanta::GlobalMutex::WithLock lock;
  if (IsStreamingMode() && fPCIConfig &&
      ((flags & (kMute | kFlush)) || ((flags ^ fFlags) & kRecord))) {
    const int64_t a = fPCIConfig->GetCurrentFrame();
    // Older frames are discarded.
    fNextFrame = std::max(fNextFrame, a - 2);
  }
  if (fPCIConfig) fPCIConfig->SetRecordIndicator((flags & kRecord) != 0);
  fFlags = flags & ~kFlush;
}

int PCICaptureMode::GetFlags() { return fFlags; }

uint32_t PCICaptureMode::FramesReady(int64_t a, int64_t next, bool lowLatency) {
  if (a - 3 < next) return 0;
  if (lowLatency) return 1;
  return static_cast<uint32_t>(std::min<int64_t>(a - next - 2, kBufferFrames));
}

bool PCICaptureMode::ChooseFrame(int64_t a, int64_t next, bool lowLatency, int64_t& n, bool& dropped) {
  dropped = false;
  if (a - 3 < next) return false;
  if (lowLatency) {
    // Always the newest complete frame.
    n = a < 4 ? 0 : a - 3;
  } else if (next <= a - 19) {
    // Sixteen or more behind: the ring has been written over.
    dropped = true;
    n = a - 11;
  } else if (next <= a - 17) {
    dropped = true;
    n = next + 1;
  } else {
    n = next;
  }
  return true;
}

unsigned long PCICaptureMode::GetNumFramesReady() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!IsStreamingMode() || !fPCIConfig || !fPCIConfig->IsVideoRunning()) return 0;
  return FramesReady(fPCIConfig->GetCurrentFrame(), fNextFrame, (fFlags & kDoLowLatency) != 0);
}

void PCICaptureMode::ClearRing() {
  const PCIVideoFormat* format = fFormat.GetPCIVideoFormat();
  if (!format || !GetVideoBuffer()) return;
  for (uint32_t i = 0; i < GetNumFramesInBuffer(); ++i)
    format->ClearFrameToBlack(GetVideoBuffer() + uint64_t{i} * GetFrameSize());
}

std::unique_ptr<VideoMode::AutoFrame> PCICaptureMode::GetFrame() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!IsStreamingMode() || !fPCIConfig) return nullptr;
  fFrameDropped = false;
  if (!fPCIConfig->IsVideoRunning()) {
    if (fRingDirty) {
      ClearRing();
      fRingDirty = false;
    }
    return nullptr;
  }
  fRingDirty = true;
  const int64_t a = fPCIConfig->GetCurrentFrame();
  int64_t n = 0;
  bool dropped = false;
  if (!ChooseFrame(a, fNextFrame, (fFlags & kDoLowLatency) != 0, n, dropped)) return nullptr;
  fFrameDropped = dropped;
  uint8_t* slot = GetVideoBuffer() + static_cast<uint64_t>(n % kSlots) * GetFrameSize();
  auto* frame = new PCIVideoFrame(fFormat, slot, 0, nullptr);
  frame->SetVSyncTimestamp(static_cast<uint64_t>(2 * n + 2));
  fNextFrame = n + 1;
  return std::make_unique<AutoFrame>(this, frame, static_cast<unsigned long>(a - n - 2));
}

bool PCICaptureMode::CanGetFrame() { return false; }
bool PCICaptureMode::WasFrameDropped() { return fFrameDropped; }
bool PCICaptureMode::IsCapture() { return true; }

bool PCICaptureMode::PrepareStart(unsigned) {
  Stopped();
  const unsigned long softwareID = fConfig.get() ? fConfig->GetSoftwareID() : 0;
  AllocateVideoBuffer(kSlots, static_cast<uint32_t>(fFormat.GetMaxBytesPerFrame(softwareID)));
  if (fPCIConfig) {
    fPCIConfig->SetRingFormat(fFormat.QTFormat() == FourCC("2vuy") ? 24 : 0, VideoConfig::kWriteWhenChanged);
    if (fFormat.Height() == 576) fPCIConfig->SetPALBottomFieldFirst(fFormat.IsBottomFieldFirst());
  }
  ClearRing();
  fRingDirty = false;
  fNextFrame = 0;
  SetActive(true);
  fPipeLock.Open();
  return fPipeLock.Take();
}

void PCICaptureMode::Stopped() {
  fPipeLock.Close();
  FreeVideoBuffer();
  SetActive(false);
}

bool PCICaptureMode::InsertingPulldown() { return false; }

bool PCICaptureMode::DoReleaseFrame(VideoFrame& frame, bool, uint64_t*) {
  delete &frame;
  return true;
}
