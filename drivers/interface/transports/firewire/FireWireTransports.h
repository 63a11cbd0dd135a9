// Installs the FireWire stream classes in the model factory: the engine
// (plain, output-delay or input-delay), the seven receive buffers and the
// four receive programs. The driver's entry does it once, before the
// first unit starts; tests that stream do it in their set-up.
#pragma once

#include "drivers/interface/models/ModelFactory.h"

namespace firewire_transports {

void Install();
// The constructors Install puts in the factory, for a transport that
// installs them together with its own.
ModelFactory::TransportMaker Maker();

}  // namespace firewire_transports
