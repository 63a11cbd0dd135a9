#include "video/lib/WorkThread.h"

namespace Orvanta {

namespace {
constexpr double kWatchInterval = 0.1;
}

WorkThread::WorkThread() = default;

WorkThread::~WorkThread() {
  try {
    Stop();
  } catch (...) {
  }
}

int WorkThread::GetState() {
  Mutex::WithLock lock(fMutex);
  return fState;
}

void WorkThread::SetState(int state) {
  Mutex::WithLock lock(fMutex);
  fState = state;
}

bool WorkThread::Start() {
  Mutex::WithLock lock(fMutex);
  if (fThread || fState > kIdle) return false;
  fState = kRunning;
  // The framework's threads run at their default priority; fPriority is
  // kept for the derived classes that read it.
  fThread = new Thread(this);
  SetInterval(kWatchInterval);
  Timer::Start();
  return true;
}

void WorkThread::Stop() {
  Thread* thread;
  {
    Mutex::WithLock lock(fMutex);
    if (!fThread && fState != kFinished && fState != kRunning) return;
    fState = kStopping;
    thread = fThread;
    fThread = nullptr;
  }
  delete thread;
  Mutex::WithLock lock(fMutex);
  fState = kIdle;
  Timer::Stop();
}

void WorkThread::TimerFired() {
  if (GetState() == kFinished) Stop();
}

}  // namespace Orvanta
