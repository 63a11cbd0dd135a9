#include "mixer/osc/OSCServiceRegistrar.h"

#include <atomic>

namespace {
std::atomic<OSCServiceRegistrar*> gRegistrar{nullptr};
}

void OSCServiceRegistrar::Install(OSCServiceRegistrar* registrar) { gRegistrar.store(registrar); }

OSCServiceRegistrar* OSCServiceRegistrar::Installed() { return gRegistrar.load(); }
