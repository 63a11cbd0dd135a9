#include "drivers/interface/transports/usb/USBTransports.h"

#include <new>

#include "drivers/interface/transports/firewire/FireWireTransports.h"
#include "drivers/interface/transports/usb/IOManagerUSB.h"
#include "drivers/interface/transports/usb/IOManagerUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/InputBufferUSB.h"
#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/InputProgramUSBTavrikmk2.h"

namespace usb_transports {

namespace {

IOManager* MakeEngine(EngineKind kind) {
  if (kind == EngineKind::kUSB) return new (std::nothrow) IOManagerUSB;
  if (kind == EngineKind::kUSBTavrikmk2) return new (std::nothrow) IOManagerUSBTavrikmk2;
  auto other = firewire_transports::Maker().engine;
  return other ? other(kind) : nullptr;
}

InputBuffer* MakeInputBuffer(const InputBufferChoice& choice) {
  if (choice.kind == InputBufferKind::kUSB) return new (std::nothrow) InputBufferUSB;
  if (choice.kind == InputBufferKind::kUSBTavrikmk2) return new (std::nothrow) InputBufferUSBTavrikmk2;
  auto other = firewire_transports::Maker().inputBuffer;
  return other ? other(choice) : nullptr;
}

InputProgram* MakeInputProgram(const InputProgramChoice& choice) {
  if (choice.kind == InputProgramKind::kUSBTavrikmk2) return new (std::nothrow) InputProgramUSBTavrikmk2;
  auto other = firewire_transports::Maker().inputProgram;
  return other ? other(choice) : nullptr;
}

}  // namespace

ModelFactory::TransportMaker Maker() {
  ModelFactory::TransportMaker maker = firewire_transports::Maker();
  maker.engine = &MakeEngine;
  maker.inputBuffer = &MakeInputBuffer;
  maker.inputProgram = &MakeInputProgram;
  return maker;
}

void Install() { ModelFactory::SetTransportMaker(Maker()); }

}  // namespace usb_transports
