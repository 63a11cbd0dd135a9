#include "midiconsole/model/CStream.h"

#include <cstring>

void CStream::WriteUntil(const uint8_t* bytes, uint8_t terminator) {
  size_t count = 0;
  while (bytes[count] != terminator) ++count;
  Write(bytes, count + 1);
}

size_t CStream::WriteUntil(const uint8_t* bytes, uint8_t terminator, size_t limit) {
  size_t count = 0;
  while (count < limit && bytes[count] != terminator) ++count;
  if (count < limit) ++count;
  Write(bytes, count);
  return count;
}

void CStream::WriteString(const char* text) { WriteUntil(reinterpret_cast<const uint8_t*>(text), 0); }

void CStream::WriteLong(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Write(bytes, 4);
}

size_t CStream::ReadUntil(uint8_t* buffer, uint8_t terminator, size_t maximum) {
  for (size_t i = 0; i < maximum; ++i) {
    if (AtEnd()) return 0;
    if (Read(buffer + i, 1) != 1) return 0;
    if (buffer[i] == terminator) return i + 1;
  }
  return maximum;
}

uint8_t CStream::ReadByte() {
  uint8_t value = 0;
  Read(&value, 1);
  return value;
}

uint32_t CStream::ReadLong() {
  uint8_t b[4] = {};
  Read(b, 4);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
