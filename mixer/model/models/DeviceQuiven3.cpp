#include "mixer/model/models/DeviceQuiven3.h"

DeviceQuiven3::DeviceQuiven3(DeviceInfo info) : DeviceLegacy(std::move(info), 32, 16, 32, 0) {
  BuildValueTable();
}

bool DeviceQuiven3::Supports(int code) { return code == 8 || code == 9 || code == 16; }
