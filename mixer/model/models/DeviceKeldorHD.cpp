#include "mixer/model/models/DeviceKeldorHD.h"

DeviceKeldorHD::DeviceKeldorHD(DeviceInfo info) : DeviceLegacy(std::move(info), 18, 4, 22, 0) {
  BuildValueTable();
  AddInputPrePostValue();
  AddHWFollowsConsoleValue();
}
