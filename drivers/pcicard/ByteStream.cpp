#include "drivers/pcicard/ByteStream.h"

#include <cstring>

#include "platform/wdm/dbg.h"

namespace sl {

namespace {
void OutOfBounds() { DbgPrintEx(0, 0, "stream out of bounds\n"); }
}  // namespace

bool ByteStream::WriteU16(uint16_t v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  return WriteBytes(b, 2);
}

bool ByteStream::WriteU32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  return WriteBytes(b, 4);
}

uint8_t ByteStream::ReadByte(bool* ok) {
  uint8_t b = 0;
  if (!ReadBytes(&b, 1) && ok) *ok = false;
  return b;
}

uint16_t ByteStream::ReadU16(bool* ok) {
  uint8_t b[2] = {};
  if (!ReadBytes(b, 2)) {
    if (ok) *ok = false;
    return 0;
  }
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t ByteStream::ReadU32(bool* ok) {
  uint8_t b[4] = {};
  if (!ReadBytes(b, 4)) {
    if (ok) *ok = false;
    return 0;
  }
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

bool CountingStream::SetPosition(uint32_t position) {
  fPosition = position;
  if (fLength < position) fLength = position;
  return true;
}

bool CountingStream::WriteBytes(const void*, uint32_t n) {
  fPosition += n;
  if (fLength < fPosition) fLength = fPosition;
  return true;
}

bool MemoryStream::SetPosition(uint32_t position) {
  if (position > fCapacity) {
    OutOfBounds();
    return false;
  }
  fPosition = position;
  return true;
}

bool MemoryStream::WriteBytes(const void* data, uint32_t n) {
  if (n > fCapacity || fPosition > fCapacity - n) {
    OutOfBounds();
    return false;
  }
  std::memcpy(fBuffer + fPosition, data, n);
  fPosition += n;
  if (fLength < fPosition) fLength = fPosition;
  return true;
}

bool MemoryStream::ReadBytes(void* buffer, uint32_t n) {
  if (n > fLength || fPosition > fLength - n) {
    OutOfBounds();
    return false;
  }
  std::memcpy(buffer, fBuffer + fPosition, n);
  fPosition += n;
  return true;
}

}  // namespace sl
