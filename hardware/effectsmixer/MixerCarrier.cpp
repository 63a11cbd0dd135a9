#include "hardware/effectsmixer/MixerCarrier.h"

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace hardware {

MixerCarrier::~MixerCarrier() { EndMixer(); }

void MixerCarrier::StartMixer(MixerPort& port, const EffectsMixer::Model& model, const MixerPort::FrameFormat& frames,
                              bool ownClock) {
  fMixer = std::make_unique<EffectsMixer>(port, model, frames);
  if (!ownClock) return;
  fStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  fThread = std::thread([this] { Run(); });
}

void MixerCarrier::EndMixer() {
  StopClock();
  if (fStopEvent) CloseHandle(fStopEvent);
  fStopEvent = nullptr;
  fMixer.reset();
}

void MixerCarrier::StopClock() {
  if (!fThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(fClockLock);
    fStop = true;
  }
  fStopped.notify_all();
  SetEvent(fStopEvent);
  fThread.join();
}

void MixerCarrier::Run() {
  for (;;) {
    fMixer->Service(platform::Clock::Now());
    if (platform::Clock::IsManual()) {
      std::unique_lock<std::mutex> lock(fClockLock);
      if (fStopped.wait_for(lock, std::chrono::milliseconds(2), [this] { return fStop; })) break;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(fClockLock);
      if (fStop) break;
    }
    if (WaitForSingleObject(fStopEvent, 10) == WAIT_OBJECT_0) break;
  }
}

}  // namespace hardware
