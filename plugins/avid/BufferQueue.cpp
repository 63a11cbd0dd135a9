#include "plugins/avid/BufferQueue.h"

#include <cstdio>

#include "video/lib/VideoFormat.h"

namespace AvidPlugIn {

namespace {

constexpr unsigned long kTwoVuy = 0x32767579;  // '2vuy'

}  // namespace

BufferQueue::BufferQueue(const char* name) : fName(name) { fList.reserve(32); }

BufferQueue::~BufferQueue() { StopThread(); }

void BufferQueue::Queue(acf::IVideo_Buffer* buffer) {
  if (!buffer) return;
  buffer->AddRef();
  buffer->SetState(acf::kBufferQueued);
  Orvanta::Mutex::WithLock lock(fLock);
  fList.push_back(buffer);
  BufferAdded();
}

void BufferQueue::Flush() {
  std::vector<acf::IVideo_Buffer*> taken;
  {
    Orvanta::Mutex::WithLock lock(fLock);
    FlushHook();
    taken.swap(fList);
    fList.reserve(taken.capacity());
  }
  for (acf::IVideo_Buffer* buffer : taken) {
    buffer->SetState(acf::kBufferFlushed);
    buffer->Release();
  }
}

size_t BufferQueue::Size() {
  Orvanta::Mutex::WithLock lock(fLock);
  return fList.size();
}

void BufferQueue::StartThread() {
  if (fThread) return;
  fStop = false;
  fThread = std::make_unique<Orvanta::Thread>(this);
}

void BufferQueue::StopThread() {
  std::unique_ptr<Orvanta::Thread> thread;
  {
    Orvanta::Mutex::WithLock lock(fLock);
    fStop = true;
    fLock.Signal();
    thread = std::move(fThread);
  }
  thread.reset();
  Flush();
}

void CompressionSettings::Change(const VideoFormat& host, const VideoFormat& hardware) {
  const uint32_t newHost = static_cast<uint32_t>(host.BytesPerFrame());
  const uint32_t newHardware = static_cast<uint32_t>(hardware.BytesPerFrame());
  {
    Orvanta::Mutex::WithLock guard(*lock);
    if (newHost == hostBytes && newHardware == hardwareBytes) return;
    width = static_cast<uint32_t>(host.Width());
    height = static_cast<uint32_t>(host.Height());
    hostBytes = newHost;
    hardwareBytes = newHardware;
    lineBytes = height ? hostBytes / height : 0;
    bitDepth = host.QTFormat() == kTwoVuy ? 8 : 10;
  }
  if (client) client->FormatChanged(hardware, bitDepth);
}

}  // namespace AvidPlugIn
