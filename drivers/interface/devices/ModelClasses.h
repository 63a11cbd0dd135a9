// The driver model classes and audio devices built so far: the model
// factory's maker, the host's audio-device creator and the transport the
// models get by bus kind.
#pragma once

#include <cstdint>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/models/TransportProvider.h"

namespace model_classes {

// The model of a descriptor's model code; null for a code whose class is
// not here (the factory's caller then refuses the unit).
Driver* MakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind);
// The audio device of a model code, from zero-filled pool; null for a code
// without a device class here or when memory is short.
AudioDevice* MakeAudioDevice(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId, uint64_t creationValue);
// The transport of a unit: the FireWire provider on the 1394 bus, the
// first- or second-generation USB provider on USB; none for the other kinds.
TransportProvider* MakeProvider(ProviderKind kind, uint32_t productId, const DeviceContext& context);
// Installs MakeModel as the factory's maker.
void Install();

// What the driver entry put in place: each of the three is installed only
// where nothing is installed yet (a machine may bring its own, as a test
// does), and taken out again at unload only while it is still there.
struct Installation {
  bool maker = false;
  bool creator = false;
  bool provider = false;
  bool thunderbolt = false;
};
Installation InstallForDriver();
void UninstallForDriver(const Installation& installation);

}  // namespace model_classes
