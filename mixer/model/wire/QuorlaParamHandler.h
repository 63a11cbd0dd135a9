// The receiver of the mixer messages the effects-mixer interfaces send: the
// message parser calls one operation per message, chosen by its tag ('b',
// 'B', 'e', 'a', 'i', 'I', 'f', 'F', 'd', '#').
#pragma once

#include <cstdint>

class QuorlaParamHandler {
 public:
  virtual ~QuorlaParamHandler() = default;

  virtual void BeginBatch() = 0;                      // 'b'
  virtual void BeginBatchB() = 0;                     // 'B'
  virtual void EndBatch() = 0;                        // 'e'
  virtual void All() = 0;                             // 'a'
  virtual void HandleByte(uint32_t address, uint8_t byte) = 0;                          // 'i'
  virtual void HandleBytes(uint32_t address, uint8_t count, const uint8_t* bytes) = 0;  // 'I'
  virtual void HandleFloat(uint32_t address, float value) = 0;                          // 'f'
  virtual void HandleFloats(uint32_t address, uint8_t count, const float* values) = 0;  // 'F'
  // The zero-terminated text of the message.
  virtual void HandleText(const char* text) = 0;      // 'd'
  virtual void HandleHash(uint32_t word, uint8_t byte) = 0;  // '#'
};
