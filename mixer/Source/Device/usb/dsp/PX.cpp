#include "mixer/Source/Device/usb/dsp/PX.h"

#include "mixer/Source/Device/usb/dsp/PX1.h"
#include "mixer/Source/Device/usb/dsp/PX2.h"

namespace Pennaplex {

namespace {
constexpr uint32_t kDeviceTypeFirst = 17;
constexpr uint32_t kDeviceTypeSecond = 23;
}  // namespace

PX::~PX() = default;

void PX::SetOutputPairGain(uint32_t pair, double gain, ParamWriteList& list) {
  switch (pair) {
    case 0: SetOutputPairGain0(gain, list); break;
    case 1: SetOutputPairGain1(gain, list); break;
    case 2: SetOutputPairGain2(gain, list); break;
    case 3: SetOutputPairGain3(gain, list); break;
    default: break;
  }
}

std::unique_ptr<PX> MakePX(uint32_t deviceType) {
  if (deviceType == kDeviceTypeFirst) return std::make_unique<Pennaplex1::PX1>();
  if (deviceType == kDeviceTypeSecond) return std::make_unique<Pennaplex2::PX2>();
  return nullptr;
}

}  // namespace Pennaplex
