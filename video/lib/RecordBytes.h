// Fields of the records the video drivers and their clients exchange, read
// and written at byte offsets in the host's byte order: a record's fields
// need not be aligned.
#pragma once

#include <cstdint>
#include <cstring>

namespace record_bytes {

template <typename T>
void Put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Get(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace record_bytes
