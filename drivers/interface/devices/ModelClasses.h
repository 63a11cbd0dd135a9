// The driver model classes built so far, as the model factory's maker.
#pragma once

#include "drivers/interface/models/ModelFactory.h"

namespace model_classes {

// The model of a descriptor's model code; null for a code whose class is
// not here (the factory's caller then refuses the unit).
Driver* MakeModel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind);
// Installs MakeModel as the factory's maker.
void Install();

}  // namespace model_classes
