#include "drivers/interface/models/ModelFactory.h"

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

ModelFactory::ModelMaker gModelMaker = nullptr;
ModelFactory::TransportMaker gTransportMaker = {};

constexpr uint32_t kDetected = ModelProduct::kDetected;

constexpr InputBufferChoice FireWireBuffer(uint32_t variant, uint8_t data, uint8_t flag, bool on) {
  return {InputBufferKind::kFireWire, variant, data, flag, on};
}
constexpr InputBufferChoice FireWirePlainBuffer(uint32_t variant) { return {InputBufferKind::kFireWire, variant, 0, 0, false}; }
constexpr InputProgramChoice FireWireProgram(uint32_t variant) { return {InputProgramKind::kFireWire, variant}; }

constexpr TransportChoice FireWire(EngineKind engine, InputBufferChoice buffer, InputProgramChoice program) {
  return {engine, buffer, program};
}
// Products that are never built for USB keep their FireWire classes there too.
constexpr ModelProduct FireWireOnly(uint32_t product, uint32_t model, TransportChoice choice) {
  return {product, model, kBusFireWire, choice, choice};
}

constexpr TransportChoice kMk3FireWire =
    FireWire(EngineKind::kFireWire, FireWireBuffer(7, 3, 4, true), FireWireProgram(3));
constexpr TransportChoice kFirstGenerationUSB = {
    EngineKind::kUSB, {InputBufferKind::kUSB, 0, 0, 0, false}, {InputProgramKind::kNone, 0}};
constexpr TransportChoice kLorvakFireWire =
    FireWire(EngineKind::kFireWire, FireWireBuffer(3, 3, 4, true), FireWireProgram(3));
constexpr TransportChoice kUpdater =
    FireWire(EngineKind::kFireWire, FireWireBuffer(5, 2, 0, false), FireWireProgram(4));
constexpr TransportChoice kDspOn =
    FireWire(EngineKind::kFireWire, FireWireBuffer(3, 2, 0, true), FireWireProgram(3));
constexpr TransportChoice kQuiven =
    FireWire(EngineKind::kFireWire, FireWireBuffer(6, 2, 0, true), FireWireProgram(3));

constexpr ModelProduct Updater(uint32_t product) { return {product, 5, kDetected, kUpdater, kUpdater}; }
constexpr ModelProduct Mk3Hybrid(uint32_t product, uint32_t model) {
  return {product, model, kDetected, kFirstGenerationUSB, kMk3FireWire};
}

constexpr ModelProduct kProducts[] = {
    FireWireOnly(1, 0, FireWire(EngineKind::kFireWireOutputDelay, FireWirePlainBuffer(1), FireWireProgram(1))),
    FireWireOnly(2, 1, FireWire(EngineKind::kFireWireInputDelay, FireWirePlainBuffer(2), FireWireProgram(2))),
    {3, 2, kDetected,
     {EngineKind::kUSBTavrikmk2, {InputBufferKind::kUSBTavrikmk2, 0, 0, 0, false},
      {InputProgramKind::kUSBTavrikmk2, 0}},
     FireWire(EngineKind::kFireWire, FireWireBuffer(4, 2, 0, true), FireWireProgram(3))},
    FireWireOnly(5, 3, FireWire(EngineKind::kFireWire, FireWireBuffer(3, 2, 0, false), FireWireProgram(3))),
    FireWireOnly(9, 4, kDspOn),
    Updater(4),
    Updater(10),
    Updater(14),
    Updater(16),
    Updater(22),
    Updater(24),
    Updater(26),
    Updater(28),
    FireWireOnly(13, 7, kDspOn),
    FireWireOnly(15, 8, kDspOn),
    FireWireOnly(17, 10, kQuiven),
    FireWireOnly(33, 11, kQuiven),
    FireWireOnly(21, 12, kMk3FireWire),
    FireWireOnly(23, 13, kMk3FireWire),
    FireWireOnly(25, 14, kMk3FireWire),
    FireWireOnly(27, 15, kMk3FireWire),
    Mk3Hybrid(48, 16),
    Mk3Hybrid(53, 18),
    Mk3Hybrid(55, 20),
    Mk3Hybrid(57, 22),
    Mk3Hybrid(71, 24),
    {51, 6, kDetected, kFirstGenerationUSB, kLorvakFireWire},
    {69, 21, kDetected, kFirstGenerationUSB, kLorvakFireWire},
    {87, 9, kBusUSB, kFirstGenerationUSB, kFirstGenerationUSB},
};

bool StartsWithBus(const char16_t* id, const char16_t* bus) {
  size_t i = 0;
  for (; bus[i] != 0; ++i) {
    if (id[i] != bus[i]) return false;
  }
  return id[i] == 0 || id[i] == u'\\';
}

}  // namespace

ModelFactory::ModelMaker ModelFactory::SetModelMaker(ModelMaker maker) {
  return __atomic_exchange_n(&gModelMaker, maker, __ATOMIC_SEQ_CST);
}
void ModelFactory::SetTransportMaker(const TransportMaker& maker) { gTransportMaker = maker; }

const ModelProduct* ModelFactory::FindProduct(uint32_t productId) {
  for (const ModelProduct& product : kProducts) {
    if (product.productId == productId) return &product;
  }
  return nullptr;
}

bool ModelFactory::BusKindFromHardwareId(const char16_t* hardwareId, uint32_t* busKind) {
  if (!hardwareId) return false;
  if (StartsWithBus(hardwareId, u"1394")) {
    *busKind = kBusFireWire;
  } else if (StartsWithBus(hardwareId, u"USB")) {
    *busKind = kBusUSB;
  } else if (StartsWithBus(hardwareId, u"PCI")) {
    *busKind = kBusPCIExpress;
  } else {
    return false;
  }
  return true;
}

ModelFactory* ModelFactory::ForProduct(uint32_t productId, uint32_t detectedBusKind) {
  const ModelProduct* product = FindProduct(productId);
  if (!product) return nullptr;
  const uint32_t busKind = product->busKind == kDetected ? detectedBusKind : product->busKind;
  return new (std::nothrow) ModelFactory(*product, busKind);
}

Driver* ModelFactory::BuildDriverModel(uint32_t productId, uint32_t detectedBusKind, DeviceContext& context,
                                      NTSTATUS* status) {
  *status = STATUS_UNSUCCESSFUL;
  ModelFactory* factory = ForProduct(productId, detectedBusKind);
  if (!factory) return nullptr;
  Driver* model = factory->CreateDriver(context, productId);
  if (!model) {
    *status = STATUS_INSUFFICIENT_RESOURCES;
    delete factory;
    return nullptr;
  }
  *status = model->Start();
  if (!NT_SUCCESS(*status)) {
    delete model;  // and with it the factory
    return nullptr;
  }
  return model;
}

const TransportChoice& ModelFactory::GetTransportChoice() const {
  return fBusKind == kBusUSB ? fProduct->usb : fProduct->other;
}

Driver* ModelFactory::CreateDriver(DeviceContext& context, uint32_t productId) {
  const ModelDescriptor* descriptor = FindModelDescriptor(fProduct->modelCode);
  if (!gModelMaker || !descriptor) return nullptr;
  return gModelMaker(productId, context, this, descriptor, fBusKind);
}

IOManager* ModelFactory::CreateEngine() {
  const EngineKind kind = GetTransportChoice().engine;
  if (kind == EngineKind::kNone || !gTransportMaker.engine) return nullptr;
  return gTransportMaker.engine(kind);
}

InputBuffer* ModelFactory::CreateInputBuffer() {
  const InputBufferChoice& choice = GetTransportChoice().inputBuffer;
  if (choice.kind == InputBufferKind::kNone || !gTransportMaker.inputBuffer) return nullptr;
  return gTransportMaker.inputBuffer(choice);
}

InputProgram* ModelFactory::CreateInputProgram() {
  const InputProgramChoice& choice = GetTransportChoice().inputProgram;
  if (choice.kind == InputProgramKind::kNone || !gTransportMaker.inputProgram) return nullptr;
  return gTransportMaker.inputProgram(choice);
}

// The same engine for every product; a maker installed in its place (tests)
// takes over. Null when memory is short.
TimecodeEngine* ModelFactory::CreateTimecodeEngine() {
  if (gTransportMaker.timecodeEngine) return gTransportMaker.timecodeEngine();
  return new (std::nothrow) TimecodeEngine;
}
