#include "mixer/Source/Device/QuorlaParamTransceiver.h"

#include <cstring>
#include <vector>

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(uint8_t(word));
  out.push_back(uint8_t(word >> 8));
  out.push_back(uint8_t(word >> 16));
  out.push_back(uint8_t(word >> 24));
}

void PutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  PutU32(out, bits);
}

}  // namespace

void QuorlaParamTransceiver::QueueToken(uint8_t token) { QueueMessage({token}); }

void QuorlaParamTransceiver::QueueByte(uint32_t address, uint8_t value) {
  std::vector<uint8_t> message{kMsgByte, value};
  PutU32(message, address);
  QueueMessage(std::move(message));
}

void QuorlaParamTransceiver::QueueFloat(uint32_t address, float value) {
  std::vector<uint8_t> message{kMsgFloat};
  PutU32(message, address);
  PutFloat(message, value);
  QueueMessage(std::move(message));
}

void QuorlaParamTransceiver::QueueBytes(uint32_t address, uint8_t count, const uint8_t* values) {
  std::vector<uint8_t> message{kMsgBytes, count};
  PutU32(message, address);
  message.insert(message.end(), values, values + count);
  QueueMessage(std::move(message));
}

void QuorlaParamTransceiver::QueueFloats(uint32_t address, uint8_t count, const float* values) {
  std::vector<uint8_t> message{kMsgFloats, count};
  message.reserve(kMsgRunHeaderSize + 4u * count);
  PutU32(message, address);
  for (uint32_t i = 0; i < count; ++i) PutFloat(message, values[i]);
  QueueMessage(std::move(message));
}

uint32_t QuorlaParamTransceiver::WriteText(const char* text) {
  if (LinkState() != kMixerLinkLinked || !text) return 0;
  // Longer texts are cut at 255 characters; nothing past them is read.
  size_t length = 0;
  while (length < 255 && text[length] != '\0') ++length;
  if (length == 0) return 0;
  std::vector<uint8_t> message{kMsgText, uint8_t(length)};
  message.insert(message.end(), text, text + length);
  const uint32_t size = uint32_t(message.size());
  QueueMessage(std::move(message));
  return size;
}

uint32_t QuorlaParamTransceiver::WriteHash(uint32_t address, uint8_t value) {
  if (LinkState() != kMixerLinkLinked) return 0;
  std::vector<uint8_t> message{kMsgHash};
  PutU32(message, address);
  message.push_back(value);
  QueueMessage(std::move(message));
  return kMsgHashSize;
}
