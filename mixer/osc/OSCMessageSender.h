// Where a client device's finished packets go.
#pragma once

#include <cstdint>

#include "mixer/osc/OSCEndpoint.h"

class OSCMessageSender {
 public:
  virtual ~OSCMessageSender() = default;
  virtual int32_t Send(const OSCEndpoint& destination, const char* bytes, int32_t count) = 0;
};
