#include "plugins/avid/Compressor.h"

#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "plugins/avid/HardwareQueue.h"
#include "video/codec/Compressor.h"
#include "video/lib/VideoFormat.h"

namespace AvidPlugIn {

namespace {

constexpr const char* kSource = "AvidPlugInCompressor";

}  // namespace

Compressor::Compressor(HardwareQueue& target)
    : BufferQueue("Compressor"), fTarget(target), fCompressor(std::make_unique<Orvanta::Compressor>()) {
  fSettings.lock = &fLock;
  fSettings.client = this;
  fFree.reserve(kMaxOutstanding);
}

Compressor::~Compressor() {
  StopThread();
  // Converted buffers still out come back here: take them back first.
  fTarget.Flush();
  Orvanta::Mutex::WithLock lock(fLock);
  for (VideoBuffer* buffer : fFree) {
    buffer->SetClient(nullptr);
    buffer->Release();
  }
  fFree.clear();
}

uint32_t Compressor::BuffersMade() {
  Orvanta::Mutex::WithLock lock(fLock);
  return fMade;
}

uint32_t Compressor::Outstanding() {
  Orvanta::Mutex::WithLock lock(fLock);
  return fOutstanding;
}

bool Compressor::Holds() {
  Orvanta::Mutex::WithLock lock(fLock);
  return !fList.empty() || fInHand;
}

void Compressor::BufferAdded() {
  if (fWaiting) fLock.Signal();
}

void Compressor::FlushHook() {
  // The picture being converted is of the stream flushed: it is dropped
  // when done. What the host queues after the flush goes out.
  if (fConverting) fDiscard = true;
  while (fConverting) {
    fLock.Unlock();
    Sleep(3);
    fLock.Lock();
  }
}

void Compressor::BufferReturned(VideoBuffer* buffer) {
  Orvanta::Mutex::WithLock lock(fLock);
  buffer->AddRef();
  fFree.push_back(buffer);
  if (fOutstanding) --fOutstanding;
  if (fWaiting) fLock.Signal();
}

void Compressor::FormatChanged(const VideoFormat& hardware, uint32_t) {
  Orvanta::Mutex::WithLock lock(fLock);
  fHardwareFormat = std::make_unique<VideoFormat>(hardware);
  fFormatChanged = true;
  StartThread();
}

void Compressor::Run() {
  Orvanta::Mutex::WithLock lock(fLock);
  while (!fStop) {
    fWaiting = false;
    if (fList.empty() || !fHardwareFormat) {
      fWaiting = true;
      fLock.Wait(-1);
      continue;
    }
    // A returned buffer of the current size, else a new one while fewer
    // than six are out.
    VideoBuffer* converted = nullptr;
    while (!fFree.empty() && !converted) {
      VideoBuffer* candidate = fFree.back();
      fFree.pop_back();
      if (candidate->Size() == fSettings.hardwareBytes && candidate->Width() == fSettings.width &&
          candidate->Height() == fSettings.height) {
        converted = candidate;
      } else {
        candidate->SetClient(nullptr);
        candidate->Release();
      }
    }
    if (!converted) {
      if (fOutstanding >= kMaxOutstanding) {
        fWaiting = true;
        fLock.Wait(-1);
        continue;
      }
      converted = new VideoBuffer(this, fSettings.width, fSettings.height, fSettings.bitDepth);
      if (converted->Allocate(fSettings.hardwareBytes) != acf::kOK) {
        converted->SetClient(nullptr);
        converted->Release();
        ReportError(acf::kOutOfMemory, kSource, __LINE__, "Error Code: result");
        fWaiting = true;
        fLock.Wait(-1);
        continue;
      }
      ++fMade;
    }
    acf::IVideo_Buffer* host = fList.front();
    fList.erase(fList.begin());
    fInHand = true;
    uint32_t hostSize = 0, hostWidth = 0, hostHeight = 0, offset = 0;
    void* hostData = nullptr;
    host->GetSize(&hostSize);
    host->GetDimensions(&hostWidth, &hostHeight);
    host->GetDataOffset(&offset);
    host->GetData(&hostData);
    uint32_t expected = fSettings.hostBytes, lineBytes = fSettings.lineBytes, scale = 4;
    if (fSettings.bitDepth == 10) {
      scale = 10;
    } else if (hostSize * 4 == fSettings.hostBytes || (hostWidth * 2 == fSettings.width && hostHeight * 2 == fSettings.height)) {
      scale = 20;
      expected = fSettings.hostBytes / 4;
      lineBytes = fSettings.lineBytes / 2;
    } else if (hostSize * 16 == fSettings.hostBytes) {
      scale = 36;
      expected = fSettings.hostBytes / 16;
      lineBytes = fSettings.lineBytes / 4;
    }
    if (fFormatChanged || scale != fScale) {
      fCompressor->SetFormat(*fHardwareFormat, scale);
      fFormatChanged = false;
      fScale = scale;
    }
    const uint32_t hardwareBytes = fSettings.hardwareBytes;
    fConverting = true;
    fLock.Unlock();
    bool ok = hostData && hostSize == expected && converted->Size() == hardwareBytes;
    if (ok)
      fCompressor->CompressFrame(converted->Data(), static_cast<const uint8_t*>(hostData) + offset,
                                 static_cast<int32_t>(lineBytes));
    else
      ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: result");
    host->SetState(ok ? acf::kBufferDone : acf::kBufferFailed);
    host->Release();
    fLock.Lock();
    fConverting = false;
    const bool deliver = ok && !fDiscard;
    fDiscard = false;
    if (deliver) {
      ++fOutstanding;
      // Queued outside the lock: the hardware queue hands buffers back
      // under its own.
      fLock.Unlock();
      fTarget.Queue(converted);
      converted->Release();
      fLock.Lock();
    } else {
      fFree.push_back(converted);
    }
    fInHand = false;
  }
}

}  // namespace AvidPlugIn
