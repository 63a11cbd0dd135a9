#include "mixer/model/models/DeviceSollen8.h"

DeviceSollen8::DeviceSollen8(DeviceInfo info) : DeviceLegacy(std::move(info), 16, 4, 12, 0) {
  BuildValueTable();
  AddInputPrePostValue();
  AddHWFollowsConsoleValue();
}
