#include "midiconsole/console/SimpleMessageProvider.h"

#include "midiconsole/model/ProviderMessenger.h"

namespace Orvanta {

void SimpleMessageProvider::Send(const void* sender, uint32_t message) {
  Message2<SimpleMessageListener, const void*, const void*, uint32_t, uint32_t> messenger(
      &SimpleMessageListener::MessageReceived, sender, message);
  NotifyDependents(messenger);
}

}  // namespace Orvanta
