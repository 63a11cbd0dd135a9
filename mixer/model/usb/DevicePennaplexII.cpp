#include "mixer/model/usb/DevicePennaplexII.h"

#include "mixer/model/fx/ValueSimpleConst.h"

namespace {
// Inputs 8-19 in three groups of four, mixes 20-27, outputs 28-45 in three
// groups of six.
constexpr DevicePennaplexBase::SourceCodes kCodes{8, 4, 3, 20, 28, 6, 3};
}  // namespace

DevicePennaplexII::DevicePennaplexII(DeviceInfo info)
    : DevicePennaplexBase(std::move(info), 6, 4, 8, kCodes, true) {
  // The analysis tools always read host inputs 0 and 1; the other two carry
  // nothing on this model.
  const float fixed[2] = {4, 5};
  const uint32_t selectors[2] = {kScopeLHostInID, kScopeRHostInID};
  for (int side = 0; side < 2; ++side) {
    Value*& slot = DeviceSlot(selectors[side]);
    ValueOp(slot, kDeleteValue);
    auto* constant = new ValueSimpleConst(this, BuildParamID(kDeviceProperty, 0, 0, selectors[side]),
                                          -1, -1, -1, -1);
    constant->SetInitialValue(fixed[side]);
    slot = constant;
  }
  for (uint32_t h = 2; h < kHostInputs; ++h) ValueOp(HostInputSlot(h), kDeleteValue);
  // Each output pair has its own fixed source by default.
  const float assignments[6] = {1, 1, 2, 2, 3, 3};
  for (uint32_t o = 0; o < 6; ++o)
    if (Value* assign = GetOutputValue(o, kOutput, kOutputBusAssign)) assign->SetDefault(assignments[o]);
  for (uint32_t o : {0u, 2u, 4u, 6u}) ValueOp(OutputSlot(o, kMaster, kMasterFaderEnable), kDeleteValue);
  ValueOp(DeviceSlot(kMonitorLevel), kDeleteValue);
}
