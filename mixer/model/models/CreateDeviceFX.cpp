#include "mixer/model/models/CreateDeviceFX.h"

#include "mixer/model/models/DevicePlenn16.h"
#include "mixer/model/models/DeviceTavrikmk3Hybrid.h"
#include "mixer/model/models/DeviceVavaraZo3.h"
#include "mixer/model/models/DeviceVuvuzara3Hybrid.h"
#include "mixer/model/models/DeviceZudovaDu3Hybrid.h"

std::unique_ptr<DeviceFX> CreateDeviceFX(DeviceInfo info) {
  switch (info.fDeviceType) {
    case 12: return std::make_unique<DeviceTavrikmk3>(std::move(info));
    case 18:
    case 24: return std::make_unique<DeviceTavrikmk3Hybrid>(std::move(info));
    case 13: return std::make_unique<DeviceVuvuzara3>(std::move(info));
    case 20: return std::make_unique<DeviceVuvuzara3Hybrid>(std::move(info));
    case 14: return std::make_unique<DeviceZudovaDu3>(std::move(info));
    case 16: return std::make_unique<DeviceZudovaDu3Hybrid>(std::move(info));
    case 15: return std::make_unique<DeviceVavaraZo3>(std::move(info));
    case 22: return std::make_unique<DevicePlenn16>(std::move(info));
    default: return nullptr;
  }
}
