// System information for the interface driver: the operating-system
// generation, a millisecond clock and the driver's debug print.
#pragma once

#include <cstdint>

// 1 to 3 for the generations of major version 5 by minor version and
// service pack, 4 or 5 for later systems, 0 for older ones. A non-zero
// answer is kept.
uint32_t GetOsGeneration();
// Forgets the kept generation, so that the next call asks again (for a
// machine whose version was changed, as tests do).
void ForgetOsGeneration();
// The generation of one system version, as GetOsGeneration answers it.
uint32_t OsGenerationOf(uint32_t major, uint32_t minor, uint32_t servicePack, bool workstation);
// The performance counter in milliseconds.
uint64_t GetTickMilliseconds();
// Kernel debug print (component 79, level 0); nothing for a null format.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr uint32_t kDebugPrintComponent = 79;
