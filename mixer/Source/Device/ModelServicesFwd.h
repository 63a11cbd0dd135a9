// Forward declarations of the parameter-model classes the core devices refer
// to by pointer or reference. Until the parameter model lands these name the
// small stand-ins of ModelServices.h; afterwards this file declares the
// model's own classes and ModelServices.h/.cpp go away.
#pragma once

#include <cstdint>

namespace coredevice_standin {
class Device;
class Value;
class UIControl;
}  // namespace coredevice_standin

using coredevice_standin::Device;
using coredevice_standin::UIControl;
using coredevice_standin::Value;

// 32-bit parameter address: kind << 24 | channel << 16 | section << 8 | parameter.
using ParamID = uint32_t;
