// The zero-ended UTF-16 text of a field of a packed host record, read as
// bytes: the field may sit at an odd address.
#pragma once

#include <cstring>
#include <string>

inline std::u16string PackedText(const void* field, size_t units) {
  std::u16string text;
  const char* bytes = static_cast<const char*>(field);
  for (size_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + i * sizeof unit, sizeof unit);
    if (!unit) break;
    text.push_back(unit);
  }
  return text;
}
