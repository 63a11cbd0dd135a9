#include "drivers/interface/transports/firewire/FireWireTransports.h"

#include <new>

#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/transports/firewire/IOManagerFireWire.h"
#include "drivers/interface/transports/firewire/InputBufferFireWire.h"
#include "drivers/interface/transports/firewire/InputProgramFireWire.h"

namespace firewire_transports {

namespace {

IOManager* MakeEngine(EngineKind kind) {
  switch (kind) {
    case EngineKind::kFireWire:
      return new (std::nothrow) IOManagerFireWire(IOManagerFireWire::Variant::kPlain);
    case EngineKind::kFireWireOutputDelay:
      return new (std::nothrow) IOManagerFireWire(IOManagerFireWire::Variant::kOutputDelay);
    case EngineKind::kFireWireInputDelay:
      return new (std::nothrow) IOManagerFireWire(IOManagerFireWire::Variant::kInputDelay);
    default:
      return nullptr;
  }
}

InputBuffer* MakeInputBuffer(const InputBufferChoice& choice) {
  if (choice.kind != InputBufferKind::kFireWire) return nullptr;
  return new (std::nothrow) InputBufferFireWire({choice.variant, choice.midiDataByte, choice.midiFlagByte, choice.midiOn});
}

InputProgram* MakeInputProgram(const InputProgramChoice& choice) {
  if (choice.kind != InputProgramKind::kFireWire) return nullptr;
  return new (std::nothrow) InputProgramFireWire(choice.variant);
}

}  // namespace

ModelFactory::TransportMaker Maker() { return {&MakeEngine, &MakeInputBuffer, &MakeInputProgram, nullptr}; }

void Install() { ModelFactory::SetTransportMaker(Maker()); }

}  // namespace firewire_transports
