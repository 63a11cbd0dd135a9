#include "drivers/interface/models/ModelDescriptor.h"

#include "drivers/interface/models/RegisterMap.h"

namespace {

constexpr uint64_t kControl = RegisterMap::Address(RegisterMap::kControlQuadlet);
constexpr uint64_t kConfig = RegisterMap::Address(RegisterMap::kConfigWord);

constexpr ModelDescriptor Mk3(uint32_t code) { return {code, kConfig, 0x02000000, 0x02000000, 0, 0, 0x700, 8}; }

constexpr ModelDescriptor kDescriptors[] = {
    {0, kControl, 0x88, 0x88, 0x08, 0x08, 0x4, 2},
    {1, kConfig, 0x21000000, 0x20000000, 0, 0x21000000, 0x18, 3},
    {2, kConfig, 0x21000000, 0x20000000, 0, 0x21000000, 0x18, 3},
    {3, kConfig, 0, 0, 0, 0, 0x38, 3},
    {4, kConfig, 0x06000000, 0x06000000, 0x04000000, 0x04000000, 0x38, 3},
    {5, kConfig, 0x06000000, 0x06000000, 0x04000000, 0x04000000, 0x38, 3},
    {6, kConfig, 0x02000000, 0x02000000, 0, 0, 0x300, 8},
    {7, kConfig, 0x02000000, 0x02000000, 0, 0, 0x18, 3},
    {8, kConfig, 0x02000000, 0x02000000, 0, 0, 0x18, 3},
    {9, kConfig, 0x02000000, 0x02000000, 0, 0, 0x18, 3},
    {10, kConfig, 0x02000000, 0x02000000, 0, 0, 0x70, 4},
    {11, kConfig, 0x02000000, 0x02000000, 0, 0, 0x70, 4},
    Mk3(12),
    Mk3(13),
    Mk3(14),
    Mk3(15),
    Mk3(16),
    Mk3(18),
    Mk3(20),
    {21, kConfig, 0x02000000, 0x02000000, 0, 0, 0x300, 8},
    Mk3(22),
    Mk3(24),
};

}  // namespace

const ModelDescriptor* FindModelDescriptor(uint32_t modelCode) {
  for (const ModelDescriptor& descriptor : kDescriptors) {
    if (descriptor.modelCode == modelCode) return &descriptor;
  }
  return nullptr;
}

uint32_t RateCodeOf(const ModelDescriptor& descriptor, uint32_t configWord) {
  return (configWord & descriptor.rateFieldMask) >> descriptor.rateFieldShift;
}

uint32_t RateMultiplierOfCode(uint32_t rateCode) {
  if (rateCode >= 4) return 4;
  if (rateCode >= 2) return 2;
  return 1;
}
