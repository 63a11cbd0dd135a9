// Installs the stream classes of the FireWire and the USB units in the
// model factory: the FireWire ones, and for USB the first-generation
// engine and its input buffer. The second generation's engine and buffer
// are not built here, so its kinds answer none.
#pragma once

#include "drivers/interface/models/ModelFactory.h"

namespace usb_transports {

void Install();
ModelFactory::TransportMaker Maker();

}  // namespace usb_transports
