// The frame clock: a worker that ticks once per video frame, on the
// device's own frames when it gets them and on the counter otherwise, tells
// the host's frame clock and event sink of every tick and wakes its client
// (the hardware queue). Its numbers live under the adaptor's frame lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Thread.h"
#include "plugins/avid/AvidPlugInModule.h"

namespace Orvanta {
class Mutex;
}

namespace AvidPlugIn {

class ZARNDevice;

class TOFThread final : public Orvanta::Thread::RunHandler {
 public:
  enum Mode : uint32_t { kPlayback = 0, kCapture = 1, kIdle = 2 };

  class Client {
   public:
    virtual ~Client() = default;
    virtual void Tick(int64_t frame) = 0;
  };

  // Keeps a reference to the host's clock.
  TOFThread(ZARNDevice& adaptor, acf::HostFrameClock* clock);
  ~TOFThread() override;

  // No sink: kPointer; running: kUnexpected.
  ACFRESULT Start(acf::HostEventSink* sink, Client* client);
  void Stop();
  bool IsRunning() const { return fThread != nullptr; }

  void SetMode(uint32_t mode);
  uint32_t GetMode();
  int64_t CurrentFrame();
  // The frame of a counter time and the time of a frame, from the last tick.
  int64_t FrameOfTime(uint64_t time);
  uint64_t TimeOfFrame(int64_t frame);
  // Appends a frame the queue gave out; with gaps counted, a frame more than
  // one past the last expected adds the frames between to the skipped count.
  void AddExpectedFrame(int64_t frame, bool countGaps);

  // Under the frame lock (the caller holds it).
  Orvanta::Mutex& FrameLock() { return fFrameLock; }
  void SetExpecting(bool expecting) { fExpecting = expecting; }
  void ClearExpected() { fExpected.clear(); }
  void ClearSkipped() { fSkipped = 0; }
  uint32_t GetSkipped() const { return fSkipped; }

  void Run() override;

 private:
  double Rate();

  ZARNDevice& fAdaptor;
  acf::HostFrameClock* fClock;
  acf::HostEventSink* fSink = nullptr;
  std::unique_ptr<Orvanta::Thread> fThread;
  Orvanta::Mutex& fFrameLock;
  bool fStop = false;
  uint32_t fMode = kIdle;
  int64_t fFrame = 1;
  uint64_t fLastTick;
  bool fExpecting = false;
  std::vector<int64_t> fExpected;
  uint32_t fSkipped = 0;
  Client* fClient = nullptr;
};

}  // namespace AvidPlugIn
