#include "consoles/smpte-console/CStream.h"

#include <cstring>

namespace smpte_console {

void CStream::WriteUntil(const void* data, uint8_t terminator) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  const void* end = std::memchr(bytes, terminator, 0x7FFFFFFF);
  Write(bytes, static_cast<uint32_t>(static_cast<const uint8_t*>(end) - bytes + 1));
}

void CStream::WriteLong(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                            static_cast<uint8_t>(v >> 24)};
  Write(bytes, 4);
}

uint32_t CStream::ReadUntil(void* buffer, uint8_t terminator, uint32_t maximum) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t count = 0;
  while (count < maximum) {
    if (AtEnd()) return 0;
    Read(bytes + count, 1);
    if (bytes[count++] == terminator) break;
  }
  return count;
}

uint8_t CStream::ReadByte() {
  uint8_t value = 0;
  Read(&value, 1);
  return value;
}

int32_t CStream::ReadLong() {
  uint8_t b[4];
  Read(b, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace smpte_console
