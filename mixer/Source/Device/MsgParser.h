// A receiver of a byte stream that may arrive in pieces: each Parse call
// continues where the previous one stopped.
#pragma once

#include <cstdint>

class MsgParser {
 public:
  virtual ~MsgParser() = default;

  // Consumes `length` bytes in order; false at the first byte that breaks
  // the grammar, after which the parser has reset itself and the rest of
  // the call's bytes are ignored.
  virtual bool Parse(const uint8_t* bytes, uint32_t length) = 0;
  // Forgets any half-read message.
  virtual void Reset() = 0;
};
