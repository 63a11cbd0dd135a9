// The parser of the effects-mixer message grammar: a byte-at-a-time state
// machine that turns the payload of received mixer-message packets into one
// handler call per message, keeping its place when a message is split over
// packets. UI thread only (the transceiver feeds it during the device tick).
#pragma once

#include <cstdint>

#include "mixer/Source/Device/MsgParser.h"

class QuorlaParamHandler;

class QuorlaParamMsgParser : public MsgParser {
 public:
  // The largest message body the grammar allows: 255 floats of an "F" run
  // (255 bytes of "I", 255 characters of "d" and its terminator fit too).
  static constexpr uint32_t kDataCapacity = 255 * 4;

  // `handler` receives the calls; not owned.
  explicit QuorlaParamMsgParser(QuorlaParamHandler* handler);

  bool Parse(const uint8_t* bytes, uint32_t length) override;
  void Reset() override;

  // 0 when a token is expected, else the position inside the message.
  uint32_t State() const { return fState; }

 private:
  bool Consume(uint8_t byte);
  void Append(uint8_t byte);
  void AddAddressByte(uint32_t position, uint8_t byte);
  void FinishBytes();
  void FinishFloats();
  void FinishText();

  QuorlaParamHandler* fHandler;
  uint32_t fState = 0;
  uint32_t fAddress = 0xFFFFFFFFu;
  alignas(4) uint8_t fData[kDataCapacity];
  uint32_t fDataCount = 0;
  uint8_t fDeclaredCount = 0;
  uint8_t fByteValue = 0;
};
