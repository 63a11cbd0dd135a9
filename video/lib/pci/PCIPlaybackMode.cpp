#include "video/lib/pci/PCIPlaybackMode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/PCIVideoFormat.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/PCIVideoFrame.h"
#include "video/lib/pci/PCIVideoIsoc.h"

PCIPlaybackMode::PCIPlaybackMode(VideoIsoc& isoc)
    : PCIVideoMode(isoc),
      fConfig(isoc.GetConfig()),
      fPCIConfig(fConfig.get() ? fConfig->GetPCIVideoConfig(false) : nullptr),
      fFormat(CurrentHardwareFormat(fPCIConfig)) {
  BeginListening(fConfig.get());
  fWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  fReturned = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!fWake || !fReturned) {
    EndListening();
    if (fWake) CloseHandle(fWake);
    if (fReturned) CloseHandle(fReturned);
    throw kVideoParameterError;
  }
}

PCIPlaybackMode::~PCIPlaybackMode() {
  try {
    Stop();
    EndListening();
  } catch (...) {
  }
  DeleteFrames();
  if (fWake) CloseHandle(fWake);
  if (fReturned) CloseHandle(fReturned);
}

void PCIPlaybackMode::DeleteFrames() {
  for (PCIVideoFrame*& frame : fFrames) {
    delete frame;
    frame = nullptr;
  }
}

void PCIPlaybackMode::SetFormat(const VideoFormat& format, double framesPerSecond) {
  Orvanta::GlobalMutex::WithLock lock;
  if (IsActive()) return;
  fFormat = format;
  ApplyFormat(fPCIConfig, format, framesPerSecond);
}

VideoFormat PCIPlaybackMode::GetFormat() { return fFormat; }
double PCIPlaybackMode::GetFrameRate() {
  return fPCIConfig ? fPCIConfig->GetPlaybackConfigMode()->GetFrameRate() : 29.97;
}
unsigned long PCIPlaybackMode::GetFrameDelay() { return 0; }
unsigned long PCIPlaybackMode::GetBufferFrameCount() { return kBufferFrames; }
bool PCIPlaybackMode::GetPlaybackStatusFlag() { return fConfigChanged; }
void PCIPlaybackMode::SetFlags(int flags) { fFlags = flags; }
int PCIPlaybackMode::GetFlags() { return fFlags; }
bool PCIPlaybackMode::WasFrameDropped() { return false; }
bool PCIPlaybackMode::IsCapture() { return false; }
bool PCIPlaybackMode::InsertingPulldown() { return false; }

void PCIPlaybackMode::StatusChanged(unsigned long) {
  if (!IsActive()) return;
  Orvanta::GlobalMutex::WithLock lock;
  Orvanta::Mutex::WithLock playback(fMutex);
  CheckRunning();
}

void PCIPlaybackMode::ConfigChanged() { fConfigChanged = true; }

bool PCIPlaybackMode::CheckRunning() {
  const bool running = fPCIConfig && fPCIConfig->IsVideoRunning();
  if (running != fLastSeenRunning) {
    fLastSeenRunning = running;
    if (running) {
      SetEvent(fWake);
    } else {
      ResetEvent(fWake);
      return false;
    }
  }
  return running && !(fPCIConfig->GetStatus() & VideoConfig::kStatusRestartVideo);
}

bool PCIPlaybackMode::NextFrameNumber(int64_t counter, int64_t written, int64_t& frame) {
  frame = std::max(counter + 2, written + 1);
  return frame < counter + 5;
}

uint8_t* PCIPlaybackMode::Picture(uint32_t slot) const {
  return GetVideoBuffer() + uint64_t{slot % kSlots} * GetFrameSize() + fPictureOffset;
}

unsigned long PCIPlaybackMode::PictureBytes() const { return GetFrameSize() - fVANCSize; }

void PCIPlaybackMode::ClearPicture(uint8_t* picture) const {
  if (const PCIVideoFormat* format = fFormat.GetPCIVideoFormat()) format->ClearFrameToBlack(picture);
}

bool PCIPlaybackMode::Start(unsigned flags) {
  Orvanta::GlobalMutex::WithLock lock;
  VideoIsoc& isoc = GetIsoc();
  if (isoc.GetActiveMode() && isoc.GetActiveMode() != this) return false;
  if (!isoc.IsClaimed()) return false;
  // The base makes this the active mode and starts the engine.
  fPausedFrame = -1;
  for (RingEntry& entry : fRing) entry = RingEntry{};
  if (!VideoMode::Start(flags)) return false;
  {
    Orvanta::Mutex::WithLock playback(fMutex);
    CheckRunning();
    fStop = false;
  }
  // The repeat loop runs on a thread of the library's own kind.
  fThread = std::make_unique<Orvanta::Thread>(static_cast<Orvanta::Thread::RunHandler*>(this));
  return fThread->GetThreadID() != 0;
}

bool PCIPlaybackMode::PrepareStart(unsigned) {
  Stopped();
  const PCIVideoFormat* format = fFormat.GetPCIVideoFormat();
  if (!format) throw kVideoParameterError;
  unsigned long size = fFormat.GetMaxBytesPerFrame(0);
  const long height = fFormat.Height();
  uint32_t word = fFormat.QTFormat() == FourCC("2vuy") ? 24 : height == 1080 ? 4 : 0;
  word |= height >= 720 ? 2 : 1;
  if (fPCIConfig && fPCIConfig->SupportsVANCCaptions(fFormat)) {
    fVANCSize = PCIVideoFrame::kVANCBytes;
    fPictureOffset = height == 720 ? 0 : PCIVideoFrame::kVANCBytes;
    word |= 1u << 16;
    size += PCIVideoFrame::kVANCBytes;
  } else {
    fVANCSize = 0;
    fPictureOffset = 0;
  }
  AllocateVideoBuffer(kSlots, static_cast<uint32_t>(size));
  if (fPCIConfig) {
    fPCIConfig->SetRingFormat(word, VideoConfig::kWriteWhenChanged);
    if (height == 576) fPCIConfig->SetPALBottomFieldFirst(fFormat.IsBottomFieldFirst());
  }
  ClearPicture(Picture(0));
  fWriteIndex = 0;
  fRing[0] = {0, 0, false};
  std::free(fStaging);
  fStaging = static_cast<uint8_t*>(std::malloc(size));
  if (!fStaging) throw kVideoParameterError;
  std::memset(fStaging, 0, size);
  if (static_cast<unsigned long>(height) < format->GetTotalNumberOfLines()) {
    for (uint32_t i = 1; i < kSlots; ++i) ClearPicture(Picture(i));
    ClearPicture(fStaging);
  }
  DeleteFrames();
  for (uint32_t i = 0; i < kSlots; ++i) {
    uint8_t* vanc = nullptr;
    if (fVANCSize) {
      uint8_t* slot = GetVideoBuffer() + uint64_t{i} * GetFrameSize();
      vanc = height == 720 ? GetVideoBuffer() + uint64_t{(i + kSlots - 1) % kSlots} * GetFrameSize() + GetFrameSize() -
                                 PCIVideoFrame::kVANCBytes
                           : slot;
    }
    fFrames[i] = new PCIVideoFrame(fFormat, Picture(i), fVANCSize, vanc);
    fFrames[i]->BlankVANC();
  }
  SetActive(true);
  fPipeLock.Open();
  return fPipeLock.Take();
}

std::unique_ptr<VideoMode::AutoFrame> PCIPlaybackMode::GetFrame() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!IsActive()) return nullptr;
  fMutex.Lock();
  if (!CheckRunning()) {
    fWriteIndex = 0;
    fMutex.Unlock();
    return nullptr;
  }
  const int64_t a = fPCIConfig->GetCurrentFrame();
  int64_t c = 0;
  if (!NextFrameNumber(a, fWriteIndex, c)) {
    fMutex.Unlock();
    return nullptr;
  }
  const uint32_t d = static_cast<uint32_t>(c % kSlots);
  PCIVideoFrame* frame = fFrames[d];
  frame->BlankVANC();
  if (frame->IsLine21Dirty()) frame->ClearLine21Caption();
  frame->SetVSyncTimestamp(static_cast<uint64_t>(2 * c + 4));
  fRing[d] = {static_cast<int32_t>(c), 0, true};
  fWriteIndex = static_cast<int32_t>(c);
  // The frame is the client's until it comes back, on whatever thread:
  // the repeat loop touches no slot while a frame is out.
  fHolders.push_back(GetCurrentThreadId());
  ResetEvent(fReturned);
  fMutex.Unlock();
  return std::make_unique<AutoFrame>(this, frame, 1);
}

bool PCIPlaybackMode::DoReleaseFrame(VideoFrame&, bool, uint64_t*) {
  ReturnFrame();
  return true;
}

void PCIPlaybackMode::ReturnFrame() {
  Orvanta::Mutex::WithLock playback(fMutex);
  if (fHolders.empty()) return;
  // One hold goes: the calling thread's own when it has one.
  auto it = std::find(fHolders.begin(), fHolders.end(), GetCurrentThreadId());
  fHolders.erase(it != fHolders.end() ? it : fHolders.begin());
  if (fHolders.empty()) SetEvent(fReturned);
}

void PCIPlaybackMode::ReturnFramesOfThisThread() {
  Orvanta::Mutex::WithLock playback(fMutex);
  fHolders.erase(std::remove(fHolders.begin(), fHolders.end(), GetCurrentThreadId()), fHolders.end());
  if (fHolders.empty()) SetEvent(fReturned);
}

bool PCIPlaybackMode::WaitForFramesBack(DWORD milliseconds) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  while (!fHolders.empty() && !fStop) {
    const ULONGLONG now = GetTickCount64();
    if (milliseconds != INFINITE && now >= until) return false;
    fMutex.Unlock();
    WaitForSingleObject(fReturned, milliseconds == INFINITE ? INFINITE : static_cast<DWORD>(until - now));
    fMutex.Lock();
  }
  return fHolders.empty();
}

bool PCIPlaybackMode::CanGetFrame() {
  if (!IsActive()) return false;
  Orvanta::Mutex::WithLock playback(fMutex);
  if (!CheckRunning()) return false;
  int64_t c = 0;
  return NextFrameNumber(fPCIConfig->GetCurrentFrame(), fWriteIndex, c);
}

unsigned long PCIPlaybackMode::GetNumFramesReady() {
  if (!IsActive()) return 0;
  Orvanta::Mutex::WithLock playback(fMutex);
  if (!CheckRunning()) return 0;
  const int64_t a = fPCIConfig->GetCurrentFrame();
  unsigned long n = 0;
  for (const RingEntry& entry : fRing) n += entry.supplied && entry.frame > a ? 1 : 0;
  return n;
}

int PCIPlaybackMode::EvaluatePauseFieldMode() {
  if (!fPCIConfig) return 0;
  const bool interlaced = fFormat.Height() < 720 || fPCIConfig->GetPCIConfigMode()->GetResolutionCode() == 0x400;
  if (interlaced && fPCIConfig->GetPausedInterlaceMode()) return fPCIConfig->GetPausedInterlacedField() ? 2 : 1;
  return 0;
}

void PCIPlaybackMode::ConvertField(const PCIVideoFormat& format, uint8_t* destination, const uint8_t* source,
                                   unsigned long bytes, int wanted, int made) {
  if (wanted == made) {
    if (destination != source) std::memmove(destination, source, bytes);
    return;
  }
  const unsigned long L = format.BytesPerLine();
  const unsigned long h = static_cast<unsigned long>(format.Height());
  if (L == 0 || h < 2) return;
  const unsigned long skip = format.GetNumberOfExtraLinesAbove() * L;
  destination += skip;
  source += skip;
  const bool firstChosen = (wanted == 2) == format.IsBottomFieldFirst();
  if (h == 1080 && format.QTFormat() == FourCC("v210")) {
    // The two fields lie one after the other.
    const unsigned long half = (h / 2) * L;
    const uint8_t* chosen = source + (firstChosen ? 0 : half);
    std::memmove(destination, chosen, half);
    std::memmove(destination + half, destination, half);
    return;
  }
  for (unsigned long pair = 0; pair + 1 < h; pair += 2) {
    const uint8_t* chosen = source + (pair + (firstChosen ? 0 : 1)) * L;
    std::memmove(destination + pair * L, chosen, L);
    std::memmove(destination + (pair + 1) * L, chosen, L);
  }
}

void PCIPlaybackMode::ShowPausedFrame() {
  const PCIVideoFormat* format = fFormat.GetPCIVideoFormat();
  if (!format || !GetVideoBuffer() || !fStaging) return;
  if (fWriteIndex != fPausedFrame) {
    PCIVideoFrame* frame = fFrames[static_cast<uint32_t>(fWriteIndex) % kSlots];
    if (frame && frame->IsLine21Dirty()) frame->ClearLine21Caption();
    std::memcpy(fStaging, Picture(static_cast<uint32_t>(fWriteIndex)), PictureBytes());
    fPausedFrame = fWriteIndex;
  }
  ConvertField(*format, Picture(0), fStaging, PictureBytes(), fPauseFieldMode, 0);
  for (uint32_t i = 1; i < kSlots; ++i) std::memcpy(Picture(i), Picture(0), PictureBytes());
  for (uint32_t i = 0; i < kSlots; ++i) {
    fRing[i] = {fPausedFrame, fPauseFieldMode, false};
    if (fFrames[i]) fFrames[i]->BlankVANC();
  }
}

void PCIPlaybackMode::RepeatLoop() {
  const PCIVideoFormat* format = fFormat.GetPCIVideoFormat();
  Orvanta::Mutex::WithLock playback(fMutex);
  int64_t i = 2;
  for (;;) {
    const bool running = fPCIConfig && fPCIConfig->IsVideoRunning();
    if (running != fLastSeenRunning) {
      fLastSeenRunning = running;
      running ? SetEvent(fWake) : ResetEvent(fWake);
    }
    if (running && !(fPCIConfig->GetStatus() & VideoConfig::kStatusRestartVideo)) {
      fMutex.Unlock();
      fPCIConfig->WaitForNthFrame(static_cast<int32_t>(i - 1), 1000);
      fMutex.Lock();
      if (fStop) return;
      // A frame the client fills is left alone until it comes back.
      WaitForFramesBack(INFINITE);
      if (fStop) return;
      const int mode = EvaluatePauseFieldMode();
      if (mode != fPauseFieldMode) {
        fPauseFieldMode = mode;
        if (fWriteIndex < i) ShowPausedFrame();
      }
      const uint32_t d = static_cast<uint32_t>(i % kSlots);
      RingEntry& e = fRing[d];
      if (e.frame == i || e.frame == fWriteIndex) {
        if (fRepeatCount == kRepeatsBeforeStill && e.frame == fWriteIndex && e.fieldMode != fPauseFieldMode &&
            format) {
          // The picture has stood for a while: it becomes a still in the
          // pause mode.
          if (fFrames[d]->IsLine21Dirty()) fFrames[d]->ClearLine21Caption();
          std::memcpy(fStaging, Picture(d), PictureBytes());
          fPausedFrame = e.frame;
          ConvertField(*format, Picture(d), fStaging, PictureBytes(), fPauseFieldMode, 0);
          e.fieldMode = fPauseFieldMode;
        }
        fRepeatCount = 0;
      } else if (format) {
        // The client did not supply frame i: the newest picture stands in.
        for (uint32_t j = 1; j <= 7; ++j) {
          const uint32_t s = (d + kSlots - j) % kSlots;
          const RingEntry& source = fRing[s];
          if (source.frame != i - j && source.frame != fWriteIndex) continue;
          ConvertField(*format, Picture(d), Picture(s), PictureBytes(), fPauseFieldMode, source.fieldMode);
          fFrames[d]->BlankVANC();
          if (fFrames[s]->IsLine21Dirty()) fFrames[d]->WriteLine21Caption(nullptr, 0);
          e = {source.frame, fPauseFieldMode, false};
          break;
        }
        ++fRepeatCount;
      }
      ++i;
    } else {
      WaitForFramesBack(INFINITE);
      if (fStop) return;
      ShowPausedFrame();
      fMutex.Unlock();
      WaitForSingleObject(fWake, INFINITE);
      fMutex.Lock();
      if (fStop) return;
    }
  }
}

void PCIPlaybackMode::Stop() {
  // A client that stops while it holds a frame gives the frame back: the
  // stop must not wait for itself.
  ReturnFramesOfThisThread();
  PCIVideoMode::Stop();
}

void PCIPlaybackMode::Stopped() {
  fPipeLock.Close();
  fConfigChanged = false;
  ReturnFramesOfThisThread();
  if (fThread) {
    {
      Orvanta::Mutex::WithLock playback(fMutex);
      // Frames other threads still fill are waited for a while (they must
      // not be written into freed slots); the loop ends either way.
      WaitForFramesBack(kFramesBackMs);
      fStop = true;
      SetEvent(fWake);
      SetEvent(fReturned);
      fLastSeenRunning = true;
    }
    fThread.reset();
  }
  {
    Orvanta::Mutex::WithLock playback(fMutex);
    fHolders.clear();
    fStop = false;
  }
  FreeVideoBuffer();
  // The frame objects stay until the next start or the mode's end: a
  // frame handed out before the stop may still be given back.
  std::free(fStaging);
  fStaging = nullptr;
  SetActive(false);
}
