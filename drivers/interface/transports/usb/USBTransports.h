// Installs the stream classes of the FireWire and the USB units in the
// model factory: the FireWire ones, and for USB the engines, input
// buffers and (second generation) input program of both generations.
#pragma once

#include "drivers/interface/models/ModelFactory.h"

namespace usb_transports {

void Install();
ModelFactory::TransportMaker Maker();

}  // namespace usb_transports
