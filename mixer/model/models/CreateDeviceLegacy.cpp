#include "mixer/model/models/CreateDeviceLegacy.h"

#include "mixer/model/models/DeviceKQR.h"
#include "mixer/model/models/DeviceKeldorHD.h"
#include "mixer/model/models/DeviceLorvak.h"
#include "mixer/model/models/DeviceOstrel.h"
#include "mixer/model/models/DeviceQuiven3.h"
#include "mixer/model/models/DeviceSollen4.h"
#include "mixer/model/models/DeviceSollen8.h"
#include "mixer/model/models/DeviceSollen8USB.h"
#include "mixer/model/models/DeviceTavrikmk2.h"
#include "mixer/model/models/DeviceVindle.h"

std::unique_ptr<DeviceLegacy> CreateDeviceLegacy(DeviceInfo info) {
  switch (info.fDeviceType) {
    case 2: return std::make_unique<DeviceTavrikmk2>(std::move(info));
    case 3: return std::make_unique<DeviceKeldorHD>(std::move(info));
    case 4: return std::make_unique<DeviceOstrel>(std::move(info));
    case 6: return std::make_unique<DeviceLorvak>(std::move(info));
    case 7: return std::make_unique<DeviceVindle>(std::move(info));
    case 8: return std::make_unique<DeviceSollen8>(std::move(info));
    case 9: return std::make_unique<DeviceSollen8USB>(std::move(info));
    case 10:
    case 11: return std::make_unique<DeviceQuiven3>(std::move(info));
    case 19: return std::make_unique<DeviceKQR>(std::move(info));
    case 21: return std::make_unique<DeviceSollen4>(std::move(info));
    default: return nullptr;
  }
}
