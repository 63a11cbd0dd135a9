// A mixer-message link that carries parameter writes: the encoders of every
// message the console sends, the text and hash messages that go straight
// into the queue, and the interface of parameter writes and bursts that the
// effects-mixer core device calls. How writes are collected is the
// subclass's (BufferedQuorlaParamTransceiver).
#pragma once

#include <cstdint>
#include <memory>

#include "mixer/Source/Device/FWMsgTransceiver.h"

class QuorlaParamTransceiver : public FWMsgTransceiver {
 public:
  explicit QuorlaParamTransceiver(std::unique_ptr<MsgParser> parser)
      : FWMsgTransceiver(std::move(parser)) {}

  // Parameter writes; the byte and float writes answer 0.
  virtual int32_t WriteByte(uint32_t address, uint8_t value) = 0;
  virtual int32_t WriteFloat(uint32_t address, float value) = 0;
  // Element i goes to address + i.
  virtual void WriteBytes(uint32_t address, uint8_t count, const uint8_t* values) = 0;
  virtual void WriteFloats(uint32_t address, uint8_t count, const float* values) = 0;
  virtual void BeginBurst() = 0;
  // A burst whose batch opens with "B" (loading a configuration).
  virtual void BeginBurstB() = 0;
  virtual void EndBurst() = 0;
  // Queue a "d" message (at most 255 characters; an empty text queues
  // nothing) or a "#" message when linked; answer the bytes queued.
  virtual uint32_t WriteText(const char* text);
  virtual uint32_t WriteHash(uint32_t address, uint8_t value);

 protected:
  void QueueToken(uint8_t token);
  void QueueByte(uint32_t address, uint8_t value);                          // "i"
  void QueueFloat(uint32_t address, float value);                           // "f"
  void QueueBytes(uint32_t address, uint8_t count, const uint8_t* values);  // "I"
  void QueueFloats(uint32_t address, uint8_t count, const float* values);   // "F"
};
