#include "video/lib/testing/TestVideoMode.h"

#include <cstring>

#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/testing/TestVideoIsoc.h"

// ---- frames ----

TestVideoFrame::TestVideoFrame(const VideoFormat& format, uint8_t* slot, unsigned index)
    : VideoFrame(format), fIndex(index) {
  const unsigned long line = format.Height() > 0 ? format.BytesPerFrame() / format.Height() : 0;
  fBuffer = slot;
  fFrame = slot + (format.Height() == 480 ? 5 * line : 0);
}

void TestVideoFrame::ReadFromBuffer(const void* source, unsigned long sourceBytes, unsigned long) {
  if (!source || !fFrame) return;
  const unsigned long bytes = fFormat.BytesPerFrame();
  if (sourceBytes >= bytes) std::memcpy(fFrame, source, bytes);
}

unsigned long TestVideoFrame::SlotBytes(const VideoFormat& format) {
  const unsigned long line = format.Height() > 0 ? format.BytesPerFrame() / format.Height() : 0;
  return format.BytesPerFrame() + 8 * line;
}

// ---- modes ----

TestVideoMode::TestVideoMode(VideoIsoc& isoc, bool capture)
    : VideoMode(isoc), fCapture(capture), fFormat(isoc.GetConfig()) {}

TestVideoMode::~TestVideoMode() { Stop(); }

void TestVideoMode::SetFormat(const VideoFormat& format, double framesPerSecond) {
  fFormat = format;
  fRate = fOnlyRate > 0 ? fOnlyRate : framesPerSecond;
}

VideoFormat TestVideoMode::GetFormat() { return fFormat; }
double TestVideoMode::GetFrameRate() { return fRate; }
unsigned long TestVideoMode::GetFrameDelay() { return 0; }
unsigned long TestVideoMode::GetBufferFrameCount() { return kRingFrames; }
bool TestVideoMode::GetPlaybackStatusFlag() { return false; }

bool TestVideoMode::IsActive() {
  auto& isoc = static_cast<TestVideoIsoc&>(GetIsoc());
  return isoc.GetActiveMode() == this && isoc.IsEngineRunning();
}

void TestVideoMode::SetFlags(int flags) { fFlags = flags; }
int TestVideoMode::GetFlags() { return fFlags; }

unsigned long TestVideoMode::GetNumFramesReady() {
  Orvanta::GlobalMutex::WithLock lock;
  if (GetIsoc().GetActiveMode() != this) return 0;
  // Capture: frames filled and not yet taken; playback: frames queued for
  // output, as the families' playback modes count them.
  return static_cast<unsigned long>(fCapture ? fReady.size() : fOutput.size());
}

bool TestVideoMode::CanGetFrame() {
  Orvanta::GlobalMutex::WithLock lock;
  return !fCapture && IsActive() && !fFree.empty();
}

std::unique_ptr<VideoMode::AutoFrame> TestVideoMode::GetFrame() {
  Orvanta::GlobalMutex::WithLock lock;
  if (!IsActive()) return nullptr;
  std::deque<unsigned>& from = fCapture ? fReady : fFree;
  if (from.empty()) return nullptr;
  const unsigned index = from.front();
  from.pop_front();
  // Playback: the vertical sync (in fields) the frame shows at, after the
  // frames played so far and those queued before it.
  if (!fCapture) fFrames[index]->SetVSyncTimestamp(2 * (fPlayed + fOutput.size()));
  return std::make_unique<AutoFrame>(this, fFrames[index].get(), from.size());
}

bool TestVideoMode::IsCapture() { return fCapture; }

bool TestVideoMode::PrepareStart(unsigned flags) {
  fStartFlags = flags;
  const unsigned long slot = TestVideoFrame::SlotBytes(fFormat);
  if (slot == 0) return false;
  fRing.assign(slot * kRingFrames, 0);
  fFrames.clear();
  fFree.clear();
  fReady.clear();
  fOutput.clear();
  fPlayed = 0;
  for (unsigned i = 0; i < kRingFrames; ++i) {
    fFrames.push_back(std::make_unique<TestVideoFrame>(fFormat, fRing.data() + i * slot, i));
    fFree.push_back(i);
  }
  return true;
}

void TestVideoMode::Stopped() {
  ++fStopped;
  fFree.clear();
  fReady.clear();
  fFrames.clear();
  fRing.clear();
}

void TestVideoMode::Deliver(unsigned count) {
  Orvanta::GlobalMutex::WithLock lock;
  for (unsigned i = 0; i < count && !fFree.empty(); ++i) {
    const unsigned index = fFree.front();
    fFree.pop_front();
    fFrames[index]->SetVSyncTimestamp(++fStamp * 1000);
    fReady.push_back(index);
  }
}

void TestVideoMode::Play(unsigned count) {
  Orvanta::GlobalMutex::WithLock lock;
  for (unsigned i = 0; i < count && !fOutput.empty(); ++i) {
    fFree.push_back(fOutput.front());
    fOutput.pop_front();
    ++fPlayed;
  }
}

bool TestVideoMode::DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t*) {
  Orvanta::GlobalMutex::WithLock lock;
  if (fRefuse) return false;
  ++fReleases;
  const unsigned index = static_cast<TestVideoFrame&>(frame).GetIndex();
  if (!fCapture && enable) fOutput.push_back(index);
  else fFree.push_back(index);
  return true;
}
