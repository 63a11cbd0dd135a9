#include "drivers/interface/shell/SystemInfo.h"

#include <cstdarg>
#include <cstdio>

#include "platform/wdm/wdm.h"

namespace {
volatile LONG gOsGeneration = 0;
}

uint32_t OsGenerationOf(uint32_t major, uint32_t minor, uint32_t servicePack, bool workstation) {
  if (major == 5) {
    if (minor == 1) return servicePack == 3 ? 3 : servicePack == 2 ? 2 : 1;
    if (minor == 2) return 2;
    return 0;
  }
  if (major > 5) return minor > 1 || (minor == 1 && workstation) ? 5 : 4;
  return 0;
}

uint32_t GetOsGeneration() {
  const LONG known = InterlockedCompareExchange(&gOsGeneration, 0, 0);
  if (known) return static_cast<uint32_t>(known);
  RTL_OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!NT_SUCCESS(RtlGetVersion(reinterpret_cast<PRTL_OSVERSIONINFOW>(&version)))) return 0;
  const LONG generation = static_cast<LONG>(OsGenerationOf(version.dwMajorVersion, version.dwMinorVersion,
                                                          version.wServicePackMajor,
                                                          version.wProductType == VER_NT_WORKSTATION));
  if (generation) InterlockedExchange(&gOsGeneration, generation);
  return static_cast<uint32_t>(generation);
}

void ForgetOsGeneration() { InterlockedExchange(&gOsGeneration, 0); }

uint64_t GetTickMilliseconds() {
  LARGE_INTEGER frequency;
  const LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
  if (frequency.QuadPart <= 0) return 0;
  const unsigned __int128 ms = static_cast<unsigned __int128>(counter.QuadPart) * 1000u;
  return static_cast<uint64_t>(ms / static_cast<uint64_t>(frequency.QuadPart));
}

void DebugPrint(const char* format, ...) {
  if (!format) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  DbgPrintEx(kDebugPrintComponent, 0, "%s", line);
}
