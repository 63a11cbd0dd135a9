#include "hardware/effectsmixer/EffectsMixerUnit.h"

#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace hardware {

bool EffectsMixerUnit::HasEffectsMixer(uint32_t productId) {
  return productId == 21 || productId == 23 || productId == 25 || productId == 27;
}

FireWireUnit::Profile EffectsMixerUnit::MakeProfile(EffectsMixerUnit* self) {
  Profile profile;
  profile.layoutFor = [self](uint32_t rateCode) { return self->fMixer->LayoutFor(rateCode); };
  // Clock code 2 in bits 0-4 of the configuration word: the host's stream
  // (which the host also sends for SMPTE).
  profile.hostClockMask = 0x1F;
  profile.hostClockCode = 2;
  return profile;
}

EffectsMixerUnit::EffectsMixerUnit(std::string name, const ConfigRom::Fields& fields, bool ownClock)
    : FireWireUnit(std::move(name), fields, MakeProfile(this)) {
  fMixer = std::make_unique<EffectsMixer>(*this, EffectsMixer::ModelOf(fields.softwareVersion));
  if (!ownClock) return;
  fStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  fThread = std::thread([this] { Run(); });
}

EffectsMixerUnit::~EffectsMixerUnit() {
  StopClock();
  if (fStopEvent) CloseHandle(fStopEvent);
  fMixer.reset();
}

void EffectsMixerUnit::StopClock() {
  if (!fThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(fClockLock);
    fStop = true;
  }
  fStopped.notify_all();
  SetEvent(fStopEvent);
  fThread.join();
}

void EffectsMixerUnit::Run() {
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
