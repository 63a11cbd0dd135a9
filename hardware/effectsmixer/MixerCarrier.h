// A simulated unit that carries the effects mixer, on whatever bus: it owns
// the mixer, which sends its status blocks every 10 ms of the machine clock
// from a thread of its own. On a manual clock the thread looks at the clock
// a few times a millisecond of real time instead of waiting on it, so it is
// neither a deadline that moves a settling test's clock nor a blocked
// thread a test counts; such a test can also send what is due itself
// (ServiceTo).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "hardware/effectsmixer/EffectsMixer.h"

namespace hardware {

class MixerCarrier {
 public:
  MixerCarrier() = default;
  virtual ~MixerCarrier();
  MixerCarrier(const MixerCarrier&) = delete;
  MixerCarrier& operator=(const MixerCarrier&) = delete;

  EffectsMixer& Mixer() { return *fMixer; }
  // Stops the mixer's thread: it sends nothing more on its own.
  void StopClock();
  // Sends, on the caller's thread, what fell due up to machine time `now`
  // (a test on the manual clock, which cannot know when the thread wakes);
  // the thread then finds nothing left to send for that time.
  void ServiceTo(int64_t now) { fMixer->Service(now); }

 protected:
  // Made by the unit once its port can take the mixer's calls; `ownClock`:
  // the thread sends the status blocks, else the caller drives Service.
  void StartMixer(MixerPort& port, const EffectsMixer::Model& model, const MixerPort::FrameFormat& frames,
                  bool ownClock);
  // Stops the thread and frees the mixer: the unit calls it first thing in
  // its destructor, while its port still works.
  void EndMixer();

 private:
  void Run();

  std::unique_ptr<EffectsMixer> fMixer;
  std::mutex fClockLock;
  std::condition_variable fStopped;
  bool fStop = false;
  void* fStopEvent = nullptr;
  std::thread fThread;
};

}  // namespace hardware
