#include "drivers/interface/devices/ModelClasses.h"

#include <new>

#include "drivers/interface/devices/DriverKeldor.h"
#include "drivers/interface/devices/DriverTavrik.h"
#include "drivers/interface/models/ModelDescriptor.h"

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

void Install() { ModelFactory::SetModelMaker(&MakeModel); }

}  // namespace model_classes
