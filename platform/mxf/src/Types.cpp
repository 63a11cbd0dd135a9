#include "platform/mxf/Types.h"

#include <cstdio>
#include <random>
#include <sys/utsname.h>

namespace mxflib {

const char* const LibraryProductVersion = "\"1.0.0.0.1\"";

UL::UL(const uint8_t* data) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = data[i];
}

UL::UL(std::initializer_list<uint8_t> data) {
  size_t i = 0;
  for (uint8_t byte : data) {
    if (i == bytes.size()) break;
    bytes[i++] = byte;
  }
}

std::string UL::GetString() const {
  std::string text;
  char part[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(part, sizeof part, i ? ".%02x" : "%02x", bytes[i]);
    text += part;
  }
  return text;
}

bool UUID::IsZero() const {
  for (uint8_t byte : bytes)
    if (byte) return false;
  return true;
}

UUID MakeUUID() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  UUID id;
  for (size_t i = 0; i < id.bytes.size(); i += 8) {
    uint64_t value = generator();
    for (size_t j = 0; j < 8; ++j) id.bytes[i + j] = uint8_t(value >> (8 * j));
  }
  id.bytes[6] = uint8_t((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = uint8_t((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

UMIDPtr MakeUMID(uint8_t type) {
  auto umid = std::make_shared<UMID>();
  static const uint8_t kLabel[10] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};
  for (int i = 0; i < 10; ++i) umid->bytes[i] = kLabel[i];
  umid->bytes[10] = type;
  // Material number from a UUID, no instance number method.
  umid->bytes[11] = 0x20;
  umid->bytes[12] = 0x13;
  UUID material = MakeUUID();
  for (int i = 0; i < 16; ++i) umid->bytes[16 + i] = material.bytes[i];
  return umid;
}

std::string Int64toHexString(int64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string OSName() {
  utsname name{};
  if (uname(&name) != 0) return "Unknown";
  return std::string(name.sysname) + " " + name.release;
}

}  // namespace mxflib
