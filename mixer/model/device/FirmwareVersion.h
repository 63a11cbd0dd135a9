// A firmware version {major, minor, build, patch}.
#pragma once

#include <cstdint>

class UString;

struct FirmwareVersion {
  uint32_t fMajor = 0;
  uint32_t fMinor = 0;
  uint32_t fBuild = 0;
  uint32_t fPatch = 0;

  // "1.05" when the build number is 8, otherwise "1.05.3.2".
  UString ToString() const;
};

// min <= v <= max, comparing major, minor, build and patch in that order.
bool IsVersionInRange(const FirmwareVersion& min, const FirmwareVersion& max,
                      const FirmwareVersion& v);
