#include "plugins/avid/HardwareQueue.h"

#include <cstring>

#include "plugins/avid/AvidPlugInModule.h"
#include "plugins/avid/ZARNDevice.h"
#include "video/codec/Decompressor.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"

namespace AvidPlugIn {

namespace {

constexpr const char* kSource = "AvidPlugInHardwareQueue";
constexpr unsigned long kTwoVuy = 0x32767579;  // '2vuy'
constexpr unsigned long kV210 = 0x76323130;    // 'v210'

uint32_t V210LineBytes(uint32_t width) { return ((width + 47) / 48) * 128; }

}  // namespace

HardwareQueue::HardwareQueue(ZARNDevice& adaptor, TOFThread& clock)
    : BufferQueue("HardwareQueue"), fAdaptor(adaptor), fClock(clock), fDecompressor(std::make_unique<Orvanta::Decompressor>()) {
  fSettings.lock = &fLock;
  fSettings.client = this;
  StartThread();
}

HardwareQueue::~HardwareQueue() { StopThread(); }

void HardwareQueue::Start(int64_t startFrame, int64_t* actualFrame, bool onTheWay) {
  Orvanta::Mutex::WithLock lock(fLock);
  fTimeStamped = (onTheWay || !fList.empty()) && !fHoldLastFrame;
  VideoIsoc* isoc = fAdaptor.GetIsoc().get();
  if (VideoMode* playback = isoc ? isoc->GetPlaybackMode() : nullptr) playback->SetFlags(fTimeStamped ? 1 : 0);
  fStartFrame = startFrame ? startFrame : fLatestTick + 1 + (fHoldLastFrame ? 0 : 2);
  fRepeat = false;
  fBlanked = false;
  // Repeated frames count on from the start frame, one per tick from now.
  fLastFrameNumber = fStartFrame - 1;
  fLastServedTick = fLatestTick;
  const Result served = Serve();
  const bool gaveFrame = served == kHandedToHardware || served == kRepeated;
  if (actualFrame) *actualFrame = gaveFrame ? fLastFrameNumber : fStartFrame;
  fStarted = true;
  fLock.Signal();
}

uint64_t HardwareQueue::WaitsEntered() {
  Orvanta::Mutex::WithLock lock(fLock);
  return fWaits;
}

void HardwareQueue::Hold() {
  Orvanta::Mutex::WithLock lock(fLock);
  fHeld = true;
}

void HardwareQueue::ReleaseHold() {
  Orvanta::Mutex::WithLock lock(fLock);
  fHeld = false;
  if (fStarted) fLock.Signal();
}

void HardwareQueue::SetHoldLastFrame(bool hold) {
  Orvanta::Mutex::WithLock lock(fLock);
  fHoldLastFrame = hold;
}

void HardwareQueue::Tick(int64_t frame) {
  Orvanta::Mutex::WithLock lock(fLock);
  fLatestTick = frame;
  fLock.Signal();
}

void HardwareQueue::FormatChanged(const VideoFormat& hardware, uint32_t bitDepth) {
  fDecompressor->SetFormat(hardware, bitDepth == 8 ? Orvanta::Decompressor::kOutput2vuy
                                                   : Orvanta::Decompressor::kOutputV210);
}

void HardwareQueue::FlushHook() {
  fStarted = false;
  fLastQueued = 0;
}

void HardwareQueue::Run() {
  Orvanta::Mutex::WithLock lock(fLock);
  while (!fStop) {
    fWaiting = false;
    if (fHeld || !fStarted) {
      fWaiting = true;
      ++fWaits;
      fLock.Wait(-1);
      continue;
    }
    switch (Serve()) {
      case kRepeated:
        // A repeated frame retired a buffer: ticks that came meanwhile are
        // served at once, one buffer each, instead of waiting for the next.
        break;
      case kNoMode:
      case kNoHardwareFrame:
      case kFarEnoughAhead:
        fWaiting = true;
        ++fWaits;
        fLock.Wait(-1);
        break;
      case kUntilNextTick:
        // A tick ends the wait early: it is what there is to wait for.
        fWaiting = true;
        ++fWaits;
        fLock.Wait(1.0 / fAdaptor.GetFrameRate());
        break;
      default:
        break;
    }
  }
}

void HardwareQueue::Retire(int64_t frameNumber, bool countGaps) {
  fClock.AddExpectedFrame(frameNumber, countGaps);
  fLastQueued = frameNumber;
  acf::IVideo_Buffer* buffer = fList.front();
  fList.erase(fList.begin());
  buffer->SetState(acf::kBufferDone);
  buffer->Release();
}

HardwareQueue::Result HardwareQueue::Serve() {
  VideoIsoc* isoc = fAdaptor.GetIsoc().get();
  VideoMode* mode = isoc ? isoc->GetActiveMode() : nullptr;
  if (!mode || !mode->IsActive()) return kNoMode;
  if (fList.empty()) return kUntilNextTick;
  const bool capture = mode->IsCapture();
  if (!capture && fLastQueued - fLatestTick >= static_cast<int64_t>(fAdaptor.GetPlaybackQueueDepth()) - 1)
    return kFarEnoughAhead;

  Result result = kNoHardwareFrame;
  int64_t frameNumber = 0;
  if (fAdaptor.HasHardwareFrames()) {
    std::unique_ptr<VideoMode::AutoFrame> frame = mode->GetFrame();
    if (frame && frame->Get()) {
      fRepeat = false;
      fBlanked = false;
      acf::IVideo_Buffer* buffer = fList.front();
      const ACFRESULT moved = MovePicture(buffer, *frame->Get(), capture);
      if (moved != acf::kOK) {
        // The buffer cannot take this format: it fails instead of being
        // offered to every following frame.
        frame->SetFrameEnable(false);
        fList.erase(fList.begin());
        buffer->SetState(acf::kBufferFailed);
        buffer->Release();
        return kConversionFailed;
      }
      frameNumber = fLatestTick + 1;
      if (fTimeStamped) {
        uint64_t stamp = 0;
        const bool taken = frame->Submit(&stamp);
        if (stamp) frameNumber = fClock.FrameOfTime(isoc->TimestampToSystemTime(static_cast<unsigned long>(stamp)));
        result = taken ? kHandedToHardware : kNotTaken;
      } else {
        result = frame->Submit() ? kHandedToHardware : kNotTaken;
      }
      // A playback picture the device refused (its slot did not fit) stays
      // first and goes again at the next tick, instead of being dropped with
      // every one behind it, each refused in turn at once.
      if (!capture && result == kNotTaken) return kUntilNextTick;
      if (capture)
        frameNumber -= fAdaptor.GetCaptureLatency();
      else
        frameNumber += static_cast<int64_t>(fAdaptor.GetPlaybackLatency());
      if (frameNumber < fStartFrame) {
        frameNumber = fStartFrame;
        return kBeforeStart;
      }
      fLastServedTick = fLatestTick;
      fLastFrameNumber = frameNumber;
      if (capture) buffer->SetTime(fClock.TimeOfFrame(frameNumber));
    } else if (!fRepeat) {
      return kNoHardwareFrame;
    }
  } else {
    fRepeat = true;
  }
  if (fRepeat) {
    if (fLastServedTick >= fLatestTick) return kUntilNextTick;
    ++fLastServedTick;
    ++fLastFrameNumber;
    frameNumber = fLastFrameNumber;
    // Black once; the buffers that follow keep what the host gave them.
    if (capture && !fBlanked) {
      Blank(fList.front());
      fBlanked = true;
    }
    result = kRepeated;
  }
  Retire(frameNumber, fTimeStamped);
  return result;
}

ACFRESULT HardwareQueue::Blank(acf::IVideo_Buffer* buffer) {
  uint32_t depth = 0, width = 0, height = 0, size = 0, offset = 0;
  void* data = nullptr;
  buffer->GetBitDepth(&depth);
  buffer->GetDimensions(&width, &height);
  buffer->GetSize(&size);
  buffer->GetDataOffset(&offset);
  buffer->GetData(&data);
  if (depth != 8 && depth != 10) return ReportError(acf::kInvalidArg, kSource, __LINE__, "Error Code: result");
  const uint32_t lineBytes = depth == 8 ? 2 * width : V210LineBytes(width);
  if (!data || static_cast<uint64_t>(size) < static_cast<uint64_t>(height) * lineBytes)
    return ReportError(acf::kBufferTooSmall, kSource, __LINE__, "Error Code: result");
  if (height == 0) return acf::kOK;
  uint8_t* line = static_cast<uint8_t*>(data) + offset;
  if (depth == 8) {
    const uint32_t word = 0x00900090;
    for (uint32_t i = 0; i + 4 <= lineBytes; i += 4) std::memcpy(line + i, &word, 4);
  } else {
    const uint32_t pair[2] = {0x20010200, 0x04080040};
    for (uint32_t i = 0; i + 4 <= lineBytes; i += 4) std::memcpy(line + i, &pair[(i / 4) & 1], 4);
  }
  for (uint32_t y = 1; y < height; ++y) std::memcpy(line + static_cast<size_t>(y) * lineBytes, line, lineBytes);
  return acf::kOK;
}

ACFRESULT HardwareQueue::MovePicture(acf::IVideo_Buffer* buffer, VideoFrame& frame, bool capture) {
  const VideoFormat& format = frame.GetFormat();
  const unsigned long code = format.QTFormat();
  const uint32_t width = static_cast<uint32_t>(format.Width());
  const uint32_t height = static_cast<uint32_t>(format.Height());
  const bool decompress = capture && code != kTwoVuy && code != kV210;
  uint32_t w = 0, h = 0, size = 0, offset = 0;
  void* data = nullptr;
  buffer->GetDimensions(&w, &h);
  buffer->GetSize(&size);
  buffer->GetDataOffset(&offset);
  buffer->GetData(&data);
  unsigned divisor = 0;
  if (w == width)
    divisor = 1;
  else if (!capture && code == kTwoVuy && w * 2 == width)
    divisor = 4;
  else if (!capture && code == kTwoVuy && w * 4 == width)
    divisor = 16;
  if (!divisor || !data) return ReportError(acf::kBufferTooSmall, kSource, __LINE__, "Error Code: result");
  uint64_t needed;
  if (decompress)
    needed = fSettings.hostBytes;
  else if (code == kV210)
    needed = static_cast<uint64_t>(height) * V210LineBytes(width);
  else
    needed = format.BytesPerFrame() / divisor;
  if (size < needed) return ReportError(acf::kBufferTooSmall, kSource, __LINE__, "Error Code: result");
  // The picture sits at the end of the buffer; a bottom-field-first format
  // other than NTSC starts one line earlier.
  int64_t start = static_cast<int64_t>(offset) + static_cast<int64_t>(size - needed);
  if (format.IsBottomFieldFirst() && !format.IsNTSC() && height) start -= static_cast<int64_t>(format.BytesPerFrame() / height);
  if (start < 0) return ReportError(acf::kBufferTooSmall, kSource, __LINE__, "Error Code: result");
  uint8_t* picture = static_cast<uint8_t*>(data) + start;
  if (decompress) {
    fDecompressor->DecompressFrame(picture, static_cast<int32_t>(fSettings.lineBytes), frame.GetFramePtr());
  } else if (capture) {
    frame.WriteToBuffer(picture, static_cast<unsigned long>(needed), width, false, 0);
  } else {
    frame.ReadFromBuffer(picture, static_cast<unsigned long>(needed), w);
  }
  return acf::kOK;
}

}  // namespace AvidPlugIn
