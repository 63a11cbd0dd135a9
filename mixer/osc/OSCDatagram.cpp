#include "mixer/osc/OSCDatagram.h"

#include <cstdint>
#include <cstring>

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The padded length of the string at [p, end): its bytes, its zero byte and
// zeros up to the next multiple of 4; 0 when it does not end inside.
size_t StringLength(const unsigned char* p, const unsigned char* end) {
  const size_t room = static_cast<size_t>(end - p);
  const void* zero = std::memchr(p, 0, room);
  if (!zero) return 0;
  const size_t length = static_cast<size_t>(static_cast<const unsigned char*>(zero) - p);
  const size_t padded = (length + 4) & ~size_t{3};
  if (padded > room) return 0;
  for (size_t i = length; i < padded; ++i)
    if (p[i] != 0) return 0;
  return padded;
}

bool MessageIsWellFormed(const unsigned char* p, const unsigned char* end) {
  if (p >= end || *p != '/') return false;
  const size_t address = StringLength(p, end);
  if (!address) return false;
  p += address;
  // A message of only an address has no arguments.
  if (p == end) return true;
  if (*p != ',') return false;
  const size_t tagsLength = StringLength(p, end);
  if (!tagsLength) return false;
  const unsigned char* tag = p + 1;
  p += tagsLength;
  int arrayDepth = 0;
  for (; *tag; ++tag) {
    size_t room = static_cast<size_t>(end - p);
    switch (*tag) {
      case 'i': case 'f': case 'c': case 'r': case 'm':
        if (room < 4) return false;
        p += 4;
        break;
      case 'h': case 't': case 'd':
        if (room < 8) return false;
        p += 8;
        break;
      case 's': case 'S': {
        const size_t length = StringLength(p, end);
        if (!length) return false;
        p += length;
        break;
      }
      case 'b': {
        if (room < 4) return false;
        const uint32_t length = BigEndian32(p);
        // The size is signed on the wire: a negative one is no blob.
        if (length > 0x7FFFFFFFu) return false;
        const uint64_t padded = (uint64_t{length} + 3) & ~uint64_t{3};
        if (padded > room - 4) return false;
        p += 4 + padded;
        break;
      }
      case 'T': case 'F': case 'N': case 'I':
        break;
      case '[':
        ++arrayDepth;
        break;
      case ']':
        if (--arrayDepth < 0) return false;
        break;
      default:
        return false;
    }
  }
  // Bytes beyond the announced arguments are not part of any argument.
  return arrayDepth == 0 && p == end;
}

bool PacketIsWellFormed(const unsigned char* p, size_t size, int depth);

bool BundleIsWellFormed(const unsigned char* p, size_t size, int depth) {
  static constexpr unsigned char kBundle[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};
  if (depth >= kOSCMaxBundleDepth) return false;
  if (size < 16 || std::memcmp(p, kBundle, 8) != 0) return false;
  size_t at = 16;
  while (at < size) {
    if (size - at < 4) return false;
    const uint32_t length = BigEndian32(p + at);
    at += 4;
    if (length == 0 || length > 0x7FFFFFFFu || length % 4 != 0 || length > size - at) return false;
    if (!PacketIsWellFormed(p + at, length, depth + 1)) return false;
    at += length;
  }
  return true;
}

bool PacketIsWellFormed(const unsigned char* p, size_t size, int depth) {
  if (size == 0 || size % 4 != 0) return false;
  if (p[0] == '#') return BundleIsWellFormed(p, size, depth);
  return MessageIsWellFormed(p, p + size);
}

}  // namespace

bool OSCDatagramIsWellFormed(const char* bytes, size_t size) {
  if (!bytes) return false;
  return PacketIsWellFormed(reinterpret_cast<const unsigned char*>(bytes), size, 0);
}
