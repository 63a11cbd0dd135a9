#include "mixer/model/device/DeviceTypeName.h"

#include <iterator>

#include "framework/core/UString.h"

namespace {

const char* const kModelNames[] = {
    "",                   // 0
    "",                   // 1
    "Tavrikmk2",          // 2
    "KeldorHD",           // 3
    "Ostrel",             // 4
    "",                   // 5
    "Lorvak",             // 6
    "Vindle",             // 7
    "Sollen8",            // 8
    "Sollen8 USB",        // 9
    "Quiven3",            // 10
    "Quiven4",            // 11
    "Tavrikmk3",          // 12
    "Vuvuzara3",          // 13
    "Vindle mk3",         // 14
    "Ostrel mk3",         // 15
    "Vindle mk3 Hybrid",  // 16
    "Pennaplex",          // 17
    "Tavrikmk3 Hybrid",   // 18
    "PCI-KQR",            // 19
    "Vuvuzara3 Hybrid",   // 20
    "Sollen4",            // 21
    "Plenn16",            // 22
    "Pennaplex II",       // 23
    "Tavrikx",            // 24
};

}  // namespace

UString DeviceTypeName(int32_t type) {
  if (type < 0 || size_t(type) >= std::size(kModelNames)) return UString();
  return UString(kModelNames[type], UString::kASCII);
}
