// A simulated mk3 FireWire unit with its effects mixer: the unit's frames
// follow its rate and optical banks, its mixer answers the host's mixer
// messages and sends its own every 10 ms of the machine clock from a
// thread of its own. On a manual clock the thread looks at the clock a few
// times a millisecond of real time instead of waiting on it, so it is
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
#include "hardware/firewire/FireWireUnit.h"

namespace hardware {

class EffectsMixerUnit final : public FireWireUnit {
 public:
  // The products whose units carry the effects mixer (21, 23, 25, 27).
  static bool HasEffectsMixer(uint32_t productId);

  // `ownClock`: a thread sends the status blocks on the machine clock;
  // without it the caller drives EffectsMixer::Service.
  EffectsMixerUnit(std::string name, const ConfigRom::Fields& fields, bool ownClock);
  ~EffectsMixerUnit() override;

  EffectsMixer& Mixer() { return *fMixer; }
  // Stops the unit's thread: it sends nothing more on its own.
  void StopClock();
  // Sends, on the caller's thread, what fell due up to machine time `now`
  // (a test on the manual clock, which cannot know when the unit's thread
  // wakes); the thread then finds nothing left to send for that time.
  void ServiceTo(int64_t now) { fMixer->Service(now); }

 private:
  static Profile MakeProfile(EffectsMixerUnit* self);
  void Run();

  std::unique_ptr<EffectsMixer> fMixer;
  std::mutex fClockLock;
  std::condition_variable fStopped;
  bool fStop = false;
  void* fStopEvent = nullptr;
  std::thread fThread;
};

}  // namespace hardware
