// The status record every FireWire video API call carries: 80 characters
// of "<unit> <line>" text naming where a failure was raised, and its code
// (0: success).
#pragma once

#include <cstdint>

struct FWVideoApiStatus {
  char text[80];
  uint32_t code;
};
static_assert(sizeof(FWVideoApiStatus) == 84);

// The codes in use.
enum FWVideoApiError : uint32_t {
  kFWVideoErrorNone = 0,
  kFWVideoErrorNoClient = 3,
  kFWVideoErrorShuttingDown = 5,
  kFWVideoErrorBadArgument = 6,
  kFWVideoErrorIsocSetup = 7,
  kFWVideoErrorRequest = 8,
  kFWVideoErrorGeneration = 9,
  kFWVideoErrorBus = 10,
  kFWVideoErrorIsocTaken = 11,
  kFWVideoErrorAttach = 12,
  kFWVideoErrorNoNode = 13,
  kFWVideoErrorNoStoredConfig = 14,
};

// Stores the code and formats the text with "%s %ld" from the unit's name
// and the line.
void FWVideoSetError(FWVideoApiStatus* status, uint32_t code, const char* unit, long line);
