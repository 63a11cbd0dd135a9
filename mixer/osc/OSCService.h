// One browsed zero-configuration service, as the browser hands it on.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"

struct OSCService {
  UString name;  // empty while not resolved
  UString host;
  uint32_t address = 0;  // host order; 0 while not resolved
  uint32_t port = 0;
  uint32_t entryID = 0;
};
