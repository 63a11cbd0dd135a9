#include "drivers/interface/devices/ModelClasses.h"

#include <new>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"
#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/firewire/FireWireProvider.h"
#include "drivers/interface/transports/firewire/FireWireTransports.h"

namespace model_classes {

Driver* MakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind) {
  if (!descriptor) return nullptr;
  switch (descriptor->modelCode) {
    case DriverTavrik::kModelCode:
      return new (std::nothrow) DriverTavrik(productId, context, factory, descriptor, busKind);
    case DriverKeldor::kModelCode:
      return new (std::nothrow) DriverKeldor(productId, context, factory, descriptor, busKind);
    default:
      return nullptr;
  }
}

AudioDevice* MakeAudioDevice(DriverHoster& host, uint32_t modelCode, uint64_t uniqueId, uint64_t) {
  switch (modelCode) {
    case ZarnTavrikAudioDevice::kModelCode:
      return new (std::nothrow) ZarnTavrikAudioDevice(&host, uniqueId);
    case ZarnKeldorAudioDevice::kModelCode:
      return new (std::nothrow) ZarnKeldorAudioDevice(&host, uniqueId);
    case ZarnUpdaterAudioDevice::kModelCode:
      return new (std::nothrow) ZarnUpdaterAudioDevice(&host, uniqueId);
    default:
      return nullptr;
  }
}

TransportProvider* MakeProvider(ProviderKind kind, uint32_t, const DeviceContext& context) {
  return kind == ProviderKind::kFireWire ? FireWireProvider::Make(context) : nullptr;
}

void Install() { ModelFactory::SetModelMaker(&MakeModel); }

Installation InstallForDriver() {
  Installation done;
  // The stream engines, receive buffers and programs of the FireWire units.
  firewire_transports::Install();
  if (ModelFactory::ModelMaker previous = ModelFactory::SetModelMaker(&MakeModel)) {
    ModelFactory::SetModelMaker(previous);
  } else {
    done.maker = true;
  }
  if (DriverHoster::AudioDeviceCreator previous = DriverHoster::SetAudioDeviceCreator(&MakeAudioDevice)) {
    DriverHoster::SetAudioDeviceCreator(previous);
  } else {
    done.creator = true;
  }
  if (Driver::ProviderMaker previous = Driver::SetProviderMaker(&MakeProvider)) {
    Driver::SetProviderMaker(previous);
  } else {
    done.provider = true;
  }
  return done;
}

void UninstallForDriver(const Installation& installation) {
  if (installation.maker) {
    ModelFactory::ModelMaker previous = ModelFactory::SetModelMaker(nullptr);
    if (previous != &MakeModel) ModelFactory::SetModelMaker(previous);
  }
  if (installation.creator) {
    DriverHoster::AudioDeviceCreator previous = DriverHoster::SetAudioDeviceCreator(nullptr);
    if (previous != &MakeAudioDevice) DriverHoster::SetAudioDeviceCreator(previous);
  }
  if (installation.provider) {
    Driver::ProviderMaker previous = Driver::SetProviderMaker(nullptr);
    if (previous != &MakeProvider) Driver::SetProviderMaker(previous);
  }
}

}  // namespace model_classes
