// The message channel through which the console's views tell their owners
// what the user did: a sender and a message word to every listener.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"

namespace Orvanta {

class SimpleMessageListener : public virtual EZDependent {
 public:
  virtual void MessageReceived(const void* sender, uint32_t message) = 0;
};

class SimpleMessageProvider : public EZProvider {
 public:
  // Every dependent that is a SimpleMessageListener hears the pair.
  void Send(const void* sender, uint32_t message);
};

}  // namespace Orvanta
