// Driving the booted machine on the manual clock, for the console's tests
// on a simulated effects-mixer unit: the unit's FireWire engine, whether it
// is locked, and steps of machine time in which the unit, the bus, the
// engine's queue and the kernel work every millisecond and the UI thread
// runs what fell due (the device list's 30 Hz tick among it).
#pragma once

#include <cstdint>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/tests/pnp/PnpTestSupport.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "framework/app/tests/AppTestSupport.h"
#include "hardware/effectsmixer/EffectsMixerUnit.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace console_on_machine {

inline IOManagerFireWire* Engine(pnp_test::PnpMachine& machine, uint32_t slot) {
  FunctionalDevice* fd = machine.FunctionalOf(slot);
  if (!fd || !fd->Model() || !fd->Model()->GetProvider()) return nullptr;
  return dynamic_cast<IOManagerFireWire*>(fd->Model()->GetProvider()->GetEngine());
}

inline bool Locked(pnp_test::PnpMachine& machine, uint32_t slot) {
  IOManagerFireWire* e = Engine(machine, slot);
  return e && e->IsLocked();
}

inline void Step(pnp_test::PnpMachine& machine, uint32_t slot, hardware::EffectsMixerUnit& unit, int ms) {
  for (int i = 0; i < ms; ++i) {
    platform::Clock::AdvanceMs(1);
    unit.ServiceTo(platform::Clock::Now());
    machine.Buses().Settle1394();
    if (IOManagerFireWire* e = Engine(machine, slot)) e->Queue()->WaitIdle();
    platform::wdm::SettleKernel(true, 200);
    Orvanta::testing::Pump();
  }
}

}  // namespace console_on_machine
