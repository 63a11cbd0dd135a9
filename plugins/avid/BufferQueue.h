// A first-in first-out queue of frame buffers with one worker thread: the
// base of the hardware queue and the compressor. Each queued buffer holds a
// reference; a flush hands every one back as flushed.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/Thread.h"
#include "platform/hosts/avid/ACFInterfaces.h"

class VideoFormat;

namespace AvidPlugIn {

class BufferQueue : public Orvanta::Thread::RunHandler {
 public:
  explicit BufferQueue(const char* name);
  ~BufferQueue() override;

  // A reference added, state queued, appended, the hook told.
  void Queue(acf::IVideo_Buffer* buffer);
  // Every buffer out in order, flushed.
  void Flush();
  size_t Size();
  Orvanta::Mutex& Lock() { return fLock; }

 protected:
  virtual void BufferAdded() {}
  virtual void FlushHook() {}
  void StartThread();
  // Stops the worker (it leaves at its next look at the stop byte) and
  // flushes what is left.
  void StopThread();
  bool HasThread() const { return fThread != nullptr; }

  Orvanta::Mutex fLock;
  std::unique_ptr<Orvanta::Thread> fThread;
  bool fStop = false;
  std::vector<acf::IVideo_Buffer*> fList;

 private:
  const char* fName;
};

// What both queues keep of the host format and the device's.
struct CompressionSettings {
  class Client {
   public:
    virtual ~Client() = default;
    virtual void FormatChanged(const VideoFormat& hardware, uint32_t bitDepth) = 0;
  };
  uint32_t width = 0, height = 0;
  uint32_t hardwareBytes = 0, hostBytes = 0, lineBytes = 0;
  uint32_t bitDepth = 8;
  Orvanta::Mutex* lock = nullptr;
  Client* client = nullptr;

  // The pair (host format, hardware format): nothing when both byte counts
  // are those stored.
  void Change(const VideoFormat& host, const VideoFormat& hardware);
};

}  // namespace AvidPlugIn
