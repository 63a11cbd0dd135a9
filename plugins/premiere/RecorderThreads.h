// The recorder's two workers: the IO thread that polls the device for
// frames and hands compressed ones to the writer, and the compression
// thread that encodes DV-family frames outside every lock.
#pragma once

#include <vector>

#include "framework/app/Mutex.h"
#include "framework/app/Thread.h"
#include "plugins/premiere/Recorder.h"
#include "platform/win32/types.h"
#include "video/lib/WorkThread.h"

namespace zarn {

class Recorder::IOThread : public Orvanta::WorkThread {
 public:
  // Starts at once.
  explicit IOThread(Recorder& recorder);
  ~IOThread() override;
  void Run() override;

 private:
  Recorder& fRecorder;
};

class Recorder::CompressThread : public Orvanta::Thread::RunHandler {
 public:
  explicit CompressThread(Recorder& recorder);
  // Stops taking pairs, wakes the thread and joins it.
  ~CompressThread() override;
  void Start();
  // False once the thread is stopping.
  bool Submit(FramePair pair, uint32_t stamp);
  bool TakeDone(FramePair& pair);
  void Run() override;

 private:
  Recorder& fRecorder;
  bool fRunning = true;
  Orvanta::Mutex fLock;
  HANDLE fWakeEvent;
  std::vector<FramePair> fPending;
  std::vector<FramePair> fDone;
  Orvanta::Thread* fThread = nullptr;
};

}  // namespace zarn
