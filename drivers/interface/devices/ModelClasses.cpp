#include "drivers/interface/devices/ModelClasses.h"

#include <new>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/devices/DriverLorvak.h"
#include "drivers/interface/devices/DriverOstrel.h"
#include "drivers/interface/devices/DriverPlenn16.h"
#include "drivers/interface/devices/DriverQuiven4.h"
#include "drivers/interface/devices/DriverSollen8.h"
#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/devices/DriverTavrikmk2.h"
#include "drivers/interface/devices/DriverTavrikmk3.h"
#include "drivers/interface/devices/DriverVavarazo3.h"
#include "drivers/interface/devices/DriverVuvuzara3.h"
#include "drivers/interface/devices/DriverZudovadu3.h"
#include "drivers/interface/devices/ZarnDspAudioDevices.h"
#include "drivers/interface/devices/ZarnKeldorAudioDevice.h"
#include "drivers/interface/devices/ZarnPlenn16AudioDevice.h"
#include "drivers/interface/devices/ZarnQuivenAudioDevices.h"
#include "drivers/interface/devices/ZarnSecondGenerationAudioDevices.h"
#include "drivers/interface/devices/ZarnTavrikAudioDevice.h"
#include "drivers/interface/devices/ZarnTavrikmk3AudioDevice.h"
#include "drivers/interface/devices/ZarnVuvuzara3AudioDevice.h"
#include "drivers/interface/devices/ZarnZudovadu3AudioDevice.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/firewire/FireWireProvider.h"
#include "drivers/interface/transports/firewire/FireWireTransports.h"
#include "drivers/interface/transports/usb/USBProvider.h"
#include "drivers/interface/transports/usb/USBProviderTavrikmk2.h"
#include "drivers/interface/transports/usb/USBTransports.h"
#include "drivers/interface/shell/FunctionalDevice.h"
#include "drivers/interface/transports/thunderbolt/ThunderboltProvider.h"

namespace model_classes {

Driver* MakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind) {
  if (!descriptor) return nullptr;
  switch (descriptor->modelCode) {
    case DriverTavrik::kModelCode:
      return new (std::nothrow) DriverTavrik(productId, context, factory, descriptor, busKind);
    case DriverKeldor::kModelCode:
      return new (std::nothrow) DriverKeldor(productId, context, factory, descriptor, busKind);
    case DriverTavrikmk2::kModelCode:
      return new (std::nothrow) DriverTavrikmk2(productId, context, factory, descriptor, busKind);
    case DriverKeldorHD::kModelCode:
      return new (std::nothrow) DriverKeldorHD(productId, context, factory, descriptor, busKind);
    case DriverOstrel::kModelCode:
      return new (std::nothrow) DriverOstrel(productId, context, factory, descriptor, busKind);
    case DriverVindle::kModelCode:
      return new (std::nothrow) DriverVindle(productId, context, factory, descriptor, busKind);
    case DriverSollen8::kModelCode:
      return new (std::nothrow) DriverSollen8(productId, context, factory, descriptor, busKind);
    case DriverSollen8USB::kModelCode:
      return new (std::nothrow) DriverSollen8USB(productId, context, factory, descriptor, busKind);
    case DriverLorvak::kModelCode:
      return new (std::nothrow) DriverLorvak(productId, context, factory, descriptor, busKind);
    case DriverSollen4::kModelCode:
      return new (std::nothrow) DriverSollen4(productId, context, factory, descriptor, busKind);
    case DriverUpdater::kModelCode:
      return new (std::nothrow) DriverUpdater(productId, context, factory, descriptor, busKind);
    case DriverTavrikmk3::kModelCode:
      return new (std::nothrow) DriverTavrikmk3(productId, context, factory, descriptor, busKind);
    case DriverTavrikmk3Hybrid::kModelCode:
    case DriverTavrikmk3Hybrid::kThunderboltModelCode:
      return new (std::nothrow) DriverTavrikmk3Hybrid(productId, context, factory, descriptor, busKind);
    case DriverVuvuzara3::kModelCode:
      return new (std::nothrow) DriverVuvuzara3(productId, context, factory, descriptor, busKind);
    case DriverVuvuzara3Hybrid::kModelCode:
      return new (std::nothrow) DriverVuvuzara3Hybrid(productId, context, factory, descriptor, busKind);
    case DriverZudovadu3::kModelCode:
    case DriverZudovadu3::kHybridModelCode:
      return new (std::nothrow) DriverZudovadu3(productId, context, factory, descriptor, busKind);
    case DriverVavarazo3::kModelCode:
      return new (std::nothrow) DriverVavarazo3(productId, context, factory, descriptor, busKind);
    case DriverPlenn16::kModelCode:
      return new (std::nothrow) DriverPlenn16(productId, context, factory, descriptor, busKind);
    case DriverQuiven3::kModelCode:
      return new (std::nothrow) DriverQuiven3(productId, context, factory, descriptor, busKind);
    case DriverQuiven4::kModelCode:
      return new (std::nothrow) DriverQuiven4(productId, context, factory, descriptor, busKind);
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
    case ZarnTavrikmk2AudioDevice::kModelCode:
      return new (std::nothrow) ZarnTavrikmk2AudioDevice(&host, uniqueId);
    case ZarnKeldorHDAudioDevice::kModelCode:
      return new (std::nothrow) ZarnKeldorHDAudioDevice(&host, uniqueId);
    case ZarnUpdaterAudioDevice::kModelCode:
      return new (std::nothrow) ZarnUpdaterAudioDevice(&host, uniqueId);
    case ZarnTavrikmk3AudioDevice::kModelCode:
    case ZarnTavrikmk3AudioDevice::kHybridModelCode:
    case ZarnTavrikmk3AudioDevice::kTavrikxModelCode:
      return new (std::nothrow) ZarnTavrikmk3AudioDevice(&host, uniqueId, modelCode);
    case ZarnVuvuzara3AudioDevice::kModelCode:
    case ZarnVuvuzara3AudioDevice::kHybridModelCode:
      return new (std::nothrow) ZarnVuvuzara3AudioDevice(&host, uniqueId, modelCode);
    case ZarnVavarazo3AudioDevice::kModelCode:
      return new (std::nothrow) ZarnVavarazo3AudioDevice(&host, uniqueId);
    case ZarnZudovadu3AudioDevice::kModelCode:
    case ZarnZudovadu3AudioDevice::kHybridModelCode:
      return new (std::nothrow) ZarnZudovadu3AudioDevice(&host, uniqueId, modelCode);
    case ZarnOstrelAudioDevice::kModelCode:
      return new (std::nothrow) ZarnOstrelAudioDevice(&host, uniqueId);
    case ZarnVindleAudioDevice::kModelCode:
      return new (std::nothrow) ZarnVindleAudioDevice(&host, uniqueId);
    case ZarnSollen8AudioDevice::kModelCode:
      return new (std::nothrow) ZarnSollen8AudioDevice(&host, uniqueId);
    case ZarnSollen8USBAudioDevice::kModelCode:
      return new (std::nothrow) ZarnSollen8USBAudioDevice(&host, uniqueId);
    case ZarnLorvakAudioDevice::kModelCode:
      return new (std::nothrow) ZarnLorvakAudioDevice(&host, uniqueId);
    case ZarnSollen4AudioDevice::kModelCode:
      return new (std::nothrow) ZarnSollen4AudioDevice(&host, uniqueId);
    case ZarnPlenn16AudioDevice::kModelCode:
      return new (std::nothrow) ZarnPlenn16AudioDevice(&host, uniqueId);
    case ZarnQuiven3AudioDevice::kModelCode:
      return new (std::nothrow) ZarnQuiven3AudioDevice(&host, uniqueId);
    case ZarnQuiven4AudioDevice::kModelCode:
      return new (std::nothrow) ZarnQuiven4AudioDevice(&host, uniqueId);
    default:
      return nullptr;
  }
}

TransportProvider* MakeProvider(ProviderKind kind, uint32_t, const DeviceContext& context) {
  switch (kind) {
    case ProviderKind::kFireWire:
      return FireWireProvider::Make(context);
    case ProviderKind::kUSB:
      return USBProvider::Make(context);
    case ProviderKind::kUSBTavrikmk2:
      return USBProviderTavrikmk2::Make(context);
    case ProviderKind::kThunderbolt:
      // Made by the functional device's start, which reads the product
      // from the unit; the model takes that one over.
      return context.thunderboltProvider;
    default:
      return nullptr;
  }
}

void Install() { ModelFactory::SetModelMaker(&MakeModel); }

Installation InstallForDriver() {
  Installation done;
  // The stream engines, receive buffers and programs of the FireWire and
  // the USB units.
  usb_transports::Install();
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
  // Units on PCI Express: the functional device makes their provider.
  FunctionalDevice::SetThunderboltMaker(&ThunderboltProvider::Make);
  done.thunderbolt = true;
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
  if (installation.thunderbolt) FunctionalDevice::SetThunderboltMaker(nullptr);
}

}  // namespace model_classes
