#include "mixer/model/device/FirmwareVersion.h"

#include <cstdio>
#include <tuple>

#include "framework/core/UString.h"

UString FirmwareVersion::ToString() const {
  char text[64];
  if (fBuild == 8) {
    std::snprintf(text, sizeof text, "%d.%02d", int(fMajor), int(fMinor));
  } else {
    std::snprintf(text, sizeof text, "%d.%02d.%d.%d", int(fMajor), int(fMinor), int(fBuild),
                  int(fPatch));
  }
  return UString(text, UString::kASCII);
}

bool IsVersionInRange(const FirmwareVersion& min, const FirmwareVersion& max,
                      const FirmwareVersion& v) {
  const auto key = [](const FirmwareVersion& f) {
    return std::make_tuple(f.fMajor, f.fMinor, f.fBuild, f.fPatch);
  };
  return key(min) <= key(v) && key(v) <= key(max);
}
