// Helpers of the mixer-message tests: a handler that writes every call into
// a log, byte builders for messages and packets, a link brought up by the
// packets a peer would send, and memory whose end is followed by a page
// that cannot be read, so that a parser reading past its input faults.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mixer/Source/Device/FWMsgTransceiver.h"
#include "mixer/Source/Device/MixerMessagePacket.h"
#include "mixer/model/wire/QuorlaParamHandler.h"

namespace mixer_msg_test {

using Bytes = std::vector<uint8_t>;
using CallLog = std::vector<std::string>;

inline std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

inline std::string Num(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

class LogHandler : public QuorlaParamHandler {
 public:
  void BeginBatch() override { fLog.push_back("b"); }
  void BeginBatchB() override { fLog.push_back("B"); }
  void EndBatch() override { fLog.push_back("e"); }
  void All() override { fLog.push_back("a"); }
  void HandleByte(uint32_t address, uint8_t byte) override {
    fLog.push_back("i " + Hex(address) + " " + std::to_string(byte));
  }
  void HandleBytes(uint32_t address, uint8_t count, const uint8_t* bytes) override {
    std::string entry = "I " + Hex(address) + " " + std::to_string(count) + ":";
    for (uint32_t i = 0; i < count; ++i) entry += " " + std::to_string(bytes[i]);
    fLog.push_back(entry);
  }
  void HandleFloat(uint32_t address, float value) override {
    fLog.push_back("f " + Hex(address) + " " + Num(value));
  }
  void HandleFloats(uint32_t address, uint8_t count, const float* values) override {
    std::string entry = "F " + Hex(address) + " " + std::to_string(count) + ":";
    for (uint32_t i = 0; i < count; ++i) entry += " " + Num(values[i]);
    fLog.push_back(entry);
  }
  void HandleText(const char* text) override { fLog.push_back(std::string("d ") + text); }
  void HandleHash(uint32_t word, uint8_t byte) override {
    fLog.push_back("# " + Hex(word) + " " + std::to_string(byte));
  }
  CallLog fLog;
};

inline void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void PutFloat(Bytes& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Messages as they stand on the wire.
inline Bytes MsgI(uint8_t value, uint32_t address) {
  Bytes m{'i', value};
  PutU32(m, address);
  return m;
}
inline Bytes MsgF(uint32_t address, float value) {
  Bytes m{'f'};
  PutU32(m, address);
  PutFloat(m, value);
  return m;
}
inline Bytes MsgRunI(uint32_t address, const Bytes& values) {
  Bytes m{'I', uint8_t(values.size())};
  PutU32(m, address);
  m.insert(m.end(), values.begin(), values.end());
  return m;
}
inline Bytes MsgRunF(uint32_t address, const std::vector<float>& values) {
  Bytes m{'F', uint8_t(values.size())};
  PutU32(m, address);
  for (float v : values) PutFloat(m, v);
  return m;
}
inline Bytes MsgD(const std::string& text) {
  Bytes m{'d', uint8_t(text.size())};
  m.insert(m.end(), text.begin(), text.end());
  return m;
}
inline Bytes MsgHash(uint32_t address, uint8_t value) {
  Bytes m{'#'};
  PutU32(m, address);
  m.push_back(value);
  return m;
}

// A packet [state, sequence, payload..., zero padding to a multiple of 4].
inline Bytes Packet(uint8_t state, uint8_t sequence, const Bytes& payload = {}) {
  Bytes p{state, sequence};
  p.insert(p.end(), payload.begin(), payload.end());
  while (p.size() < 4 || p.size() % 4 != 0) p.push_back(0);
  return p;
}

inline bool Receive(FWMsgTransceiver& t, const Bytes& packet) {
  return t.ReceivePacket(packet.data(), uint32_t(packet.size()));
}

inline Bytes Build(FWMsgTransceiver& t, bool* more = nullptr) {
  uint8_t buffer[MixerMessagePacket::kMaxSize + 8];
  std::memset(buffer, 0xCC, sizeof buffer);
  uint32_t length = 0;
  const bool remaining = t.BuildPacket(buffer, &length);
  if (more) *more = remaining;
  return Bytes(buffer, buffer + length);
}

// Brings a fresh transceiver's link up as a peer would: [1, 0, 0, 0] makes
// it synchronise, [2, 1, 0, 0] links it. The next expected peer sequence
// is 2.
inline void Link(FWMsgTransceiver& t) {
  Receive(t, Packet(kMixerLinkSynchronising, 0));
  Receive(t, Packet(kMixerLinkLinked, 1));
}

// `size` bytes that end exactly where an unreadable page begins.
class GuardedBytes {
 public:
  explicit GuardedBytes(const Bytes& bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    fPages = (bytes.size() + page - 1) / page + 1;
    fBase = static_cast<uint8_t*>(
        mmap(nullptr, fPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    fPageSize = page;
    mprotect(fBase + (fPages - 1) * page, page, PROT_NONE);
    fData = fBase + (fPages - 1) * page - bytes.size();
    if (!bytes.empty()) std::memcpy(fData, bytes.data(), bytes.size());
    fSize = uint32_t(bytes.size());
  }
  ~GuardedBytes() { munmap(fBase, fPages * fPageSize); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const uint8_t* Data() const { return fData; }
  uint32_t Size() const { return fSize; }

 private:
  uint8_t* fBase;
  size_t fPages;
  size_t fPageSize;
  uint8_t* fData;
  uint32_t fSize;
};

}  // namespace mixer_msg_test
