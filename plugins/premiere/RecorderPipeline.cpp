// The recorder's frame pipeline: the IO thread's two steps, the frame
// buffers, the in-point match and the compression thread.
#include <cstring>

#include "framework/app/AutoVMBuffer.h"
#include "plugins/clipwriters/VideoFileWriter.h"
#include "plugins/premiere/RecorderThreads.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "video/codec/Compressor.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/firewire/CycleTime.h"

namespace zarn {

namespace {
bool IsCompressed(const VideoFormat& format) { return (format.GetFlags() & 0x400) != 0; }
// The IO thread polls the device at this pace when neither step has work.
constexpr DWORD kIdlePollMs = 2;
// Before the first recorded frame, frames are taken only beyond this many
// queued ones, so that the in-point match has frames on both sides.
constexpr unsigned long kArmedBacklog = 4;
}  // namespace

// ---- IO thread ----

Recorder::IOThread::IOThread(Recorder& recorder) : fRecorder(recorder) { Start(); }

Recorder::IOThread::~IOThread() {
  {
    // Wakes the poll's pause at once, whatever the clock does.
    Orvanta::Mutex::WithLock lock(GetMutex());
    fState = kStopping;
    GetMutex().Signal();
  }
  Stop();
}

void Recorder::IOThread::Run() {
  for (;;) {
    if (fRecorder.PullFrame()) continue;
    if (fRecorder.CollectCompressed()) continue;
    Orvanta::Mutex::WithLock lock(GetMutex());
    if (fState != kRunning) return;
    GetMutex().Wait(kIdlePollMs / 1000.0);
    if (fState != kRunning) return;
  }
}

bool Recorder::PullFrame() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  if (!fActive || !AcquiredVideo()) return false;
  uint8_t* destination = nullptr;
  unsigned long bytes = 0;
  if (!GetDestination(destination, bytes)) return false;
  VideoIsocPtr isoc = GetIsoc();
  VideoMode* mode = isoc.get() ? isoc->GetCaptureMode() : nullptr;
  if (!mode) return false;
  if (fArmed && mode->GetNumFramesReady() <= kArmedBacklog) return false;
  bool didWork = false;
  uint32_t stamp = 0;
  {
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
    if (frame && frame->Get() && frame->Get()->GetFormat() == fHardwareFormat) {
      const bool recording = fStarted && (fRecordVideo || fRecordAudio);
      Orvanta::Mutex::WithLock preview(fPreviewLock);
      frame->Get()->WriteToBuffer(destination, bytes, static_cast<unsigned long>(fFormat.Width()), recording,
                                  static_cast<int>(fFrameCounter & 1));
      fPreviewFrame = destination;
      stamp = static_cast<uint32_t>(frame->Get()->GetVSyncTimestamp());
      didWork = true;
    }
  }
  if (didWork && fWriter && fStarted) {
    if (fArmed && fHaveTimecode && !IsAtOrAfterMatch(stamp, fMatchStamp)) return false;
    fArmed = false;
    ++fFrameCounter;
    if (fCaptureParams.fCaptureVideo && IsCompressed(fFormat)) {
      if (fCompressThread && fCompressThread->Submit(fCurrentPair, stamp)) fCurrentPair = FramePair{};
    } else {
      WriteFrame(destination, stamp);
    }
    if (mode->WasFrameDropped() || fWriter->IsFlushed()) fFrameFault = true;
  }
  if (didWork) fPreviewDirty = 1;
  return didWork;
}

bool Recorder::GetDestination(uint8_t*& buffer, unsigned long& bytes) {
  if (IsCompressed(fFormat)) {
    if (!fCurrentPair.source) {
      Orvanta::Mutex::WithLock pool(fPoolLock);
      if (!fFreePairs.empty()) {
        fCurrentPair = fFreePairs.back();
        fFreePairs.pop_back();
      } else if (fBufferPool.size() + 2 <= kMaxPoolBuffers) {
        auto source = std::make_unique<Orvanta::AutoVMBuffer>(fHardwareFormat.BytesPerFrame());
        auto destination = std::make_unique<Orvanta::AutoVMBuffer>(fFormat.BytesPerFrame());
        if (!source->Get() || !destination->Get()) return false;
        fCurrentPair.source = static_cast<uint8_t*>(source->Get());
        fCurrentPair.destination = static_cast<uint8_t*>(destination->Get());
        fBufferPool.push_back(std::move(source));
        fBufferPool.push_back(std::move(destination));
      }
    }
    if (!fCurrentPair.source) return false;
    buffer = fCurrentPair.source;
    bytes = fHardwareFormat.BytesPerFrame();
    return true;
  }
  if (!fFrameBuffer) {
    fFrameBuffer = std::make_unique<Orvanta::AutoVMBuffer>(fHardwareFormat.BytesPerFrame());
    if (!fFrameBuffer->Get()) {
      fFrameBuffer.reset();
      return false;
    }
  }
  buffer = static_cast<uint8_t*>(fFrameBuffer->Get());
  bytes = fHardwareFormat.BytesPerFrame();
  return true;
}

bool Recorder::CollectCompressed() {
  Orvanta::Mutex::WithLock lock(fStateLock);
  FramePair pair;
  if (!fCompressThread || !fCompressThread->TakeDone(pair)) return false;
  WriteFrame(pair.destination, pair.stamp);
  Orvanta::Mutex::WithLock pool(fPoolLock);
  fFreePairs.push_back(pair);
  return true;
}

void Recorder::WriteFrame(const uint8_t* data, uint32_t stamp) {
  if (!fWriter || (!fRecordVideo && !fRecordAudio)) return;
  if (fRecordAudio) {
    AudioClassPtr audio = GetAudioDevice();
    if (!audio.get() || !audio->WriteAudioFrame(stamp)) return;
  }
  if (fRecordVideo) fWriter->WriteVideoFrame(data, fFormat.BytesPerFrame());
  ++fFramesWritten;
}

bool Recorder::IsAtOrAfterMatch(uint32_t stamp, uint32_t matchStamp) {
  VideoConfigPtr config = GetConfig();
  if (!config.get()) return false;
  if (ZarnVideoFamily::AsFireWire(config.get())) {
    const uint32_t d = zarnfw::SubTimestamp(stamp, matchStamp & 0x1FFFFFF);
    double seconds = ((d >> 12) & 0x1FFF) / 8000.0 + (d & 0xFFF) / 24576000.0;
    if (seconds > 0.5) seconds -= 1;
    return seconds - fCaptureLatency >= 0;
  }
  if (ZarnVideoFamily::AsPCI(config.get())) {
    const int32_t behind = static_cast<int32_t>(stamp - matchStamp);
    return !(behind >= -20 && behind <= -1);
  }
  return false;
}

void Recorder::StopCompression() {
  fCompressThread.reset();
  Orvanta::Mutex::WithLock pool(fPoolLock);
  fBufferPool.clear();
  fFreePairs.clear();
  fCurrentPair = FramePair{};
}

void Recorder::Compress(FramePair& pair) {
  fCompressor->CompressFrame(pair.destination, pair.source, static_cast<int32_t>(2 * fFormat.Width()));
}

void Recorder::Report(uint32_t activeInputs, const float level[6], const float peak[6]) {
  if (!fOpenRecord.fMeterProc) return;
#pragma pack(push, 1)
  struct Entry {
    int32_t level;
    int32_t peak;
    uint8_t zero;
  };
  struct LevelRecord {
    int32_t count;
    Entry entries[6];
  };
#pragma pack(pop)
  static_assert(sizeof(Entry) == 9);
  LevelRecord record{};
  record.count = static_cast<int32_t>(activeInputs > 6 ? 6 : activeInputs);
  for (int32_t i = 0; i < record.count; ++i) {
    std::memcpy(&record.entries[i].level, &level[i], 4);
    std::memcpy(&record.entries[i].peak, &peak[i], 4);
  }
  fOpenRecord.fMeterProc(fOpenRecord.fCallbackData, &record);
}

// ---- compression thread ----

Recorder::CompressThread::CompressThread(Recorder& recorder)
    : fRecorder(recorder), fWakeEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Recorder::CompressThread::~CompressThread() {
  {
    Orvanta::Mutex::WithLock lock(fLock);
    fRunning = false;
    SetEvent(fWakeEvent);
  }
  delete fThread;
  CloseHandle(fWakeEvent);
}

void Recorder::CompressThread::Start() { fThread = new Orvanta::Thread(this); }

bool Recorder::CompressThread::Submit(FramePair pair, uint32_t stamp) {
  Orvanta::Mutex::WithLock lock(fLock);
  if (!fRunning) return false;
  pair.stamp = stamp;
  fPending.push_back(pair);
  if (fPending.size() == 1) SetEvent(fWakeEvent);
  return true;
}

bool Recorder::CompressThread::TakeDone(FramePair& pair) {
  Orvanta::Mutex::WithLock lock(fLock);
  if (fDone.empty()) return false;
  pair = fDone.front();
  fDone.erase(fDone.begin());
  return true;
}

void Recorder::CompressThread::Run() {
  for (;;) {
    {
      Orvanta::Mutex::WithLock lock(fLock);
      if (!fRunning) return;
    }
    WaitForSingleObject(fWakeEvent, INFINITE);
    for (;;) {
      FramePair pair;
      {
        Orvanta::Mutex::WithLock lock(fLock);
        if (fPending.empty()) {
          // The event is reset in the same hold that found the list
          // empty: a pair submitted after this hold signals it again, so
          // no submission can fall between the check and the reset.
          if (fRunning) ResetEvent(fWakeEvent);
          break;
        }
        pair = fPending.front();
        fPending.erase(fPending.begin());
      }
      fRecorder.Compress(pair);
      Orvanta::Mutex::WithLock lock(fLock);
      fDone.push_back(pair);
    }
  }
}

}  // namespace zarn
