// One OSC message, received from a client or collected for sending to one.
#pragma once

#include <cstdint>

#include "framework/core/UString.h"
#include "mixer/osc/OSCEndpoint.h"

struct OSCQueuedMessage {
  enum Kind : uint32_t { kNoArgument = 0, kFloat = 1, kText = 2 };

  OSCQueuedMessage() = default;
  OSCQueuedMessage(const UString& a, const OSCEndpoint& e) : address(a), endpoint(e) {}
  OSCQueuedMessage(const UString& a, float v, const OSCEndpoint& e)
      : address(a), value(v), kind(kFloat), endpoint(e) {}
  OSCQueuedMessage(const UString& a, const UString& t, const OSCEndpoint& e)
      : address(a), text(t), kind(kText), endpoint(e) {}

  UString address;
  float value = 0.0f;
  UString text;
  uint32_t kind = kNoArgument;
  // The sender of a received message, the receiver of an outgoing one.
  OSCEndpoint endpoint;
};
