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
  if (fThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(fClockLock);
      fStop = true;
    }
    SetEvent(fStopEvent);
    fThread.join();
  }
  if (fStopEvent) CloseHandle(fStopEvent);
  fMixer.reset();
}

void EffectsMixerUnit::Run() {
  for (;;) {
    const platform::Ticks now = platform::Clock::Now();
    fMixer->Service(now);
    {
      std::lock_guard<std::mutex> lock(fClockLock);
      fServiced = now;
      if (fStop) break;
    }
    fServicedChanged.notify_all();
    if (WaitForSingleObject(fStopEvent, 10) == WAIT_OBJECT_0) break;
  }
  fServicedChanged.notify_all();
}

void EffectsMixerUnit::WaitServiced(int64_t now) {
  if (!fThread.joinable()) return;
  std::unique_lock<std::mutex> lock(fClockLock);
  fServicedChanged.wait_for(lock, std::chrono::seconds(10), [&] { return fStop || fServiced >= now; });
}

}  // namespace hardware
