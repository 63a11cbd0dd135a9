// Delivery of notification records to one attached client, and the posting
// operations that build the payloads from a stored ClientTarget.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/ControlProtocol.h"
#include "drivers/interface/shell/DriverPool.h"

class NotifySink : public PoolObject {
 public:
  virtual ~NotifySink();
  // True when the record was delivered.
  virtual bool Post(uint32_t kind, const void* payload, uint32_t size) = 0;

  // Each builds its payload (the target first, every byte written) and
  // hands it to the session that the target's third word names. A target
  // whose session word is 0 receives nothing. Answers whether it was
  // delivered.
  static bool PostBufferSwitch(const ClientTarget& target, const PeriodStamp& stamp, uint64_t currentHalf,
                               uint64_t otherHalf);
  static bool PostEvent(const ClientTarget& target, uint32_t code, uint32_t first, uint32_t second);
  static bool PostMidiBytes(const ClientTarget& target, uint32_t source, uint32_t data, uint32_t count);
  static bool PostTick(const ClientTarget& target, const PeriodStamp& stamp);
};
