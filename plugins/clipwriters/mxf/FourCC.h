// Four-character format codes as 32-bit values, first character in the
// most significant byte ('dvc ' is 0x64766320).
#pragma once

#include <cstdint>

constexpr uint32_t MakeFourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}
