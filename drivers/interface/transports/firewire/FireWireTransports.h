// Installs the FireWire stream classes in the model factory: the engine
// (plain, output-delay or input-delay), the seven receive buffers and the
// four receive programs. The driver's entry does it once, before the
// first unit starts; tests that stream do it in their set-up.
#pragma once

namespace firewire_transports {

void Install();

}  // namespace firewire_transports
