#include "plugins/avid/TOFThread.h"

#include <cmath>

#include "framework/app/Mutex.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/ZARNDevice.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"

namespace AvidPlugIn {

TOFThread::TOFThread(ZARNDevice& adaptor, acf::HostFrameClock* clock)
    : fAdaptor(adaptor), fClock(clock), fFrameLock(adaptor.FrameLock()), fLastTick(CounterNow()) {
  if (fClock) fClock->AddRef();
  fExpected.reserve(64);
}

TOFThread::~TOFThread() {
  Stop();
  if (fClock) fClock->Release();
}

ACFRESULT TOFThread::Start(acf::HostEventSink* sink, Client* client) {
  if (!sink) return acf::kPointer;
  Orvanta::Mutex::WithLock lock(fFrameLock);
  if (fThread) return acf::kUnexpected;
  sink->AddRef();
  fSink = sink;
  fClient = client;
  fStop = false;
  fThread = std::make_unique<Orvanta::Thread>(this);
  return acf::kOK;
}

void TOFThread::Stop() {
  std::unique_ptr<Orvanta::Thread> thread;
  {
    Orvanta::Mutex::WithLock lock(fFrameLock);
    fStop = true;
    fFrameLock.Signal();
    thread = std::move(fThread);
  }
  thread.reset();  // waits for the worker, which needs the lock to leave
  Orvanta::Mutex::WithLock lock(fFrameLock);
  if (fSink) fSink->Release();
  fSink = nullptr;
  fClient = nullptr;
  fStop = false;
}

void TOFThread::SetMode(uint32_t mode) {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  fMode = mode;
}

uint32_t TOFThread::GetMode() {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  return fMode;
}

int64_t TOFThread::CurrentFrame() {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  return fFrame;
}

double TOFThread::Rate() {
  VideoIsoc* isoc = fAdaptor.GetIsoc().get();
  VideoMode* mode = isoc ? isoc->GetActiveMode() : nullptr;
  const double rate = mode ? mode->GetFrameRate() : 0;
  return rate > 0 ? rate : 29.97;
}

int64_t TOFThread::FrameOfTime(uint64_t time) {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  const double seconds = TicksToSeconds(static_cast<int64_t>(time - fLastTick));
  return fFrame + static_cast<int64_t>(std::llround(seconds * Rate()));
}

uint64_t TOFThread::TimeOfFrame(int64_t frame) {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  const double seconds = static_cast<double>(frame - fFrame) / Rate();
  return fLastTick + static_cast<uint64_t>(SecondsToTicks(seconds));
}

void TOFThread::AddExpectedFrame(int64_t frame, bool countGaps) {
  Orvanta::Mutex::WithLock lock(fFrameLock);
  if (countGaps && !fExpected.empty() && frame > fExpected.back() + 1)
    fSkipped += static_cast<uint32_t>(frame - fExpected.back() - 1);
  fExpected.push_back(frame);
}

void TOFThread::Run() {
  fAdaptor.Poll();
  fFrameLock.Lock();
  fLastTick = CounterNow();
  bool inputPresent = false;
  while (!fStop) {
    const double rate = Rate();
    const int64_t period = NanosecondsToTicks(static_cast<int64_t>(1e9 / rate));
    uint64_t tickTime = 0;
    bool present = false;
    if (fMode != kIdle && fAdaptor.HasHardwareFrames()) {
      uint64_t time = 0;
      bool got = fAdaptor.WaitForNextFrame(time);
      if (got && time <= fLastTick) got = fAdaptor.WaitForNextFrame(time);
      if (got && time > fLastTick) {
        present = true;
        tickTime = time;
      }
    }
    if (!present) {
      tickTime = fLastTick + static_cast<uint64_t>(period);
      const uint64_t now = CounterNow();
      if (now < tickTime) {
        fFrameLock.Wait(TicksToSeconds(static_cast<int64_t>(tickTime - now)));
      } else if (now - tickTime > 10 * static_cast<uint64_t>(period)) {
        // Far behind (the machine slept, a debugger stopped us): start
        // again from now rather than tick the missed frames in a burst.
        tickTime = now;
      }
    }
    if (fStop) break;
    ++fFrame;
    fLastTick = tickTime;
    uint32_t count = 0;
    int inputEvent = 0;
    if (fMode == kCapture) {
      size_t dropped = 0;
      while (dropped < fExpected.size() && fExpected[dropped] <= fFrame - 3) ++dropped;
      fExpected.erase(fExpected.begin(), fExpected.begin() + static_cast<std::ptrdiff_t>(dropped));
      count = static_cast<uint32_t>(dropped);
      if (present != inputPresent) {
        inputPresent = present;
        inputEvent = present ? acf::kEventInputPresent : acf::kEventInputAbsent;
      }
    } else if (fMode == kPlayback) {
      if (!fExpected.empty() && fExpected.front() <= fFrame) {
        fExpected.erase(fExpected.begin());
        count = 1;
      }
    }
    const int64_t frame = fFrame;
    const uint32_t expecting = fExpecting ? 1 : 0;
    acf::HostEventSink* sink = fSink;
    Client* client = fClient;
    fFrameLock.Unlock();
    if (sink && inputEvent) sink->Post(static_cast<uint32_t>(inputEvent), 0, nullptr);
    if (fClock) fClock->Tick(tickTime, frame, count, expecting);
    if (sink) sink->Post(acf::kEventTick, 0, fClock);
    if (client) client->Tick(frame);
    fAdaptor.Poll();
    fFrameLock.Lock();
  }
  fFrameLock.Unlock();
}

}  // namespace AvidPlugIn
