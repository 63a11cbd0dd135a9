#include "drivers/interface/transports/usb/USBTransports.h"

#include <new>

#include "drivers/interface/transports/firewire/FireWireTransports.h"
#include "drivers/interface/transports/usb/IOManagerUSB.h"
#include "drivers/interface/transports/usb/InputBufferUSB.h"

namespace usb_transports {

namespace {

IOManager* MakeEngine(EngineKind kind) {
  if (kind == EngineKind::kUSB) return new (std::nothrow) IOManagerUSB;
  auto other = firewire_transports::Maker().engine;
  return other ? other(kind) : nullptr;
}

InputBuffer* MakeInputBuffer(const InputBufferChoice& choice) {
  if (choice.kind == InputBufferKind::kUSB) return new (std::nothrow) InputBufferUSB;
  auto other = firewire_transports::Maker().inputBuffer;
  return other ? other(choice) : nullptr;
}

}  // namespace

ModelFactory::TransportMaker Maker() {
  ModelFactory::TransportMaker maker = firewire_transports::Maker();
  maker.engine = &MakeEngine;
  maker.inputBuffer = &MakeInputBuffer;
  return maker;
}

void Install() { ModelFactory::SetTransportMaker(Maker()); }

}  // namespace usb_transports
