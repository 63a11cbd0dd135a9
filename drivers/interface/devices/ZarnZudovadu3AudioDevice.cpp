#include "drivers/interface/devices/ZarnZudovadu3AudioDevice.h"

namespace {

constexpr uint8_t kX1 = 1, kX2 = 2, kAll = 7;

constexpr ZarnMk3AudioDevice::PairRow kRows[] = {
    {kAll, 0, 0, "Main Out 1-2"}, {kAll, 0, 0, "Analog 1-2"},       {kAll, 0, 0, "Analog 3-4"},
    {kAll, 0, 0, "Analog 5-6"},   {kAll, 0, 0, "Analog 7-8"},       {kX1 | kX2, 0, 0, "S/PDIF 1-2"},
    {kAll, 0, 0, "Phones"},
};

}  // namespace

void ZarnZudovadu3AudioDevice::BuildSegments(bool input, uint32_t m, Segments& out) {
  if (input) {
    out.Add(kNameReturn, 6, 2, 2);
    out.Add(kNameAnalog, 0, 8, 8);
    if (m == 4) return;
    out.Add(kNameSpdif, 2, 2, 2);
    out.Add(kNameUnused, 12, 2, 2);
    if (m == 1) out.Add(kNameReverb, 11, 2, 2);
    return;
  }
  out.Add(kNameMainOut, 5, 2, 2);
  out.Add(kNameAnalog, 0, 8, 8);
  out.Add(kNamePhones, 7, 2, 2, true);
  if (m != 4) out.Add(kNameSpdif, 2, 2, 2);
}

uint32_t ZarnZudovadu3AudioDevice::CountFor(bool input, uint32_t m) {
  if (input) return m == 4 ? 10 : m == 2 ? 14 : 16;
  return m == 4 ? 12 : 14;
}

const uint8_t* ZarnZudovadu3AudioDevice::ClockHead(uint32_t* length) {
  static constexpr uint8_t kHead[3] = {0, 6, 7};
  *length = 3;
  return kHead;
}

const ZarnMk3AudioDevice::PairRow* ZarnZudovadu3AudioDevice::PairRows(uint32_t* count) {
  *count = sizeof kRows / sizeof kRows[0];
  return kRows;
}

