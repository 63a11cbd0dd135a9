// Builds the driver model of a unit from its product id, and later the
// transport objects that fit the product: its stream engine, receive-side
// buffer, receive program and timecode engine. The factory stays with the
// model (the model owns it) and holds nothing but its product row and the
// bus kind it hands to the model.
#pragma once

#include <cstdint>

#include "drivers/interface/models/DeviceContext.h"
#include "drivers/interface/shell/DriverPool.h"

class Driver;
class IOManager;
class InputBuffer;
class InputProgram;
class TimecodeEngine;
struct ModelDescriptor;

enum class EngineKind : uint32_t { kNone, kFireWire, kFireWireOutputDelay, kFireWireInputDelay, kUSB, kUSBTavrikmk2 };
enum class InputBufferKind : uint32_t { kNone, kFireWire, kUSB, kUSBTavrikmk2 };
enum class InputProgramKind : uint32_t { kNone, kFireWire, kUSBTavrikmk2 };

// The receive-side buffer of a product. FireWire variants 3 to 7 carry a
// MIDI client that finds its data and flag bytes at these frame positions.
struct InputBufferChoice {
  InputBufferKind kind;
  uint32_t variant;
  uint8_t midiDataByte;
  uint8_t midiFlagByte;
  bool midiOn;
};

struct InputProgramChoice {
  InputProgramKind kind;
  uint32_t variant;
};

struct TransportChoice {
  EngineKind engine;
  InputBufferChoice inputBuffer;
  InputProgramChoice inputProgram;
};

// One row of the product table.
struct ModelProduct {
  static constexpr uint32_t kDetected = 0xFFFFFFFFu;
  uint32_t productId;
  uint32_t modelCode;
  // A fixed bus kind, or kDetected for the kind the shell found.
  uint32_t busKind;
  // The transport classes on USB (factory bus kind 1) and on any other bus.
  TransportChoice usb;
  TransportChoice other;
};

class ModelFactory : public PoolObject {
 public:
  using ModelMaker = Driver* (*)(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                                 const ModelDescriptor* descriptor, uint32_t busKind);
  // The transports' constructors of the objects a factory hands out; null
  // members (or a null choice) make nothing.
  struct TransportMaker {
    IOManager* (*engine)(EngineKind kind);
    InputBuffer* (*inputBuffer)(const InputBufferChoice& choice);
    InputProgram* (*inputProgram)(const InputProgramChoice& choice);
    TimecodeEngine* (*timecodeEngine)();
  };

  // The model classes and the transports install their constructors.
  // Answers the maker it replaced.
  static ModelMaker SetModelMaker(ModelMaker maker);
  static void SetTransportMaker(const TransportMaker& maker);

  // The row of a product id; null for a product without a driver model.
  static const ModelProduct* FindProduct(uint32_t productId);
  // The bus named by a hardware identifier ("1394\...", "USB\...",
  // "PCI\..."); false for any other.
  static bool BusKindFromHardwareId(const char16_t* hardwareId, uint32_t* busKind);
  // The factory of a product on the bus the shell detected; null for an
  // unknown product or when memory is short.
  static ModelFactory* ForProduct(uint32_t productId, uint32_t detectedBusKind);

  // The start of a unit's driver model: the product's factory, its model,
  // and the model's Start. Null when the product has no model, memory is
  // short or Start fails (whose status goes to `status`); what was made on
  // the way is destroyed again. The model owns the factory.
  static Driver* BuildDriverModel(uint32_t productId, uint32_t detectedBusKind, DeviceContext& context,
                                  NTSTATUS* status);

  ModelFactory(const ModelProduct& product, uint32_t busKind) : fProduct(&product), fBusKind(busKind) {}
  virtual ~ModelFactory() = default;

  virtual Driver* CreateDriver(DeviceContext& context, uint32_t productId);
  // The transports' objects for this product; the caller owns them.
  virtual IOManager* CreateEngine();
  virtual InputBuffer* CreateInputBuffer();
  virtual InputProgram* CreateInputProgram();
  virtual TimecodeEngine* CreateTimecodeEngine();

  uint32_t GetBusKind() const { return fBusKind; }
  const ModelProduct& GetProduct() const { return *fProduct; }
  // The transport classes for this factory's bus kind.
  const TransportChoice& GetTransportChoice() const;

 private:
  const ModelProduct* fProduct;
  uint32_t fBusKind;
};
