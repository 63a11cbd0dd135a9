// A time-code position and the interface models' notification kinds.
#pragma once

#include <cstdint>

// Frames, seconds, minutes, hours (the MTC rate in bits 5 and 6 of hours).
struct SYNCCOUNT {
  uint8_t frames = 0;
  uint8_t seconds = 0;
  uint8_t minutes = 0;
  uint8_t hours = 0;

  // hours << 24 | minutes << 16 | seconds << 8 | frames.
  uint32_t Value() const {
    return static_cast<uint32_t>(hours) << 24 | static_cast<uint32_t>(minutes) << 16 |
           static_cast<uint32_t>(seconds) << 8 | frames;
  }
  bool operator==(const SYNCCOUNT&) const = default;
};
static_assert(sizeof(SYNCCOUNT) == 4);

enum INTERFACE_MSGS : uint32_t {
  kInterfaceDataCurrent = 0,
  kInterfaceSaveWalkDone = 1,
  kInterfaceActivity = 2,
  // A save walk ended without its data (a reply never came).
  kInterfaceSaveWalkFailed = 3,
};
